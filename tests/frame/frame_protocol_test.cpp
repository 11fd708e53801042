/*
 * Tests the protocol TFrameBase follows when frames switch over the window's shared controls.
 * TestHost implements TFrameHost with plain widgets and records what frames ask of it. switchTo
 * hides and leaves the old frame, attaches the controls to the new one, enters it, then hides the
 * type picker and collapses the query panel. dirty puts leftovers into every shared control, and
 * expectReset checks that EnterFrame cleared them. CountingFrame counts tree events delivered
 * through its hooks, which shows whether hooks are dropped on the next entry, on leaving and on
 * destruction.
 */
#include "TFrameBase.h"
#include "TFrameHost.h"
#include "TMainTreeView.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A host with the window's shared controls, as plain widgets.
class TestHost : public TFrameHost
{
public:
    // left parents every child widget, so all of them go with the host. It is shown so that
    // visibility checks are meaningful.
    TestHost()
    {
        left.resize(350, 500);
        tree = new TMainTreeView(&left);
        tree->resize(300, 400);
        queryPanel = new QWidget(&left);
        // Fixed at 88, the same as QueryPanelHeight, the expanded height.
        queryPanel->setFixedHeight(88);
        search = new QLineEdit(queryPanel);
        typePanel = new QWidget(&left);
        typeEdit = new QLineEdit(typePanel);
        periodEdit = new QLineEdit(&left);
        periodButton = new QToolButton(&left);
        for (int i = 0; i < 5; ++i)
            panels.append(new QLabel(QStringLiteral("old %1").arg(i), &left));
        left.show();
    }

    // Counts calls without resizing anything.
    void FitLastColumn() override { ++fitCalls; }
    void SetStatusPanelText(const QString &Text, int Index, const QColor &Color) override
    {
        // Index is used as given, so frames must stay below StatusPanelCount, five here.
        panels.at(Index)->setText(Text);
        colors[Index] = Color;
    }
    int StatusPanelCount() const override { return int(panels.size()); }
    void SetSearchColumn(int Column) override { searchColumn = Column; }
    int QueryPanelHeight() const override { return 88; }

    TFrameControls controls()
    {
        TFrameControls c;
        // HeadPanel is left null, and QueryPanel and SearchPanel are the same widget.
        c.Host = this;
        c.MainTree = tree;
        c.TypeEdit = typeEdit;
        c.PeriodEdit = periodEdit;
        c.PeriodButton = periodButton;
        c.QueryPanel = queryPanel;
        c.HeadPanel = nullptr;
        c.LeftPanel = &left;
        c.SearchPanel = queryPanel;
        return c;
    }

    // What a frame might leave behind: nodes, captions, a typed search, a
    // narrow hidden left panel, texts in the status panels, another search column.
    void dirty()
    {
        TreeListModel *m = tree->Tree();
        // Columns are added only once, because dirty runs every round against the same model.
        if (m->columns().isEmpty()) {
            m->addColumn(QStringLiteral("单位名称"));
            m->addColumn(QStringLiteral("sysType"));
        }
        TreeListNode *a = m->addNode(nullptr, {QStringLiteral("A"), QStringLiteral("0")});
        m->addNode(a, {QStringLiteral("A1"), QStringLiteral("1")});
        tree->SetFocusedNode(a);
        search->setText(QStringLiteral("typed"));
        // Made 120 wide and hidden, so the width 200 and visible state expectReset checks can only
        // come from the entry.
        left.resize(120, left.height());
        left.hide();
        for (auto *p : std::as_const(panels))
            p->setText(QStringLiteral("busy"));
        // Set to 3, so the 0 expectReset checks must come from SetSearchColumn.
        searchColumn = 3;
    }

    QWidget left;
    TMainTreeView *tree;
    QWidget *queryPanel;
    QLineEdit *search;
    QWidget *typePanel;
    QLineEdit *typeEdit;
    QLineEdit *periodEdit;
    QToolButton *periodButton;
    QList<QLabel *> panels;
    // One colour per status panel, indexed like panels.
    QColor colors[5];
    int searchColumn = -1;
    int fitCalls = 0;
};

// A frame that hooks every tree event and counts what reaches it.
class CountingFrame : public TFrameBase
{
public:
    void EnterFrame() override
    {
        // The base entry runs first, so the hooks added below come after its reset of the tree.
        TFrameBase::EnterFrame();
        ++entered;
        if (hooks) {
            HookTreeClick([this](TreeListNode *) { ++clicks; });
            HookTreeDblClick([this](TreeListNode *) { ++dblClicks; });
            HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *) { ++focusChanges; });
            HookTreeCustomDrawCell([this](QPainter *, const QStyleOptionViewItem &, TreeListNode *, int, bool &) { ++cellDraws; });
        }
    }
    void LeaveFrame() override
    {
        TFrameBase::LeaveFrame();
        ++left;
    }

    bool hooks = true;
    int entered = 0, left = 0, clicks = 0, dblClicks = 0, focusChanges = 0, cellDraws = 0;
};

void switchTo(TestHost &host, TFrameBase *from, TFrameBase *to)
{
    if (from) {
        from->hide();
        from->LeaveFrame();
    }
    to->AttachControls(host.controls());
    to->EnterFrame();
    to->SetTypePickerVisible(false);
    to->SetQueryPanelExpanded(false);
}

void expectReset(const TestHost &host)
{
    EXPECT_EQ(host.search->text(), QString());
    EXPECT_TRUE(host.left.isVisible());
    // 200 is the width the entry restores.
    EXPECT_EQ(host.left.width(), 200);
    EXPECT_EQ(host.tree->Tree()->nodeCount(), 0);
    for (const auto &c : host.tree->Tree()->columns())
        EXPECT_EQ(c.caption, QString());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(host.panels.at(i)->text(), QString()) << "panel " << i;
        // Every panel is emptied, with red as its colour.
        EXPECT_EQ(host.colors[i], QColor(Qt::red));
    }
    EXPECT_EQ(host.searchColumn, 0);
    EXPECT_EQ(host.tree->selectionBehavior(), QAbstractItemView::SelectRows);
}

// Adds a node and clicks it through QTest, so click, double click, focus change and painting all
// pass through the view. repaint forces the custom draw at once.
void clickFirstNode(TestHost &host, bool twice)
{
    TreeListModel *m = host.tree->Tree();
    if (m->columns().isEmpty())
        m->addColumn(QStringLiteral("x"));
    TreeListNode *n = m->addNode(nullptr, {QStringLiteral("N")});
    const QRect r = host.tree->visualRect(m->indexOf(n));
    QTest::mouseClick(host.tree->viewport(), Qt::LeftButton, {}, r.center());
    if (twice)
        QTest::mouseDClick(host.tree->viewport(), Qt::LeftButton, {}, r.center());
    host.tree->repaint();
}

} // namespace

TEST(FrameProtocol, EveryEntryResetsTheSharedControlsAndDropsTheLeftFramesHooks)
{
    TestHost host;
    CountingFrame a, b;
    b.hooks = false; // a frame that binds nothing must still not feed the other frame

    TFrameBase *current = nullptr;
    for (int round = 0; round < 6; ++round) {
        // a on even rounds and b on odd ones: each is entered three times, and a is left three
        // times, in rounds 1, 3 and 5.
        CountingFrame *next = round % 2 == 0 ? &a : &b;
        host.dirty();
        switchTo(host, current, next);
        current = next;
        SCOPED_TRACE(round);
        expectReset(host);
        EXPECT_EQ(host.queryPanel->height(), TFrameBase::CollapsedQueryPanelHeight);
        EXPECT_FALSE(host.typePanel->isVisibleTo(&host.left));

        // Snapshot of a's counters; after b has entered, any growth would mean a's hooks survived.
        const int clicks = a.clicks, dbl = a.dblClicks, focus = a.focusChanges, draws = a.cellDraws;
        clickFirstNode(host, true);
        if (next == &a) {
            EXPECT_GT(a.clicks, clicks);
            EXPECT_GT(a.dblClicks, dbl);
            EXPECT_GT(a.focusChanges, focus);
            EXPECT_GT(a.cellDraws, draws);
        } else {
            EXPECT_EQ(a.clicks, clicks);
            EXPECT_EQ(a.dblClicks, dbl);
            EXPECT_EQ(a.focusChanges, focus);
            EXPECT_EQ(a.cellDraws, draws);
            // A frame that hooks nothing should leave no hook of any kind on the view.
            for (auto kind : {TMainTreeView::Event::Click, TMainTreeView::Event::DblClick,
                              TMainTreeView::Event::FocusedNodeChanged, TMainTreeView::Event::CustomDrawCell})
                EXPECT_EQ(host.tree->HookCount(kind), 0);
        }
    }
    EXPECT_EQ(a.entered, 3);
    EXPECT_EQ(b.entered, 3);
    EXPECT_EQ(a.left, 3);
}

TEST(FrameProtocol, HooksOfAFrameThatWasNotLeftAreUnhookedByTheNextEntryButTheWindowsOwnConnectionsStay)
{
    TestHost host;
    int windowF3 = 0;
    // Connected straight to the view's signal rather than through a hook, so frame entries must
    // leave it in place.
    QObject::connect(host.tree, &TMainTreeView::KeyPressed, host.tree, [&](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F3)
            ++windowF3;
    });
    CountingFrame a, b;
    b.hooks = false;
    switchTo(host, nullptr, &a);
    // Switch without leaving a: the next entry still unhooks its clicks and draws.
    switchTo(host, nullptr, &b);
    EXPECT_EQ(host.tree->HookCount(TMainTreeView::Event::Click), 0);
    EXPECT_EQ(host.tree->HookCount(TMainTreeView::Event::DblClick), 0);
    EXPECT_EQ(host.tree->HookCount(TMainTreeView::Event::CustomDrawCell), 0);
    // F3 still reaches the window's own connection after two entries.
    QTest::keyClick(host.tree, Qt::Key_F3);
    EXPECT_EQ(windowF3, 1);
}

TEST(FrameProtocol, LeavingRemovesTheCheckColumnTheFrameAddedAndADestroyedFrameLeavesNoHook)
{
    TestHost host;
    {
        CountingFrame a;
        switchTo(host, nullptr, &a);
        host.tree->Tree()->setCheckColumn(true);
        // Marking the column as added by the frame makes LeaveFrame remove it and clear the flag.
        a.CheckColumnAdded = true;
        a.LeaveFrame();
        EXPECT_FALSE(host.tree->Tree()->checkColumn());
        EXPECT_FALSE(a.CheckColumnAdded);

        // A check column the frame did not add stays.
        switchTo(host, nullptr, &a);
        host.tree->Tree()->setCheckColumn(true);
        a.LeaveFrame();
        EXPECT_TRUE(host.tree->Tree()->checkColumn());
        // Entered again, then destroyed without leaving, so only destruction can remove its hooks.
        switchTo(host, nullptr, &a);
    }
    EXPECT_EQ(host.tree->HookCount(TMainTreeView::Event::FocusedNodeChanged), 0);
    clickFirstNode(host, true); // must not call into the destroyed frame
}

TEST(FrameProtocol, QueryPanelHeightAndTypePicker)
{
    TestHost host;
    CountingFrame a;
    switchTo(host, nullptr, &a);
    a.SetQueryPanelExpanded(true);
    EXPECT_EQ(host.queryPanel->height(), 88);
    EXPECT_TRUE(a.QueryPanelExpanded);
    a.SetQueryPanelExpanded(false);
    // 31 is CollapsedQueryPanelHeight.
    EXPECT_EQ(host.queryPanel->height(), 31);
    a.SetTypePickerVisible(true);
    EXPECT_TRUE(host.typePanel->isVisibleTo(&host.left));
    EXPECT_TRUE(a.TypePickerVisible);
    host.search->setText(QStringLiteral("x"));
    // An inactive query keeps the typed search; activating it clears the text.
    a.SetQueryActive(false);
    EXPECT_EQ(host.search->text(), QStringLiteral("x"));
    a.SetQueryActive(true);
    EXPECT_EQ(host.search->text(), QString());
    EXPECT_TRUE(a.CanLeave());
}

TEST(FrameProtocol, EnterInABoundEditMovesToTheNextControlAndTypesNothing)
{
    CountingFrame frame;
    auto *layout = new QVBoxLayout(&frame);
    auto *first = new QLineEdit(&frame);
    auto *label = new QLabel(QStringLiteral("no focus"), &frame);
    auto *second = new QLineEdit(&frame);
    auto *spin = new QSpinBox(&frame);
    spin->setFocusPolicy(Qt::ClickFocus); // no tab stop, still reachable
    layout->addWidget(first);
    layout->addWidget(label);
    layout->addWidget(second);
    layout->addWidget(spin);
    // Only the two line edits get the Enter handling.
    frame.BindEditKeyPress(first);
    frame.BindEditKeyPress(second);
    frame.show();
    QApplication::setActiveWindow(&frame);
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("ab"));
    // Return is swallowed: the text stays ab, and focus skips the label, which takes no focus, and
    // moves to second.
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(first->text(), QStringLiteral("ab"));
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Enter);
    // From second, Enter reaches the spin box although it accepts only click focus.
    EXPECT_TRUE(spin->hasFocus());
    EXPECT_EQ(second->text(), QString());
}
