// The rights text of the operator and role dialogs over the function tree,
// the person pages and the other rights, without a dialog.
#include "OperatorWindowsTestSupport.h"
#include "TRightsText.h"
#include "TSysFunction.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <gtest/gtest.h>

namespace {

// Fixture over the operator-window fixture: its data center fills the function tree and the
// person-page list, TRightsText fills the other rights, and one TRightsText works over all three
// models.
struct RightsFixture : qvtest::OperatorWindowsFixture
{
    // rights is declared after the three models, so they already exist when it is built over them;
    // they are filled only afterwards, in the body.
    RightsFixture() : rights(functions, pages, others)
    {
        dc->FillFunctionTree(functions);
        dc->FillPersonPageList(pages);
        TRightsText::FillOtherRights(others);
    }

    // Ticks the nodes of the codes (functions by Fun_Code, pages and others by column 1).
    void tick(const QStringList &Codes)
    {
        functions.forEachNode([&](TreeListNode *n) {
            // Function nodes carry a TSysFunction in their data and are matched by its FunCode,
            // while page and other-right nodes are matched by the text of column 1.
            if (Codes.contains(n->data.value<TSysFunction>().FunCode))
                functions.setCheckState(n, Qt::Checked);
            // The callback returns true for every node, so each node of the tree is visited.
            return true;
        });
        for (TreeListModel *m : {&pages, &others})
            m->forEachNode([&](TreeListNode *n) {
                if (Codes.contains(n->text(1)))
                    m->setCheckState(n, Qt::Checked);
                return true;
            });
    }
    // Every ticked code, functions in tree order, then pages, then others.
    QStringList ticked() const
    {
        // The order matters: the tests compare this list element by element, so a function code
        // ticked later in the tree comes later here whatever the order of ticking.
        QStringList out;
        functions.forEachNode([&](TreeListNode *n) {
            if (n->checkState == Qt::Checked)
                out << n->data.value<TSysFunction>().FunCode;
            return true;
        });
        for (const TreeListModel *m : {&pages, &others})
            m->forEachNode([&](TreeListNode *n) {
                if (n->checkState == Qt::Checked)
                    out << n->text(1);
                return true;
            });
        return out;
    }

    void untickAll()
    {
        // Unticks all three models so that each case starts from nothing ticked.
        for (TreeListModel *m : {&functions, &pages, &others})
            TRightsText::CheckAll(*m, false);
    }

    TreeListModel functions, pages, others;
    TRightsText rights;
};

// Splits on spaces and drops empty parts, so "" gives an empty list and "F1 B112" gives {"F1",
// "B112"}.
QStringList codes(const char *Text)
{
    return QString::fromLatin1(Text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

// Text() gives four parts joined by ';': menu codes, button codes, page codes and other rights,
// each part comma-separated in tree order.
TEST(RightsText, TicksGiveTheirFourPartsInTreeOrder)
{
    struct Case
    {
        const char *name;
        const char *ticks;
        const char *text;
    };
    const Case cases[] = {
        {"nothing ticked", "", ";;;"},
        {"a parent alone ticks none of its children", "F1", "F1;;;"},
        {"menus and buttons of every level, in tree order whatever the ticking order",
         "B0 F2 B111 F11 B121", "F11,F2;B111,B121,B0;;"},
        {"both pages in their sort order", "0000000007 0000000001", ";;0000000001,0000000007;"},
        {"both other rights", "00000002 00000001", ";;;00000001,00000002"},
        {"one of each", "F12 B112 0000000007 00000002", "F12;B112;0000000007;00000002"},
    };
    RightsFixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.untickAll();
        // Checked on every case, so a later case would fail if ticking had added or removed nodes.
        ASSERT_EQ(f.functions.nodeCount(), 9); // the unusable X9 and its child stay out
        f.tick(codes(c.ticks));
        EXPECT_EQ(f.rights.Text(), QString::fromLatin1(c.text));
    }
}

TEST(RightsText, ATextTicksWhatItsPartsGive)
{
    struct Case
    {
        const char *name;
        const char *text;
        const char *ticked; // every ticked code afterwards
        const char *built;  // the text built again from the ticks
    };
    // Each case is ticked from a fresh state; Text() is then rebuilt from the ticks, so the built
    // text shows the normalised form, e.g. "F2,F1;;;" comes back as "F1,F2;;;".
    const Case cases[] = {
        {"empty", "", "", ";;;"},
        {"four empty parts", ";;;", "", ";;;"},
        {"one part: menu codes, a button code in it ticks its node too", "F1,B112", "F1 B112", "F1;B112;;"},
        {"three parts", "F21;B121;0000000001", "B121 F21 0000000001", "F21;B121;0000000001;"},
        {"four parts", "F12,F2;B111,B0;0000000001,0000000007;00000001,00000002",
         "B111 F12 F2 B0 0000000001 0000000007 00000001 00000002", "F12,F2;B111,B0;0000000001,0000000007;00000001,00000002"},
        {"codes out of tree order come back in it", "F2,F1;;;", "F1 F2", "F1,F2;;;"},
        {"unknown and unusable codes tick nothing", "X9,X91,F2;ZZ;9999;00000009", "F2", "F2;;;"},
        {"a page code in the menu part is no page", "0000000001;;;", "", ";;;"},
        {"a fifth part is not read", "F1;;;;F2", "F1", "F1;;;"},
    };
    RightsFixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.untickAll();
        f.rights.Tick(QString::fromLatin1(c.text));
        // ticked() walks the tree, so for "F21;B121;0000000001" B121 comes before F21 because its
        // node lies earlier in the tree walk.
        EXPECT_EQ(f.ticked(), codes(c.ticked));
        EXPECT_EQ(f.rights.Text(), QString::fromLatin1(c.built));
    }
}

// Texts already in tree order with all four parts survive a tick-and-rebuild round trip unchanged.
TEST(RightsText, AFourPartTextInTreeOrderComesBackUnchanged)
{
    const char *texts[] = {"F1,F11,F12,F2,F21;B111,B112,B121,B0;0000000001,0000000007;00000001,00000002",
                           "F11;;0000000007;", ";B0;;00000002", ";;;"};
    RightsFixture f;
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        f.untickAll();
        f.rights.Tick(QString::fromLatin1(t));
        EXPECT_EQ(f.rights.Text(), QString::fromLatin1(t));
    }
}

// Ticks an operator's rights first, then applies a role over them.
TEST(RightsText, ARoleReplacesFunctionsAndPagesButKeepsTheOtherRights)
{
    RightsFixture f;
    f.rights.Tick(QStringLiteral("F1,F12;B112;0000000001;00000002"));
    f.rights.ApplyRole(QStringLiteral("F21;B0;0000000007;00000001"));
    // The role's own other right joins the one ticked before.
    EXPECT_EQ(f.rights.Text(), QStringLiteral("F21;B0;0000000007;00000001,00000002"));
    // A role with no rights at all leaves only the other rights.
    f.rights.ApplyRole(QString());
    EXPECT_EQ(f.rights.Text(), QStringLiteral(";;;00000001,00000002"));
}

// CheckAll acts on one model only: ticking the functions leaves the page part empty, and unticking
// them leaves the ticked pages in place.
TEST(RightsText, SelectAllTicksAndUnticksEveryNodeOfOneModel)
{
    RightsFixture f;
    TRightsText::CheckAll(f.functions, true);
    EXPECT_EQ(f.rights.Text(), QStringLiteral("F1,F11,F12,F2,F21;B111,B112,B121,B0;;"));
    TRightsText::CheckAll(f.pages, true);
    EXPECT_EQ(f.rights.Text(), QStringLiteral("F1,F11,F12,F2,F21;B111,B112,B121,B0;0000000001,0000000007;"));
    TRightsText::CheckAll(f.functions, false);
    EXPECT_EQ(f.rights.Text(), QStringLiteral(";;0000000001,0000000007;"));
}
