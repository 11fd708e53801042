/*
 * Checks TPersionInfoManager in memory, with no database. fill builds three pages by hand. The
 * tests then pin down how FindField picks a page and a match, that FindTable compares table IDs
 * exactly, and that Swap and ClearPages move or drop the pages together with ListPage.
 */
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"

#include <gtest/gtest.h>

namespace {

TQvPersonField *addField(TQvPersonPage *page, const QString &fieldID, const QString &dispType)
{
    auto *f = new TQvPersonField;
    f->fieldID = fieldID;
    f->DispType = dispType;
    // ID is the field's 1-based position on its page, counted after the earlier appends: the
    // second A0101 on page 2 is that page's third field and gets "3".
    f->ID = QString::number(page->Fields.size() + 1);
    page->Fields.append(f);
    return f;
}

// Three pages: A0101 on pages 0 and 2, twice on page 2; A0102 on page 1 only.
void fill(TPersionInfoManager &m, QList<TQvPersonField *> &a0101)
{
    for (int i = 0; i < 3; ++i) {
        auto *p = new TQvPersonPage;
        p->pageCode = QStringLiteral("000000000%1").arg(i + 1);
        m.Pages.append(p);
    }
    a0101 << addField(m.Pages[0], QStringLiteral("A0101"), QStringLiteral("VARCHAR"));
    addField(m.Pages[1], QStringLiteral("A0102"), QStringLiteral("int"));
    // c0101 goes first on page 2, so a0101[1] and a0101[2] are that page's second and third
    // fields, not its first.
    addField(m.Pages[2], QStringLiteral("c0101"), QStringLiteral("decimal"));
    a0101 << addField(m.Pages[2], QStringLiteral("A0101"), QStringLiteral("varchar"));
    a0101 << addField(m.Pages[2], QStringLiteral("A0101"), QStringLiteral("varchar"));
}

TEST(PersonPageRecords, FindFieldByPageIndex)
{
    TPersionInfoManager m;
    QList<TQvPersonField *> a0101;
    fill(m, a0101);

    // Below 1: every page, the last page that has it, its first match.
    EXPECT_EQ(m.FindField(QStringLiteral("A0101"), 0), a0101[1]);
    EXPECT_EQ(m.FindField(QStringLiteral("A0101"), -3), a0101[1]);
    // 1 and up: that page only.
    EXPECT_EQ(m.FindField(QStringLiteral("A0101"), 1), nullptr);
    // Page indexes count from 0 over Pages, so 1 is Pages[1], which holds only A0102, and 2 is
    // Pages[2]. Because 0 means every page, Pages[0] can never be searched alone.
    EXPECT_EQ(m.FindField(QStringLiteral("A0101"), 2), a0101[1]);
    EXPECT_EQ(m.FindField(QStringLiteral("A0102"), 1)->DispType, QStringLiteral("int"));
    EXPECT_EQ(m.FindField(QStringLiteral("A0102"), 0)->DispType, QStringLiteral("int"));
    // Exact comparison, and pages past the end find nothing.
    EXPECT_EQ(m.FindField(QStringLiteral("a0101"), 0), nullptr);
    EXPECT_EQ(m.FindField(QStringLiteral("A0101"), 3), nullptr);
    // An empty field ID matches no field, even though every page is searched.
    EXPECT_EQ(m.FindField(QString(), 0), nullptr);
}

TEST(PersonPageRecords, ClearAndSwap)
{
    TPersionInfoManager m;
    QList<TQvPersonField *> a0101;
    fill(m, a0101);
    // A ListPage is set so that the checks after Swap and ClearPages cover it as well as Pages.
    m.ListPage = new TQvPersonPage;
    m.Pages[0]->Tables.append(new TQvPersonTable);
    m.Pages[0]->Tables[0]->tableID = QStringLiteral("a01");
    EXPECT_EQ(m.Pages[0]->FindTable(QStringLiteral("a01")), m.Pages[0]->Tables[0]);
    // FindTable is case-sensitive, like FindField: "A01" does not find "a01".
    EXPECT_EQ(m.Pages[0]->FindTable(QStringLiteral("A01")), nullptr);

    TPersionInfoManager other;
    // m takes over the empty state of other, so a single call hands the three pages and the list
    // page to other.
    other.Swap(m);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(other.Pages.size(), 3);
    ASSERT_NE(other.ListPage, nullptr);

    other.ClearPages();
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(other.ListPage, nullptr);
    EXPECT_EQ(other.FindField(QStringLiteral("A0101"), 0), nullptr);
}

} // namespace
