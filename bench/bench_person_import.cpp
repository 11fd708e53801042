// The person import from workbooks and its template on the large benchmark
// database (make_bench_db):
//   - a workbook of 5,000 persons on three importable pages read by
//     ReadWorkbook (the first read), beside XlsxReader alone reading the same file;
//   - its rows written into one unit ("BENCHIMPORT") by WriteRows (the check
//     of existing persons, their delete, the second read and the multi-row
//     inserts, in one transaction), beside the mariadb client running the same check (the
//     persons with rows, the unit's persons read with locks), the delete of
//     the unit's rows and the same multi-row INSERTs (timed on the server),
//     with XlsxReader alone reading the file's rows (timed here);
//   - the template of every importable page (GenerateTemplate's work: the
//     dictionaries read, the workbook built and saved through the checked save,
//     which syncs the file), beside libxlsxwriter alone writing the same
//     sheets, cells, names and validations, the dictionaries read by the same
//     two statements and the file synced inside its timing as well.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_person_import [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "CommonHelpers.h"
#include "MessageRoutine.h"
#include "TExcelApplication.h"
#include "TMySQLDataCenter.h"
#include "TPersonImporter.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"
#include "TformPersonExcelModel.h"
#include "Workbook.h"
#include "XlsxReader.h"

#include <QElapsedTimer>

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

using PersonImport::TArrImportPerson;
using PersonImport::TImportPerson;
using PersonImport::TShowField;
using PersonImport::TSQLInfo;

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
QTemporaryDir *g_dir = nullptr;
TArrImportPerson g_all;      // every importable page
TArrImportPerson g_three;    // the three pages of the import workbook
QString g_workbook;
// The same rows as multi-row INSERTs with literals, each split where a row's
// ID goes: the import gives every row a new random GUID, so each run of the
// raw side writes new ones too (keys spread over the whole index, not the
// server's time-ordered uuid(), nor the keys of the rows deleted just before).
QList<QStringList> g_rawInserts;
QStringList g_rawCheck;      // the check of existing persons and their delete
QStringList g_tables;
QHash<QString, QStringList> g_dicItems;
int g_rows = 0;

const QString Unit = QStringLiteral("BENCHIMPORT");
const int PersonCount = BenchSize(5000, 100);

// Answers every question Yes (the rows of the earlier run are replaced).
class YesSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &, int Kind, const QString &) override { return Kind == 3; }
};

void exec(const QString &Sql)
{
    QSqlQuery q(g_dc->FConnection);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql).toStdString());
}

// A value for a field of the given kind and length.
QString valueFor(const TShowField &F, const QString &Type, int Length, int Row)
{
    if (!F.DicID.isEmpty()) {
        const QStringList &items = g_dicItems[F.DicID];
        return items.isEmpty() ? QString() : items.at(Row % items.size());
    }
    const QString t = Type.toLower();
    if (t == QLatin1String("int"))
        return QString::number(Row % 1000);
    if (t == QLatin1String("decimal"))
        return QStringLiteral("%1.5").arg(Row % 1000);
    if (t == QLatin1String("datetime"))
        return QStringLiteral("2020-%1-%2").arg(Row % 12 + 1, 2, 10, QLatin1Char('0')).arg(Row % 28 + 1, 2, 10, QLatin1Char('0'));
    if (t == QLatin1String("blob"))
        return QString();
    QString v = QStringLiteral("值%1").arg(Row);
    return Length > 0 ? v.left(Length) : v;
}

void makeWorkbook()
{
    QHash<QString, QPair<QString, int>> kinds;
    {
        QSqlQuery q(g_dc->FConnection);
        q.exec(QStringLiteral("SELECT tableID, fieldID, type, length FROM xstableitem"));
        while (q.next())
            kinds.insert(q.value(0).toString().toLower() + u'.' + q.value(1).toString().toLower(),
                         {q.value(2).toString(), q.value(3).toString().section(u',', 0, 0).toInt()});
    }
    for (const TImportPerson &p : g_all)
        for (const TShowField &f : p.Fields)
            if (!f.DicID.isEmpty() && !g_dicItems.contains(f.DicID)) {
                QStringList items;
                g_dc->GetDicItemList(f.DicID, &items, nullptr);
                g_dicItems.insert(f.DicID, items);
            }
    TformPersonExcelModel::WriteTemplate(g_three, *g_dc, g_workbook);
    TExcelApplication x;
    TExcelWorkbook &b = x.WorkBooks().Open(g_workbook);
    for (const TImportPerson &p : g_three) {
        const bool basic = p.pageCode == TPersonImporter::BasicPageCode;
        QList<QStringList> rows;
        rows.reserve(PersonCount);
        for (int r = 0; r < PersonCount; ++r) {
            QStringList row;
            if (basic)
                row << Unit;
            row << QStringLiteral("P%1").arg(r, 5, 10, QLatin1Char('0'));
            for (const TShowField &f : p.Fields) {
                const auto k = kinds.value(f.tableID.toLower() + u'.' + f.fieldID.toLower());
                row << (f.type == QLatin1String("4") ? QString() : valueFor(f, k.first, k.second, r));
            }
            rows << row;
        }
        b.WorkSheets(p.pageName).Cells(2, 1).SetValues(rows);
    }
    b.SaveAs(g_workbook);
    x.Quit();
}

// The rows the importer builds, as the mariadb client gets them: per page and
// table one INSERT of every row, the standard columns as the import writes them.
void makeRawInserts(const TArrImportPerson &Pages)
{
    const auto lit = [](const QVariant &V) {
        return u'\'' + TBaseDataCenter::EscapeMySql(V.toString()) + u'\'';
    };
    QHash<QString, QSet<QString>> personsOf; // table -> its persons in the workbook
    for (const TImportPerson &p : Pages) {
        QStringList order;
        QHash<QString, QList<const TSQLInfo *>> byTable;
        for (const auto &row : p.Rows)
            for (const TSQLInfo &s : row.Sqls) {
                if (!byTable.contains(s.tableID))
                    order << s.tableID;
                byTable[s.tableID] << &s;
                personsOf[s.tableID].insert(row.PersonNo);
            }
        for (const QString &t : order) {
            if (!g_tables.contains(t))
                g_tables << t;
            const QList<const TSQLInfo *> &rows = byTable[t];
            QStringList columns;
            for (const TSQLInfo *s : rows)
                for (const QString &c : s->Columns)
                    if (!columns.contains(c, Qt::CaseInsensitive))
                        columns << c;
            QStringList pieces;
            QString sql = QStringLiteral("INSERT INTO `%1` (`%2`,`ID`,`flag`,`flag1`,`cDate`,`sort`) VALUES ")
                              .arg(t, columns.join(QStringLiteral("`,`")));
            int sort = 1;
            for (int i = 0; i < rows.size(); ++i) {
                const TSQLInfo *s = rows.at(i);
                sql += i ? QStringLiteral(",(") : QStringLiteral("(");
                for (const QString &c : columns) {
                    const qsizetype k = s->Columns.indexOf(c);
                    sql += (k >= 0 ? lit(s->Values.at(k)) : QStringLiteral("DEFAULT")) + u',';
                }
                pieces << sql;
                sql = QStringLiteral(",0,0,NOW(),%1)").arg(sort++);
            }
            pieces << sql;
            g_rawInserts << pieces;
            g_rows += int(rows.size());
        }
    }
    // The check before the inserts, as the import makes it when the unit holds
    // the workbook's persons already (every run after the first): the unit's
    // row locked (the import writes into a unit that stays), then per table
    // the persons that have rows, the unit's persons read with locks (one more
    // than the workbook's), and one delete of the unit's rows.
    {
        const TSqlStatement lock = static_cast<const TBaseDataCenter &>(*g_dc).LockedSelectStatement(
            QStringLiteral("org_unit"), QStringLiteral("1"), g_dc->QuoteName(QStringLiteral("Unit_ID")) + QStringLiteral(" = ?"),
            {Unit}, false);
        g_rawCheck << BenchLiteralSql(lock.Sql, lock.Values);
    }
    for (const QString &t : std::as_const(g_tables)) {
        QStringList keys(personsOf[t].cbegin(), personsOf[t].cend());
        std::sort(keys.begin(), keys.end());
        for (QString &k : keys)
            k = lit(k);
        g_rawCheck << QStringLiteral("SELECT DISTINCT PERSONID FROM `%1` WHERE PARENTID='%2' AND PERSONID IN (%3)")
                          .arg(t, Unit, keys.join(u','))
                   << QStringLiteral("SELECT DISTINCT PERSONID FROM `%1` WHERE PARENTID='%2' LIMIT %3 FOR UPDATE")
                          .arg(t, Unit)
                          .arg(keys.size() + 1)
                   << QStringLiteral("DELETE FROM `%1` WHERE PARENTID='%2'").arg(t, Unit);
    }
}

// The unit and its rows go: the database is left as it was found.
bool removeUnit()
{
    try {
        for (const QString &t : std::as_const(g_tables))
            exec(QStringLiteral("DELETE FROM `%1` WHERE parentID='%2'").arg(t, Unit));
        DropBenchUnit(g_dc->FConnection, Unit);
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_import: %s\n", e.what());
        return false;
    }
}

void BM_ReadWorkbook(benchmark::State &state)
{
    TPersonImporter importer(*g_dc, g_three, Unit, QString());
    for (auto _ : state)
        if (!importer.ReadWorkbook(g_workbook))
            state.SkipWithError("the workbook was not read");
    state.counters["persons"] = PersonCount;
}

void BM_XlsxReader(benchmark::State &state)
{
    for (auto _ : state) {
        Workbook book;
        QString error;
        if (!XlsxReader::read(g_workbook, book, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(book);
    }
}

void BM_WriteRows(benchmark::State &state)
{
    TPersonImporter importer(*g_dc, g_three, Unit, QString());
    for (auto &p : g_three)
        p.selected = 1;
    if (!importer.ReadWorkbook(g_workbook) || !importer.BuildInsertSQL()) {
        state.SkipWithError("the workbook was not read");
        return;
    }
    YesSink yes;
    TMessageSink *old = SetMessageSink(&yes);
    for (auto _ : state) {
        if (!importer.WriteRows(g_workbook))
            state.SkipWithError("the rows were not written");
        // The write lets the read go: the next one needs its own first read.
        state.PauseTiming();
        if (!importer.ReadWorkbook(g_workbook) || !importer.BuildInsertSQL())
            state.SkipWithError("the workbook was not read");
        state.ResumeTiming();
    }
    SetMessageSink(old);
    state.counters["rows"] = g_rows;
}

void BM_ClientInserts(benchmark::State &state)
{
    for (auto _ : state) {
        QStringList timed{QStringLiteral("START TRANSACTION")};
        timed << g_rawCheck;
        for (const QStringList &pieces : std::as_const(g_rawInserts)) {
            QString sql = pieces.first();
            for (qsizetype i = 1; i < pieces.size(); ++i)
                sql += u'\'' + NewGuidText() + u'\'' + pieces.at(i);
            timed << sql;
        }
        timed << QStringLiteral("COMMIT");
        // The rows come from the file on both sides: the import reads them
        // again while it writes (it holds only the person numbers in between).
        QElapsedTimer read;
        read.start();
        Workbook book;
        QString error;
        if (!XlsxReader::read(g_workbook, book, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(book);
        const double readMs = double(read.nsecsElapsed()) / 1e6;
        const double ms = g_server.serverTimedClientMs(QByteArray(), timed, 1, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime((readMs + ms) / 1000.0);
    }
}

void BM_GenerateTemplate(benchmark::State &state)
{
    const QString file = g_dir->filePath(QStringLiteral("template.xlsx"));
    for (auto _ : state)
        TformPersonExcelModel::WriteTemplate(g_all, *g_dc, file);
    state.counters["pages"] = double(g_all.size());
}

// The dictionaries of the template read the plain way, as ours reads them: the
// descriptions of the dictionaries used, then all their items in one
// statement (in key order, "code|text"), put in rootFlag order (NULL first)
// here, as the server would sort them.
QHash<QString, QStringList> readDictionaries(const QStringList &DicIDs)
{
    QStringList quoted;
    for (const QString &d : DicIDs)
        quoted << u'\'' + TBaseDataCenter::EscapeMySql(d) + u'\'';
    const QString in = quoted.join(u',');
    QSet<QString> described;
    QSqlQuery q(g_dc->FConnection);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("select dicID, dicDescription from xsdic where dicID in (%1)").arg(in));
    while (q.next())
        described.insert(q.value(0).toString().toLower());
    q.exec(QStringLiteral("select dicID, rootFlag, concat(dicItemID, '|', dicItemIllus) from xsdicitem where dicID in "
                          "(%1) order by dicID, dicItemID")
               .arg(in));
    QHash<QString, std::vector<std::pair<qint64, QString>>> read;
    while (q.next()) {
        const QString dic = q.value(0).toString().toLower();
        if (!described.contains(dic) || q.isNull(2))
            continue;
        bool isNumber = false;
        const qint64 flag = q.value(1).toLongLong(&isNumber);
        read[dic].emplace_back(isNumber ? flag : std::numeric_limits<qint64>::min(), q.value(2).toString());
    }
    QHash<QString, QStringList> out;
    for (auto it = read.begin(); it != read.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList &items = out[it.key()];
        items.reserve(qsizetype(it->size()));
        for (auto &item : *it)
            items.append(std::move(item.second));
    }
    return out;
}

// The same template through libxlsxwriter alone: the dictionaries read (the
// same two statements as ours), the sheets with their captions, the text
// format, the frozen row, the reference columns, one name per use and the
// validations of the columns.
void BM_LibxlsxwriterTemplate(benchmark::State &state)
{
    const QByteArray file = QFile::encodeName(g_dir->filePath(QStringLiteral("raw.xlsx")));
    const QByteArray part = file + ".part";
    QStringList used;
    for (const TImportPerson &p : std::as_const(g_all))
        for (const TShowField &f : p.Fields)
            if (!f.DicID.isEmpty() && !used.contains(f.DicID))
                used << f.DicID;
    for (auto _ : state) {
        const QHash<QString, QStringList> dicItems = readDictionaries(used);
        lxw_workbook *wb = workbook_new(part.constData());
        lxw_format *text = workbook_add_format(wb);
        format_set_num_format(text, "@");
        lxw_format *head = workbook_add_format(wb);
        format_set_num_format(head, "@");
        format_set_font_name(head, "宋体");
        format_set_font_size(head, 13);
        format_set_bold(head);
        QList<lxw_worksheet *> sheets;
        for (const TImportPerson &p : g_all) {
            lxw_worksheet *ws = workbook_add_worksheet(wb, p.pageName.toUtf8().constData());
            worksheet_set_column(ws, 0, 16383, 12, text);
            int c = 0;
            if (p.pageCode == TPersonImporter::BasicPageCode)
                worksheet_write_string(ws, 0, lxw_col_t(c++), "单位编号", head);
            worksheet_write_string(ws, 0, lxw_col_t(c++), "人员编号", head);
            for (const TShowField &f : p.Fields)
                worksheet_write_string(ws, 0, lxw_col_t(c++), f.textName.toUtf8().constData(), head);
            worksheet_freeze_panes(ws, 1, 0);
            sheets << ws;
        }
        lxw_worksheet *ref = workbook_add_worksheet(wb, "参考参数");
        worksheet_freeze_panes(ref, 1, 0);
        QHash<QString, int> columnOf;
        int counter = 0;
        for (int i = 0; i < g_all.size(); ++i) {
            const TImportPerson &p = g_all.at(i);
            const int lead = p.pageCode == TPersonImporter::BasicPageCode ? 2 : 1;
            for (int k = 0; k < p.Fields.size(); ++k) {
                const TShowField &f = p.Fields.at(k);
                if (f.DicID.isEmpty())
                    continue;
                const QStringList items = dicItems.value(f.DicID.toLower());
                if (!columnOf.contains(f.DicID)) {
                    const int col = 2 * int(columnOf.size());
                    columnOf.insert(f.DicID, col);
                    worksheet_write_string(ref, 0, lxw_col_t(col), "description", head);
                    for (int r = 0; r < items.size(); ++r)
                        worksheet_write_string(ref, lxw_row_t(r + 1), lxw_col_t(col), items.at(r).toUtf8().constData(), nullptr);
                }
                const QString letters = TExcelRange::ColumnName(columnOf[f.DicID] + 1);
                const QByteArray name = QStringLiteral("name%1").arg(counter++).toUtf8();
                const QByteArray reference = (QStringLiteral("=参考参数!$") + letters + QStringLiteral("$2:$") + letters
                                              + u'$' + QString::number(items.size() + 1))
                                                 .toUtf8();
                workbook_define_name(wb, name.constData(), reference.constData());
                lxw_data_validation dv{};
                dv.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
                dv.value_formula = const_cast<char *>(name.constData());
                dv.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
                dv.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
                dv.ignore_blank = LXW_VALIDATION_ON;
                dv.dropdown = LXW_VALIDATION_ON;
                dv.show_input = LXW_VALIDATION_ON;
                dv.show_error = LXW_VALIDATION_ON;
                dv.error_title = const_cast<char *>("提示");
                dv.input_message = const_cast<char *>("请从下拉项中选择!");
                dv.error_message = const_cast<char *>("请从下拉项中选择!");
                const lxw_col_t col = lxw_col_t(lead + k);
                worksheet_data_validation_range(sheets.at(i), 1, col, 1048575, col, &dv);
            }
        }
        if (workbook_close(wb) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter failed");
        // The program puts every file on disk under a temporary name and
        // renames it over the target (the checked save); so does this side.
        const int fd = ::open(part.constData(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0)
            state.SkipWithError("the file could not be synced");
        if (fd >= 0)
            ::close(fd);
        if (::rename(part.constData(), file.constData()) != 0)
            state.SkipWithError("the file could not be renamed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    SetTimeZoneOnce();
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_person_import: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_person_import: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    SysVar.DataCenter = g_dc.get();
    QTemporaryDir dir;
    g_dir = &dir;
    g_workbook = dir.filePath(QStringLiteral("persons.xlsx"));
    try {
        if (!g_dc->LoadImportPages(g_all))
            throw std::runtime_error("the importable pages did not load");
        for (const TImportPerson &p : std::as_const(g_all))
            if (!p.Fields.isEmpty() && g_three.size() < 3)
                g_three << p;
        if (g_three.size() < 3)
            throw std::runtime_error("fewer than three importable pages with fields; run make_bench_db first");
        // A real unit: the import refuses to write into one that is not there.
        MakeBenchUnit(g_dc->FConnection, Unit, QStringLiteral("bench import unit"));
        makeWorkbook();
        TPersonImporter importer(*g_dc, g_three, Unit, QString());
        if (!importer.ReadWorkbook(g_workbook) || !importer.BuildInsertSQL())
            throw std::runtime_error("the workbook was not read");
        // Every row at once, as the client's inserts take them.
        TArrImportPerson rows = g_three;
        for (int i = 0; i < g_three.size(); ++i)
            importer.ReadBatches(i, [&](TImportPerson &Page) { rows[i].Rows += Page.Rows; });
        makeRawInserts(rows);
        // The unit holds the workbook's persons before any timed write, as
        // the raw side's check and delete expect and as every write after
        // the first finds it, whichever side runs first.
        for (auto &p : g_three)
            p.selected = 1;
        YesSink yes;
        TMessageSink *old = SetMessageSink(&yes);
        TPersonImporter first(*g_dc, g_three, Unit, QString());
        const bool written = first.ReadWorkbook(g_workbook) && first.BuildInsertSQL() && first.WriteRows(g_workbook);
        SetMessageSink(old);
        if (!written)
            throw std::runtime_error("the rows were not written");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_import: %s\n", e.what());
        removeUnit();
        return 1;
    }
    std::printf("%d importable pages; the workbook: %d persons on 3 pages, %d rows in %lld tables\n", int(g_all.size()),
                PersonCount, g_rows, qlonglong(g_tables.size()));

    RegisterBench("ReadWorkbook", BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
    RegisterBench("XlsxReader", BM_XlsxReader)->Unit(benchmark::kMillisecond)->Iterations(3);
    RegisterBench("WriteRows", BM_WriteRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    RegisterBench("ClientInserts", BM_ClientInserts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    RegisterBench("GenerateTemplate", BM_GenerateTemplate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    RegisterBench("LibxlsxwriterTemplate", BM_LibxlsxwriterTemplate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    PairReporter reporter;
    reporter.AddPair("ReadWorkbook of 5000 persons on 3 pages", "ReadWorkbook", "XlsxReader", "XlsxReader alone");
    reporter.AddPair("person import into one unit (database part)", "WriteRows", "ClientInserts", "mariadb client");
    reporter.AddPair("person template of every importable page", "GenerateTemplate", "LibxlsxwriterTemplate",
                     "libxlsxwriter alone");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool removed = removeUnit();
    return reporter.Failed() || !removed ? 1 : 0;
}
