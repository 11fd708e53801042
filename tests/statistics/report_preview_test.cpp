// The report preview window, its entry functions, the export and the batch
// print of checked persons.

#include "CheckedPersons.h"
#include "EDatabaseError.h"
#include "FullFileSystem.h"
#include "PrintedSheet.h"
#include "ReportPreviewEntries.h"
#include "ReportPreviewTestSupport.h"
#include "TFormReportPreview.h"
#include "TIdName.h"
#include "TPersionInfoManager.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TQvReportModule.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "WorkbookWidget.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QProcess>
#include <QPrinter>
#include <QPageLayout>
#include <QStandardItemModel>

using namespace reportpreviewtest;

namespace {

// Two sheets, each with the person's name: "封面" at (2,2), "明细" at (3,3).
void addTwoSheetModule(const ReportDb &f)
{
    f.addModule(QStringLiteral("00000070"), QStringLiteral("0"), QStringLiteral("0"),
                templateText({u8("封面"), u8("明细")}, 5, 6), u8("两页报告"), 60);
    f.addItems(QStringLiteral("00000070"), {{"封面", "1", "a01", "A0101", "", 2, 2, "varchar", "1", "0"},
                                            {"明细", "1", "a01", "A0101", "", 3, 3, "varchar", "1", "0"}});
}

// Reads the name back from the cell that addTwoSheetModule binds on each sheet: sheet 0 reads
// (2,2) of sheet 0, and any other value reads (3,3) of sheet 1.
QString nameOnSheet(const Workbook &book, int sheet)
{
    return sheet == 0 ? book.GetCellString(2, 2, 0) : book.GetCellString(3, 3, 1);
}

// Builds "sheet:name", for example "1:李四" for the second sheet filled for P2. It is installed as
// hooks.snap, so each recorded job says which sheet and which person it held, and the batch order
// can be compared as one list.
QString snapName(const Workbook &book, int sheet)
{
    return QStringLiteral("%1:%2").arg(sheet).arg(nameOnSheet(book, sheet));
}

// A PDF with at least one page.
bool isPdf(const QString &file)
{
    // Reads the whole file and needs both the PDF header and a page object marker, so an empty or
    // truncated output file fails.
    const QByteArray bytes = qvtest::FullFileSystem::bytesOf(file);
    return bytes.startsWith("%PDF") && bytes.contains("/Page");
}

// Keeps the snaps in the order the hooks recorded the jobs, so the comparisons also check print
// order.
QStringList snaps(const QList<RecordingHooks::Job> &jobs)
{
    QStringList out;
    for (const RecordingHooks::Job &j : jobs)
        out << j.snap;
    return out;
}

// Drops the message kinds and keeps only the texts in order. Tests that care about the kind check
// it separately.
QStringList texts(const QList<qvtest::MessageRecorder::Message> &messages)
{
    QStringList out;
    for (const auto &m : messages)
        out << m.text;
    return out;
}

} // namespace

TEST(ReportPreviewWindow, BasicInformationOpensTheSeedReportAndChoosesAnother)
{
    ReportDb f;
    addTwoSheetModule(f);
    RecordingHooks hooks;
    // Every expectation about the window runs inside onShown. Without this flag, a window that
    // never appeared would leave the test passing with nothing checked.
    bool looked = false;
    hooks.onShown = [&](QDialog &d) {
        // The cast depends on the entry function showing a TFormReportPreview. It is only valid
        // inside this callback.
        auto &w = static_cast<TFormReportPreview &>(d);
        looked = true;
        EXPECT_EQ(w.windowTitle(), u8("人员基本信息"));
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
        // The seed's report of the person, filled; the chooser listed and
        // preselected without loading anything else.
        EXPECT_TRUE(w.Cell1->isVisibleTo(&w));
        EXPECT_EQ(w.Steps.Cell1.GetCellString(2, 2, 0), u8("张三"));
        EXPECT_EQ(w.Steps.Cell1.GetCellString(4, 2, 0), u8("男"));
        EXPECT_TRUE(w.cbModuleReportInfo->isVisibleTo(&w));
        EXPECT_TRUE(w.btnOtherInfo->isVisibleTo(&w));
        EXPECT_FALSE(w.btnMergeCell->isVisibleTo(&w));
        ASSERT_EQ(w.cbModuleReportInfo->count(), 2);
        EXPECT_EQ(w.cbModuleReportInfo->currentIndex(), 0);
        // Only the seed module is in the cache here. Listing both reports in the chooser did not
        // load the second one, and the count only rises to 2 after it is chosen.
        EXPECT_EQ(f.cache.Modules.size(), 1);
        EXPECT_EQ(w.Steps.ModuleID, QStringLiteral("00000001"));

        // The operator chooses the second report.
        w.cbModuleReportInfoChange(1);
        EXPECT_EQ(w.windowTitle(), u8("两页报告"));
        EXPECT_EQ(w.Steps.ModuleID, QStringLiteral("00000070"));
        EXPECT_EQ(w.Steps.Mode, 0);
        EXPECT_EQ(w.Steps.Cell1.GetTotalSheets(), 2);
        EXPECT_EQ(nameOnSheet(w.Steps.Cell1, 1), u8("张三"));
        EXPECT_EQ(f.cache.Modules.size(), 2);

        // "打印" previews the current sheet.
        w.Steps.Cell1.SetCurSheet(1);
        // The print button's handler is used under its own name. The expectations show it only
        // opens a preview: one preview and no print.
        w.btnDelteListClick();
        ASSERT_EQ(hooks.previews.size(), 1);
        EXPECT_EQ(hooks.previews.first().sheet, 1);
        // Printed from the preview, the job is named after the report and the person.
        EXPECT_EQ(hooks.previews.first().name, u8("两页报告-张三"));
        EXPECT_TRUE(hooks.prints.isEmpty());
    };
    // The whole window check runs during this call. Afterwards the hooks hold exactly one shown
    // caption.
    ShowPersonInfoReport(QStringLiteral("U1"), QStringLiteral("P1"));
    EXPECT_TRUE(looked);
    EXPECT_EQ(hooks.shownCaptions, QStringList{u8("人员基本信息")});
}

TEST(ReportPreviewWindow, EntryFunctionsRefuseMissingIds)
{
    ReportDb f;
    RecordingHooks hooks;
    // An empty person opens nothing and says nothing.
    ShowPersonInfoReport(QStringLiteral("U1"), QString());
    // An empty unit is refused silently as well, just like an empty person.
    ShowPersonInfoReport(QString(), QStringLiteral("P1"));
    EXPECT_TRUE(f.rec.messages.isEmpty());
    struct Case
    {
        std::function<void()> call;
        const char *message;
    };
    // IDs made only of spaces count as empty. For ShowUnitReport, both an empty unit list and a
    // list whose only entry is blank give the unit message.
    const QList<Case> cases = {
        {[] { ShowPersonReport(QStringLiteral(" "), QStringLiteral("P1"), QStringLiteral("00000001"), QString(), 0); },
         "单位ID为空"},
        {[] { ShowPersonReport(QStringLiteral("U1"), QStringLiteral("  "), QStringLiteral("00000001"), QString(), 0); },
         "人员ID为空"},
        {[] { ShowPersonReport(QStringLiteral("U1"), QStringLiteral("P1"), QString(), QString(), 0); }, "模块ID为空"},
        {[] { ShowUnitReport({}, QStringLiteral("00000001"), 2, QString()); }, "单位ID为空"},
        {[] { ShowUnitReport({QStringLiteral(" ")}, QStringLiteral("00000001"), 2, QString()); }, "单位ID为空"},
        {[] { ShowUnitReport({QStringLiteral("U1")}, QStringLiteral(" "), 2, QString()); }, "模块ID为空"},
    };
    for (const Case &c : cases) {
        // Clearing the recorder before each call lets each case require exactly one message, its
        // own.
        f.rec.clear();
        c.call();
        EXPECT_EQ(texts(f.rec.messages), QStringList{u8(c.message)});
    }
    // None of the refused calls showed a window.
    EXPECT_TRUE(hooks.shownCaptions.isEmpty());
}

TEST(ReportPreviewWindow, UnitReportShowsItsTitleAndAnEmptyTemplateTheRedCaption)
{
    ReportDb f;
    // The module is added with an empty template, which must be reported and shown in the caption
    // instead of the grid.
    f.addModule(QStringLiteral("00000052"), QStringLiteral("2"), QStringLiteral("1"), QString());
    RecordingHooks hooks;
    hooks.onShown = [&](QDialog &d) {
        auto &w = static_cast<TFormReportPreview &>(d);
        EXPECT_FALSE(w.Cell1->isVisibleTo(&w));
        EXPECT_TRUE(w.ClientCaption->isVisibleTo(&w));
        EXPECT_EQ(w.ClientCaption->text(), u8("报表模板为空"));
        EXPECT_FALSE(w.cbModuleReportInfo->isVisibleTo(&w));
        EXPECT_TRUE(w.btnMergeCell->isVisibleTo(&w)); // a dynamic module
        // The blank ID in the middle is dropped. The other two are kept verbatim, quote and comma
        // included, in their given order.
        EXPECT_EQ(w.Steps.UnitReportIDs, (QStringList{QStringLiteral("U'1"), QStringLiteral("U,2")}));
        EXPECT_TRUE(w.Steps.PersonIDs.isEmpty());
    };
    ShowUnitReport({QStringLiteral("U'1"), QString(), QStringLiteral("U,2")}, QStringLiteral("00000052"), 2, u8("单位汇总"));
    EXPECT_EQ(hooks.shownCaptions, QStringList{u8("单位汇总")});
    // Besides the red caption, the empty template is also reported once through the message
    // recorder.
    EXPECT_EQ(texts(f.rec.messages), QStringList{u8("报表模板为空")});
}

TEST(ReportPreviewWindow, ChooserWithoutEntriesOrSelection)
{
    ReportDb f;
    TReportPreviewSteps s;
    // Before the chooser is filled, any index is refused with the no-other-reports message. After
    // filling, index -1 gives the please-choose message instead.
    EXPECT_FALSE(s.ChooseReport(0));
    EXPECT_EQ(f.rec.lastText(), u8("未定义其它报表"));
    f.dc->FillModuleCombo(&s.Chooser);
    f.rec.clear();
    EXPECT_FALSE(s.ChooseReport(-1));
    EXPECT_EQ(f.rec.lastText(), u8("请选择其它报表"));
    // Neither refusal loaded a module.
    EXPECT_TRUE(f.cache.Modules.isEmpty());
}

// ---- export ---------------------------------------------------------------------------------

TEST(ReportExport, NameGetsItsExtensionAndAnExistingFileIsAskedFor)
{
    ReportDb f;
    QTemporaryDir dir;
    RecordingHooks hooks;
    TReportPreviewSteps s;
    s.Cell1.SetCellString(1, 1, 0, QStringLiteral("new"));

    // Cancelled: nothing.
    EXPECT_TRUE(s.ExportToExcel().isEmpty());
    EXPECT_EQ(hooks.dialogs, QStringList{u8("将数据导出到Excel：|Excel文件(*.xlsx)")});
    EXPECT_TRUE(hooks.boxes.isEmpty());

    // A name without an extension gets ".xlsx" appended. Only the suffixed file is written, and
    // the bare name is never created.
    hooks.exportName = dir.filePath(QStringLiteral("report"));
    EXPECT_EQ(s.ExportToExcel(), dir.filePath(QStringLiteral("report.xlsx")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("report.xlsx"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("report"))));
    EXPECT_EQ(hooks.boxes, QStringList{u8("数据导出成功！")});
    EXPECT_TRUE(hooks.questions.isEmpty());

    // An upper-case extension is kept; the existing file is asked for, and declining leaves it.
    const QString upper = dir.filePath(QStringLiteral("OLD.XLSX"));
    {
        QFile old(upper);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    // The name already ends in an upper-case XLSX, so no second suffix is added and the existing
    // file triggers the overwrite question.
    hooks.exportName = upper;
    hooks.boxes.clear();
    // overwrite is still false, so the question is declined: the result is empty, the old bytes
    // stay, and no success box appears.
    EXPECT_TRUE(s.ExportToExcel().isEmpty());
    EXPECT_EQ(hooks.questions, QStringList{u8("该文件已经存在，是否要覆盖？")});
    EXPECT_EQ(qvtest::FullFileSystem::bytesOf(upper), QByteArray("old contents"));
    EXPECT_TRUE(hooks.boxes.isEmpty());

    hooks.overwrite = true;
    EXPECT_EQ(s.ExportToExcel(), upper);
    // An xlsx file is a zip archive, so a real export starts with the zip signature "PK" and no
    // longer with the old text.
    EXPECT_TRUE(qvtest::FullFileSystem::bytesOf(upper).startsWith("PK"));
    EXPECT_EQ(hooks.boxes, QStringList{u8("数据导出成功！")});
    Workbook back;
    // Reading the export back shows that the cell set on the steps before any export reached the
    // file.
    ASSERT_EQ(back.ImportExcelSheet(upper), 1);
    EXPECT_EQ(back.GetCellString(1, 1, 0), QStringLiteral("new"));
}

TEST(ReportExport, AFailedWriteKeepsTheOldFile)
{
    ReportDb f;
    qvtest::FullFileSystem fs;
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    // The old report is written before the file system is filled, so it already exists when the
    // device runs out of space.
    const QString target = fs.filePath(QStringLiteral("report.xlsx"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old report");
    }
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());
    RecordingHooks hooks;
    hooks.exportName = target;
    hooks.overwrite = true;
    TReportPreviewSteps s;
    // Two hundred long cells make the workbook big enough that writing it cannot fit in what the
    // filled file system has left.
    for (int r = 1; r <= 200; ++r)
        s.Cell1.SetCellString(1, r, 0, QStringLiteral("a long enough text to need a block %1").arg(r));
    EXPECT_TRUE(s.ExportToExcel().isEmpty());
    EXPECT_EQ(hooks.boxes, QStringList{u8("数据导出失败！")});
    // The old bytes are intact, so a failed export must not truncate or replace the target before
    // the new content is fully written.
    EXPECT_EQ(qvtest::FullFileSystem::bytesOf(target), QByteArray("the old report"));
}

// ---- batch print ------------------------------------------------------------------------------

TEST(ReportBatch, EachPersonEverySheetInOrder)
{
    ReportDb f;
    addTwoSheetModule(f);
    QTemporaryDir dir;
    RecordingHooks hooks;
    hooks.snap = snapName;
    // pdfDir sends each print job to its own PDF in the temporary directory, which isPdf checks
    // below.
    hooks.pdfDir = dir.path();
    PrintPersonReports(QStringLiteral("00000070"), {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")},
                       {QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4")}, QString());
    EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
    // The order is person first, then sheet: P2's sheets 0 and 1, then P3's, then P4's. The names
    // come from a01 for P2, P3 and P4.
    EXPECT_EQ(snaps(hooks.prints), (QStringList{u8("0:李四"), u8("1:李四"), u8("0:王五"), u8("1:王五"), u8("0:赵六"),
                                                u8("1:赵六")}));
    for (const RecordingHooks::Job &j : hooks.prints) {
        ASSERT_FALSE(j.pdf.isEmpty());
        EXPECT_TRUE(isPdf(j.pdf)) << qPrintable(j.pdf);
    }
    EXPECT_TRUE(hooks.previews.isEmpty());
    // After three persons the cache holds one module. The report is loaded once for the whole
    // batch, not once per person.
    EXPECT_EQ(f.cache.Modules.size(), 1);

    // Debug mode: one preview per sheet and person, nothing printed.
    RecordingHooks debugHooks;
    debugHooks.snap = snapName;
    // VersionType "0" switches the batch to debug mode. The expectations show the jobs reaching
    // debugHooks, the hooks object built last.
    SysVar.VersionType = QStringLiteral("0");
    PrintPersonReports(QStringLiteral("00000070"), {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")},
                       {QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4")}, QString());
    EXPECT_EQ(snaps(debugHooks.previews), (QStringList{u8("0:李四"), u8("1:李四"), u8("0:王五"), u8("1:王五"),
                                                       u8("0:赵六"), u8("1:赵六")}));
    EXPECT_TRUE(debugHooks.prints.isEmpty());
}

TEST(ReportBatch, StopsAtTheFirstFailure)
{
    ReportDb f;
    f.addModule(QStringLiteral("00000071"), QStringLiteral("0"), QStringLiteral("0"), QString());
    f.addModule(QStringLiteral("00000072"), QStringLiteral("0"), QStringLiteral("0"), templateText({u8("表")}, 3, 3));
    // The item binds column A0199, which table a01 lacks, so filling the first person fails in the
    // database.
    f.addItems(QStringLiteral("00000072"), {{"表", "1", "a01", "A0199", "", 2, 2, "varchar", "1", "0"}});
    const QStringList units = {QStringLiteral("U1"), QStringLiteral("U1")};
    const QStringList persons = {QStringLiteral("P1"), QStringLiteral("P2")};
    struct Case
    {
        const char *name;
        QString module;
        QStringList persons;
        QStringList messages;
        int errorKind;
    };
    const QList<Case> cases = {
        {"no person", QStringLiteral("00000070"), {}, {u8("没有要打印的人员")}, 2},
        {"no module ID", QStringLiteral("  "), persons, {u8("模块ID为空")}, 2},
        {"no such module", QStringLiteral("00000099"), persons, {u8("当前配置信息为空")}, 2},
        {"an empty template", QStringLiteral("00000071"), persons, {u8("报表模板为空"), u8("模板加载失败")}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.rec.clear();
        RecordingHooks hooks;
        PrintPersonReports(c.module, units, c.persons, QString());
        EXPECT_EQ(texts(f.rec.messages), c.messages);
        EXPECT_TRUE(hooks.prints.isEmpty());
    }
    // An item naming a column that does not exist: the statement error of the
    // first person, shown as an error, and no further person.
    f.rec.clear();
    RecordingHooks hooks;
    // One message of kind 1 (error) that names the bad column, and no prints. The second person
    // was never tried.
    PrintPersonReports(QStringLiteral("00000072"), units, persons, QString());
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages.first().kind, 1);
    EXPECT_TRUE(f.rec.lastText().contains(QStringLiteral("A0199"))) << qPrintable(f.rec.lastText());
    EXPECT_TRUE(hooks.prints.isEmpty());
}

TEST(ReportBatch, AStatementThatFailsInTheMiddleEndsTheBatchAfterThePersonsBeforeIt)
{
    const QStringList units = {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")};
    const QStringList persons = {QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4")};
    // The second person's statement fails: the server no longer knows the
    // column, or the statement cannot be sent at all.
    for (const bool onTheServer : {true, false}) {
        SCOPED_TRACE(onTheServer ? "server error" : "not sent");
        ReportDb f;
        addTwoSheetModule(f);
        int reads = 0;
        QString failing;
        // The hook sees every statement before it runs. Only statements selecting `A0101` are
        // counted, and the second one fails. The first person printed both sheets before that, so
        // both items of a person are filled by one statement.
        f.dc->Runner().BeforeStatement = [&](const QString &Sql) {
            if (!Sql.contains(QStringLiteral("`A0101`")) || ++reads != 2)
                return;
            failing = Sql;
            if (!onTheServer)
                throw EDatabaseError(QStringLiteral("the statement could not be sent"), Sql);
            QSqlQuery q(f.dc->FConnection);
            // Dropping the column just before the second person's statement makes the server
            // itself reject it.
            ASSERT_TRUE(q.exec(QStringLiteral("alter table a01 drop column A0101")));
        };
        RecordingHooks hooks;
        hooks.snap = snapName;
        PrintPersonReports(QStringLiteral("00000070"), units, persons, QString());
        // The hook is removed so that the rerun below and ExecSqlOn are not intercepted.
        f.dc->Runner().BeforeStatement = nullptr;
        EXPECT_EQ(snaps(hooks.prints), (QStringList{u8("0:李四"), u8("1:李四")}));
        ASSERT_EQ(f.rec.messages.size(), 1);
        EXPECT_EQ(f.rec.messages.first().kind, 1);
        QString expected = QStringLiteral("the statement could not be sent");
        if (onTheServer) {
            // The same text as the statement gives when run on its own.
            QSqlQuery q(f.dc->FConnection);
            try {
                // Running the captured statement again with U2 and P3 as values yields the
                // server's own error text. The batch must have shown exactly this text.
                f.dc->ExecSqlOn(failing, q, QString(), {QStringLiteral("U2"), QStringLiteral("P3")});
                ADD_FAILURE() << "the statement ran";
            } catch (const EDatabaseError &e) {
                expected = e.Message;
            }
            EXPECT_TRUE(expected.contains(QStringLiteral("A0101"))) << qPrintable(expected);
        }
        EXPECT_EQ(f.rec.lastText(), expected);
        // The connection is left usable: nothing of the batch is pending.
        if (!onTheServer) {
            f.rec.clear();
            RecordingHooks again;
            again.snap = snapName;
            PrintPersonReports(QStringLiteral("00000070"), units, persons, QString());
            EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
            EXPECT_EQ(again.prints.size(), 6);
        }
    }
}

TEST(ReportBatch, ThreePersonsOfTheSeedReportPrintAsOnScreenAtEveryResolution)
{
    ReportDb f;
    const QStringList units = {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")};
    const QStringList persons = {QStringLiteral("P1"), QStringLiteral("P3"), QStringLiteral("P4")};
    const QStringList names = {u8("张三"), u8("王五"), u8("赵六")};
    // The same batch is printed at a very high and a screen resolution. The layout check must pass
    // at both.
    for (const int dpi : {1200, 96}) {
        SCOPED_TRACE(dpi);
        QTemporaryDir dir;
        RecordingHooks hooks;
        hooks.pdfDir = dir.path();
        hooks.resolution = dpi;
        // keepBooks keeps each job's filled workbook, so the PDF can be compared with the sheet it
        // came from.
        hooks.keepBooks = true;
        f.rec.clear();
        PrintPersonReports(QStringLiteral("00000001"), units, persons, QString());
        EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
        ASSERT_EQ(hooks.prints.size(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const RecordingHooks::Job &j = hooks.prints.at(i);
            ASSERT_FALSE(j.pdf.isEmpty());
            EXPECT_EQ(j.book.GetCellString(2, 2, 0), names.at(i));
            const qvtest::PdfText read = qvtest::readPdfText(j.pdf);
            ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
            ASSERT_EQ(read.pages.size(), 1);
            // 595.28 points is the width of an A4 page.
            EXPECT_NEAR(read.pages[0].width, 595.28, 0.5);
            // The report is narrower than A4: printed at its on-screen size.
            const QStringList problems = qvtest::checkPrintedSheet(read, 1, j.book, j.sheet, j.printable, 0.75);
            EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
            // The person's name appears exactly once on the page, so nothing is printed twice.
            EXPECT_EQ(read.find(names.at(i)).size(), 1);
        }
    }
}

// One PDF printer for the whole batch, as a PDF printer of the system is: every job is
// named after its report, person and (with several) sheet, and goes to a file of its own;
// two persons of one name do not share a file. Every page keeps 10 mm margins although a
// PDF printer reports none.
class SharedPrinterHooks : public RecordingHooks
{
public:
    explicit SharedPrinterHooks(const QString &File)
    {
        // The printer's own margins are zero. The 10 mm margins that the batch test measures must
        // therefore come from the print code.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(File);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    // One printer serves every job. After each print, the output file name and document name are
    // read from the printer, so the name the print code gave that job is what gets recorded.
    bool PrintSheet(Workbook &Book, int Sheet) override
    {
        Book.setPrinter(&printer);
        const bool ok = Book.PrintSheet(0, Sheet);
        // Detaching afterwards keeps the book from holding a pointer to this printer after the
        // job.
        Book.setPrinter(nullptr);
        files << printer.outputFileName();
        names << printer.docName();
        return ok;
    }
    // The high-resolution printer belongs to the hooks object and lives for the whole batch.
    QPrinter printer{QPrinter::HighResolution};
    QStringList files, names;
};

QString pdfTitle(const QString &File)
{
    QProcess p;
    // pdfinfo prints the document info, including the title, as UTF-8, so Chinese titles compare
    // as QStrings. The process gets up to 60 seconds.
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), File});
    // A timeout returns a marker text that never equals a job name, so the comparison fails
    // visibly.
    if (!p.waitForFinished(60000))
        return QStringLiteral("<pdfinfo failed>");
    // Takes the text after "Title:". A file without a Title line gives an empty string.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Title:")))
            return line.mid(6).trimmed();
    return QString();
}

TEST(ReportBatch, EveryJobIsNamedAfterItsReportAndPersonInAFileOfItsOwnWithinMargins)
{
    ReportDb f;
    addTwoSheetModule(f);
    // P4 is renamed to match P3, so two persons in the batch share a name and their files must not
    // collide.
    f.db.exec(u8("UPDATE a01 SET A0101='王五' WHERE PersonID='P4'")); // two persons of one name
    QTemporaryDir dir;
    SharedPrinterHooks hooks(dir.filePath(QStringLiteral("batch.pdf")));
    struct Case
    {
        const char *module;
        QStringList names;
    };
    const QStringList units = {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")};
    const QStringList persons = {QStringLiteral("P1"), QStringLiteral("P3"), QStringLiteral("P4")};
    // The seed report has one sheet, so its names omit the sheet part. The two-sheet report
    // appends the sheet name. The second person with the same name gets "(2)" in both cases.
    for (const Case &c : {Case{"00000001", {u8("人员基本信息表-张三"), u8("人员基本信息表-王五"),
                                            u8("人员基本信息表-王五(2)")}},
                          Case{"00000070", {u8("两页报告-张三-封面"), u8("两页报告-张三-明细"), u8("两页报告-王五-封面"),
                                            u8("两页报告-王五-明细"), u8("两页报告-王五-封面(2)"),
                                            u8("两页报告-王五-明细(2)")}}}) {
        SCOPED_TRACE(c.module);
        // The hooks are shared by both cases, so their lists are cleared before each batch.
        hooks.files.clear();
        hooks.names.clear();
        f.rec.clear();
        PrintPersonReports(QString::fromUtf8(c.module), units, persons, QString());
        EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
        EXPECT_EQ(hooks.names, c.names);
        ASSERT_EQ(hooks.files.size(), c.names.size());
        for (int i = 0; i < c.names.size(); ++i) {
            SCOPED_TRACE(i);
            // Each job's file is its document name plus ".pdf", placed in the folder of the
            // printer's configured file.
            EXPECT_EQ(hooks.files.at(i), dir.filePath(c.names.at(i) + QStringLiteral(".pdf")));
            EXPECT_EQ(pdfTitle(hooks.files.at(i)), c.names.at(i));
            const qvtest::PdfText read = qvtest::readPdfText(hooks.files.at(i));
            ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
            ASSERT_EQ(read.pages.size(), 1);
            // Names per person is the total divided by three, and i divided by that gives the
            // person index. For example, i=3 with six names gives 3/2=1, which is 王五. Index 0 is
            // 张三; P3 and the renamed P4 are both 王五.
            const QString person = i / (c.names.size() / 3) == 0 ? u8("张三") : u8("王五");
            EXPECT_EQ(read.find(person).size(), 1) << qPrintable(read.texts().join(u'|'));
            for (const qvtest::PdfWord &w : read.words) {
                // 28.3 points is about 10 mm (10/25.4·72 ≈ 28.35), the margin every word must keep
                // from the left edge.
                EXPECT_GE(w.box.left(), 28.3) << qPrintable(w.text);
                // A large font's box reaches above its row; its middle lies within the rows.
                EXPECT_GE(w.box.center().y(), 28.3 + 4) << qPrintable(w.text);
                EXPECT_LE(w.box.right(), read.pages[0].width - 28.3) << qPrintable(w.text);
            }
        }
        // The printer's configured file is never written, since every job goes to a file of its
        // own.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("batch.pdf"))));
    }
}

TEST(ReportBatch, APrintThatFailsEndsTheBatchWithItsReason)
{
    ReportDb f;
    addTwoSheetModule(f);
    const QStringList units = {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")};
    const QStringList persons = {QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4")};
    // A printer that cannot be opened: its output goes nowhere.
    QTemporaryDir dir;
    RecordingHooks hooks;
    // The folder does not exist, so the first job's file cannot be opened and its print fails.
    hooks.pdfDir = dir.filePath(QStringLiteral("missing"));
    PrintPersonReports(QStringLiteral("00000070"), units, persons, QString());
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages.first().kind, 1);
    // One error message with the failure prefix and the path of the first person's first sheet. A
    // single print job shows the batch stopped right there.
    EXPECT_TRUE(f.rec.lastText().startsWith(u8("打印出错! 详细:\r\n"))) << qPrintable(f.rec.lastText());
    EXPECT_TRUE(f.rec.lastText().contains(dir.filePath(u8("missing/两页报告-李四-封面.pdf"))))
        << qPrintable(f.rec.lastText());
    EXPECT_EQ(hooks.prints.size(), 1);

    // In debug mode a print started from a preview that fails ends it too.
    f.rec.clear();
    RecordingHooks debugHooks;
    // previewOk false makes a print started from the debug preview fail.
    debugHooks.previewOk = false;
    SysVar.VersionType = QStringLiteral("0");
    PrintPersonReports(QStringLiteral("00000070"), units, persons, QString());
    // Normal mode is restored, so later batches in the process print instead of previewing.
    SysVar.VersionType = QStringLiteral("1");
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages.first().kind, 1);
    EXPECT_TRUE(f.rec.lastText().startsWith(u8("打印出错!"))) << qPrintable(f.rec.lastText());
    EXPECT_EQ(debugHooks.previews.size(), 1);
}

namespace {

// A person list: the check column first, then the given captions.
void fillList(TreeListModel &tree, const QStringList &captions, const QList<QStringList> &rows)
{
    // Column 0 holds each row's check state, "1" or "0". The captions follow from column 1 on.
    tree.addColumn(QStringLiteral("check"));
    for (const QString &c : captions)
        tree.addColumn(c);
    for (const QStringList &r : rows) {
        QVariantList values;
        for (const QString &v : r)
            values << v;
        // A null parent adds each row at the top level of the list.
        tree.addNode(nullptr, values);
    }
}

} // namespace

TEST(ReportBatch, CheckedRowsGiveUnitAndPersonOfTheSameRow)
{
    ReportDb f;
    addTwoSheetModule(f);
    TreeListModel tree;
    // The person column comes before the unit column, and an unchecked row
    // between two checked ones.
    fillList(tree, {QStringLiteral("A0101"), QStringLiteral("personID"), QStringLiteral("ParentID")},
             {{QStringLiteral("1"), u8("李四"), QStringLiteral("P2"), QStringLiteral("U1")},
              {QStringLiteral("0"), u8("王五"), QStringLiteral("P3"), QStringLiteral("U2")},
              {QStringLiteral("1"), u8("赵六"), QStringLiteral("P4"), QStringLiteral("U3")}});
    QStringList units, persons;
    // With true, unit and person are taken from the tree's own columns of the same row. The
    // unchecked P3 row is skipped even though it lies between the two checked ones.
    EXPECT_TRUE(CollectCheckedPersons(&tree, units, persons, true));
    EXPECT_EQ(units, (QStringList{QStringLiteral("U1"), QStringLiteral("U3")}));
    EXPECT_EQ(persons, (QStringList{QStringLiteral("P2"), QStringLiteral("P4")}));

    QComboBox combo;
    // The combo owns the model. The report is then chosen by its caption.
    auto *model = new QStandardItemModel(&combo);
    f.dc->FillModuleCombo(model);
    combo.setModel(model);
    combo.setCurrentIndex(combo.findText(u8("两页报告")));
    ASSERT_GE(combo.currentIndex(), 0);

    RecordingHooks hooks;
    hooks.snap = snapName;
    // The queued answer declines the kind 3 confirmation question, so nothing is printed.
    f.rec.answers = {false};
    PrintCheckedPersons(&tree, &combo, true);
    EXPECT_EQ(texts(f.rec.messages), QStringList{u8("确定要批量打印吗")});
    EXPECT_EQ(f.rec.messages.first().kind, 3);
    EXPECT_TRUE(hooks.prints.isEmpty());

    f.rec.clear();
    f.rec.answers = {true};
    PrintCheckedPersons(&tree, &combo, true);
    // Only the checked rows are printed, in list order, two sheets each.
    EXPECT_EQ(snaps(hooks.prints), (QStringList{u8("0:李四"), u8("1:李四"), u8("0:赵六"), u8("1:赵六")}));

    // Nothing checked, or no report chosen.
    f.rec.clear();
    TreeListModel none;
    fillList(none, {QStringLiteral("personID"), QStringLiteral("parentID")},
             {{QStringLiteral("0"), QStringLiteral("P2"), QStringLiteral("U1")}});
    PrintCheckedPersons(&none, &combo, true);
    combo.setCurrentIndex(-1);
    // The list with nothing checked and the chooser with no selection give the same message, one
    // per call.
    PrintCheckedPersons(&tree, &combo, true);
    EXPECT_EQ(texts(f.rec.messages), (QStringList{u8("请勾选要打印的人员信息"), u8("请勾选要打印的人员信息")}));
}

TEST(ReportBatch, CheckedRowsFromTheListPagesRows)
{
    ReportDb f;
    TPersionInfoManager manager;
    auto *page = new TQvPersonPage;
    auto *table = new TQvPersonTable;
    table->tableID = QStringLiteral("a01");
    // The column names differ in case from the tree's captions. The expected IDs show they are
    // still found.
    table->Columns = {QStringLiteral("A0101"), QStringLiteral("PARENTID"), QStringLiteral("personid")};
    table->Rows = {{u8("张三"), QStringLiteral("U1"), QStringLiteral("P1")},
                   {u8("王五"), QStringLiteral("U2"), QStringLiteral("P3")}};
    page->Tables << table;
    manager.ListPage = page;
    // The global manager is swapped for the local one only around the call and restored before the
    // checks, so it never keeps pointing at this stack object.
    TPersionInfoManager *saved = SysVar.PersionInfoManager;
    SysVar.PersionInfoManager = &manager;
    TreeListModel tree;
    fillList(tree, {QStringLiteral("A0101")}, {{QStringLiteral("0"), u8("张三")}, {QStringLiteral("1"), u8("王五")}});
    QStringList units, persons;
    // With false, the tree has only a name column. The IDs come from the list page's table, and
    // the checked second row yields the table's second row, U2 and P3.
    EXPECT_TRUE(CollectCheckedPersons(&tree, units, persons, false));
    SysVar.PersionInfoManager = saved;
    EXPECT_EQ(units, QStringList{QStringLiteral("U2")});
    EXPECT_EQ(persons, QStringList{QStringLiteral("P3")});
}
