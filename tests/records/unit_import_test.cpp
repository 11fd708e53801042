// The batch unit import on the real server: rows read from a workbook written
// with our writer, each checked and inserted by itself with its log line, the
// sheets it refuses, the saved log and the template.

#include "EDatabaseError.h"
#include "MessageBoxes.h"
#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TExcelApplication.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "TformMutImportUnit.h"
#include "UnitImportFields.h"
#include "Workbook.h"
#include "XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace {

QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

QStringList targetCaptions()
{
    QStringList out;
    for (const TUnitImportField &f : UnitImportFields)
        out << S(f.Caption);
    return out;
}

// The captions of the sheets below: an extra one first, name and code swapped.
QStringList sheetCaptions()
{
    return {S("备注"), S("单位名称"), S("单位代码"), S("企业类型"), S("电话号码"), S("传真号码"),
            S("单位所在地"), S("单位地址"), S("邮政编码"), S("单位性质"), S("所属行业")};
}

// A unit below P at level 2, the unit code 100 and the organisation code 220 taken.
struct UnitImportDb : ::testing::Test
{
    UnitImportDb() : db(qvtest::TestDb::SchemaAndSeed)
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        saved = SysVar;
        SysVar.ConnectionString = t.ToText();
        SysVar.VersionType = QStringLiteral("1");
        QString error;
        dc.Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = &dc;
        SysVar.SysPath = dir.path() + u'/';
        db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, flag, FLevel, hasChild) VALUES "
                  "('R','-1','0','总公司','100',0,0,1), ('P','R','0','甲分公司','200',0,1,0), "
                  "('O','R','1','办公室','220',0,1,0)"));
        previousBoxes = SetMessageBoxHook([this](bool Error, const QString &Text) {
            boxes << (Error ? S("error:") : S("info:")) + Text;
        });
    }
    ~UnitImportDb() override
    {
        SetMessageBoxHook(previousBoxes);
        SysVar = saved;
    }

    // A workbook of Captions in row 1 and Rows below, each given in the order
    // of the ten target captions and put into the sheet's columns.
    QString workbook(const char *Name, const QStringList &Captions, const QList<QStringList> &Rows)
    {
        const QString file = dir.filePath(S(Name));
        TExcelApplication excel;
        TExcelWorkbook &book = excel.WorkBooks().Add();
        TExcelWorksheet sheet = book.Sheets(1);
        sheet.SetName(S("单位"));
        sheet.Cells(1, 1).SetValues({Captions});
        const QStringList targets = targetCaptions();
        QList<QStringList> cells;
        for (const QStringList &r : Rows) {
            QStringList line(Captions.size());
            for (int c = 0; c < Captions.size(); ++c) {
                const qsizetype t = targets.indexOf(Captions.at(c));
                line[c] = t >= 0 ? r.value(t) : S("备注");
            }
            cells << line;
        }
        if (!cells.isEmpty())
            sheet.Cells(2, 1).SetValues(cells);
        book.SaveAs(file);
        excel.Quit();
        return file;
    }

    // The dialog for P at level 2, the file chosen.
    std::unique_ptr<TformMutImportUnit> choose(const QString &File)
    {
        auto form = std::make_unique<TformMutImportUnit>(S("P"), 2);
        form->Prepare();
        form->ChooseOpenFile = [File, this](const QString &, const QString &Filter, const QString &) {
            filters << Filter;
            return File;
        };
        form->btnSelectClick();
        return form;
    }

    QStringList log(const TformMutImportUnit &Form) const
    {
        QStringList out;
        for (int i = 0; i < Form.lvLog->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = Form.lvLog->topLevelItem(i);
            out << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2) + u'|'
                       + item->data(0, TformMutImportUnit::ImageRole).toString();
        }
        return out;
    }
    QString unit(const char *Code, const char *Columns) const
    {
        QSqlQuery q(db.db());
        q.exec(QStringLiteral("select concat_ws('|', %1) from org_unit where unit_code='%2' and Parent_ID='P'")
                   .arg(S(Columns), S(Code)));
        return q.next() ? q.value(0).toString() : S("<none>");
    }
    int count(const char *Sql) const { return db.scalar(S(Sql)).toInt(); }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    TMySQLDataCenter dc;
    QTemporaryDir dir;
    QStringList boxes;
    QStringList filters;
    TSysVar saved;
    MessageBoxHook previousBoxes;
};

// A row in the order of the ten captions with the given changes.
QStringList unitRow(const char *Code, const char *Name, std::initializer_list<std::pair<int, const char *>> Changes = {})
{
    QStringList r{S(Code), S(Name), S("110*国有企业"), S("010-1234"), S("010-5678"), S("11*北京"), S("学院路 1 号"),
                  S("100080"), S("1*企业"), S("A*农业")};
    for (const auto &c : Changes)
        r[c.first] = S(c.second);
    return r;
}

} // namespace

TEST_F(UnitImportDb, EachRowIsCheckedAndInsertedByItself)
{
    const QList<QStringList> rows = {
        unitRow("500", "新 单位", {{3, "010|6234"}, {4, ""}, {5, "北京市"}, {6, "北京'路'\\1号"}}),
        unitRow("100", "重复单位代码"),
        unitRow("220", "重复机构代码"),
        unitRow("600", "第一个六百"),
        unitRow("600", "第二个六百"),
        unitRow("601", "缺企业类型", {{2, ""}}),
        unitRow("602", "缺所在地", {{5, ""}}),
        unitRow("603", "缺性质", {{8, ""}}),
        unitRow("604", "缺行业", {{9, ""}}),
        unitRow("605", "邮编过长", {{7, "12345678901"}}),
        unitRow("700", "之后的单位"),
        unitRow("800", ""),
        unitRow("900", "空行之后"),
    };
    auto form = choose(workbook("units.xlsx", sheetCaptions(), rows));
    EXPECT_EQ(filters, QStringList{S("Microsoft Office Excel 97-2003 工作表(*.xls);;Microsoft Office Excel  2007 工作表(*.xlsx)")});
    EXPECT_EQ(form->lblSheet->text(), S("单位"));
    EXPECT_EQ(form->lblCount->text(), S("检测到 11 条记录。"));
    ASSERT_TRUE(form->btnStart->isEnabled());
    // The sheet's captions, checked where they are one of the ten, not editable.
    ASSERT_EQ(form->clbHeaders->count(), 11);
    for (int i = 0; i < form->clbHeaders->count(); ++i) {
        const QListWidgetItem *item = form->clbHeaders->item(i);
        EXPECT_EQ(item->checkState(), i == 0 ? Qt::Unchecked : Qt::Checked) << i;
        EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled);
    }
    // A "|" inside a cell stays in its cell.
    EXPECT_EQ(form->Rows().first().at(3), S("010|6234"));

    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    form->btnStart->click();
    EXPECT_EQ(form->Notebook->currentWidget(), form->nbStart);
    EXPECT_FALSE(form->btnStart->isEnabled());
    EXPECT_EQ(form->pbImport->maximum(), 11);
    EXPECT_EQ(form->pbImport->value(), 11);
    EXPECT_EQ(form->lblProgress->text(), S("导入单位信息 11/11..."));
    const QStringList lines = log(*form);
    ASSERT_EQ(lines.size(), 11);
    const QStringList expected = {
        S("1|导入成功!|新 单位|1"),
        S("2|单位代码: \"100\"已经存在!|重复单位代码|0"),
        S("3|单位代码: \"220\"已经存在!|重复机构代码|0"),
        S("4|导入成功!|第一个六百|1"),
        S("5|单位代码: \"600\"已经存在!|第二个六百|0"),
        S("6|\"企业类型\"为空!|缺企业类型|0"),
        S("7|\"单位所在地\"为空!|缺所在地|0"),
        S("8|\"单位性质\"为空!|缺性质|0"),
        S("9|\"所属行业\"为空!|缺行业|0"),
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines.at(i), expected.at(i));
    // A value its column cannot hold fails the row in the clerk's words,
    // naming the field; the next row goes on.
    EXPECT_EQ(lines.at(9), S("10|\"邮政编码\"最多10个字符!|邮编过长|0"));
    EXPECT_EQ(lines.at(10), S("11|导入成功!|之后的单位|1"));

    EXPECT_EQ(unit("500", "unit_name, B0175, unit_tel, B0130, B0140, unit_adress, unit_zip, B0160, B0170"),
              S("新 单位|110|010|6234||110000|北京'路'\\1号|100080|1|A"));
    EXPECT_EQ(db.scalar(S("select B0130 is null from org_unit where unit_code='500'")).toInt(), 0);
    EXPECT_EQ(unit("500", "sysType, Flag_Use, Flag_Order, flag, flag1, FLevel, hasChild"), S("0|1|99|0|0|2|0"));
    EXPECT_EQ(unit("500", "length(Unit_ID)"), S("36"));
    EXPECT_GE(db.scalar(S("select cDate from org_unit where unit_code='500'")).toDateTime(), before);
    EXPECT_EQ(count("select count(*) from org_unit where Parent_ID='P'"), 3);
    EXPECT_EQ(count("select count(*) from org_unit where unit_code='600'"), 1);
    EXPECT_EQ(unit("600", "unit_name"), S("第一个六百"));
    EXPECT_EQ(unit("900", "unit_name"), S("<none>"));
    EXPECT_EQ(count("select hasChild from org_unit where Unit_ID='P'"), 1);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(form->Importing());

    // A double click shows the message in a plain box.
    form->lvLog->setCurrentItem(form->lvLog->topLevelItem(1));
    form->LogDblClick();
    EXPECT_EQ(boxes, QStringList{S("info:单位代码: \"100\"已经存在!")});
}

// Another clerk saves a unit with a code of the workbook while the import
// runs: the import's check of that code and its insert are one step under the
// turn every code save takes, so it waits for him and then finds the code taken.
TEST_F(UnitImportDb, ACodeAnotherClerkSavesMeanwhileIsTakenNotWrittenTwice)
{
    const QString file = workbook("clerks.xlsx", sheetCaptions(), {unitRow("500", "我的五百"), unitRow("501", "我的五百零一")});
    auto form = choose(file);
    ASSERT_TRUE(form->btnStart->isEnabled());

    std::promise<QString> held;
    std::future<QString> holding = held.get_future();
    std::thread other([&] {
        const qvtest::ServerInfo s = qvtest::testServer();
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("other-clerk"));
            c.setHostName(s.host);
            c.setPort(s.port);
            c.setDatabaseName(db.schema());
            c.setUserName(s.user);
            c.setPassword(s.password);
            QString problem;
            if (!c.open()) {
                problem = c.lastError().text();
            } else {
                QSqlQuery q(c);
                // His save holds the turn (the top unit's row) and has written
                // his unit, not yet committed, when the import starts.
                if (!q.exec(QStringLiteral("START TRANSACTION"))
                    || !q.exec(QStringLiteral("SELECT Unit_ID FROM org_unit WHERE Unit_ID='R' FOR UPDATE"))
                    || !q.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, "
                                              "flag, FLevel, hasChild) VALUES ('THEIRS','P','0','他的五百','500',0,2,0)")))
                    problem = q.lastError().text();
            }
            held.set_value(problem);
            if (problem.isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                QSqlQuery(c).exec(QStringLiteral("COMMIT"));
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-clerk"));
    });
    const QString problem = holding.get();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    form->btnStart->click();
    other.join();

    EXPECT_EQ(log(*form), (QStringList{S("1|单位代码: \"500\"已经存在!|我的五百|0"), S("2|导入成功!|我的五百零一|1")}));
    EXPECT_EQ(count("select count(*) from org_unit where unit_code='500'"), 1);
    EXPECT_EQ(unit("500", "unit_name"), S("他的五百"));
    EXPECT_EQ(unit("501", "unit_name"), S("我的五百零一"));
}

TEST_F(UnitImportDb, TheParentIsMarkedEvenWhenEveryRowFailsAndAnErrorInARowIsLogged)
{
    auto form = choose(workbook("fail.xlsx", sheetCaptions(), {unitRow("100", "甲"), unitRow("501", "乙")}));
    ASSERT_EQ(form->Rows().size(), 2);
    form->show();
    // While the rows run the dialog stays open, whatever closes it.
    QList<bool> closed;
    dc.Runner().BeforeStatement = [&](const QString &Sql) {
        if (!Sql.startsWith(S("insert into Org_unit")))
            return;
        closed << form->close();
        form->reject();
        closed << !form->isVisible() << form->btnClose->isEnabled();
        throw std::runtime_error("no connection here");
    };
    form->btnStart->click();
    dc.Runner().BeforeStatement = nullptr;
    EXPECT_EQ(closed, (QList<bool>{false, false, false}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->btnClose->isEnabled());
    EXPECT_EQ(log(*form), (QStringList{S("1|单位代码: \"100\"已经存在!|甲|0"), S("2|\r\nno connection here|乙|0")}));
    EXPECT_EQ(count("select count(*) from org_unit where Parent_ID='P'"), 0);
    EXPECT_EQ(count("select hasChild from org_unit where Unit_ID='P'"), 1);
}

// The parent's child mark goes in with each row: a row whose mark cannot be
// written fails with its error on its log line and leaves no row; a failed
// mark at the end is said.
TEST_F(UnitImportDb, AFailedChildMarkFailsItsRowAndAFailedLastMarkIsSaid)
{
    db.exec(S("UPDATE org_unit SET hasChild=0 WHERE Unit_ID='P'"));
    auto form = choose(workbook("marks.xlsx", sheetCaptions(), {unitRow("501", "甲"), unitRow("502", "乙")}));
    ASSERT_EQ(form->Rows().size(), 2);
    int marks = 0;
    dc.Runner().BeforeStatement = [&](const QString &Sql) {
        if (Sql == TformMutImportUnit::MarkParentSql() && ++marks != 2)
            throw EDatabaseError(S("mark refused"));
    };
    rec.clear();
    form->btnStart->click();
    dc.Runner().BeforeStatement = nullptr;
    EXPECT_EQ(marks, 3);
    const QStringList lines = log(*form);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(S("1|")) && lines.at(0).contains(S("mark refused"))
                && lines.at(0).endsWith(S("|甲|0")))
        << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(1), S("2|导入成功!|乙|1"));
    EXPECT_EQ(unit("501", "unit_name"), S("<none>"));
    EXPECT_EQ(unit("502", "unit_name"), S("乙"));
    // The row that went in took its mark with it.
    EXPECT_EQ(count("select hasChild from org_unit where Unit_ID='P'"), 1);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.at(0).text, S("上级单位的下级标记(hasChild)未能写入: mark refused"));
}

// The parent's mark is read under the parent's lock in each row's
// transaction: a row writes it only when the parent is unmarked (the first
// row, or after another clerk took the mark away between two rows), so that a
// long import does not update the parent once per row, yet no row is ever
// left under an unmarked parent.
TEST_F(UnitImportDb, TheParentIsMarkedByTheRowsThatFindItUnmarked)
{
    auto form = choose(workbook("once.xlsx", sheetCaptions(),
                                {unitRow("501", "甲"), unitRow("502", "乙"), unitRow("503", "丙"), unitRow("504", "丁")}));
    ASSERT_EQ(form->Rows().size(), 4);
    int marks = 0, turns = 0;
    QList<int> markedSeen;
    dc.Runner().BeforeStatement = [&](const QString &Sql) {
        if (Sql == TformMutImportUnit::MarkParentSql())
            ++marks;
        // Before the third row's transaction locks the parent, another
        // clerk's delete of the parent's children has taken its mark away.
        if (Sql.startsWith(S("SELECT ")) && Sql.contains(S("hasChild")) && Sql.endsWith(S(" FOR UPDATE"))
            && ++turns == 3) {
            db.exec(S("UPDATE org_unit SET hasChild=0 WHERE Unit_ID='P'"));
            markedSeen << count("select hasChild from org_unit where Unit_ID='P'");
        }
    };
    form->btnStart->click();
    dc.Runner().BeforeStatement = nullptr;
    EXPECT_EQ(log(*form), (QStringList{S("1|导入成功!|甲|1"), S("2|导入成功!|乙|1"), S("3|导入成功!|丙|1"),
                                       S("4|导入成功!|丁|1")}));
    EXPECT_EQ(markedSeen, QList<int>{0});
    // The first row and the third mark it, and the closing mark after the rows.
    EXPECT_EQ(marks, 3);
    EXPECT_EQ(count("select hasChild from org_unit where Unit_ID='P'"), 1);
    EXPECT_EQ(count("select count(*) from org_unit where Parent_ID='P'"), 4);
}

TEST_F(UnitImportDb, SheetsWithoutEveryCaptionAndUnreadableFilesGiveNoRows)
{
    QStringList lacking = sheetCaptions();
    lacking.removeAll(S("传真号码"));
    auto form = choose(workbook("lacking.xlsx", lacking, {unitRow("500", "甲")}));
    EXPECT_EQ(form->lblCount->text(), S("检测到 0 条记录。"));
    EXPECT_FALSE(form->btnStart->isEnabled());
    ASSERT_EQ(form->clbHeaders->count(), 10);
    EXPECT_EQ(form->clbHeaders->item(0)->checkState(), Qt::Unchecked);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(form->clbHeaders->item(i)->checkState(), Qt::Checked) << i;
    form->btnStart->click();
    EXPECT_EQ(form->Notebook->currentWidget(), form->nbFirst);

    // A file that is no workbook, and one that is cut short.
    const QString bad = dir.filePath(S("bad.xlsx"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 this is no workbook");
    }
    const QString good = workbook("cut.xlsx", sheetCaptions(), {unitRow("500", "甲")});
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray half = g.readAll().left(300);
    g.close();
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(half);
    }
    // Each says it could not be read, and why, in place of a count of none.
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
    for (const QString &file : {bad, good, dir.filePath(S("missing.xls"))}) {
        SCOPED_TRACE(file.toStdString());
        rec.clear();
        auto again = choose(file);
        const QString shown = again->lblCount->text();
        EXPECT_TRUE(shown.startsWith(S("读取Excel文件失败: "))) << shown.toStdString();
        EXPECT_GT(shown.size(), S("读取Excel文件失败: ").size());
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.messages.at(0).text, shown);
        EXPECT_EQ(rec.messages.at(0).kind, 1);
        EXPECT_FALSE(again->btnStart->isEnabled());
        EXPECT_TRUE(again->Rows().isEmpty());
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(UnitImportDb, TheLogIsSavedAsTabSeparatedLines)
{
    auto form = choose(workbook("two.xlsx", sheetCaptions(), {unitRow("500", "甲 乙"), unitRow("100", "丙")}));
    form->btnStart->click();
    QString proposed, filter;
    const QString target = dir.filePath(S("日志"));
    form->ChooseSaveFile = [&](const QString &, const QString &Filter, const QString &Proposed) {
        filter = Filter;
        proposed = Proposed;
        return target;
    };
    form->SaveLog();
    EXPECT_EQ(filter, S("TXT Files(*.txt)"));
    EXPECT_EQ(proposed, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + S("/错误日志(")
                            + QDate::currentDate().toString(S("yyyy-MM-dd")) + S(").txt"));
    QFile saved(target + S(".txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), S("1\t导入成功!\t甲 乙\n2\t单位代码: \"100\"已经存在!\t丙\n"));
    EXPECT_EQ(rec.lastText(), S("保存完成!"));
}

TEST_F(UnitImportDb, TheTemplateIsCopiedOverAnOldFileOrReportedMissing)
{
    TformMutImportUnit form(S("P"), 2);
    form.Prepare();
    const QString target = dir.filePath(S("out/模板.xlsx"));
    QDir().mkpath(dir.filePath(S("out")));
    QString filter;
    form.ChooseSaveFile = [&](const QString &, const QString &Filter, const QString &) {
        filter = Filter;
        return target;
    };
    form.lblTemplateClick();
    EXPECT_EQ(boxes, QStringList{S("error:模板不存在!")});
    EXPECT_TRUE(filter.contains(S("*.xlsx")));
    EXPECT_FALSE(QFile::exists(target));

    // The template the build wrote beside the program, over an old file.
    const QString shipped = dir.filePath(S(UnitImportTemplate));
    QDir().mkpath(QFileInfo(shipped).absolutePath());
    ASSERT_TRUE(QFile::copy(S(QV_UNIT_TEMPLATE), shipped));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    boxes.clear();
    form.lblTemplateClick();
    EXPECT_EQ(boxes, QStringList{S("info:模板保存完成!")});
    Workbook book;
    QString error;
    ASSERT_TRUE(XlsxReader::read(target, book, &error)) << error.toStdString();
    for (int c = 0; c < int(UnitImportFields.size()); ++c)
        EXPECT_EQ(book.GetCellString(c + 1, 1, 0), S(UnitImportFields.at(c).Caption)) << c;
    EXPECT_EQ(book.GetCellString(11, 1, 0), QString());
    TExcelApplication excel;
    TExcelWorksheet sheet = excel.WorkBooks().Open(target).Sheets(1);
    for (int c = 1; c <= int(UnitImportFields.size()); ++c)
        EXPECT_EQ(sheet.Cells(2, c).NumberFormatLocal(), S("@")) << c;

    // A template made from it imports.
    const QString file = dir.filePath(S("filled.xlsx"));
    TExcelWorkbook &filled = excel.WorkBooks().Open(target);
    filled.Sheets(1).Cells(2, 1).SetValues({unitRow("0500", "模板单位")});
    filled.SaveAs(file);
    auto importForm = choose(file);
    importForm->btnStart->click();
    EXPECT_EQ(log(*importForm), QStringList{S("1|导入成功!|模板单位|1")});
    EXPECT_EQ(unit("0500", "unit_name"), S("模板单位"));
}

// A parent another clerk deletes, before the import or between its rows: no
// row goes in under it from then on; the row that found it gone says so and
// the import ends there.
TEST_F(UnitImportDb, NoRowGoesInUnderAParentDeletedMeanwhile)
{
    const QString file = workbook("gone.xlsx", sheetCaptions(),
                                  {unitRow("601", "一"), unitRow("602", "二"), unitRow("603", "三")});
    const QString gone = TformMutImportUnit::ParentGoneText();
    const struct
    {
        const char *name;
        int deleteAtRow; // the row whose transaction begins after the delete (1: before the import)
        QStringList log;
        int written;
    } cases[] = {
        {"deleted before the import", 1, {S("1|") + gone + S("|一|0")}, 0},
        {"deleted after the first row", 2, {S("1|导入成功!|一|1"), S("2|") + gone + S("|二|0")}, 1},
    };
    for (const auto &c : cases) {
        db.exec(S("DELETE FROM org_unit WHERE Parent_ID='P'"));
        db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, flag, FLevel, hasChild) "
                  "VALUES ('P','R','0','甲分公司','200',0,1,0) ON DUPLICATE KEY UPDATE Parent_ID='R'"));
        auto form = choose(file);
        int begins = 0;
        dc.Runner().BeforeStatement = [&](const QString &Sql) {
            if (Sql == S("begin transaction") && ++begins == c.deleteAtRow)
                db.exec(S("DELETE FROM org_unit WHERE Unit_ID='P'"));
        };
        form->btnStart->click();
        dc.Runner().BeforeStatement = nullptr;
        EXPECT_EQ(log(*form), c.log) << c.name;
        EXPECT_EQ(count("select count(*) from org_unit where Parent_ID='P'"), c.written) << c.name;
    }
}

// A dictionary cell without "*" is taken when it is a code of its dictionary
// (stored as it is) or the name of exactly one item (its code stored);
// anything else fails the row naming the field and the value. A text too long
// for its column fails the row naming the field, never in the server's words,
// also on a session the server would let cut.
TEST_F(UnitImportDb, DictionaryCellsAreCodesOrOneItemsNameAndLongCellsFailTheirRow)
{
    // Two items of one name: a name alone cannot tell which.
    db.exec(S("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, dicItemSpell, "
              "rootFlag) VALUES ('BD', '910', '其他', '0', 'BD', '0', 'QT', 10)"));
    dc.ExecSql(S("SET SESSION sql_mode = ''"));
    const QList<QStringList> rows = {
        unitRow("501", "代码", {{2, "120"}, {5, "440300"}}),
        unitRow("502", "名称", {{2, "国有企业"}, {5, "广州市"}}),
        unitRow("503", "代码星号", {{2, "130*随便写"}}),
        unitRow("504", "无此项", {{2, "国企"}}),
        unitRow("505", "同名两项", {{2, "其他"}}),
        unitRow("506", "电话过长", {{3, QString(60, u'x').toUtf8().constData()}}),
        unitRow("507", "名称过长", {{1, QString(101, QChar(0x5F20)).toUtf8().constData()}}),
    };
    auto form = choose(workbook("dics.xlsx", sheetCaptions(), rows));
    form->btnStart->click();
    const QStringList lines = log(*form);
    const QString longName(101, QChar(0x5F20));
    EXPECT_EQ(lines, (QStringList{
                         S("1|导入成功!|代码|1"),
                         S("2|导入成功!|名称|1"),
                         S("3|导入成功!|代码星号|1"),
                         S("4|\"企业类型\"的值\"国企\"不是字典中的代码, 也不是唯一一项的名称!|无此项|0"),
                         S("5|\"企业类型\"的值\"其他\"不是字典中的代码, 也不是唯一一项的名称!|同名两项|0"),
                         S("6|\"电话号码\"最多50个字符!|电话过长|0"),
                         S("7|\"单位名称\"最多100个字符!|") + longName + S("|0"),
                     }));
    EXPECT_EQ(unit("501", "B0175, B0140"), S("120|440300"));
    EXPECT_EQ(unit("502", "B0175, B0140"), S("110|440100"));
    EXPECT_EQ(unit("503", "B0175"), S("130"));
    for (const char *code : {"504", "505", "506", "507"})
        EXPECT_EQ(unit(code, "unit_name"), S("<none>")) << code;
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
}
