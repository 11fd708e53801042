/*
 * Turns the online report's condition tabs into the upload's entry texts, a parameterised SQL
 * selection and the geometry of a condition page. BuildEntries walks tabs and conditions in order
 * and stops at the first condition that is unfilled or holds a separator, recording where in Stop.
 * TableNames reads the table part back out of those entries. ConditionSql builds a selection from
 * the same condition records, trimming typed values as BuildEntries does. LayoutConditions places
 * controls from measured caption widths; no function keeps state between calls.
 */
#include "OnlineReportEntries.h"

#include "DataCenterSql.h"
#include "TBaseDataCenter.h"
#include "TOnlineReportField.h"
#include "TrimText.h"

namespace OnlineReportEntries {

namespace {

constexpr int CheckHeight = 17;
constexpr int CheckIndicator = 18; // the box before a check box's caption

// Item is -1 when the stop concerns the condition as a whole, otherwise the index of the item to
// point at.
void stop(TOnlineReportStop &Stop, const QString &Message, int Tab, int Condition, int Item)
{
    Stop.Message = Message;
    Stop.Tab = Tab;
    Stop.Condition = Condition;
    Stop.Item = Item;
}

} // namespace

bool HoldsSeparator(const QString &Value)
{
    for (const QChar c : Value)
        if (c == u',' || c == u'$' || c == u'#' || c == u';' || c == u'&')
            return true;
    return false;
}

bool BuildEntries(const QList<TOnlineReportTab> &Tabs, QStringList &Entries, TOnlineReportStop &Stop)
{
    // Stop is cleared first so that a successful build leaves no stale message behind.
    Stop = TOnlineReportStop();
    // The two fixed entries always lead the list, before any tab's entry.
    QStringList out{QStringLiteral("org_unit,-2"), QStringLiteral("t_sysorder,-3")};
    for (int t = 0; t < Tabs.size(); ++t) {
        const TOnlineReportTab &tab = Tabs.at(t);
        const QString caption = TrimText(tab.Caption);
        QStringList conditions;
        bool anyControl = false;
        for (int c = 0; c < tab.Conditions.size(); ++c) {
            const TOnlineReportCondition &cond = tab.Conditions.at(c);
            // A condition without a control is skipped and does not make anyControl true, so a tab
            // whose conditions all lack controls still gives "tableID,-1".
            if (!cond.HasControl())
                continue;
            anyControl = true;
            if (!cond.Multi) {
                const QString value = TrimText(cond.Value);
                if (value.isEmpty()) {
                    stop(Stop, caption + QStringLiteral("下的 '") + cond.Name + QStringLiteral("'不能为空"), t, c, -1);
                    return false;
                }
                // The request has no escape: a separator in a value would
                // change the meaning of everything after it.
                if (HoldsSeparator(value)) {
                    stop(Stop, caption + QStringLiteral("下的 '") + cond.Name + QStringLiteral("'不能含有字符 , $ # ; &"),
                         t, c, -1);
                    return false;
                }
                // Example: table "A01", field "A0101", value "x" gives "A01,A0101,0,x".
                conditions << QStringList{tab.TableID, cond.FieldID, QStringLiteral("0"), value}.join(u',');
                continue;
            }
            QStringList codes;
            for (const TOnlineReportItem &item : cond.Items)
                if (item.Checked)
                    codes << item.Code;
            if (codes.isEmpty()) {
                // A one-item dictionary names the field, a longer one its ID.
                const bool single = cond.Items.size() == 1;
                // Item is the last item's index (count - 1), or -1 for an empty dictionary.
                stop(Stop, u'\'' + (single ? cond.Name : cond.FieldID) + QStringLiteral("'必须选择至少一条"), t, c,
                     int(cond.Items.size()) - 1);
                return false;
            }
            // Example: checked codes "1" and "3" give "A01,A0101,1,1#3".
            conditions << QStringList{tab.TableID, cond.FieldID, QStringLiteral("1"), codes.join(u'#')}.join(u',');
        }
        // Example: a typed and a checked condition give "A01,A0101,0,x$A01,A0102,1,1#3".
        out << (anyControl ? conditions.join(u'$') : tab.TableID + QStringLiteral(",-1"));
    }
    // Entries is assigned only on success; after a stop the caller's list is left as it was.
    Entries = out;
    return true;
}

QStringList TableNames(const QStringList &Entries)
{
    QStringList names;
    for (const QString &e : Entries)
        names << e.section(u',', 0, 0);
    return names;
}

TSqlStatement ConditionSql(const TOnlineReportTab &Tab, const TBaseDataCenter &Dc)
{
    TSqlStatement st;
    QStringList parts;
    for (const TOnlineReportCondition &cond : Tab.Conditions) {
        if (!cond.HasControl())
            continue;
        // The field ID is checked before it is quoted into the statement text.
        TBaseDataCenter::CheckName(cond.FieldID);
        const QString field = Dc.QuoteName(cond.FieldID);
        if (!cond.Multi) {
            parts << field + QStringLiteral(" = ?");
            // Values are appended in the same order as the "?" marks, so binding is by position.
            st.Values << DataCenterSql::BindText(TrimText(cond.Value));
            continue;
        }
        int count = 0;
        for (const TOnlineReportItem &item : cond.Items)
            if (item.Checked) {
                // Only checked items are bound, in dictionary order, matching the count of marks
                // below.
                st.Values << DataCenterSql::BindText(item.Code);
                ++count;
            }
        parts << field + QStringLiteral(" in (") + DataCenterSql::ParameterMarks(count) + u')';
    }
    st.Sql = parts.join(QStringLiteral(" and "));
    return st;
}

QList<TConditionControl> LayoutConditions(const QList<TOnlineReportField> &Fields,
                                          const QList<QList<TOnlineReportItem>> &Items,
                                          const std::function<int(const QString &)> &TextWidth, int TextHeight)
{
    QList<TConditionControl> out;
    for (int i = 0; i < Fields.size(); ++i) {
        const TOnlineReportField &f = Fields.at(i);
        // Rows are 30 apart: field 0 at 20, field 1 at 50, field 2 at 80.
        const int top = 20 + 30 * i;
        TConditionControl label;
        label.Type = TConditionControl::Label;
        label.Condition = i;
        label.Caption = f.Name;
        label.Geometry = QRect(20, top, TextWidth(f.Name), TextHeight);
        out << label;
        const int right = 20 + label.Geometry.width();
        if (!f.Multi) {
            TConditionControl edit;
            edit.Type = TConditionControl::Edit;
            edit.Condition = i;
            // Example: a label 30 wide ends at 50, so the edit goes to max(60, 70) = 70; a label
            // 70 wide ends at 90, so it goes to 100.
            edit.Geometry = QRect(qMax(right + 10, 70), top - 3, EditWidth, EditHeight);
            edit.Hint = QStringList{f.Name, f.FieldID, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                                    QString()}
                            .join(u',');
            out << edit;
            continue;
        }
        // A field with no entry in Items gets a label and no check boxes.
        const QList<TOnlineReportItem> items = i < Items.size() ? Items.at(i) : QList<TOnlineReportItem>();
        // Example: right edge 50 gives 60, not above 70, so 70; right edge 80 gives 90, so 120.
        int left = right + 10 > 70 ? right + 40 : 70;
        for (int k = 0; k < items.size(); ++k) {
            const int width = TextWidth(items.at(k).Text);
            // Each later box moves right by 38 plus its own caption's width, not the previous
            // box's.
            if (k > 0)
                left += 38 + width;
            TConditionControl box;
            box.Type = TConditionControl::CheckBox;
            box.Condition = i;
            box.Item = k;
            box.Caption = items.at(k).Text;
            // The box is the indicator plus its caption, e.g. a caption 40 wide gives 58.
            box.Geometry = QRect(left, top, CheckIndicator + width, CheckHeight);
            box.Hint = QStringList{f.Name, f.FieldID, QStringLiteral("1"), QString::number(items.size()),
                                   QString::number(k), items.at(k).Code}
                           .join(u',');
            out << box;
        }
    }
    return out;
}

} // namespace OnlineReportEntries
