#include "TTreeListModel.h"


#include <gtest/gtest.h>

namespace {

QStringList texts(const QList<TTreeListNode *> &nodes)
{
    QStringList out;
    for (const TTreeListNode *n : nodes)
        out << n->Value(0);
    return out;
}

TEST(TreeListModel, NodesColumnsAndTraversal)
{
    TTreeListModel m;
    m.SetColumnCaptions({QStringLiteral("名称"), QStringLiteral("ID")});
    TTreeListNode *a = m.Add({QStringLiteral("a"), QStringLiteral("1")}, 25);
    TTreeListNode *a1 = a->AddChild({QStringLiteral("a1")}, 24);
    a->AddChild({QStringLiteral("a2")}, 24);
    a1->AddChild({QStringLiteral("a11")});
    m.Add({QStringLiteral("b")});

    EXPECT_EQ(texts(m.AllNodes()), (QStringList{QStringLiteral("a"), QStringLiteral("a1"), QStringLiteral("a11"), QStringLiteral("a2"), QStringLiteral("b")}));
    EXPECT_EQ(m.TotalCount(), 5);
    EXPECT_EQ(a1->Level(), 1);
    EXPECT_EQ(a1->Parent(), a);
    EXPECT_EQ(m.Item(1)->Index(), 1);

    const QModelIndex ia = m.index(0, 1);
    EXPECT_EQ(ia.data().toString(), QStringLiteral("1"));
    EXPECT_EQ(m.rowCount(m.index(0, 0)), 2);
    const QModelIndex ia1 = m.index(0, 0, m.index(0, 0));
    EXPECT_EQ(m.NodeAt(ia1), a1);
    EXPECT_EQ(m.parent(ia1), m.index(0, 0));
    EXPECT_EQ(ia1.data(TTreeListModel::ImageIndexRole).toInt(), 24);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
    EXPECT_EQ(a1->Value(7), QString());

    m.DeleteNode(a1);
    EXPECT_EQ(texts(m.AllNodes()), (QStringList{QStringLiteral("a"), QStringLiteral("a2"), QStringLiteral("b")}));
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.columnCount(), 2);
}

TEST(TreeListModel, BulkFillSendsOneReset)
{
    TTreeListModel m;
    m.SetColumnCaptions({QStringLiteral("c")});
    int inserted = 0;
    int reset = 0;
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&reset] { ++reset; });
    m.BeginUpdate();
    for (int i = 0; i < 1000; ++i)
        m.Add({QString::number(i)})->AddChild({QStringLiteral("x")});
    m.EndUpdate();
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(m.TotalCount(), 2000);
    m.Add({QStringLiteral("one more")});
    EXPECT_EQ(inserted, 1);
}

TEST(TreeListModel, CheckColumnAndReadOnly)
{
    TTreeListModel m;
    m.SetColumns({TTreeListColumn{QStringLiteral("a"), 80, true, false}, TTreeListColumn{QStringLiteral("b")}});
    m.SetCheckColumn(0);
    m.Add({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_TRUE(m.setData(m.index(0, 0), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(m.Item(0)->Check, Qt::Checked);
    EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("z")));
    EXPECT_FALSE(m.setData(m.index(0, 1), QStringLiteral("z")));
    EXPECT_EQ(m.Item(0)->Values(), (QStringList{QStringLiteral("z"), QStringLiteral("y")}));
    EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
}

} // namespace
