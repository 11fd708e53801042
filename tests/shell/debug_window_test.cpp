// The debug message window and console on the real database, offscreen: the
// variables with their masked passwords, the statement recorder, statements
// run from the editor, the saved result, the size switch, and the debug path
// of the message routine.
#include "AdoXmlRecordset.h"
#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "TFormDebugMsg.h"
#include "TMessageBoxSink.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTreeView>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

const QString OperatorPassword = u("Op#Secret-4711");
const QString DatabasePassword = u("Db#Hidden-0815");

struct Box
{
    QString caption, text;
};

class DebugWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SysVar is one global record that the window reads, so the whole record is copied here
        // and put back in TearDown; without this, one test's settings would carry into the next.
        saved = SysVar;
        db = std::make_unique<qvtest::TestDb>(qvtest::TestDb::Schema);
        db->exec(u("CREATE TABLE t1 (ID int PRIMARY KEY, name varchar(20), made datetime, pic blob)"));
        // Row 1 holds a non-ASCII name, a datetime and a two-byte blob, row 2 only NULLs, and row
        // 3 a doubled quote that is stored as c'd; the save test checks each of these kinds and
        // the quoting.
        db->exec(u("INSERT INTO t1 VALUES (1, '甲', '2026-01-02 03:04:05', x'00FF'), (2, NULL, NULL, NULL), "
                   "(3, 'c''d', NULL, NULL)"));
        // The data centre reads this connection text when it connects, so it must be set before
        // Connect.
        SysVar.ConnectionString = qvtest::shellConnectionText(db->schema());
        SysVar.VersionType = QStringLiteral("0");
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        // Connect reports failure through the error text; an empty text means the connection is
        // open.
        dc->Connect(error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SysVar.DataCenter = dc.get();
        user = std::make_unique<TUserCenter>();
        user->UserLoginName = u("admin");
        user->UserName = u("admin");
        user->UserPassWord = OperatorPassword;
        user->RoleID = u("R1");
        user->FunACL = u("0001,0002");
        user->DataACL = u("D1");
        // LoginState 0 counts as logged in; with -1 the window disables its Run button.
        user->LoginState = 0;
        SysVar.UserCenter = user.get();
        // A connection text of the settings record with a distinctive password.
        SysVar.ConnectionString = u("Driver=QMYSQL;Host=127.0.0.1;User=qorvel;Password=") + DatabasePassword
                                  + u(";Database=velmdb_c");
        // The connection text was replaced after Connect, so the open connection still uses the
        // test schema while the window shows the distinctive text. Of the three recorded
        // statements, the middle one has blanks around it, and the tree shows it trimmed.
        SysVar.SqlRecorder = {u("select 1"), u("  update x set a=1  "), u("select 3")};
        // SetBoxRoutine returns the routine it replaces, and TearDown puts it back. The lambda
        // captures this, so it must be removed before the fixture is destroyed.
        previousBoxes = TFormDebugMsg::SetBoxRoutine([this](const QString &Caption, const QString &Text) {
            boxes.append({Caption, Text});
        });
    }
    void TearDown() override
    {
        // The box routine is restored first, so no routine still points into a fixture that is
        // being torn down.
        TFormDebugMsg::SetBoxRoutine(previousBoxes);
        // The data centre and the user are destroyed before SysVar is restored, and the restore
        // then replaces the pointers that SysVar holds to them.
        dc.reset();
        user.reset();
        SysVar = saved;
    }

    // The rows below a top row: first column, second column.
    static QStringList rowsBelow(const TFormDebugMsg &Form, int Top)
    {
        // Each entry joins a child's first and second column with "|", as in "UserPassWord =
        // |******". Top must name an existing top row, because its node is used as it is.
        QStringList out;
        const TreeListNode *parent = Form.Variables()->topLevelNode(Top);
        for (int i = 0; i < parent->childCount(); ++i)
            out << parent->child(i)->text(0) + u'|' + parent->child(i)->text(1);
        return out;
    }

    void run(TFormDebugMsg &Form, const QString &Text)
    {
        // setPlainText leaves no selection, so RunStatement runs the whole text.
        Form.MemoSql->setPlainText(Text);
        Form.RunStatement();
    }

    // The global settings as they were before the test.
    TSysVar saved;
    std::unique_ptr<qvtest::TestDb> db;
    std::unique_ptr<TMySQLDataCenter> dc;
    std::unique_ptr<TUserCenter> user;
    QList<Box> boxes;
    // The box routine that was installed before SetUp, put back in TearDown.
    TFormDebugMsg::BoxRoutine previousBoxes;
    // Collects what the program's message routine receives. The tests expect it to stay empty,
    // which shows that the window's own boxes go only to its box routine.
    qvtest::MessageRecorder messages;
};

TEST_F(DebugWindowTest, VariablesInOrderWithPasswordsMaskedAndTheRecorderNewestFirst)
{
    // Fixed values for the settings whose rows are checked by index below. The cleared ones show
    // an empty value, such as the SysYear row " (报表年度)".
    SysVar.IsRootUnit = u("1");
    SysVar.SysYear.clear();
    SysVar.LastEditData.clear();
    SysVar.DebugPWPassed = true;
    SysVar.ExeName = u("qorvel");
    SysVar.SysPath = u("/opt/q/");
    SysVar.SysDir = u("/opt/q");
    SysVar.LastErrorMsg.clear();
    SysVar.LastReportYear.clear();
    TFormDebugMsg form;
    form.show();
    const TreeListModel *tree = form.Variables();
    // There are four top rows in a fixed order, and the second one has no children in this setup.
    ASSERT_EQ(tree->topLevelCount(), 4);
    EXPECT_EQ(tree->topLevelNode(0)->text(0), u("公共变量"));
    EXPECT_EQ(tree->topLevelNode(1)->text(0), u("报表类相关"));
    EXPECT_EQ(tree->topLevelNode(2)->text(0), u("具体窗体变量"));
    EXPECT_EQ(tree->topLevelNode(3)->text(0), u("Sql语句记录器"));
    EXPECT_EQ(tree->topLevelNode(1)->childCount(), 0);
    QStringList names;
    const TreeListNode *common = tree->topLevelNode(0);
    for (int i = 0; i < common->childCount(); ++i)
        names << common->child(i)->text(0);
    // The names keep the window's order. Three entries carry no " = ", and DataBaseServiceName
    // appears twice. The indexes used with rows.at below depend on this exact order.
    EXPECT_EQ(names, (QStringList{u("VersionType = "), u("ExeName = "), u("IsRootUnit = "), u("SysPath = "),
                                  u("SysDir = "), u("LastErrorMsg"), u("DispEditButton = "), u("ConnectionString = "),
                                  u("MustProofIntelli = "), u("DataBaseServiceName = "), u("MainMenuType = "),
                                  u("CollectUnitModifyData = "), u("LastEditData"), u("HaveSysYear = "),
                                  u("SysYear = "), u("LastReportYear"), u("UserLoginName = "), u("UserPassWord = "),
                                  u("UserName = "), u("RoleID = "), u("FunACL = "), u("Data_ACL = "),
                                  u("DebugPWPassed = "), u("AppTitle = "), u("DataBaseServiceName = "),
                                  u("DBFolder = "), u("ServerIP = "), u("ServerPort = "), u("BeforePostChangeSql = ")}));
    const QStringList rows = rowsBelow(form, 0);
    // A value is followed by its description in parentheses; index 2 is IsRootUnit.
    EXPECT_EQ(rows.at(2), u("IsRootUnit = |1 (是否是本系统根单位(初始化时候注册的根单位) 0: 否  1：是"));
    EXPECT_EQ(rows.at(14), u("SysYear = | (报表年度)"));
    // The operator's password shows as six asterisks, whatever its own length.
    EXPECT_EQ(rows.at(17), u("UserPassWord = |******"));
    EXPECT_EQ(rows.at(22), u("DebugPWPassed = |True"));
    EXPECT_EQ(rows.at(24), u("DataBaseServiceName = |") + SysVar.DataBaseServiceName + u(" (数据库服务名)"));
    // Only the password part of the connection text is masked; the rest stays readable.
    EXPECT_TRUE(rows.at(7).contains(u("Password=***"))) << rows.at(7).toStdString();
    // Neither password shows anywhere in the tree.
    tree->forEachNode([](TreeListNode *Node) {
        for (const QVariant &v : Node->values()) {
            EXPECT_FALSE(v.toString().contains(OperatorPassword));
            EXPECT_FALSE(v.toString().contains(DatabasePassword));
        }
        return true;
    });
    // The recorder row lists the newest entry first, numbered from the oldest: the third statement
    // is "Sql 3" and comes on top.
    EXPECT_EQ(rowsBelow(form, 3), (QStringList{u("Sql 3|select 3"), u("Sql 2|update x set a=1"), u("Sql 1|select 1")}));

    // Choosing a recorded statement puts it into the editor (while the box is checked).
    form.MainTreeView->setCurrentIndex(tree->indexOf(tree->topLevelNode(3)->child(1)));
    EXPECT_EQ(form.MemoSql->toPlainText(), u("update x set a=1"));
    form.chkDispSql->setChecked(false);
    form.MainTreeView->setCurrentIndex(tree->indexOf(tree->topLevelNode(3)->child(0)));
    EXPECT_EQ(form.MemoSql->toPlainText(), u("update x set a=1"));

    // Clear empties the global recorder and the tree's recorder row, then reports through the box
    // routine with the standard caption; the message routine gets nothing.
    form.btnClear->click();
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());
    EXPECT_EQ(form.Variables()->topLevelNode(3)->childCount(), 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, u("已经清空"));
    EXPECT_EQ(boxes.last().caption, TMessageBoxSink::MessageCaption());
    EXPECT_TRUE(messages.messages.isEmpty());

    // A large recorder fills in one reset.
    for (int i = 0; i < 100000; ++i)
        SysVar.SqlRecorder << QStringLiteral("select %1").arg(i);
    // The spies watch the model after the refresh. One reset and no row insertions mean the 100000
    // entries are built in a single pass, not row by row.
    QSignalSpy resets(form.Variables(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(form.Variables(), &QAbstractItemModel::rowsInserted);
    form.btnRefresh->click();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(form.Variables()->topLevelNode(3)->childCount(), 100000);
    // The recorder held only these 100000 entries after the clear, so the newest entry is numbered
    // 100000.
    EXPECT_EQ(form.Variables()->topLevelNode(3)->child(0)->text(0), u("Sql 100000"));
}

TEST_F(DebugWindowTest, StatementsRunFromTheEditor)
{
    TFormDebugMsg form;
    form.show();
    // A copy of the recorder, used at the end to show that running statements from the console
    // adds nothing to it.
    const QStringList recorded = SysVar.SqlRecorder;
    struct Case
    {
        const char *sql;
        int gridRows; // -1: the grid is empty
        const char *result;
    };
    // The first select is in mixed case with blanks around it and fills the grid with 3 rows. The
    // update changes IDs 1 and 2 and reports 2 rows with the grid empty. These cases expect a
    // select that opens with a comment, or a WITH query, to leave the grid empty while still
    // showing a result line.
    const Case cases[] = {
        {"  SeLeCt ID, name from t1 order by ID  ", 3, "结果：3条记录"},
        {"update t1 set name = 'x' where ID < 3", -1, "结果：2条记录"},
        {"/* first */ select * from t1", -1, nullptr},
        {"with q as (select ID from t1) select * from q", -1, nullptr},
    };
    for (const Case &c : cases) {
        run(form, u(c.sql));
        if (c.gridRows < 0) {
            EXPECT_EQ(form.qryGetData->rowCount(), 0) << c.sql;
            EXPECT_EQ(form.qryGetData->columnCount(), 0) << c.sql;
        } else {
            EXPECT_EQ(form.qryGetData->rowCount(), c.gridRows) << c.sql;
        }
        if (c.result)
            EXPECT_EQ(form.labResult->text(), u(c.result)) << c.sql;
        else
            EXPECT_TRUE(form.labResult->text().startsWith(u("结果："))) << c.sql;
    }
    // The update really reached the database, in both rows with ID below 3.
    EXPECT_EQ(db->scalar(u("SELECT COUNT(*) FROM t1 WHERE name = 'x'")).toInt(), 2);
    EXPECT_TRUE(boxes.isEmpty());

    // Only the selection runs.
    form.MemoSql->setPlainText(u("delete from t1;\nselect ID from t1 where ID > 1"));
    QTextCursor cursor = form.MemoSql->textCursor();
    // Position 16 is the first character after "delete from t1;\n" (15 characters plus the
    // newline). Anchoring there and moving to End selects only the select statement.
    cursor.setPosition(16);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    form.MemoSql->setTextCursor(cursor);
    form.RunStatement();
    // Only the selection ran: the select returns IDs 2 and 3, and the count of 3 shows the delete
    // never ran.
    EXPECT_EQ(form.qryGetData->rowCount(), 2);
    EXPECT_EQ(form.labResult->text(), u("结果：2条记录"));
    EXPECT_EQ(db->scalar(u("SELECT COUNT(*) FROM t1")).toInt(), 3);

    // Text made only of blanks and newlines counts as empty, and gives one box.
    run(form, u("   \n "));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, u("语句为空"));

    // A failing statement clears the result line. The box then holds a header, the driver's error
    // text, and the original statement after a blank line, all with CRLF line ends.
    run(form, u("select * from nothere"));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(form.labResult->text().isEmpty());
    const QString text = boxes.last().text;
    EXPECT_TRUE(text.startsWith(u("语句执行错误!\r\n详细："))) << text.toStdString();
    EXPECT_TRUE(text.contains(u("nothere' doesn't exist"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u("\r\n\r\n原语句：\r\nselect * from nothere"))) << text.toStdString();
    EXPECT_EQ(boxes.last().caption, TMessageBoxSink::MessageCaption());

    // The console's own statements are not recorded; the message routine saw nothing.
    EXPECT_EQ(SysVar.SqlRecorder, recorded);
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(DebugWindowTest, RunIsDisabledBeforeLoginAndWithoutADataCentre)
{
    // With LoginState -1, Run is disabled even though a data centre is set.
    user->LoginState = -1;
    TFormDebugMsg before;
    EXPECT_FALSE(before.btnRun->isEnabled());
    user->LoginState = 0;
    // Without a data centre, Run stays disabled, but the variable tree is still built with all
    // four top rows.
    SysVar.DataCenter = nullptr;
    TFormDebugMsg without;
    without.show();
    EXPECT_FALSE(without.btnRun->isEnabled());
    EXPECT_EQ(without.Variables()->topLevelCount(), 4);
    // Without a user centre, the user rows show their name without " = " and with an empty value;
    // index 16 is UserLoginName.
    SysVar.UserCenter = nullptr;
    TFormDebugMsg early;
    early.show();
    EXPECT_EQ(rowsBelow(early, 0).at(16), u("UserLoginName|"));
}

TEST_F(DebugWindowTest, TheResultIsSavedAsAnAdoRowsetAndAFailedSaveKeepsTheOldFile)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(u("result.xml"));
    TFormDebugMsg form;
    // ChooseSaveFile is replaced so that saving writes to the temporary path without asking for a
    // file.
    form.ChooseSaveFile = [&] { return file; };
    form.show();
    // Nothing has run yet, so there is nothing to save: a box is shown and no file is written.
    form.SaveResult();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, u("没有要保存的记录"));
    EXPECT_FALSE(QFile::exists(file));

    run(form, u("select ID, name, made, pic from t1 order by ID"));
    form.SaveResult();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.last().text, u("已经保存到：") + file);
    // The saved file reads back as an ADO XML rowset. Field kinds follow the column types, a NULL
    // comes back as an invalid variant, and the quote in c'd is kept.
    AdoXml::Recordset rs;
    QString error;
    ASSERT_TRUE(AdoXml::ReadFile(file, rs, error)) << error.toStdString();
    ASSERT_EQ(rs.Fields.size(), 4);
    EXPECT_EQ(rs.Fields.at(0).Name, u("ID"));
    EXPECT_EQ(rs.Fields.at(0).Kind, AdoXml::Type::Int);
    EXPECT_EQ(rs.Fields.at(2).Kind, AdoXml::Type::DateTime);
    EXPECT_EQ(rs.Fields.at(3).Kind, AdoXml::Type::Binary);
    ASSERT_EQ(rs.Rows.size(), 3);
    EXPECT_EQ(rs.Rows.at(0).at(1).toString(), u("甲"));
    EXPECT_EQ(rs.Rows.at(0).at(2).toString(), u("2026-01-02 03:04:05"));
    EXPECT_EQ(rs.Rows.at(0).at(3).toByteArray(), QByteArray("\x00\xFF", 2));
    EXPECT_FALSE(rs.Rows.at(1).at(1).isValid());
    EXPECT_EQ(rs.Rows.at(2).at(1).toString(), u("c'd"));

    // A value XML cannot carry fails the save; the file saved before stays.
    QFile f(file);
    // The bytes of the good save are kept so they can be compared after the failing save.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // MySQL's CHAR(1) gives the character with code 1, which XML 1.0 cannot hold. The save must
    // therefore fail and leave the earlier file byte for byte as it was.
    run(form, u("select concat('a', convert(char(1) using utf8mb4)) as bad"));
    form.SaveResult();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes.last().text.startsWith(u("保存失败："))) << boxes.last().text.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// No result of the console shows a stored password, neither in the grid nor
// in the saved rowset: a password column by its name, any column of a
// statement that names one (under an alias, inside an expression), and a
// value in the stored hash form wherever it stands. Other values show.
TEST_F(DebugWindowTest, AResultNeverShowsAStoredPassword)
{
    // A value in the stored hash form. Its content only needs to match that form, and it is stored
    // both as a password and in an ordinary column.
    const QString hash = u("pbkdf2-sha256$1000$c2FsdA==$aGFzaA==");
    // m1 has a plain password, and m2 has the hash.
    db->exec(u("INSERT INTO managers (Managers_ID, Managers_Name, Managers_LoginName, Managers_Pwd) VALUES "
               "('m1', '管理员', 'admin', 'plain-735'), ('m2', '录入员', 'clerk', '") + hash + u("')"));
    db->exec(u("CREATE TABLE notes (ID int PRIMARY KEY, secret varchar(100))"));
    db->exec(u("INSERT INTO notes VALUES (1, '") + hash + u("'), (2, 'ordinary')"));
    QTemporaryDir tmp;
    TFormDebugMsg form;
    form.ChooseSaveFile = [&] { return tmp.filePath(u("result.xml")); };
    form.show();
    // The expectations show the masking rules. When a statement names the password column
    // (directly, under an alias, inside concat, or in a WHERE clause), every column of it is
    // masked. select * masks only the password column. A hash-form value is masked in any column.
    // A query that touches no password column shows its values.
    const struct
    {
        const char *sql;
        QStringList shown; // every cell of the result, row by row, "|" between columns
    } cases[] = {
        {"select Managers_ID, Managers_Name, Managers_Pwd from managers order by Managers_ID",
         {u("***|***|***"), u("***|***|***")}},
        {"select * from managers order by Managers_ID",
         {u("m1|~|管理员|admin|***|~|~|~|~|~"), u("m2|~|录入员|clerk|***|~|~|~|~|~")}},
        {"select * from managers where Managers_ID = 'm1'",
         {u("m1|~|管理员|admin|***|~|~|~|~|~")}},
        {"select Managers_LoginName, Managers_PWD as x from managers order by 1", {u("***|***"), u("***|***")}},
        {"select concat(managers_pwd, '') v from managers order by 1", {u("***"), u("***")}},
        {"select Managers_LoginName from managers where Managers_Pwd like 'p%' order by 1",
         {u("***"), u("***")}},
        {"select ID, secret from notes order by ID", {u("1|***"), u("2|ordinary")}},
        {"select Managers_LoginName from managers order by 1", {u("admin"), u("clerk")}},
    };
    for (const auto &c : cases) {
        run(form, u(c.sql));
        QStringList shown, saved;
        for (int r = 0; r < form.qryGetData->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < form.qryGetData->columnCount(); ++col) {
                const QVariant v = form.qryGetData->data(form.qryGetData->index(r, col));
                // NULL cells show as "~", which tells them apart from empty text in the
                // expectations.
                cells << (v.isNull() ? u("~") : v.toString());
            }
            shown << cells.join(u'|');
        }
        EXPECT_EQ(shown, c.shown) << c.sql;
        boxes.clear();
        // Every case saves to the same file, and the bytes must contain neither the plain password
        // nor the hash.
        form.SaveResult();
        QFile f(tmp.filePath(u("result.xml")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.sql;
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("plain-735")) << c.sql;
        EXPECT_FALSE(bytes.contains(hash.toLatin1())) << c.sql;
    }
}

TEST_F(DebugWindowTest, DetailSwitchesBetweenCompactAndMaximizedOrFromTheConsoleSize)
{
    TFormDebugMsg compact;
    compact.show();
    // A new window opens at the compact size of 353 by 152.
    EXPECT_EQ(compact.size(), QSize(353, 152));
    // The button switches between maximized and compact; coming back from maximized restores the
    // compact width of 353.
    compact.btnDetail->click();
    EXPECT_TRUE(compact.isMaximized());
    compact.btnDetail->click();
    EXPECT_FALSE(compact.isMaximized());
    EXPECT_EQ(compact.width(), 353);
    compact.btnDetail->click();
    EXPECT_TRUE(compact.isMaximized());

    TFormDebugMsg console;
    // A window shown at the console size of 843 by 603 is neither compact nor maximized. The first
    // click makes it compact, and the second maximizes it.
    console.resize(843, 603);
    console.show();
    console.btnDetail->click();
    EXPECT_FALSE(console.isMaximized());
    EXPECT_EQ(console.size(), QSize(353, 152));
    console.btnDetail->click();
    EXPECT_TRUE(console.isMaximized());
}

TEST_F(DebugWindowTest, TheTreesLastVisibleColumnFillsItToTwentyPixels)
{
    TFormDebugMsg form;
    form.resize(843, 603);
    form.show();
    const int tree = form.MainTreeView->width();
    // The two columns fill the tree's width less 20. The first column stays 120 wide, so in a tree
    // W pixels wide the second is W − 140; this holds again after a resize.
    EXPECT_EQ(form.MainTreeView->columnWidth(0) + form.MainTreeView->columnWidth(1), tree - 20);
    form.resize(700, 500);
    EXPECT_EQ(form.MainTreeView->columnWidth(0) + form.MainTreeView->columnWidth(1), form.MainTreeView->width() - 20);
    EXPECT_EQ(form.MainTreeView->columnWidth(0), 120);
}

// A message sink whose boxes are recorded, the rest as the program's.
class RecordingBoxSink : public TMessageBoxSink
{
public:
    // The text of every box shown through this sink, in order.
    QStringList boxTexts;
    // Queued answers for question boxes, used first in, first out.
    QList<bool> answers;

protected:
    // Records each box's text. Only kind 3 gets an answer, the next queued one, and it is false
    // when the queue is empty; every other kind returns false.
    bool ShowBox(const QString &Text, int Kind, const QString &Caption) override
    {
        Q_UNUSED(Caption)
        boxTexts << Text;
        return Kind == 3 && !answers.isEmpty() && answers.takeFirst();
    }
};

TEST_F(DebugWindowTest, InDebugModeTheMessageRoutineOpensTheWindowAndQuestionsStayBoxes)
{
    RecordingBoxSink sink;
    // SetMessageSink returns the sink it replaces, which is put back at the end.
    TMessageSink *previousSink = SetMessageSink(&sink);
    // With this hook installed, ShowMsg opens the debug window for plain messages.
    const TDebugMessageHook previousHook = SetDebugMessageHook(&TFormDebugMsg::ShowDebugMessage);
    QString memo, title;
    QSize size;
    // A zero-delay timer fires inside the modal window's event loop, while ShowMsg is still
    // blocked. That makes the window reachable as the active modal widget; if none is open, the
    // timer does nothing and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TFormDebugMsg *>(QApplication::activeModalWidget());
        if (!form)
            return;
        memo = form->MemoMsg->toPlainText();
        title = form->windowTitle();
        size = form->size();
        // The window's own box goes to its box routine, not to the sink.
        form->MemoSql->clear();
        form->RunStatement();
        // OK closes the modal window and lets ShowMsg return.
        form->btnOK->click();
    });
    ShowMsg(u("保存完成!"), 2);
    // The memo shows the message, a blank line and the extra-information line. The plain text
    // editor returns LF where the text was built with CRLF, so the expectation converts its CRLFs.
    EXPECT_EQ(memo, u("保存完成!\r\n\r\n附加信息：无").replace(u("\r\n"), u("\n")));
    EXPECT_EQ(title, u("提示信息"));
    EXPECT_EQ(size, QSize(353, 152));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, u("语句为空"));
    EXPECT_TRUE(sink.boxTexts.isEmpty());

    // Even with the hook installed, a kind 3 question still goes to the sink as a box, and ShowMsg
    // returns the queued answer.
    sink.answers = {true};
    EXPECT_TRUE(ShowMsg(u("继续吗?"), 3));
    EXPECT_EQ(sink.boxTexts, (QStringList{u("继续吗?")}));

    // Hook and sink are restored in the reverse order of installing them.
    SetDebugMessageHook(previousHook);
    SetMessageSink(previousSink);
}

} // namespace
