// The shared objects of a run and the single-instance lock, in this process.

#include "TBaseDataCenter.h"
#include "TMainControl.h"
#include "TWebDataCenter.h"
#include "TMySQLDataCenter.h"
#include "TOnlineManager.h"
#include "TPersionInfoManager.h"
#include "TQvCommandManager.h"
#include "TQvReportPreview.h"
#include "TSingleInstance.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test runs against a freshly default-constructed global SysVar whose SysPath is a new
// temporary directory. The previous SysVar is copied first and written back in TearDown, so later
// tests see the settings they started with.
class MainControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = SysVar;
        SysVar = TSysVar();
        SysVar.SysPath = dir.path() + u'/';
        // Under DataBaseType 1 the first test expects TMainControl to create a TMySQLDataCenter as
        // the data centre.
        SysVar.DataBaseType = 1;
    }
    void TearDown() override { SysVar = saved; }
    TSysVar saved;
    QTemporaryDir dir;
};

TEST_F(MainControlTest, CreatesEveryObjectAndFreesThemForAFreshRun)
{
    // The recorder gets an entry before the run so the test can show that destroying the control
    // empties it.
    SysVar.SqlRecorder << QStringLiteral("select 1");
    TBaseDataCenter *firstDataCenter = nullptr;
    {
        // The control lives only inside this block. Leaving the block destroys it, and that must
        // set every shared pointer in SysVar, and ReportPreview, back to null.
        TMainControl control{QString()};
        ASSERT_NE(SysVar.UnitInfo, nullptr);
        EXPECT_TRUE(SysVar.UnitInfo->UnitID.isEmpty());
        ASSERT_NE(SysVar.DataCenter, nullptr);
        EXPECT_NE(dynamic_cast<TMySQLDataCenter *>(SysVar.DataCenter), nullptr);
        EXPECT_NE(SysVar.UserCenter, nullptr);
        EXPECT_EQ(SysVar.UserCenter, UserCenterInstance());
        ASSERT_NE(SysVar.OnlineManager, nullptr);
        ASSERT_NE(SysVar.WebDataCenter, nullptr);
        EXPECT_EQ(SysVar.WebDataCenter, WebDataCenterInstance());
        EXPECT_NE(SysVar.WebDataCenter->Service, nullptr);
        EXPECT_NE(SysVar.CommandManager, nullptr);
        EXPECT_NE(SysVar.PersionInfoManager, nullptr);
        EXPECT_NE(ReportPreview, nullptr);
        EXPECT_EQ(SysVar.VersionType, QStringLiteral("-1")); // no debug argument
        firstDataCenter = SysVar.DataCenter;
        // A login name set on this run's user centre lets the second run prove it received a new
        // user centre with an empty name, not the old object.
        SysVar.UserCenter->UserLoginName = QStringLiteral("someone");
    }
    EXPECT_EQ(SysVar.UnitInfo, nullptr);
    EXPECT_EQ(SysVar.DataCenter, nullptr);
    EXPECT_EQ(SysVar.UserCenter, nullptr);
    EXPECT_EQ(SysVar.OnlineManager, nullptr);
    EXPECT_EQ(SysVar.WebDataCenter, nullptr);
    EXPECT_EQ(SysVar.CommandManager, nullptr);
    EXPECT_EQ(SysVar.PersionInfoManager, nullptr);
    EXPECT_EQ(ReportPreview, nullptr);
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());

    // The registry never hands out a freed object: a later run gets new ones.
    TMainControl again{QString()};
    ASSERT_NE(SysVar.DataCenter, nullptr);
    EXPECT_TRUE(SysVar.UserCenter->UserLoginName.isEmpty());
    (void)firstDataCenter;
}

TEST_F(MainControlTest, DebugArgumentAndFolders)
{
    {
        // With this argument the control sets VersionType to "0". With "R", the argument the
        // window's log-out restart passes, a VersionType set beforehand is left as it was.
        TMainControl control{QStringLiteral("7F3A9C1E5B2D8046E1C7A93F2B5D0E86C4A1F7392E6B8D05")};
        EXPECT_EQ(SysVar.VersionType, QStringLiteral("0"));
    }
    SysVar.VersionType = QStringLiteral("1");
    {
        TMainControl control{QStringLiteral("R")};
        EXPECT_EQ(SysVar.VersionType, QStringLiteral("1"));
    }
    const QDir root(dir.path());
    // WorkFolders gives names relative to SysPath, and each must exist under the temporary
    // directory once a control has run.
    for (const QString &f : TMainControl::WorkFolders())
        EXPECT_TRUE(root.exists(f)) << qPrintable(f);
}

TEST(SingleInstance, RestartGivesUpWhenTheOldLockOutlivesTheWait)
{
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Pointing XDG_RUNTIME_DIR at a temporary directory makes the lock file land inside it. The
    // ".." in the requested name must not survive into the path, so the lock cannot leave that
    // directory. The old value is put back at the end.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        auto first = std::make_unique<TSingleInstance>(QStringLiteral("Dovrant/../x"));
        EXPECT_TRUE(first->FileName().startsWith(runtime.path()));
        EXPECT_FALSE(first->FileName().contains(QLatin1String("..")));
        ASSERT_TRUE(first->Acquire());
        TSingleInstance second(QStringLiteral("Dovrant/../x"));
        EXPECT_FALSE(second.Acquire());
        QElapsedTimer t;
        t.start();
        // While the first instance still holds the lock, AcquireForRestart waits about the given
        // 300 ms and then gives up. It returns false after at least 250 ms, which leaves room for
        // timer slack, and the second instance holds nothing.
        EXPECT_FALSE(second.AcquireForRestart(300));
        EXPECT_GE(t.elapsed(), 250);
        EXPECT_FALSE(second.Held());
        // Once the first lets go, the restart takes the lock.
        first.reset();
        EXPECT_TRUE(second.AcquireForRestart(300));
        EXPECT_TRUE(second.Held());
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace

#include "TToolTipTimings.h"

#include <QApplication>
#include <QStyle>

namespace {

TEST(ToolTipTimings, HintDelayAndDisplayTime)
{
    // A second Apply returns the same object instead of installing another. The wake-up delay goes
    // into the style's tooltip hint, while the display time is stored on the object as
    // HidePauseMs.
    TToolTipTimings *t = TToolTipTimings::Apply(100, 2000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TToolTipTimings::Apply(100, 2000), t); // installed once
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
    EXPECT_EQ(t->HidePauseMs, 2000);
}

} // namespace
