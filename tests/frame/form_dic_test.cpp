/*
 * Tests TFormDic on its own, without a database. The Picker fixture builds the nodes by hand
 * through TDicTreeModel. It also installs a node loader that records each parent code it is asked
 * for and appends two children only under 01. A node marked with setPendingChildren shows an
 * expander while having no rows, and the form calls the loader the first time such a node is
 * opened. Tests drive the form through mouse events on the viewport, key events on the tree and
 * direct slot calls. They then read the visibility and result() of the form, which is shown
 * non-modally.
 */
#include "MessageRecorder.h"
#include "TDicTreeModel.h"
#include "TFormDic.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItem>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Every item belongs to dictionary T1 and is flagged as an item. hasChild only sets the flag; the
// loader supplies any children.
DicItem itemOf(const QString &code, const QString &name, bool hasChild)
{
    DicItem d;
    d.DicID = QStringLiteral("T1");
    d.DicName = QStringLiteral("测试");
    d.ItemCode = code;
    d.ItemName = name;
    d.IsItem = 1;
    d.HasChild = hasChild ? 1 : 0;
    return d;
}

// A picker filled as the data centre fills it: a root and two top items, the
// first with children still to be read ("0101", "0102" below "01").
struct Picker
{
    TFormDic form;
    QStandardItem *root = nullptr;
    QStandardItem *branch = nullptr;
    QStandardItem *leaf = nullptr;
    // Parent codes the loader was called for, in call order; its size counts reads.
    QStringList loads;

    explicit Picker(bool filled = true)
    {
        // Installed before any node exists, so every opening goes through it.
        form.setNodeLoader([this](QStandardItem *node) {
            const DicItem parent = TDicTreeModel::dicItem(node);
            loads << parent.ItemCode;
            if (parent.ItemCode == QStringLiteral("01")) {
                node->appendRow(TDicTreeModel::makeDicNode(QStringLiteral("一一"), itemOf(QStringLiteral("0101"), QStringLiteral("一一"), false)));
                node->appendRow(TDicTreeModel::makeDicNode(QStringLiteral("一二"), itemOf(QStringLiteral("0102"), QStringLiteral("一二"), false)));
            }
        });
        if (filled) {
            DicItem r;
            r.DicID = QStringLiteral("T1");
            r.DicName = QStringLiteral("测试");
            // The root is flagged IsRoot, a node the form refuses to choose.
            r.IsRoot = 1;
            r.HasChild = 1;
            root = TDicTreeModel::makeDicNode(r.DicName, r);
            form.model()->appendRow(root);
            branch = TDicTreeModel::makeDicNode(QStringLiteral("一"), itemOf(QStringLiteral("01"), QStringLiteral("一"), true));
            // Gives 01 an expander although it has no rows yet.
            TDicTreeModel::setPendingChildren(branch, true);
            leaf = TDicTreeModel::makeDicNode(QStringLiteral("二"), itemOf(QStringLiteral("02"), QStringLiteral("二"), false));
            root->appendRow(branch);
            root->appendRow(leaf);
            // showRoot expands and selects the root.
            form.showRoot(root);
        }
        // Shown non-modally so tests can call slots and check isVisible and result directly.
        // processEvents lets the layout settle so that visualRect gives real positions for clicks.
        form.show();
        QApplication::processEvents();
    }

    void select(QStandardItem *node) { form.dictree->setCurrentIndex(form.model()->indexFromItem(node)); }

    void click(QStandardItem *node, Qt::MouseButton button = Qt::LeftButton)
    {
        // Clicks the centre of the node's row in viewport coordinates; press and release are
        // delivered synchronously.
        const QRect r = form.dictree->visualRect(form.model()->indexFromItem(node));
        const QPointF pos = QPointF(r.center());
        QMouseEvent press(QEvent::MouseButtonPress, pos, form.dictree->viewport()->mapToGlobal(pos), button, button, Qt::NoModifier);
        QApplication::sendEvent(form.dictree->viewport(), &press);
        // The release reports no buttons still held, as a real release does.
        QMouseEvent release(QEvent::MouseButtonRelease, pos, form.dictree->viewport()->mapToGlobal(pos), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.dictree->viewport(), &release);
    }

    void key(int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(form.dictree, &press);
    }

    bool expanded(QStandardItem *node) const { return form.dictree->isExpanded(form.model()->indexFromItem(node)); }
};

} // namespace

TEST(FormDic, FillShowsRootExpandedAndSelectedWithAnExpanderOnUnreadItems)
{
    Picker p;
    EXPECT_TRUE(p.expanded(p.root));
    EXPECT_EQ(p.form.selectedNode(), p.root);
    EXPECT_EQ(p.form.windowTitle(), QStringLiteral("选择窗口"));
    // hasChildren is true for the pending branch even with zero rows, and false for the leaf.
    EXPECT_TRUE(p.form.model()->hasChildren(p.form.model()->indexFromItem(p.branch)));
    EXPECT_FALSE(p.form.model()->hasChildren(p.form.model()->indexFromItem(p.leaf)));
    EXPECT_EQ(p.branch->rowCount(), 0);
    EXPECT_TRUE(p.loads.isEmpty());
}

TEST(FormDic, ChildrenAreReadOnFirstOpeningOnly)
{
    Picker p;
    p.click(p.branch, Qt::RightButton); // only the left button opens
    EXPECT_TRUE(p.loads.isEmpty());

    // One left click on the unread node reads it, expands it and selects it.
    p.click(p.branch);
    EXPECT_EQ(p.loads, QStringList{QStringLiteral("01")});
    EXPECT_TRUE(p.expanded(p.branch));
    EXPECT_EQ(p.form.selectedNode(), p.branch);
    ASSERT_EQ(p.branch->rowCount(), 2);
    EXPECT_EQ(TDicTreeModel::dicItem(p.branch).IsRoot, 1);

    // Every further way of opening it reads nothing again.
    p.form.dictree->collapse(p.form.model()->indexFromItem(p.branch));
    p.click(p.branch);
    p.key(Qt::Key_Right);
    p.form.dictree->expand(p.form.model()->indexFromItem(p.branch));
    EXPECT_EQ(p.loads.size(), 1);
    EXPECT_EQ(p.branch->rowCount(), 2);
    EXPECT_TRUE(p.form.isVisible());
}

TEST(FormDic, ExpanderAndKeysReadChildrenToo)
{
    {
        Picker p;
        // Expanding through the view, as the expander arrow does, also triggers the read.
        p.form.dictree->expand(p.form.model()->indexFromItem(p.branch));
        EXPECT_EQ(p.loads.size(), 1);
        EXPECT_EQ(p.branch->rowCount(), 2);
    }
    for (int k : {int(Qt::Key_Right), int(Qt::Key_Return)}) {
        Picker p;
        p.select(p.branch);
        p.key(k);
        EXPECT_EQ(p.loads.size(), 1) << k;
        EXPECT_TRUE(p.expanded(p.branch)) << k;
        EXPECT_TRUE(p.form.isVisible()) << k; // Enter on an unread node opens it, it does not choose
    }
}

TEST(FormDic, RefusedChoiceKeepsTheWindowOpenUntilClearOrClose)
{
    qvtest::MessageRecorder rec;
    Picker p;
    p.select(p.branch);
    // Choosing a node that still has children is refused with one message and sets AllowClose to
    // false, after which close() is ignored.
    p.form.btnSelectClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.first().text, QStringLiteral("不能选择！请选择具体子项"));
    EXPECT_FALSE(p.form.AllowClose);
    EXPECT_TRUE(p.form.isVisible());

    p.form.close(); // the window's close button
    QApplication::processEvents();
    EXPECT_TRUE(p.form.isVisible());

    // The clear button closes the form whatever AllowClose holds, with mrNo.
    p.form.RzBitBtn1->click();
    EXPECT_FALSE(p.form.isVisible());
    EXPECT_EQ(p.form.result(), TFormDic::mrNo);
    // mrNo is 7, the value ChooseDicItem returns after a clear.
    EXPECT_EQ(int(TFormDic::mrNo), 7);
}

TEST(FormDic, ResultsOfButtonsAndKeys)
{
    struct Case { const char *what; int expected; std::function<void(Picker &)> act; };
    const std::vector<Case> cases = {
        {"ok on a leaf", TFormDic::mrOk, [](Picker &p) { p.select(p.leaf); p.form.btnSelect->click(); }},
        {"enter on a leaf", TFormDic::mrOk, [](Picker &p) { p.select(p.leaf); p.key(Qt::Key_Return); }},
        {"double click on a leaf", TFormDic::mrOk, [](Picker &p) { p.select(p.leaf); p.form.dictreeDblClick(); }},
        {"clear", TFormDic::mrNo, [](Picker &p) { p.form.RzBitBtn1->click(); }},
        {"close", TFormDic::mrCancel, [](Picker &p) { p.form.btnCancel->click(); }},
        {"esc", TFormDic::mrCancel, [](Picker &p) { p.select(p.leaf); p.key(Qt::Key_Escape); }},
        {"esc after a refusal", TFormDic::mrCancel, [](Picker &p) { p.select(p.root); p.form.btnSelectClick(); p.key(Qt::Key_Escape); }},
        {"child read, then chosen", TFormDic::mrOk, [](Picker &p) {
             // Reads 01, then Key_Enter, the keypad Enter, chooses the loaded leaf 0102 the way
             // Return does.
             p.click(p.branch);
             p.select(p.branch->child(1));
             p.key(Qt::Key_Enter);
         }},
    };
    // A fresh Picker and MessageRecorder for each case, so no refusal or state carries over.
    for (const Case &c : cases) {
        qvtest::MessageRecorder rec;
        Picker p;
        c.act(p);
        EXPECT_FALSE(p.form.isVisible()) << c.what;
        EXPECT_EQ(p.form.result(), c.expected) << c.what;
    }
}

TEST(FormDic, LeafKeysAndEmptyTree)
{
    {
        Picker p;
        p.select(p.leaf);
        p.key(Qt::Key_Right); // nothing to open: nothing happens
        p.form.dictreeDblClick();
        EXPECT_FALSE(p.form.isVisible()); // a double click still chooses it
        EXPECT_TRUE(p.loads.isEmpty());
    }
    {
        Picker p;
        p.select(p.branch);
        p.form.dictreeDblClick(); // a node with children is not chosen by a double click
        EXPECT_TRUE(p.form.isVisible());
    }
    for (int button = 0; button < 2; ++button) {
        // Picker(false) adds no nodes; with nothing to choose, select and clear both close with
        // mrCancel.
        Picker p(false);
        (button == 0 ? p.form.btnSelect : p.form.RzBitBtn1)->click();
        EXPECT_FALSE(p.form.isVisible());
        EXPECT_EQ(p.form.result(), TFormDic::mrCancel);
    }
}
