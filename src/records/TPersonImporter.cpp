#include "TPersonImporter.h"
#include "TTableEngines.h"

#include "DataCenterSql.h"
#include "EExcelError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TExcelApplication.h"

#include <QFileInfo>
#include <QHash>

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

TPersonImporter::TPersonImporter(TBaseDataCenter &Dc, PersonImport::TArrImportPerson &Pages, const QString &UnitID,
                                 const QString &OrgID)
    : m_dc(Dc), m_pages(Pages), m_unitID(UnitID), m_orgID(OrgID)
{
}

void TPersonImporter::log(const QString &Item, const QString &Info, const QString &Name, bool Ok)
{
    if (Log)
        Log({Item, Info, Name, Ok});
}

void TPersonImporter::ClearImportData()
{
    for (TImportPerson &p : m_pages)
        p.Rows.clear();
}

bool TPersonImporter::ReadWorkbook(const QString &FileName)
{
    ClearImportData();
    TExcelApplication excel;
    excel.SetVisible(false);
    excel.SetDisplayAlerts(false);
    try {
        TExcelWorkbook &book = excel.WorkBooks().Open(FileName);
        const int count = book.SheetsCount();
        if (count != m_pages.size() + 1)
            throw ImportError(QStringLiteral("在Excel文件\"%1\"中\r\n工作簿的数与系统配置不符!").arg(FileName));
        for (int s = 1; s < count; ++s) {
            TExcelWorksheet sheet = book.Sheets(s);
            const QString sheetName = sheet.Name();
            // The captions of row 1, up to the first empty one.
            QStringList captions;
            for (int c = 1;; ++c) {
                const QString v = sheet.Cells(1, c).Value();
                if (v.isEmpty() || c > 16384)
                    break;
                captions << v;
            }
            const qsizetype personCol = captions.indexOf(PersonNoCaption) + 1;
            const auto pageNamed = [&](const QString &Name) -> TImportPerson * {
                for (TImportPerson &p : m_pages)
                    if (p.pageName == Name)
                        return &p;
                return nullptr;
            };
            // The template leaves row 1 of a page without fields empty: such a
            // sheet has nothing to read.
            if (captions.isEmpty()) {
                const TImportPerson *empty = pageNamed(sheetName);
                if (empty && empty->Fields.isEmpty())
                    continue;
            }
            if (personCol < 1)
                throw ImportError(QStringLiteral("在Excel文件\"%1\"中\r\n的工作簿\"%2\"里未发现标识信息\"%3\"!")
                                      .arg(FileName, sheetName, PersonNoCaption));
            TImportPerson *page = pageNamed(sheetName);
            if (!page)
                throw ImportError(
                    QStringLiteral("在Excel文件\"%1\"中\r\n未发现工作簿\"%2\"!").arg(FileName, sheetName));

            const bool basic = page->pageCode == BasicPageCode;
            const int firstData = basic ? 3 : 2;
            // The field of each data column (by its caption), found once per sheet.
            struct Column
            {
                const TShowField *field = nullptr;
            };
            QList<Column> columns;
            for (int c = firstData; c <= captions.size(); ++c) {
                Column col;
                for (const TShowField &f : page->Fields)
                    if (f.textName == captions.at(c - 1)) {
                        col.field = &f;
                        break;
                    }
                columns << col;
            }
            for (int r = 2; r <= 1048576; ++r) {
                if (sheet.Cells(r, int(personCol)).Value().isEmpty())
                    break;
                TFieldValue row;
                if (basic) {
                    row.UnitNo = sheet.Cells(r, 1).Value();
                    row.PersonNo = sheet.Cells(r, 2).Value();
                } else {
                    row.PersonNo = sheet.Cells(r, 1).Value();
                }
                row.Fields.reserve(columns.size());
                for (int k = 0; k < columns.size(); ++k) {
                    TFieldInfo cell;
                    if (const TShowField *f = columns.at(k).field) {
                        cell.tableID = f->tableID;
                        cell.fieldID = f->fieldID;
                        cell.type = f->type;
                        if (f->type != QLatin1String("4")) {
                            QString v = sheet.Cells(r, firstData + k).Value();
                            TBaseDataCenter::CleanCellText(v);
                            // A dictionary entry "code|text" keeps its code.
                            const qsizetype bar = v.indexOf(u'|');
                            cell.value = bar >= 0 ? v.left(bar) : v;
                        }
                    }
                    row.Fields << cell;
                }
                page->Rows << row;
            }
        }
        excel.Quit();
        return true;
    } catch (const std::exception &e) {
        ClearImportData();
        log(QFileInfo(FileName).fileName(), errorText(e), FileName, false);
        excel.Quit();
        return false;
    }
}

bool TPersonImporter::BuildInsertSQL()
{
    for (TImportPerson &page : m_pages) {
        try {
            for (TFieldValue &row : page.Rows) {
                row.Sqls.clear();
                QHash<QString, int> byTable;
                for (const TFieldInfo &cell : row.Fields) {
                    if (cell.tableID.isEmpty())
                        continue;
                    TBaseDataCenter::CheckName(cell.tableID);
                    TBaseDataCenter::CheckName(cell.fieldID);
                    int at = byTable.value(cell.tableID.toLower(), -1);
                    if (at < 0) {
                        at = int(row.Sqls.size());
                        byTable.insert(cell.tableID.toLower(), at);
                        TSQLInfo s;
                        s.tableID = cell.tableID;
                        s.Columns = QStringList{QStringLiteral("UnitID"), QStringLiteral("ParentID"),
                                                QStringLiteral("PersonID")};
                        s.Values = QVariantList{DataCenterSql::BindText(m_orgID), DataCenterSql::BindText(m_unitID),
                                                DataCenterSql::BindText(row.PersonNo)};
                        row.Sqls << s;
                    }
                    if (!cell.value.isEmpty()) {
                        row.Sqls[at].Columns << cell.fieldID;
                        row.Sqls[at].Values << cell.value;
                    }
                }
            }
        } catch (const std::exception &) {
            log(page.pageName, QStringLiteral("数据出错!"), QString(), false);
            return false;
        }
    }
    return true;
}

bool TPersonImporter::WriteRows(const QString &FileName)
{
    const QString item = QFileInfo(FileName).fileName();
    const int pages = int(m_pages.size());
    try {
        auto tx = m_dc.Transaction();
        // In one pass over the rows: the persons of each table, in order of
        // first use (a person may come more than once: the data centre reads
        // each once), and the inserts, page by page and within a page table
        // by table (a page counts as done once its last insert has run).
        QStringList tables;
        QList<QStringList> persons;
        QList<TBaseDataCenter::TImportedRows> entries;
        QList<int> pageOf; // entry -> page
        {
            TTableIndex index; // table -> its place in tables
            for (int i = 0; i < pages; ++i) {
                const TImportPerson &page = m_pages.at(i);
                if (!page.selected)
                    continue;
                TTableIndex onPage; // table -> its entry of this page
                for (const TFieldValue &row : page.Rows)
                    for (const TSQLInfo &s : row.Sqls) {
                        int at = index.find(s.tableID);
                        if (at < 0) {
                            at = int(tables.size());
                            index.add(s.tableID, at);
                            tables << s.tableID;
                            persons.append(QStringList());
                            persons.last().reserve(page.Rows.size());
                        }
                        persons[at] << row.PersonNo;
                        int e = onPage.find(s.tableID);
                        if (e < 0) {
                            e = int(entries.size());
                            onPage.add(s.tableID, e);
                            entries.append({s.tableID, {}});
                            entries.last().Rows.reserve(page.Rows.size());
                            pageOf << i;
                        }
                        entries[e].Rows << &s;
                    }
            }
        }
        QList<QPair<QString, QStringList>> existing;
        for (qsizetype t = 0; t < tables.size(); ++t) {
            const QStringList found = m_dc.PersonsWithRows(tables.at(t), m_unitID, persons.at(t));
            if (!found.isEmpty())
                existing.append({tables.at(t), found});
        }
        if (!existing.isEmpty()) {
            if (!ShowMsg(QStringLiteral("数据已存在,要覆盖吗?"), 3))
                throw ImportError(QStringLiteral("因检测到数据已存在,您已跳过该文件的导入!"));
            QSet<QString> emptied; // lower-case tables the deletes left without a row of the unit
            for (const auto &e : existing)
                if (m_dc.DeletePersonRows(e.first, m_unitID, e.second))
                    emptied.insert(e.first.toLower());
            for (TBaseDataCenter::TImportedRows &e : entries)
                e.UnitHasNone = emptied.contains(e.TableID.toLower());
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
        m_dc.InsertImportedRows(m_unitID, entries, [&](qsizetype Entry) {
            // Pages up to this entry's, or past it when it is its page's last.
            const int page = pageOf.at(Entry);
            const bool last = Entry + 1 >= entries.size() || pageOf.at(Entry + 1) != page;
            pagesDone(last ? page + 1 : page);
        });
        pagesDone(pages);
        tx.Commit();
        log(item, QStringLiteral("导入完成."), FileName, true);
        if (PageProgress)
            PageProgress(0, pages);
        return true;
    } catch (const std::exception &e) {
        log(item, errorText(e), FileName, false);
        if (PageProgress)
            PageProgress(0, pages);
        return false;
    }
}

bool TPersonImporter::ImportFile(const QString &FileName)
{
    if (!TTableEngines::ReadyForRollback(m_dc))
        return false;
    if (!ReadWorkbook(FileName) || !BuildInsertSQL())
        return false;
    return WriteRows(FileName);
}
