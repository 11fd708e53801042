// A day of use repeated in one process: every frame of the main window, a
// unit load, the record dialog shown and saved, a searcher run, the person
// report's preview and the backup window, cycle after cycle. After a warm-up
// the heap and the widgets must stay where they were: whatever a cycle keeps,
// three hundred cycles of a working day keep three hundred times.
//
// The cycles default to a short run; QV_DAY_CYCLES=300 gives the benchmark's
// day (bench/README.md), with its line printed as "[day of use] ...".

#include "WorkingDayKit.h"

#include "MessageBoxes.h"
#include "OperatorWindowsTestSupport.h"
#include "ReportPreviewTestSupport.h"
#include "TConditionEditors.h"
#include "TCurQryInfo.h"
#include "TFormPersonModify.h"
#include "TFrameMainUnit.h"
#include "TformBak.h"
#include "TframeQuery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <malloc.h>

#include <cstdio>

namespace {

using day::S;

// The frames of the main window an operator walks through.
const char *const FrameActions[] = {"actUnit",        "actGuideExplain", "actPersonEdit",  "actOperator",
                                    "actQueryConfig", "actQueryConfigSet", "actComplexQuery", "actBackConfig",
                                    "actUnitOrgList", "actDataExportConfig", "actRole"};

qint64 heapBytes()
{
    malloc_trim(0);
    return qint64(mallinfo2().uordblks);
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class DayOfUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = SysVar;
        previousBoxHook = SetMessageBoxHook([this](bool Error, const QString &Text) {
            rec.messages.append({Text, Error ? 1 : 2, QStringLiteral("box")});
        });
        watchdog.start();
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousBoxHook);
        SysVar = saved;
    }

    TSysVar saved;
    MessageBoxHook previousBoxHook;
    day::ModalWatchdog watchdog;
    qvtest::MessageRecorder rec;
};

} // namespace

TEST_F(DayOfUse, CyclesOfADayKeepTheHeapAndTheWidgetsFlat)
{
    const int cycles = qMax(12, qEnvironmentVariableIntValue("QV_DAY_CYCLES") > 0
                                    ? qEnvironmentVariableIntValue("QV_DAY_CYCLES")
                                    : 40);
    const int warmUp = qMax(5, cycles / 10);

    day::Installation inst("day");
    inst.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
    const QString top = inst.text(S("select Unit_ID from org_unit where Parent_ID='-1' or Parent_ID='' limit 1"));
    ASSERT_FALSE(top.isEmpty());
    for (int i = 1; i <= 20; ++i)
        inst.exec(S("INSERT INTO a01 (ID, parentID, personID, unitID, sort, flag, flag1, A0101, A0102) VALUES "
                    "('D%1','%2','DP%1','',%1,0,0,'职员%1','1')")
                      .arg(i)
                      .arg(top));
    day::Session s(inst);
    ASSERT_TRUE(s.login(S("admin"), S("735")));
    s.main();
    SysVar.VersionType = QStringLiteral("1"); // an operator's run, not the debug console's

    TCurQryInfo searcher;
    searcher.QueryName = S("姓名搜索");
    searcher.Conditions = {{QString(), S("a01"), S("A0101"), QString(), QString(), S("varchar"), S("等于"), S("并且"),
                            QString(), S("0")}};
    searcher.Results = {{QString(), S("a01"), S("A0101"), QString(), S("varchar"), QString(), S("0"), S("0")}};
    ASSERT_TRUE(SysVar.DataCenter->SaveSearcher(searcher));

    reportpreviewtest::RecordingHooks reportHooks;
    int dialogs = 0, previews = 0, backups = 0, found = 0;
    const auto cycle = [&] {
        for (const char *action : FrameActions) {
            if (qEnvironmentVariableIsSet("QV_DAY_TRACE"))
                std::fprintf(stderr, "[day of use] %s\n", action);
            s.action(action)->trigger();
            ASSERT_TRUE(s.main().CurrentFrame) << action;
        }
        // A unit load: the unit frame shows a few nodes one after the other.
        s.open<TFrameMainUnit>("actUnit");
        for (int n = 0; n < qMin(4, s.model()->topLevelCount()); ++n)
            s.tree()->SetFocusedNode(s.model()->topLevelNode(n));
        s.tree()->SetFocusedNode(day::findNode(s.model(), 3, top));

        // The record dialog: a person's basic page changed and saved.
        auto *p = s.open<TFramePersonEdit>("actPersonEdit");
        s.tree()->SetFocusedNode(day::findNode(s.model(), 3, top));
        ASSERT_GT(p->PersonList()->topLevelCount(), 0);
        day::clickPerson(p, 0);
        p->pcPerson->setCurrentIndex(0);
        p->RunRecordDialog = [&](TFormPersonModify &D) {
            QTimer::singleShot(0, &D, [&] {
                ++dialogs;
                D.btnOKClick();
                if (D.isVisible()) {
                    ADD_FAILURE() << "the record dialog did not save: " << rec.lastText().toStdString();
                    D.reject();
                }
            });
            D.exec();
        };
        p->btnPageModify->click();

        // The person's report in its preview, shown and closed.
        p->RzBitBtn1->click();
        previews = int(reportHooks.shownCaptions.size());

        // A searcher run.
        auto *q = s.open<TframeQuery>("actQueryConfig");
        s.tree()->SetFocusedNode(day::findNode(s.model(), 1, searcher.QueryID));
        auto *value = qobject_cast<QLineEdit *>(TConditionEditors::ConditionEditor(q->sbQuery, 0));
        ASSERT_TRUE(value);
        value->setText(S("职员7"));
        q->buttonQueryClick();
        QStringList shown;
        for (int r = 1; r <= q->Cell1.GetRows(0); ++r)
            for (int c = 1; c <= q->Cell1.GetCols(0); ++c)
                shown << q->Cell1.GetCellString(c, r, 0);
        found = shown.contains(S("职员7")) && !shown.contains(S("职员8")) ? found + 1 : found;

        // The backup window, opened and closed.
        auto seen = qvtest::onNextModal<TformBak>([](TformBak *F) { F->reject(); });
        s.action("actSysBackUpRestore")->trigger();
        if (*seen)
            ++backups;
    };

    QElapsedTimer clock;
    for (int i = 0; i < warmUp; ++i) {
        cycle();
        ASSERT_FALSE(HasFatalFailure());
    }
    const qint64 heapBefore = heapBytes();
    const qint64 residentBefore = residentKb();
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    clock.start();
    for (int i = warmUp; i < cycles; ++i) {
        cycle();
        ASSERT_FALSE(HasFatalFailure());
    }
    const double msPerCycle = double(clock.elapsed()) / (cycles - warmUp);
    const double heapPerCycleKb = double(heapBytes() - heapBefore) / 1024.0 / (cycles - warmUp);
    const double residentPerCycleKb = double(residentKb() - residentBefore) / (cycles - warmUp);
    const qsizetype widgetsAfter = QApplication::allWidgets().size();
    std::fprintf(stderr,
                 "[day of use] %d cycles after %d warm-up cycles: heap %+.2f KB a cycle, resident %+.1f KB a cycle, "
                 "widgets %lld -> %lld, %.0f ms a cycle\n",
                 cycles - warmUp, warmUp, heapPerCycleKb, residentPerCycleKb, (long long)widgetsBefore,
                 (long long)widgetsAfter, msPerCycle);

    EXPECT_EQ(dialogs, cycles);
    EXPECT_EQ(previews, cycles);
    EXPECT_EQ(backups, cycles);
    EXPECT_EQ(found, cycles); // 职员7 alone, every time
    EXPECT_EQ(widgetsAfter, widgetsBefore);
    // A few KB a cycle at most: caches filling up, not things kept.
    EXPECT_LT(heapPerCycleKb, 8.0);
    for (const auto &m : rec.messages)
        EXPECT_NE(m.kind, 1) << m.text.toStdString();
}
