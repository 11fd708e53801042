/*
 * Converts between the four-part rights text and the tick states of the three check models. Tick
 * splits the text on ';', gathers each part's comma items into a set and ticks the nodes whose
 * code matches. Text walks the models in node order and joins the ticked codes back up. ApplyRole
 * clears functions and pages before ticking, and CheckAll sets one state on every node.
 */
#include "TRightsText.h"

#include "TSysFunction.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QSet>
#include <QStringList>

namespace {

// Column 0 holds the caption, as FillOtherRights shows.
constexpr int CodeColumn = 1; // pages and other rights keep their code here

QSet<QString> items(const QStringList &Parts, int First, int Last)
{
    QSet<QString> out;
    // Parts past the text's end are skipped, empty items from doubled or trailing commas are
    // dropped, and duplicates merge in the set. For example, parts "F1,,F2" and "F3" with First 0
    // and Last 1 give {F1, F2, F3}.
    for (int i = First; i <= Last && i < Parts.size(); ++i) {
        const QStringList list = Parts.at(i).split(u',');
        for (const QString &item : list)
            if (!item.isEmpty())
                out.insert(item);
    }
    return out;
}

// Ticks the nodes whose code is one of Codes.
template <typename CodeOf>
void tickWhere(TreeListModel &Model, const QSet<QString> &Codes, CodeOf codeOf)
{
    if (Codes.isEmpty())
        return;
    Model.forEachNode([&](TreeListNode *n) {
        if (Codes.contains(codeOf(n)))
            Model.setCheckState(n, Qt::Checked);
        return true;
    });
}

QString functionCode(const TreeListNode *n)
{
    return n->data.value<TSysFunction>().FunCode;
}

QString listCode(const TreeListNode *n)
{
    return n->text(CodeColumn);
}

QStringList tickedCodes(const TreeListModel &Model)
{
    QStringList out;
    Model.forEachNode([&](TreeListNode *n) {
        if (n->checkState == Qt::Checked)
            out << listCode(n);
        return true;
    });
    return out;
}

} // namespace

TRightsText::TRightsText(TreeListModel &Functions, TreeListModel &Pages, TreeListModel &Others)
    : m_functions(Functions), m_pages(Pages), m_others(Others)
{
}

void TRightsText::FillOtherRights(TreeListModel &Others)
{
    // Columns are added only on the first fill, so a second call does not duplicate them; the
    // nodes are cleared and added again each time.
    if (Others.columns().isEmpty()) {
        Others.addColumn(QStringLiteral("其它系统权限"), 200);
        Others.addColumn(QStringLiteral("code"), 100, false);
    }
    Others.setCheckColumn(true);
    TreeListModel::FillGuard fill(Others);
    Others.clear();
    Others.addNode(nullptr, {QStringLiteral("新建角色"), QStringLiteral("00000001")});
    Others.addNode(nullptr, {QStringLiteral("新建操作员"), QStringLiteral("00000002")});
}

void TRightsText::Tick(const QString &Text)
{
    const QStringList parts = Text.split(u';');
    // Parts 0 and 1 both tick functions, so a function code ticks its node whichever of the two
    // lists names it.
    tickWhere(m_functions, items(parts, 0, 1), functionCode);
    tickWhere(m_pages, items(parts, 2, 2), listCode);
    tickWhere(m_others, items(parts, 3, 3), listCode);
}

QString TRightsText::Text() const
{
    QStringList menus, buttons;
    m_functions.forEachNode([&](TreeListNode *n) {
        if (n->checkState != Qt::Checked)
            return true;
        const TSysFunction f = n->data.value<TSysFunction>();
        // A ticked function whose flag is neither "0" nor "1" goes into no part of the text.
        if (f.FlagType == QLatin1String("0"))
            menus << f.FunCode;
        else if (f.FlagType == QLatin1String("1"))
            buttons << f.FunCode;
        return true;
    });
    return QStringList{menus.join(u','), buttons.join(u','), tickedCodes(m_pages).join(u','),
                       tickedCodes(m_others).join(u',')}
        .join(u';');
}

void TRightsText::ApplyRole(const QString &RoleText)
{
    CheckAll(m_functions, false);
    CheckAll(m_pages, false);
    Tick(RoleText);
}

void TRightsText::CheckAll(TreeListModel &Model, bool Checked)
{
    Model.forEachNode([&](TreeListNode *n) {
        Model.setCheckState(n, Checked ? Qt::Checked : Qt::Unchecked);
        return true;
    });
}
