#include "TPersonImporter.h"
#include "TTableEngines.h"

#include "DataCenterSql.h"
#include "EExcelError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TBatchQueue.h"
#include "TExcelApplication.h"
#include "Workbook.h"
#include "XlsxReader.h"

#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QSet>

#include <stdexcept>

using PersonImport::TFieldInfo;
using PersonImport::TFieldValue;
using PersonImport::TImportPerson;
using PersonImport::TShowField;
using PersonImport::TSQLInfo;

const QString TPersonImporter::PersonNoCaption = QStringLiteral("人员编号");
const QString TPersonImporter::UnitNoCaption = QStringLiteral("单位编号");
const QString TPersonImporter::BasicPageCode = QStringLiteral("0000000002");

namespace {

// A failure of the import of one workbook, with the text the log shows.
class ImportError : public std::runtime_error
{
public:
    explicit ImportError(const QString &Text) : std::runtime_error(Text.toStdString()), text(Text) {}
    QString text;
};

QString errorText(const std::exception &e)
{
    if (const auto *i = dynamic_cast<const ImportError *>(&e))
        return i->text;
    if (const auto *x = dynamic_cast<const EExcelError *>(&e))
        return x->Message();
    return DataCenterSql::ErrorText(e);
}

// The index of a table named in many rows. The rows of a sheet spell their
// tables alike, so the spellings met are compared as they are before a name
// is folded to lower case and looked up.
class TTableIndex
{
public:
    // The index of TableID, or -1.
    int find(const QString &TableID)
    {
        for (const auto &s : m_spellings)
            if (s.first == TableID)
                return s.second;
        const auto it = m_byLower.constFind(TableID.toLower());
        if (it == m_byLower.cend())
            return -1;
        m_spellings.append({TableID, *it});
        return *it;
    }
    void add(const QString &TableID, int Index)
    {
        m_byLower.insert(TableID.toLower(), Index);
        m_spellings.append({TableID, Index});
    }

private:
    QList<QPair<QString, int>> m_spellings;
    QHash<QString, int> m_byLower;
};

} // namespace

// The sheets of a workbook, a row at a time.
class TPersonImporter::Sheets
{
public:
    virtual ~Sheets() = default;
    virtual QStringList names() const = 0;
    // Whether a first read must go to the end of every sheet to check it.
    virtual bool checksOnRead() const = 0;
    // The rows of sheet Index in order (a row not given is empty), each as
    // the texts of its cells from column 1; Each returns false to stop.
    virtual void rows(int Index, const std::function<bool(int Row, const QStringList &Texts)> &Each) = 0;
    // While rows() runs: the rows after this one need the texts of the first
    // Columns columns only.
    virtual void limitColumns(int Columns) = 0;
};

namespace {

// A workbook that the row reader does not read; the whole read gives the reason.
class StreamRefused : public EExcelError
{
public:
    using EExcelError::EExcelError;
};

// An .xlsx read a row at a time.
class StreamSheets : public TPersonImporter::Sheets
{
public:
    explicit StreamSheets(const QString &FileName) : m_file(FileName) {}
    bool open()
    {
        QString error;
        return m_reader.open(m_file, &error);
    }
    QStringList names() const override { return m_reader.sheetNames(); }
    void limitColumns(int Columns) override { m_reader.setColumns(Columns); }
    bool checksOnRead() const override { return true; }
    void rows(int Index, const std::function<bool(int, const QStringList &)> &Each) override
    {
        QString error;
        if (!m_reader.readRows(Index, Each, &error))
            throw StreamRefused(QStringLiteral("不能打开%1: %2").arg(m_file, error));
    }

private:
    QString m_file;
    XlsxRowReader m_reader;
};

// A workbook read whole (an .xls, or an .xlsx the row reader leaves alone).
class BookSheets : public TPersonImporter::Sheets
{
public:
    explicit BookSheets(const QString &FileName)
    {
        m_excel.SetVisible(false);
        m_excel.SetDisplayAlerts(false);
        m_book = &m_excel.WorkBooks().Open(FileName);
    }
    ~BookSheets() override { m_excel.Quit(); }
    QStringList names() const override
    {
        QStringList out;
        for (int s = 1; s <= m_book->SheetsCount(); ++s)
            out << m_book->Sheets(s).Name();
        return out;
    }
    bool checksOnRead() const override { return false; }
    void limitColumns(int Columns) override { m_columns = Columns; }
    void rows(int Index, const std::function<bool(int, const QStringList &)> &Each) override
    {
        TExcelWorksheet sheet = m_book->Sheets(Index + 1);
        const WorkbookSheet &s = *m_book->book().sheet(Index);
        m_columns = 0;
        QStringList texts;
        for (int r = 1; r <= s.rowCount(); ++r) {
            texts.clear();
            const int columns = qMin(m_columns > 0 ? qMin(m_columns, s.columnCount()) : s.columnCount(), 16384);
            for (int c = 1; c <= columns; ++c)
                texts << sheet.Cells(r, c).Value();
            while (!texts.isEmpty() && texts.last().isEmpty())
                texts.removeLast();
            if (!Each(r, texts))
                return;
        }
    }

private:
    TExcelApplication m_excel;
    TExcelWorkbook *m_book = nullptr;
    int m_columns = 0;
};

QString cellOf(const QStringList &Texts, int Col)
{
    return Col >= 1 && Col <= Texts.size() ? Texts.at(Col - 1) : QString();
}

// What the first read finds on a sheet: its captions (row 1 up to the first
// empty one) and the person numbers of its rows.
struct SheetScan
{
    QStringList captions;
    TPersonImporter::PersonNumbers persons;
};

// The persons looked up at once for rows they already have.
constexpr qsizetype PersonsPerCheck = 10000;

// A workbook changed while it was imported.
EExcelError changedError(const QString &FileName)
{
    return EExcelError(QStringLiteral("不能打开%1: 工作簿在导入时被改动").arg(FileName));
}

} // namespace

TPersonImporter::TPersonImporter(TBaseDataCenter &Dc, PersonImport::TArrImportPerson &Pages, const QString &UnitID,
                                 const QString &OrgID)
    : m_dc(Dc), m_pages(Pages), m_unitID(UnitID), m_orgID(OrgID)
{
}

TPersonImporter::~TPersonImporter() = default;

void TPersonImporter::log(const QString &Item, const QString &Info, const QString &Name, bool Ok)
{
    if (Log)
        Log({Item, Info, Name, Ok});
}

void TPersonImporter::ClearImportData()
{
    for (TImportPerson &p : m_pages)
        p.Rows.clear();
    m_read.clear();
    m_sheets.reset();
}

bool TPersonImporter::ReadWorkbook(const QString &FileName)
{
    ClearImportData();
    try {
        const auto pageNamed = [&](const QString &Name) -> int {
            for (int i = 0; i < m_pages.size(); ++i)
                if (m_pages.at(i).pageName == Name)
                    return i;
            return -1;
        };
        const auto personColOf = [](const QStringList &Captions) { return int(Captions.indexOf(PersonNoCaption)) + 1; };
        // Every sheet is read (to its end where the reader checks as it
        // reads): a damaged part anywhere refuses the workbook before any of
        // its sheets is looked at.
        QList<SheetScan> scans;
        const auto scan = [&](Sheets &Book) {
            scans.clear();
            const QStringList names = Book.names();
            for (int s = 0; s < names.size(); ++s) {
                SheetScan sc;
                const bool reference = s == names.size() - 1;
                int personCol = -1, numberCol = 1, expected = 2;
                bool ended = reference;
                Book.rows(s, [&](int Row, const QStringList &Texts) {
                    if (ended)
                        return Book.checksOnRead();
                    if (Row == 1) {
                        for (const QString &t : Texts) {
                            if (t.isEmpty() || sc.captions.size() >= 16384)
                                break;
                            sc.captions << t;
                        }
                        return true;
                    }
                    if (personCol < 0) {
                        personCol = personColOf(sc.captions);
                        const int page = pageNamed(names.at(s));
                        numberCol = page >= 0 && m_pages.at(page).pageCode == BasicPageCode ? 2 : 1;
                        // Only the person number is kept of the rows.
                        Book.limitColumns(qMax(qMax(personCol, numberCol), 1));
                    }
                    if (personCol < 1 || Row != expected || cellOf(Texts, personCol).isEmpty()) {
                        ended = true;
                        return Book.checksOnRead();
                    }
                    sc.persons.append(cellOf(Texts, numberCol));
                    ++expected;
                    return true;
                });
                scans << sc;
            }
        };
        std::unique_ptr<Sheets> book;
        QFile head(FileName);
        if (head.open(QIODevice::ReadOnly) && head.read(4) == QByteArrayLiteral("PK\x03\x04")) {
            head.close();
            auto stream = std::make_unique<StreamSheets>(FileName);
            try {
                if (stream->open()) {
                    scan(*stream);
                    book = std::move(stream);
                }
            } catch (const StreamRefused &) {
            }
        }
        if (!book) {
            book = std::make_unique<BookSheets>(FileName);
            scan(*book);
        }
        const QStringList names = book->names();
        const int count = int(names.size());
        if (count != m_pages.size() + 1)
            throw ImportError(QStringLiteral("在Excel文件\"%1\"中\r\n工作簿的数与系统配置不符!").arg(FileName));
        m_read = QList<PageRead>(m_pages.size());
        for (int s = 1; s < count; ++s) {
            const QString sheetName = names.at(s - 1);
            const SheetScan &sc = scans.at(s - 1);
            const int personCol = personColOf(sc.captions);
            // The template leaves row 1 of a page without fields empty: such a
            // sheet has nothing to read.
            if (sc.captions.isEmpty()) {
                const int empty = pageNamed(sheetName);
                if (empty >= 0 && m_pages.at(empty).Fields.isEmpty())
                    continue;
            }
            if (personCol < 1)
                throw ImportError(QStringLiteral("在Excel文件\"%1\"中\r\n的工作簿\"%2\"里未发现标识信息\"%3\"!")
                                      .arg(FileName, sheetName, PersonNoCaption));
            const int pageIndex = pageNamed(sheetName);
            if (pageIndex < 0)
                throw ImportError(
                    QStringLiteral("在Excel文件\"%1\"中\r\n未发现工作簿\"%2\"!").arg(FileName, sheetName));
            const TImportPerson &page = m_pages.at(pageIndex);
            PageRead &read = m_read[pageIndex];
            read.sheet = s - 1;
            read.personCol = personCol;
            read.basic = page.pageCode == BasicPageCode;
            read.persons = sc.persons;
            // The field of each data column (by its caption), found once per sheet.
            read.columns.clear();
            read.tables.clear();
            read.tableOf.clear();
            for (int c = read.basic ? 3 : 2; c <= sc.captions.size(); ++c) {
                const TShowField *field = nullptr;
                for (const TShowField &f : page.Fields)
                    if (f.textName == sc.captions.at(c - 1)) {
                        field = &f;
                        break;
                    }
                read.columns << field;
                // The tables of the columns, in order of first use.
                int at = -1;
                if (field && !field->tableID.isEmpty()) {
                    for (int t = 0; t < read.tables.size() && at < 0; ++t)
                        if (read.tables.at(t).compare(field->tableID, Qt::CaseInsensitive) == 0)
                            at = t;
                    if (at < 0) {
                        at = int(read.tables.size());
                        read.tables << field->tableID;
                    }
                }
                read.tableOf << at;
            }
        }
        m_sheets = std::move(book);
        m_readFile = FileName;
        return true;
    } catch (const std::exception &e) {
        ClearImportData();
        log(QFileInfo(FileName).fileName(), errorText(e), FileName, false);
        return false;
    }
}

void TPersonImporter::convertRow(const PageRead &Read, int SheetRow, const QStringList &Texts, TFieldValue &Row) const
{
    const int firstData = Read.basic ? 3 : 2;
    if (Read.basic) {
        Row.UnitNo = cellOf(Texts, 1);
        Row.PersonNo = cellOf(Texts, 2);
    } else {
        Row.PersonNo = cellOf(Texts, 1);
    }
    // One insert for each table the page's columns belong to, of the cells
    // with a value.
    Row.Sqls.reserve(Read.tables.size());
    for (const QString &t : Read.tables) {
        TSQLInfo s;
        s.tableID = t;
        s.Columns = QStringList{QStringLiteral("UnitID"), QStringLiteral("ParentID"), QStringLiteral("PersonID")};
        s.Values = QVariantList{DataCenterSql::BindText(m_orgID), DataCenterSql::BindText(m_unitID),
                                DataCenterSql::BindText(Row.PersonNo)};
        Row.Sqls << s;
    }
    for (int k = 0; k < Read.columns.size(); ++k) {
        const TShowField *f = Read.columns.at(k);
        const int at = Read.tableOf.at(k);
        // A picture field stores no value.
        if (!f || at < 0 || f->type == QLatin1String("4"))
            continue;
        QString v = cellOf(Texts, firstData + k);
        TBaseDataCenter::CleanCellText(v);
        // A dictionary entry "code|text" keeps its code.
        const qsizetype bar = v.indexOf(u'|');
        if (bar >= 0)
            v.truncate(bar);
        if (!v.isEmpty()) {
            // Held to its column: never rounded or cut by the server.
            if (k < Read.rooms.size()) {
                const QString refusal = Read.rooms.at(k).Refusal(v, f->textName);
                if (!refusal.isEmpty())
                    throw ImportError(RowRefusalText(m_pages.at(&Read - m_read.constData()).pageName, SheetRow,
                                                     Row.PersonNo, refusal));
            }
            Row.Sqls[at].Columns << f->fieldID;
            Row.Sqls[at].Values << v;
        }
    }
}

bool TPersonImporter::BuildInsertSQL()
{
    for (int i = 0; i < m_read.size(); ++i) {
        const PageRead &read = m_read.at(i);
        if (read.persons.isEmpty())
            continue;
        try {
            for (const TShowField *f : read.columns)
                if (f && !f->tableID.isEmpty()) {
                    TBaseDataCenter::CheckName(f->tableID);
                    TBaseDataCenter::CheckName(f->fieldID);
                }
        } catch (const std::exception &) {
            log(m_pages.at(i).pageName, QStringLiteral("数据出错!"), QString(), false);
            return false;
        }
    }
    return true;
}

void TPersonImporter::ReadBatches(int Page, const std::function<void(TImportPerson &Page)> &Batch)
{
    TImportPerson &page = m_pages[Page];
    page.Rows.clear();
    readPageBatches(Page, [&](QList<TFieldValue> &&Rows) {
        page.Rows = std::move(Rows);
        Batch(page);
        page.Rows.clear();
        return true;
    });
}

// Touches nothing but the first read's results, the sheets and the unit's
// keys, so that it may run on a thread of its own while the rows before go in.
bool TPersonImporter::readPageBatches(int Page, const std::function<bool(QList<TFieldValue> &&Rows)> &Batch) const
{
    if (!m_sheets || Page >= m_read.size() || m_read.at(Page).persons.isEmpty())
        return true;
    const PageRead &read = m_read.at(Page);
    const int batch = qMax(1, RowsPerBatch);
    QList<TFieldValue> rows;
    bool going = true;
    const auto flush = [&]() {
        if (rows.isEmpty())
            return;
        going = Batch(std::move(rows));
        rows = QList<TFieldValue>();
        rows.reserve(qMin<qsizetype>(batch, read.persons.size()));
    };
    qsizetype done = 0;
    int expected = 2;
    rows.reserve(qMin<qsizetype>(batch, read.persons.size()));
    m_sheets->rows(read.sheet, [&](int Row, const QStringList &Texts) {
        if (Row == 1)
            return true;
        if (Row != expected || cellOf(Texts, read.personCol).isEmpty() || done >= read.persons.size())
            return false;
        TFieldValue row;
        convertRow(read, Row, Texts, row);
        if (row.PersonNo != read.persons.at(done))
            throw changedError(m_readFile);
        rows.append(std::move(row));
        ++done;
        ++expected;
        if (rows.size() >= batch)
            flush();
        return going && done < read.persons.size();
    });
    if (!going)
        return false;
    if (done != read.persons.size())
        throw changedError(m_readFile);
    flush();
    return going;
}

bool TPersonImporter::WriteRows(const QString &FileName)
{
    const QString item = QFileInfo(FileName).fileName();
    const int pages = int(m_pages.size());
    try {
        TLongLockWait longWait(m_dc);
        auto tx = m_dc.Transaction();
        // The unit stays until the import ends: its delete waits for the
        // rows, and an import after such a delete writes nothing.
        if (!m_dc.LockUnitRow(m_unitID))
            throw ImportError(UnitGoneText());
        // The tables of each page, in order of first use by its columns, and
        // the pages of each table, in order of first use.
        QStringList tables;
        QList<QList<int>> pagesOf;
        QList<QStringList> pageTables(pages);
        {
            TTableIndex index; // table -> its place in tables
            for (int i = 0; i < pages && i < m_read.size(); ++i) {
                const PageRead &read = m_read.at(i);
                if (!m_pages.at(i).selected || read.persons.isEmpty())
                    continue;
                pageTables[i] = read.tables;
                for (const QString &t : std::as_const(pageTables[i])) {
                    int at = index.find(t);
                    if (at < 0) {
                        at = int(tables.size());
                        index.add(t, at);
                        tables << t;
                        pagesOf.append(QList<int>());
                    }
                    pagesOf[at] << i;
                }
            }
        }
        // The rooms of the fields written, read here on the connection's
        // thread before the rows are read on their own.
        for (int i = 0; i < pages && i < m_read.size(); ++i) {
            PageRead &read = m_read[i];
            read.rooms.clear();
            if (pageTables.at(i).isEmpty())
                continue;
            for (const TShowField *f : std::as_const(read.columns))
                read.rooms << (f && !f->tableID.isEmpty() && f->type != QLatin1String("4")
                                   ? m_dc.ColumnRoomOf(f->tableID, f->fieldID)
                                   : TColumnRoom());
        }
        int shown = 0; // pages reported done
        const auto pagesDone = [&](int Count) {
            for (; shown < Count; ++shown) {
                if (PageProgress)
                    PageProgress(shown + 1, pages);
                if (ProcessMessages)
                    ProcessMessages();
            }
        };
        // The rows, page by page, a batch at a time; within a batch table by
        // table. The sort of each table goes on from batch to batch. The
        // workbook is read on a thread of its own, from before the check of
        // existing persons and a batch ahead of the inserts, so that the
        // server waits for the file neither before the first insert nor
        // between batches (the inserts of one batch follow those of the one
        // before without a pause). The reader touches no connection: the
        // statements run in the same order as without it.
        TBaseDataCenter::TImportedRowsState state;
        QList<qsizetype> sent(pages, 0);
        struct ReadBatch
        {
            int Page = 0;
            QList<TFieldValue> Rows;
        };
        // Of each batch handed to the inserts: its page, whether it ends the
        // page, and its number of entries.
        struct Handed
        {
            int Page = 0;
            bool Last = false;
            qsizetype Entries = 0;
        };
        QList<Handed> handed;
        TBatchQueue<ReadBatch> queue(1, 1);
        ReadBatch current; // the batch whose inserts are being made
        WithReaders(
            queue, 1,
            [&] {
                std::exception_ptr error;
                try {
                    for (int i = 0; i < pages; ++i)
                        if (!pageTables.at(i).isEmpty()
                            && !readPageBatches(i, [&](QList<TFieldValue> &&Rows) {
                                   return queue.Push({i, std::move(Rows)});
                               }))
                            break;
                } catch (...) {
                    error = std::current_exception();
                }
                queue.Finish(error);
            },
            [&] {
                QList<QPair<QString, QStringList>> existing;
                for (qsizetype t = 0; t < tables.size(); ++t) {
                    // The persons of the table's pages, a slice at a time (a person may
                    // come more than once: the data centre reads each once).
                    QStringList found, slice;
                    const auto check = [&]() {
                        found += m_dc.PersonsWithRows(tables.at(t), m_unitID, slice);
                        slice.clear();
                    };
                    for (int i : pagesOf.at(t)) {
                        const PersonNumbers &numbers = m_read.at(i).persons;
                        for (qsizetype k = 0; k < numbers.size(); ++k) {
                            slice << numbers.at(k).toString();
                            if (slice.size() >= PersonsPerCheck)
                                check();
                        }
                    }
                    if (!slice.isEmpty())
                        check();
                    if (!found.isEmpty())
                        existing.append({tables.at(t), found});
                }
                QSet<QString> emptied; // lower-case tables the deletes left without a row of the unit
                if (!existing.isEmpty()) {
                    if (!ShowMsg(QStringLiteral("数据已存在,要覆盖吗?"), 3))
                        throw ImportError(QStringLiteral("因检测到数据已存在,您已跳过该文件的导入!"));
                    for (const auto &e : existing)
                        if (m_dc.DeletePersonRows(e.first, m_unitID, e.second))
                            emptied.insert(e.first.toLower());
                }
                existing.clear();
                m_dc.InsertImportedRowParts(
                    m_unitID,
                    [&](QList<TBaseDataCenter::TImportedRows> &Entries) {
                        // The rows of the batch before are written in their inserts.
                        current = ReadBatch();
                        if (!queue.Pop(current))
                            return false;
                        const int i = current.Page;
                        TTableIndex onPage; // table -> its entry
                        for (const QString &t : pageTables.at(i)) {
                            onPage.add(t, int(Entries.size()));
                            Entries.append({t, {}, emptied.contains(t.toLower())});
                            Entries.last().Rows.reserve(current.Rows.size());
                        }
                        for (const TFieldValue &row : std::as_const(current.Rows))
                            for (const TSQLInfo &s : row.Sqls) {
                                const int e = onPage.find(s.tableID);
                                if (e >= 0)
                                    Entries[e].Rows << &s;
                            }
                        sent[i] += current.Rows.size();
                        handed.append({i, sent.at(i) >= m_read.at(i).persons.size(), Entries.size()});
                        return true;
                    },
                    [&](qsizetype Part, qsizetype Entry) {
                        // Pages before this one, or this one too once its last insert has run.
                        const Handed &h = handed.at(Part);
                        pagesDone(h.Last && Entry + 1 >= h.Entries ? h.Page + 1 : h.Page);
                    },
                    &state);
            });
        pagesDone(pages);
        tx.Commit();
        ClearImportData();
        log(item, QStringLiteral("导入完成."), FileName, true);
        if (PageProgress)
            PageProgress(0, pages);
        return true;
    } catch (const std::exception &e) {
        ClearImportData();
        log(item, errorText(e), FileName, false);
        if (PageProgress)
            PageProgress(0, pages);
        return false;
    }
}

QString TPersonImporter::RowRefusalText(const QString &Sheet, int SheetRow, const QString &PersonNo,
                                        const QString &Refusal)
{
    return QStringLiteral("工作表\"%1\"第%2行(人员编号 %3): %4").arg(Sheet).arg(SheetRow).arg(PersonNo, Refusal);
}

QString TPersonImporter::UnitGoneText()
{
    return QStringLiteral("该单位已被其他操作员删除，没有导入，请重新选择单位!");
}

bool TPersonImporter::ImportFile(const QString &FileName)
{
    if (!TTableEngines::ReadyForRollback(m_dc))
        return false;
    if (!ReadWorkbook(FileName) || !BuildInsertSQL())
        return false;
    return WriteRows(FileName);
}
