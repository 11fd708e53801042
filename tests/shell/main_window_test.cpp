/*
 * These tests build a real TFormMain for a fixture operator and drive it through its actions,
 * buttons, keys and mouse events. WindowFixture points SysVar at its own TUserCenter holding a
 * fixed set of functions and access codes, leaves the database disconnected, and restores the
 * settings after each test. Frame factories and dialog hooks on the window replace the program's
 * frames and dialogs: TestFrame counts entries, leaves and tree events and can refuse to be left,
 * and lambdas stand in for dialogs. MessageRecorder captures message boxes and supplies the yes/no
 * answers. The tests cover frame switching and caching, menu and button layouts, closing and
 * log-out, tree search, imports, status panels and the start page.
 */
#include "MessageRecorder.h"
#include "OperatorWindowsTestSupport.h"
#include "QtPrinters.h"
#include "TFormMain.h"
#include "TFrameBase.h"
#include "TFrameBindings.h"
#include "TFrameGuideExplain.h"
#include "TFramePersonEdit.h"
#include "TformAbout.h"
#include "TBmpButton.h"
#include "TMainTreeView.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Settings and operator of one test, restored afterwards.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SysVar is copied before any change. A null data centre with DataBaseConnected false
        // keeps the window away from a database, and VersionType "-1" is the non-debug mode; the
        // debug test sets "0".
        m_saved = SysVar;
        SysVar.UserCenter = &user;
        SysVar.DataCenter = nullptr;
        SysVar.DataBaseConnected = false;
        SysVar.VersionType = QStringLiteral("-1");
        // FunACL holds the granted codes. Each function gives a caption, a parent code ("0" for
        // top level), a level and the name of the window action it is bound to. The two top-level
        // codes become the two menu-bar entries.
        user.FunACL = QStringLiteral("M01,M0101,M0102,M02,M0201,M0202,M0203");
        auto f = [](const char *code, const char *name, const char *parent, const char *level, const char *url) {
            return TUserFunction{QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(parent),
                                 QString::fromUtf8(level), QString::fromUtf8(url), QString(), QString()};
        };
        user.Functions = {f("M01", "单位管理", "0", "1", "actMainUnit"), f("M02", "统计数据查询", "0", "1", "actSelect"),
                          f("M0101", "单位信息维护", "M01", "2", "actUnit"), f("M0102", "人员信息维护", "M01", "2", "actPersonEdit"),
                          f("M0201", "数据查询", "M02", "2", "actQuery"), f("M0202", "复杂查询", "M02", "2", "actComplexQuery"),
                          f("M0203", "系统操作流程", "M02", "2", "actGuideExplain")};
    }
    void TearDown() override
    {
        // The window is destroyed first, so it is torn down while SysVar still holds this test's
        // user centre.
        window.reset();
        SysVar = m_saved;
    }

    // A further function of the operator under "统计数据查询", bound to Action:
    // an action runs only for an operator who has it.
    void allow(const char *code, const char *action, const char *caption = nullptr)
    {
        // The caption defaults to the action name. Parent M02 at level 2 puts the function under
        // the second top-level entry, and its code is appended to FunACL in the same
        // comma-separated form.
        user.Functions.append(TUserFunction{QString::fromUtf8(code), QString::fromUtf8(caption ? caption : action),
                                            QStringLiteral("M02"),
                                            QStringLiteral("2"), QString::fromUtf8(action), QString(), QString()});
        user.FunACL += u',' + QString::fromUtf8(code);
    }

    TFormMain &make(const char *menuType)
    {
        // The menu type is set before the window is constructed. A second call replaces any
        // earlier window.
        SysVar.MainMenuType = QString::fromUtf8(menuType);
        window = std::make_unique<TFormMain>();
        window->resize(1000, 700);
        return *window;
    }

    TUserCenter user;
    std::unique_ptr<TFormMain> window;
    // The recorder lives for the whole test, so message texts and answers can be checked and
    // queued around any call.
    qvtest::MessageRecorder rec;

private:
    TSysVar m_saved;
};

// A frame that fills the shared tree, hooks its events and can refuse to be left.
class TestFrame : public TFrameBase
{
public:
    using TFrameBase::TFrameBase;
    // The base EnterFrame runs first. Then the shared tree is refilled with two nodes inside a
    // FillGuard, and the double-click and focus-change hooks and status panel 2 are set up again.
    // Because all of this repeats on every entry, the switching test can check that the window
    // drops the previous frame's tree contents and hooks.
    void EnterFrame() override
    {
        TFrameBase::EnterFrame();
        ++entered;
        TreeListModel *m = MainTree->Tree();
        {
            TreeListModel::FillGuard fill(*m);
            m->clearColumns();
            m->addColumn(QStringLiteral("名称"));
            TreeListNode *top = m->addNode(nullptr, {QStringLiteral("总部")});
            m->addNode(top, {QStringLiteral("分部")});
        }
        HookTreeDblClick([this](TreeListNode *) { ++dblClicks; });
        HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *) { ++focusChanges; });
        Host()->SetStatusPanelText(QStringLiteral("状态"), 2, Qt::blue);
        MainTree->parentWidget()->parentWidget()->resize(90, 400);
    }
    void LeaveFrame() override
    {
        TFrameBase::LeaveFrame();
        ++left;
    }
    // Tests set canLeave to false to make the window refuse both a switch away from this frame and
    // closing.
    bool CanLeave() override { return canLeave; }
    void DoCollect() override { ++collects; }

    bool canLeave = true;
    int entered = 0, left = 0, dblClicks = 0, focusChanges = 0, collects = 0;
};

// findChildren searches recursively, so this counts every descendant widget. Equal counts before
// and after many switches show that switching adds no widgets.
int widgetCount(QWidget *w)
{
    return int(w->findChildren<QWidget *>().size());
}

} // namespace

TEST_F(WindowFixture, HundredSwitchesBetweenTwoFramesResetTheSharedControlsAndKeepTheStatusBarAsItWas)
{
    TFormMain &w = make("0");
    TestFrame *a = nullptr, *b = nullptr;
    // Each factory is keyed by action name and frame class, and its lambda keeps the frame it
    // creates in a or b. The window caches one frame per class, so the pointers stay valid across
    // the switches.
    w.SetFrameFactory(QStringLiteral("actUnit"), QStringLiteral("TFrameMainUnit"), [&](QWidget *p) { return a = new TestFrame(p); });
    w.SetFrameFactory(QStringLiteral("actComplexQuery"), QStringLiteral("TFrameComplexQuery"), [&](QWidget *p) { return b = new TestFrame(p); });
    w.show();
    w.FormShow();
    // Looking up "ACTUNIT" finds the actUnit action, so lookup by name ignores case.
    QAction *unit = w.FindActionByName(QStringLiteral("ACTUNIT"));
    QAction *complex = w.FindActionByName(QStringLiteral("actComplexQuery"));
    ASSERT_TRUE(unit && complex);

    // One switch to each frame before counting means both frames' widgets are already in the
    // baseline counts.
    unit->trigger();
    complex->trigger();
    const int statusWidgets = widgetCount(w.statusBar());
    const int windowWidgets = widgetCount(&w);
    for (int i = 0; i < 100; ++i) {
        QAction *next = i % 2 == 0 ? unit : complex;
        // The query text and search column are disturbed before each switch. The switch must clear
        // the box, reset SearchColumn to 0 and leave the query panel 31 pixels high.
        w.editQuery()->setText(QStringLiteral("旧的查询"));
        w.SearchColumn = 4;
        next->trigger();
        TestFrame *cur = next == unit ? a : b;
        TestFrame *other = next == unit ? b : a;
        ASSERT_EQ(w.CurrentFrame, cur);
        EXPECT_TRUE(cur->isVisible());
        EXPECT_FALSE(other->isVisible());
        EXPECT_EQ(w.editQuery()->text(), QString());
        EXPECT_EQ(w.SearchColumn, 0);
        EXPECT_EQ(w.panQuery()->height(), 31);
        EXPECT_EQ(w.MainTreeView()->Tree()->nodeCount(), 2); // its own fill only
        // After the switch, a click and a double-click on the tree must reach only the current
        // frame's hooks, so the other frame's counters stay where they were.
        const int before = other->dblClicks + other->focusChanges;
        const QModelIndex first = w.MainTreeView()->Tree()->index(0, 0);
        w.MainTreeView()->setCurrentIndex(w.MainTreeView()->Tree()->index(0, 0, first));
        const QPoint at = w.MainTreeView()->visualRect(first).center();
        QTest::mouseClick(w.MainTreeView()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.MainTreeView()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(other->dblClicks + other->focusChanges, before) << "switch " << i;
    }
    EXPECT_GT(a->dblClicks, 0);
    // 102 is the two entries made before counting plus one for each of the 100 switches.
    EXPECT_EQ(a->entered + b->entered, 102);
    EXPECT_EQ(w.FrameCache.size(), 3); // one frame per class: the two and the first frame of the window
    EXPECT_EQ(widgetCount(w.statusBar()), statusWidgets);
    EXPECT_EQ(widgetCount(&w), windowWidgets);
    EXPECT_EQ(w.statusBar()->findChildren<QLabel *>().size(), 5);

    // The collect actions reach the current frame; a frame without its own
    // frame class leaves the current one hidden, and the position follows.
    w.FindActionByName(QStringLiteral("actSuperCollect"))->trigger();
    EXPECT_FALSE(w.FindActionByName(QStringLiteral("actSuperCollect"))->isEnabled()); // disabled by the menu bar
    TFrameBase *before = w.CurrentFrame;
    // actQuery has no frame class of its own. The current frame stays the same object but is
    // hidden, and the position line still follows the chosen function.
    w.FindActionByName(QStringLiteral("actQuery"))->trigger();
    EXPECT_EQ(w.CurrentFrame, before);
    EXPECT_FALSE(before->isVisible());
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【统计数据查询】→【数据查询】"));
}

TEST_F(WindowFixture, FirstFrameIsThePersonEditorAndTheMenuBarIsBuilt)
{
    // actAbout is bound to a dialog. actReprtAdd has none, so triggering it only produces a
    // message whose text is its caption.
    allow("M0204", "actAbout");
    allow("M0205", "actReprtAdd", "增加报表");
    TFormMain &w = make("0");
    w.FormShow();
    // Without any factories, FormShow makes a TFramePersonEdit the first frame and shows its
    // parent and its caption in the position line.
    EXPECT_TRUE(qobject_cast<TFramePersonEdit *>(w.CurrentFrame));
    QStringList bar;
    for (QAction *a : w.menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList{QStringLiteral("单位管理"), QStringLiteral("统计数据查询")}));
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【单位管理】→【人员信息维护】"));

    // A bound dialog opens; a dialog that is not there yet says so.
    auto about = qvtest::onNextModal<TformAbout>([](TformAbout *d) { d->reject(); });
    w.FindActionByName(QStringLiteral("actAbout"))->trigger();
    EXPECT_TRUE(*about);
    w.FindActionByName(QStringLiteral("actReprtAdd"))->trigger();
    EXPECT_EQ(rec.lastText(), QStringLiteral("增加报表"));
}

TEST_F(WindowFixture, ButtonLayoutKeepsTheFirstEntryAndRefusesToLeaveAFrameThatSaysNo)
{
    // Menu type "3" gives logo and button rows without a menu bar. The first row has buttons only
    // for top-level captions; second-level ones appear in SubButtons after a top-level choice.
    TFormMain &w = make("3");
    TestFrame *a = nullptr;
    w.SetFrameFactory(QStringLiteral("actUnit"), QStringLiteral("TFrameMainUnit"), [&](QWidget *p) { return a = new TestFrame(p); });
    w.FormShow();
    QToolButton *top = w.FindMenuButton(QStringLiteral("单位管理"));
    ASSERT_TRUE(top);
    EXPECT_TRUE(w.FindMenuButton(QStringLiteral("统计数据查询")));
    EXPECT_EQ(w.FindMenuButton(QStringLiteral("单位信息维护")), nullptr);

    // A top-level click selects its action and fills the second row, but no frame is shown until a
    // second-level button is clicked.
    top->click();
    EXPECT_EQ(w.CurrentMenuAction, w.FindActionByName(QStringLiteral("actMainUnit")));
    EXPECT_FALSE(w.CurrentFrame && w.CurrentFrame->isVisible()); // hidden before a second-level button is chosen
    ASSERT_EQ(w.SubButtons().size(), 2);
    w.SubButtons().at(0)->click();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->entered, 1);
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【单位管理】→【单位信息维护】"));
    // Re-triggering the action that is already checked neither enters nor leaves the frame.
    w.FindActionByName(QStringLiteral("actUnit"))->trigger(); // already checked: nothing
    EXPECT_EQ(a->entered, 1);
    EXPECT_EQ(a->left, 0);

    // With the frame refusing, a click on another top-level button is undone: the current action,
    // the pressed top button, the shown frame and the position line all stay as they were.
    a->canLeave = false;
    QToolButton *select = w.FindMenuButton(QStringLiteral("统计数据查询"));
    select->click();
    EXPECT_EQ(w.CurrentMenuAction, w.FindActionByName(QStringLiteral("actMainUnit")));
    EXPECT_TRUE(top->isChecked()); // pressed down again
    EXPECT_FALSE(a->isHidden());
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【单位管理】→【单位信息维护】")); // nothing changed
    // Closing asks the frame too, and never gets to the question.
    rec.answers = {true};
    EXPECT_FALSE(w.close());
    EXPECT_EQ(rec.messages.size(), 0);

    a->canLeave = true;
    select->click();
    EXPECT_EQ(w.CurrentMenuAction, w.FindActionByName(QStringLiteral("actSelect")));
    EXPECT_EQ(a->left, 1);
    // M02 has three second-level functions in the fixture, and the third of them is bound to
    // actGuideExplain.
    ASSERT_EQ(w.SubButtons().size(), 3);
    // The position follows the first-level choice, whose second row is shown
    // with no frame, and then the second-level one.
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【统计数据查询】"));
    w.SubButtons().at(2)->click();
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【统计数据查询】→【系统操作流程】"));
    top->click();
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【单位管理】"));
}

TEST_F(WindowFixture, ClosingAsksAndNoKeepsTheFrame)
{
    TFormMain &w = make("0");
    TestFrame *a = nullptr;
    w.SetFrameFactory(QStringLiteral("actUnit"), QStringLiteral("TFrameMainUnit"), [&](QWidget *p) { return a = new TestFrame(p); });
    w.show();
    w.FormShow();
    w.FindActionByName(QStringLiteral("actUnit"))->trigger();
    // A no answer keeps the window, the current frame and its visibility, and the frame is not
    // left. A yes answer then closes the window and empties FrameCache.
    rec.answers = {false};
    EXPECT_FALSE(w.close());
    EXPECT_EQ(rec.lastText(), QStringLiteral("确定要退出吗"));
    EXPECT_EQ(w.CurrentFrame, a);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->left, 0);
    rec.answers = {true};
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.FrameCache.isEmpty());
}

TEST_F(WindowFixture, TheExitButtonShowsItsDownPictureWhileHeldAndCloses)
{
    QTemporaryDir dir;
    // The two exit pictures are written as BMP files in an image folder under a temporary SysPath.
    // Head type "4" names the first as the up picture and the second as the down picture.
    QDir(dir.path()).mkdir(QStringLiteral("image"));
    const auto picture = [&](const char *Name, Qt::GlobalColor Colour) {
        QImage img(32, 32, QImage::Format_RGB32);
        img.fill(Colour);
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("image/") + QString::fromUtf8(Name)), "BMP"));
    };
    picture("退出按钮3.bmp", Qt::red);
    picture("退出按钮4.bmp", Qt::green);
    SysVar.SysPath = dir.path() + u'/';
    SysVar.MainHeadPicType = QStringLiteral("4");
    TFormMain &w = make("3");
    w.show();
    QToolButton *exit = nullptr;
    for (QToolButton *b : w.findChildren<QToolButton *>())
        if (b->toolTip() == QStringLiteral("退出"))
            exit = b;
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(exit->isVisible());
    // The shown picture is identified by the colour of the icon's centre pixel at 32×32.
    const auto shown = [exit] { return QColor(exit->icon().pixmap(QSize(32, 32)).toImage().pixel(16, 16)); };
    EXPECT_EQ(shown(), QColor(Qt::red));
    // Pressing the button shows the down picture. Releasing it brings back the up picture and asks
    // whether to exit, and the queued no keeps the window open.
    QTest::mousePress(exit, Qt::LeftButton);
    EXPECT_EQ(shown(), QColor(Qt::green));
    rec.answers = {false};
    QTest::mouseRelease(exit, Qt::LeftButton);
    EXPECT_EQ(shown(), QColor(Qt::red));
    EXPECT_EQ(rec.lastText(), QStringLiteral("确定要退出吗"));
    EXPECT_TRUE(w.isVisible());
}

TEST_F(WindowFixture, LogOutRestartsWithRAsItsOwnArgument)
{
    allow("M0204", "actLogOutSys");
    TFormMain &w = make("0");
    // BuildFunctionMenu is called directly, without FormShow, so the function actions exist to be
    // found.
    w.BuildFunctionMenu();
    QString program;
    QStringList args;
    // The restarter replaces starting a new process. It records the program and arguments and
    // reports success.
    w.SetRestarter([&](const QString &p, const QStringList &a) {
        program = p;
        args = a;
        return true;
    });
    // The first answer is no, so nothing is restarted. After a yes, the current executable is
    // restarted with "R" as its only argument.
    rec.answers = {false};
    w.FindActionByName(QStringLiteral("actLogOutSys"))->trigger();
    EXPECT_EQ(rec.lastText(), QStringLiteral("确定要注销吗"));
    EXPECT_TRUE(program.isEmpty());
    rec.answers = {true};
    w.FindActionByName(QStringLiteral("actLogOutSys"))->trigger();
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(args, QStringList{QStringLiteral("R")});
}

TEST_F(WindowFixture, ImportsReloadTheTreeOnlyInTheUnitAndPersonFrames)
{
    allow("M0204", "actImportFormWeb");
    allow("M0205", "actSysBackUpRestore");
    TFormMain &w = make("0");
    int reloads = 0;
    TestFrame *unit = nullptr;
    w.SetFrameFactory(QStringLiteral("actUnit"), QStringLiteral("TFrameMainUnit"), [&](QWidget *p) { return unit = new TestFrame(p); });
    bool success = true;
    // The hooked dialog stands in for the import. Its return value plays the part of whether the
    // import succeeded.
    w.SetDialog(QStringLiteral("actImportFormWeb"), [&] { return success; });
    w.FormShow();
    w.FindActionByName(QStringLiteral("actUnit"))->trigger();
    const int focus = unit->focusChanges;
    w.FindActionByName(QStringLiteral("actImportFormWeb"))->trigger();
    // A successful import while the unit frame is current reloads the tree, which reaches the
    // frame as one focus-change event. A failed import adds none.
    reloads = unit->focusChanges - focus;
    EXPECT_EQ(reloads, 1); // the focused-node event with no old node
    success = false;
    w.FindActionByName(QStringLiteral("actImportFormWeb"))->trigger();
    EXPECT_EQ(unit->focusChanges - focus, 1);

    // On the start page a successful receive does not reload.
    success = true;
    // Once the start page is current, a successful import leaves the unit frame's counters
    // untouched.
    w.FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
    const int after = unit->focusChanges;
    w.FindActionByName(QStringLiteral("actImportFormWeb"))->trigger();
    EXPECT_EQ(unit->focusChanges, after);

    // The backup group switches to the start page first, then opens its window.
    int backups = 0;
    // The hook checks that the start page is already current by the time the backup window opens.
    // It returns false, and the start page remains current afterwards.
    w.SetDialog(QStringLiteral("actSysBackUpRestore"), [&] {
        EXPECT_EQ(w.FrameClassOf(w.CurrentFrame), QStringLiteral("TFrameGuideExplain"));
        ++backups;
        return false;
    });
    w.FindActionByName(QStringLiteral("actUnit"))->trigger();
    w.FindActionByName(QStringLiteral("actSysBackUpRestore"))->trigger();
    EXPECT_EQ(w.FrameClassOf(w.CurrentFrame), QStringLiteral("TFrameGuideExplain"));
    EXPECT_EQ(backups, 1);
}

TEST_F(WindowFixture, NoFunctionsShowsTheLabelAndNoMenu)
{
    // With no functions the menu bar stays empty, a label in the main menu panel says so, and the
    // button panel is still visible.
    user.Functions.clear();
    TFormMain &w = make("0");
    w.FormShow();
    EXPECT_TRUE(w.menuBar()->actions().isEmpty());
    QStringList labels;
    for (QLabel *l : w.palMainMenu()->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("此用户未分配任何功能")));
    EXPECT_TRUE(w.palButton()->isVisibleTo(&w));
}

TEST_F(WindowFixture, DebugModeAddsTheDebugEntryUnderTheLastSubMenu)
{
    // In debug mode ("0"), with menu type "2", the last top-level menu ends with a separator
    // followed by a "Debug" entry.
    SysVar.VersionType = QStringLiteral("0");
    TFormMain &w = make("2");
    w.FormShow();
    QMenu *last = w.menuBar()->actions().last()->menu();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->actions().last()->text(), QStringLiteral("Debug"));
    EXPECT_TRUE(last->actions().at(last->actions().size() - 2)->isSeparator());
}

// A tree of the shape
//   甲单位 / (甲一 / 甲一一, 乙二), 乙单位 / 乙一, 丙单位
TEST_F(WindowFixture, TreeSearchVisitsDepthFirstAndF3FindsTheNextMatch)
{
    TFormMain &w = make("0");
    w.show();
    TreeListModel *m = w.MainTreeView()->Tree();
    {
        TreeListModel::FillGuard fill(*m);
        m->addColumn(QStringLiteral("名称"));
        m->addColumn(QStringLiteral("代码"));
        TreeListNode *a = m->addNode(nullptr, {QStringLiteral("甲单位"), QStringLiteral("1")});
        TreeListNode *a1 = m->addNode(a, {QStringLiteral("甲一"), QStringLiteral("11")});
        m->addNode(a1, {QStringLiteral("甲一一"), QStringLiteral("111")});
        m->addNode(a, {QStringLiteral("乙二"), QStringLiteral("12")});
        TreeListNode *b = m->addNode(nullptr, {QStringLiteral("乙单位"), QStringLiteral("2")});
        m->addNode(b, {QStringLiteral("乙一"), QStringLiteral("21")});
        m->addNode(nullptr, {QStringLiteral("丙单位"), QStringLiteral("3")});
    }
    auto focused = [&] { return w.MainTreeView()->FocusedNode() ? w.MainTreeView()->FocusedNode()->text(0) : QString(); };
    auto press = [&](QWidget *target, Qt::Key key) { QTest::keyClick(target, key); };

    // The empty box: a message and the focus on the box.
    w.editQuery()->setText(QStringLiteral("   "));
    w.QueryClick();
    EXPECT_EQ(rec.lastText(), QStringLiteral("请输入查询内容!"));
    EXPECT_EQ(rec.messages.last().kind, 2);

    // The spaces around the text are ignored. Enter searches from the top whatever is focused,
    // depth first (甲单位, 甲一, 甲一一, 乙二), so the first match is 乙二 and not the focused 丙单位. F3 then
    // continues after the focused node.
    w.editQuery()->setText(QStringLiteral(" 乙 "));
    w.MainTreeView()->SetFocusedNode(m->topLevelNode(2));
    press(w.editQuery(), Qt::Key_Return); // Enter runs the search from the top
    EXPECT_EQ(focused(), QStringLiteral("乙二"));
    const QStringList order = {QStringLiteral("乙单位"), QStringLiteral("乙一")};
    for (const QString &expected : order) {
        press(w.editQuery(), Qt::Key_F3);
        EXPECT_EQ(focused(), expected);
    }
    // F3 also works with the focus on the tree. With no later match, the focus stays on the last
    // match.
    press(w.MainTreeView(), Qt::Key_F3); // no further match: stays
    EXPECT_EQ(focused(), QStringLiteral("乙一"));

    // A text only the first top-level node has focuses it, whatever is focused.
    w.editQuery()->setText(QStringLiteral("甲单"));
    w.QueryClick();
    EXPECT_EQ(focused(), QStringLiteral("甲单位"));
    // F3 uses the box's current text and searches on from the focused node, here 甲单位, to 甲一 and
    // then 甲一一.
    w.editQuery()->setText(QStringLiteral("甲"));
    press(w.MainTreeView(), Qt::Key_F3);
    EXPECT_EQ(focused(), QStringLiteral("甲一"));
    press(w.MainTreeView(), Qt::Key_F3);
    EXPECT_EQ(focused(), QStringLiteral("甲一一"));

    // The search column, and a flat list where the match is a later top-level node.
    w.SearchColumn = 1;
    w.editQuery()->setText(QStringLiteral("3"));
    w.QueryClick();
    EXPECT_EQ(focused(), QStringLiteral("丙单位"));
    // A text found nowhere leaves the focus where it was.
    w.editQuery()->setText(QStringLiteral("无此单位"));
    w.QueryClick();
    EXPECT_EQ(focused(), QStringLiteral("丙单位"));
    const int messages = int(rec.messages.size());
    // With no nodes in the tree, even an empty box produces no message.
    w.MainTreeView()->ClearNodes();
    w.editQuery()->clear();
    w.QueryClick(); // an empty tree asks nothing
    EXPECT_EQ(rec.messages.size(), messages);
}

// The caption is the title and the version; showing the window titles the
// application without a display name, which Qt on X11 would append to every
// window's caption.
TEST_F(WindowFixture, CaptionIsTitleAndVersionAndNoDisplayNameIsSet)
{
    // The application name is saved here and restored at the end.
    const QString savedName = QCoreApplication::applicationName();
    SysVar.AppTitle.clear();
    QCoreApplication::setApplicationName(QStringLiteral("Dovrant"));
    TFormMain &w = make("0");
    // With an empty AppTitle, the caption is the application name followed by the version in
    // parentheses.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Dovrant (v6.10.1221a)"));
    QCoreApplication::setApplicationName(QStringLiteral("qorvel"));
    SysVar.AppTitle = QStringLiteral("Dovrant");
    // FormShow sets the application name to AppTitle. Afterwards the display name follows later
    // changes to the application name, which Qt does only while no display name has been set.
    w.FormShow();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Dovrant"));
    QCoreApplication::setApplicationName(QStringLiteral("x"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("x"));
    QCoreApplication::setApplicationName(savedName);
}

TEST_F(WindowFixture, ReportStructureOpensTheTemplateDesigner)
{
    allow("M0204", "actReportStructure");
    TFormMain &w = make("0");
    w.BuildFunctionMenu();
    QString opened;
    // trigger blocks in the modal dialog's event loop. This timer checks every 20 ms for an active
    // modal widget, records its class name and title, and closes it so trigger can return.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(m->metaObject()->className()) + u' ' + m->windowTitle();
            m->close();
        }
    });
    closer.start(20);
    w.FindActionByName(QStringLiteral("actReportStructure"))->trigger();
    closer.stop();
    EXPECT_EQ(opened, QStringLiteral("WorkbookDesigner 创建报表结构"));
    EXPECT_TRUE(rec.messages.isEmpty()); // not the "not there yet" message
}

// A unit tree whose name column the model would let edit (as the data
// centre fills it): neither F2 nor a click on the selected node opens an editor.
TEST_F(WindowFixture, TheSharedTreeIsNeverEditedInPlace)
{
    // The column is added with arguments that make its cells editable in the model, as the
    // assertion below confirms. The view must still refuse to edit them in place.
    class NameTreeFrame : public TFrameBase
    {
    public:
        using TFrameBase::TFrameBase;
        void EnterFrame() override
        {
            TFrameBase::EnterFrame();
            TreeListModel::FillGuard fill(*MainTree->Tree());
            MainTree->Tree()->clearColumns();
            MainTree->Tree()->addColumn(QStringLiteral("B0101"), 180, true, false);
            MainTree->Tree()->addNode(nullptr, {QStringLiteral("总部")});
        }
    };
    TFormMain &w = make("0");
    w.SetFrameFactory(QStringLiteral("actUnit"), QStringLiteral("TFrameMainUnit"),
                      [](QWidget *p) { return new NameTreeFrame(p); });
    w.show();
    w.FormShow();
    w.FindActionByName(QStringLiteral("actUnit"))->trigger();
    TMainTreeView *tree = w.MainTreeView();
    const QModelIndex first = tree->Tree()->index(0, 0);
    ASSERT_TRUE(tree->Tree()->flags(first) & Qt::ItemIsEditable);
    tree->setCurrentIndex(first);
    tree->setFocus();
    // F2 comes first, then two single clicks on the selected node. The waits keep the clicks from
    // counting as a double-click. Afterwards there must be no line editor in the viewport, none
    // holding the focus, and the text must be unchanged.
    QTest::keyClick(tree, Qt::Key_F2);
    const QPoint at = tree->visualRect(first).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(tree->viewport()->findChildren<QLineEdit *>().isEmpty());
    EXPECT_FALSE(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    EXPECT_EQ(tree->Tree()->index(0, 0).data().toString(), QStringLiteral("总部"));
}

// Each status panel is tall enough for its text and lies inside the bar.
TEST_F(WindowFixture, StatusPanelsShowTheirTextWhole)
{
    TFormMain &w = make("3");
    // The window is taken out of any maximized state and given a fixed size. Every panel gets the
    // same text, and the short wait lets the status bar lay itself out before measuring.
    w.setWindowState(Qt::WindowNoState);
    w.show();
    w.resize(1024, 768);
    w.FormShow();
    for (int i = 0; i < w.StatusPanelCount(); ++i)
        w.SetStatusPanelText(QStringLiteral("机构校核信息"), i, Qt::red);
    QTest::qWait(50);
    const QList<QLabel *> panels = w.statusBar()->findChildren<QLabel *>();
    ASSERT_EQ(panels.size(), 5);
    for (QLabel *l : panels) {
        // For each panel, the content is at least one font line tall, the panel lies inside the
        // status bar, and its bottom is within the window.
        EXPECT_GE(l->contentsRect().height(), l->fontMetrics().height()) << l->x();
        EXPECT_TRUE(w.statusBar()->rect().contains(l->geometry())) << l->x();
        EXPECT_LE(l->mapTo(&w, QPoint(0, l->height())).y(), w.height()) << l->x();
    }
}

// The start page as the program binds it: the unit tree hidden while it is
// shown, its buttons leading to the unit frame, the person editor and the two
// exchange dialogs (recorders here), and a receive from it reloads nothing.
TEST_F(WindowFixture, StartPageHidesTheTreeAndLeadsToTheMainSteps)
{
    allow("M0204", "actPersonExport");
    allow("M0205", "actPersonImport");
    TFormMain &w = make("0");
    // Bind connects the program's own frames and start-page buttons. The factories set afterwards
    // take effect, since the unit and person frames turn out to be TestFrames.
    TFrameBindings::Bind(w);
    TestFrame *unit = nullptr;
    TestFrame *person = nullptr;
    w.SetFrameFactory(QStringLiteral("actUnit"), QStringLiteral("TFrameMainUnit"),
                      [&](QWidget *p) { return unit = new TestFrame(p); });
    w.SetFrameFactory(QStringLiteral("actPersonEdit"), QStringLiteral("TFramePersonEdit"),
                      [&](QWidget *p) { return person = new TestFrame(p); });
    w.show();
    w.FormShow();
    w.FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
    auto *guide = qobject_cast<TFrameGuideExplain *>(w.CurrentFrame);
    ASSERT_TRUE(guide);
    // The left panel holding the tree is hidden while the start page is current and shown again
    // after a switch to another frame.
    EXPECT_TRUE(w.palLeft()->isHidden());
    EXPECT_EQ(guide->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(guide->Image1->geometry(), QRect(0, 0, 820, 517));
    EXPECT_TRUE(guide->Image1->hasScaledContents());
    // Button file names follow image/guide-button<number>a.bmp for false and b.bmp for true.
    EXPECT_EQ(TFrameGuideExplain::ButtonFile(3, false), QStringLiteral("image/guide-button3a.bmp"));
    EXPECT_EQ(TFrameGuideExplain::ButtonFile(4, true), QStringLiteral("image/guide-button4b.bmp"));
    // Three in a row near the top, left to right, one near the bottom right.
    EXPECT_EQ(guide->RzBmpButton2->y(), guide->RzBmpButton1->y());
    EXPECT_EQ(guide->RzBmpButton1->y(), guide->RzBmpButton3->y());
    EXPECT_LT(guide->RzBmpButton2->x(), guide->RzBmpButton1->x());
    EXPECT_LT(guide->RzBmpButton1->x(), guide->RzBmpButton3->x());
    EXPECT_GT(guide->RzBmpButton4->y(), guide->RzBmpButton3->y() + 300);
    EXPECT_GE(guide->RzBmpButton4->x(), guide->RzBmpButton3->x());

    int exports = 0, receives = 0;
    // The export and receive callbacks are replaced by counters. Buttons 3 and 4 call them and
    // leave the start page current.
    guide->ExportUnitData = [&] { ++exports; };
    guide->ReceiveUnitData = [&] { ++receives; };
    guide->RzBmpButton3->click();
    guide->RzBmpButton4->click();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(receives, 1);
    EXPECT_EQ(w.CurrentFrame, guide);

    // Button 2 leads to the unit frame, and button 1 to the person editor.
    guide->RzBmpButton2->click();
    ASSERT_TRUE(unit);
    EXPECT_EQ(w.CurrentFrame, unit);
    EXPECT_FALSE(w.palLeft()->isHidden());

    // Back to the start page: a receive there leaves the unit tree as it is.
    w.FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
    EXPECT_EQ(w.CurrentFrame, guide);
    EXPECT_TRUE(w.palLeft()->isHidden());
    // A receive started from the start page does not reload the unit tree.
    const int focus = unit->focusChanges;
    guide->RzBmpButton4->click();
    EXPECT_EQ(receives, 2);
    EXPECT_EQ(unit->focusChanges, focus);

    guide->RzBmpButton1->click();
    ASSERT_TRUE(person);
    EXPECT_EQ(w.CurrentFrame, person);
    EXPECT_FALSE(w.palLeft()->isHidden());
}
