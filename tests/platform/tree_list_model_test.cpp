/*
 * Exercises TreeListModel, an item model over TreeListNode objects: building a tree, moving around
 * it through node helpers, columns that are hidden or editable, an optional check column and
 * icons, FillGuard for bulk filling, and showing the model in a QTreeView. SmallTree gives each
 * test the same six-node tree. QAbstractItemModelTester runs alongside in one test and reports
 * model contract breaches as warnings instead of failing. While a FillGuard is alive, per-node
 * signals are held back and replaced by one model reset when it ends.
 */
#include "TreeListModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// "a(b(c) d) e(f)": top-level a and e; a has b and d; b has c; e has f.
struct SmallTree
{
    SmallTree()
    {
        // Column 0 is 150 wide and shown; the view test later checks that width after applyTo.
        m.addColumn(QStringLiteral("名称"), 150);
        // The false here is what leaves column 1 hidden in the view test.
        m.addColumn(QStringLiteral("ID"), 60, false);
        // A null parent makes a top-level node; the list gives one value per column, in column
        // order.
        a = m.addNode(nullptr, {QStringLiteral("a"), 1});
        b = m.addNode(a, {QStringLiteral("b"), 2});
        c = m.addNode(b, {QStringLiteral("c"), 3});
        d = m.addNode(a, {QStringLiteral("d"), 4});
        e = m.addNode(nullptr, {QStringLiteral("e"), 5});
        f = m.addNode(e, {QStringLiteral("f"), 6});
    }
    // Joins the column-0 texts in visiting order. The full tree gives "abcdef", which shows a
    // depth-first walk with each parent before its children; returning true keeps the walk going.
    QString walk() const
    {
        QString s;
        m.forEachNode([&](TreeListNode *n) { s += n->text(0); return true; });
        return s;
    }
    TreeListModel m;
    TreeListNode *a, *b, *c, *d, *e, *f;
};

} // namespace

TEST(TreeListModel, FillAndTraversalCases)
{
    SmallTree t;
    QAbstractItemModelTester tester(&t.m, QAbstractItemModelTester::FailureReportingMode::Warning);
    // chain lists ancestors nearest first (c gives "ba"), last is the last direct child, and next
    // is the following node in that depth-first order, null after f.
    const struct { TreeListNode *node; int level; const char *chain; TreeListNode *last; TreeListNode *next; } cases[] = {
        {t.a, 0, "", t.d, t.b}, {t.b, 1, "a", t.c, t.c}, {t.c, 2, "ba", nullptr, t.d},
        {t.d, 1, "a", nullptr, t.e}, {t.e, 0, "", t.f, t.f}, {t.f, 1, "e", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.node->level(), c.level) << c.node->text(0).toStdString();
        QString chain;
        for (TreeListNode *p : c.node->parentChain())
            chain += p->text(0);
        EXPECT_EQ(chain, QLatin1String(c.chain));
        EXPECT_EQ(c.node->lastChild(), c.last);
        EXPECT_EQ(c.node->next(), c.next);
        // indexOf and nodeOf must round-trip, and column 1 of the index must hold the node's
        // second value.
        const QModelIndex i = t.m.indexOf(c.node);
        EXPECT_EQ(t.m.nodeOf(i), c.node);
        EXPECT_EQ(t.m.data(i.siblingAtColumn(1)).toInt(), c.node->value(1).toInt());
    }
    EXPECT_EQ(t.walk(), QStringLiteral("abcdef"));
    EXPECT_EQ(t.m.topLevelCount(), 2);
    EXPECT_EQ(t.m.lastTopLevelNode(), t.e);
    EXPECT_EQ(t.m.nodeCount(), 6);
    EXPECT_EQ(t.m.findNodes(1, 4), QList<TreeListNode *>{t.d});
    // A walk that stops early.
    int visited = 0;
    // The callback returns false at c, the third node reached (a, b, c), so the walk stops there
    // with visited at 3.
    t.m.forEachNode([&](TreeListNode *n) { ++visited; return n != t.c; });
    EXPECT_EQ(visited, 3);
    // Removing a subtree renumbers its siblings.
    t.m.removeNode(t.b);
    EXPECT_EQ(t.walk(), QStringLiteral("adef"));
    // Once b's subtree is gone, d moves from row 1 to row 0 under a, and the count drops from 6 to
    // 4.
    EXPECT_EQ(t.d->row(), 0);
    EXPECT_EQ(t.m.nodeCount(), 4);
    t.m.clear();
    EXPECT_EQ(t.m.topLevelCount(), 0);
    EXPECT_EQ(t.m.nodeCount(), 0);
    EXPECT_EQ(t.m.firstNode(), nullptr);
    EXPECT_EQ(t.walk(), QString());
}

TEST(TreeListModel, ColumnsCheckColumnAndEditing)
{
    SmallTree t;
    // The flag checks below show that this column can be edited while column 0, added with the
    // default arguments, cannot.
    t.m.addColumn(QStringLiteral("备注"), 80, true, false);
    EXPECT_EQ(t.m.columnIndex(QStringLiteral("备注")), 2);
    EXPECT_EQ(t.m.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("名称"));
    const QModelIndex memo = t.m.indexOf(t.c, 2);
    EXPECT_TRUE(t.m.flags(memo) & Qt::ItemIsEditable);
    EXPECT_FALSE(t.m.flags(t.m.indexOf(t.c, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(t.m.setData(memo, QStringLiteral("x")));
    EXPECT_EQ(t.c->text(2), QStringLiteral("x"));
    // An edit to a column that cannot be edited returns false and leaves the node's text as it
    // was.
    EXPECT_FALSE(t.m.setData(t.m.indexOf(t.c, 0), QStringLiteral("y")));
    EXPECT_EQ(t.c->text(0), QStringLiteral("c"));

    // With no check column, CheckStateRole returns no value at all, not Unchecked.
    EXPECT_FALSE(t.m.data(t.m.indexOf(t.a), Qt::CheckStateRole).isValid());
    t.m.setCheckColumn(true);
    EXPECT_TRUE(t.m.flags(t.m.indexOf(t.a)) & Qt::ItemIsUserCheckable);
    // setData with CheckStateRole writes straight into the node's checkState field.
    EXPECT_TRUE(t.m.setData(t.m.indexOf(t.a), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(t.a->checkState, Qt::Checked);

    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    t.m.setImages({QIcon(pm)});
    t.m.setImageIndex(t.b, 0, 0);
    EXPECT_TRUE(t.m.data(t.m.indexOf(t.b), Qt::DecorationRole).isValid());
    t.m.setImageIndex(t.b, 7);
    EXPECT_FALSE(t.m.data(t.m.indexOf(t.b), Qt::DecorationRole).isValid()) << "an index past the images shows none";
}

TEST(TreeListModel, FillingManyNodesEmitsNoSignalPerNode)
{
    TreeListModel m;
    m.addColumn(QStringLiteral("name"));
    m.addColumn(QStringLiteral("id"));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QTreeView view; // a view attached to the model as in the program
    view.setModel(&m);
    {
        // Additions, check states and values set while fill lives emit no rowsInserted or
        // dataChanged. Leaving the block gives one modelReset, as the spy counts after it show.
        TreeListModel::FillGuard fill(m);
        for (int i = 0; i < 1000; ++i) {
            TreeListNode *top = m.addNode(nullptr, {QStringLiteral("unit %1").arg(i), i});
            m.setCheckState(top, Qt::Checked);
            for (int k = 0; k < 99; ++k)
                m.setValue(m.addNode(top, {QStringLiteral("person %1").arg(k)}), 1, k);
        }
    }
    // The count is 1000 top-level nodes plus 1000 × 99 children, which is 100,000.
    EXPECT_EQ(m.nodeCount(), 100000);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(m.rowCount(), 1000);
    // The last top-level node has exactly its 99 children, so the reset left each row range whole.
    EXPECT_EQ(m.rowCount(m.indexOf(m.topLevelNode(999))), 99);
    int walked = 0;
    m.forEachNode([&](TreeListNode *) { ++walked; return true; });
    EXPECT_EQ(walked, 100000);
    // Outside a fill, a single addition is announced as one insertion.
    m.addNode(m.topLevelNode(0), {QStringLiteral("late")});
    // With the guard gone, normal signalling resumes, and one addition gives one rowsInserted.
    EXPECT_EQ(inserted.count(), 1);
}

TEST(TreeListModel, ShownByATreeViewOffscreen)
{
    SmallTree t;
    t.m.addColumn(QStringLiteral("memo"), 90);
    t.m.setHeaderVisible(false);
    QTreeView view;
    view.setModel(&t.m);
    // applyTo carries the model's column widths, hidden columns and header visibility over to the
    // view, which the checks below confirm.
    t.m.applyTo(&view);
    view.resize(300, 200);
    view.expandAll();
    view.show();
    // Lets the view lay itself out before its rectangles are measured.
    QApplication::processEvents();
    EXPECT_TRUE(view.isHeaderHidden());
    EXPECT_TRUE(view.isColumnHidden(1));
    EXPECT_FALSE(view.isColumnHidden(0));
    EXPECT_EQ(view.columnWidth(0), 150);
    const QRect rect = view.visualRect(t.m.indexOf(t.c));
    EXPECT_TRUE(rect.isValid());
    // c sits two levels below a, so its cell must begin further right.
    EXPECT_GT(rect.left(), view.visualRect(t.m.indexOf(t.a)).left()) << "a deeper node is indented";
    EXPECT_EQ(view.indexAt(rect.center()), t.m.indexOf(t.c));
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}
