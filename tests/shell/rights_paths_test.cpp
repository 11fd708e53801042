// Rights on every path, for operators who log in on the seeded database: an
// operator without the person editor's right never gets it, neither as the
// first frame, nor from the start page, nor by its action; the debug console
// runs statements for "admin" only.

#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "TFormDebugMsg.h"
#include "TFormMain.h"
#include "TFrameBindings.h"
#include "TFrameGuideExplain.h"
#include "TFrameMainUnit.h"
#include "TFramePersonEdit.h"
#include "TBmpButton.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

class RightsPathsTest : public ::testing::Test
{
protected:
    RightsPathsTest() : db(qvtest::TestDb::SchemaAndSeed) {}

    void SetUp() override
    {
        saved = SysVar;
        ASSERT_TRUE(dir.isValid());
        SysVar.SysPath = dir.path() + u'/';
        SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
        SysVar.VersionType = QStringLiteral("1");
        QString error;
        dc.Connect(error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SysVar.DataCenter = &dc;
        SysVar.DataBaseConnected = true;
        SysVar.UnitInfo = &unitInfo;
        db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, hasChild, cDate) "
                  "VALUES ('R','-1','0','总公司','100',0,0,'2026-01-01')"));
        // 单位信息维护 and the start page only; and the account that passes every check.
        db.exec(S("INSERT INTO managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Managers_Pwd, Fun_Acl, "
                  "Data_ACL) VALUES ('M1','R','张三','zhang','pw','M01,M0101,M10,M1001;;;','D'), "
                  "('M2','R','admin','admin','pw','M01,M0101,M02,M0208,M10,M1001;;;','D')"));
    }
    void TearDown() override
    {
        window.reset();
        SysVar = saved;
        user.reset();
    }

    void logIn(const char *Name)
    {
        user = std::make_unique<TUserCenter>();
        SysVar.UserCenter = user.get();
        user->UserLoginName = S(Name);
        user->UserPassWord = QStringLiteral("pw");
        ASSERT_TRUE(dc.Login(*user));
        ASSERT_TRUE(dc.LoadRights(*user));
    }

    // The window as the start-up makes it, shown for the logged-in operator.
    TFormMain &open(const char *MenuType)
    {
        SysVar.MainMenuType = S(MenuType);
        window = std::make_unique<TFormMain>();
        TFrameBindings::Bind(*window);
        window->resize(1000, 700);
        window->show();
        return *window;
    }

    bool personEditorMade() const
    {
        for (const TFrameBase *f : std::as_const(window->FrameCache))
            if (qobject_cast<const TFramePersonEdit *>(f))
                return true;
        return false;
    }

    qvtest::TestDb db;
    QTemporaryDir dir;
    TMySQLDataCenter dc;
    TUnitInfo unitInfo;
    std::unique_ptr<TUserCenter> user;
    std::unique_ptr<TFormMain> window;
    qvtest::MessageRecorder rec;

private:
    TSysVar saved;
};

} // namespace

TEST_F(RightsPathsTest, AnOperatorWithoutThePersonEditorGetsItOnNoPath)
{
    for (const char *layout : {"0", "1"}) {
        SCOPED_TRACE(layout);
        logIn("zhang");
        TFormMain &w = open(layout);
        // The first frame is the first one he may open: the unit frame.
        EXPECT_TRUE(qobject_cast<TFrameMainUnit *>(w.CurrentFrame));
        EXPECT_FALSE(personEditorMade());
        EXPECT_FALSE(w.ActionAllowed(QStringLiteral("actPersonEdit")));

        // Its action, run by any path, does nothing.
        w.FindActionByName(QStringLiteral("actPersonEdit"))->trigger();
        EXPECT_TRUE(qobject_cast<TFrameMainUnit *>(w.CurrentFrame));
        EXPECT_FALSE(personEditorMade());

        // The start page: its person button is disabled and does nothing even
        // when its click arrives; the unit button leads on.
        w.FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
        auto *guide = qobject_cast<TFrameGuideExplain *>(w.CurrentFrame);
        ASSERT_TRUE(guide);
        EXPECT_FALSE(guide->RzBmpButton1->isEnabled());
        EXPECT_FALSE(guide->RzBmpButton3->isEnabled());
        EXPECT_FALSE(guide->RzBmpButton4->isEnabled());
        EXPECT_TRUE(guide->RzBmpButton2->isEnabled());
        int exports = 0;
        guide->ExportUnitData = [&] { ++exports; };
        emit guide->RzBmpButton1->clicked();
        emit guide->RzBmpButton3->clicked();
        EXPECT_EQ(w.CurrentFrame, guide);
        EXPECT_EQ(exports, 0);
        EXPECT_FALSE(personEditorMade());
        guide->RzBmpButton2->click();
        EXPECT_TRUE(qobject_cast<TFrameMainUnit *>(w.CurrentFrame));

        // Other actions he has no right to do nothing either: no dialog, no message.
        rec.clear();
        w.FindActionByName(QStringLiteral("actReprtAdd"))->trigger();
        w.FindActionByName(QStringLiteral("actSysBackUpRestore"))->trigger();
        EXPECT_TRUE(rec.messages.isEmpty());
        EXPECT_TRUE(qobject_cast<TFrameMainUnit *>(w.CurrentFrame));
        window.reset();
    }

    // An operator who holds the person editor gets it first, from the start page too.
    logIn("admin");
    TFormMain &w = open("0");
    EXPECT_TRUE(qobject_cast<TFramePersonEdit *>(w.CurrentFrame));
    w.FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
    auto *guide = qobject_cast<TFrameGuideExplain *>(w.CurrentFrame);
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->RzBmpButton1->isEnabled());
    guide->RzBmpButton1->click();
    EXPECT_TRUE(qobject_cast<TFramePersonEdit *>(w.CurrentFrame));
}

TEST_F(RightsPathsTest, WithoutAnyFrameRightNoFrameIsShown)
{
    db.exec(S("UPDATE managers SET Fun_Acl='M09,M0901;;;' WHERE Managers_ID='M1'"));
    logIn("zhang");
    TFormMain &w = open("0");
    EXPECT_EQ(w.CurrentFrame, nullptr);
    EXPECT_TRUE(w.FrameCache.isEmpty());
}

TEST_F(RightsPathsTest, TheDebugConsoleRunsStatementsForAdminOnly)
{
    SysVar.VersionType = QStringLiteral("0");
    const auto boxes = std::make_shared<QStringList>();
    const TFormDebugMsg::BoxRoutine previous =
        TFormDebugMsg::SetBoxRoutine([boxes](const QString &, const QString &Text) { *boxes << Text; });
    const QString statement = QStringLiteral("UPDATE managers SET Fun_Acl='M0208' WHERE Managers_ID='M1'");

    logIn("zhang");
    {
        TFormDebugMsg console;
        console.show();
        EXPECT_FALSE(console.btnRun->isEnabled());
        // He sees the variables and the recorded statements, and runs nothing.
        EXPECT_EQ(console.Variables()->topLevelCount(), 4);
        console.MemoSql->setPlainText(statement);
        console.RunStatement();
        EXPECT_TRUE(console.labResult->text().isEmpty());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Fun_Acl FROM managers WHERE Managers_ID='M1'")).toString(),
              QStringLiteral("M01,M0101,M10,M1001;;;"));

    logIn("admin");
    {
        TFormDebugMsg console;
        console.show();
        EXPECT_TRUE(console.btnRun->isEnabled());
        console.MemoSql->setPlainText(statement);
        console.RunStatement();
        EXPECT_EQ(console.labResult->text(), S("结果：1条记录"));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Fun_Acl FROM managers WHERE Managers_ID='M1'")).toString(),
              QStringLiteral("M0208"));
    EXPECT_TRUE(boxes->isEmpty());
    TFormDebugMsg::SetBoxRoutine(previous);
}
