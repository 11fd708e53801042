#pragma once

#include "TOnlineReportTab.h"
#include "TSqlStatement.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class TBaseDataCenter;
struct TOnlineReportField;

// The request texts of the online upload, made from the condition records.
namespace OnlineReportEntries {

// The entries of the upload: "org_unit,-2", "t_sysorder,-3", then one per tab
// in tab order: "tableID,-1" for a tab without a condition control, otherwise
// its conditions joined by "$", each "tableID,fieldID,0,value" (a typed
// value) or "tableID,fieldID,1,code#code" (the checked items). False, with
// Stop telling the message and the control, when a condition is not filled or
// a typed value holds one of the request's separators.
bool BuildEntries(const QList<TOnlineReportTab> &Tabs, QStringList &Entries, TOnlineReportStop &Stop);

// The text before the first "," of each entry.
QStringList TableNames(const QStringList &Entries);

// The selection of a tab's conditions, joined by " and " (empty without any):
// a typed value "field = ?", checked items "field in (?, ...)", the values
// bound. A field ID that is no valid name throws EDatabaseError.
TSqlStatement ConditionSql(const TOnlineReportTab &Tab, const TBaseDataCenter &Dc);

// The characters a typed value may not hold.
bool HoldsSeparator(const QString &Value);

// ---- the layout of a condition page ----------------------------------------------

struct TConditionControl
{
    enum Kind { Label, Edit, CheckBox };
    Kind Type = Label;
    int Condition = 0; // index into the fields
    int Item = -1;     // CheckBox: the dictionary item's index
    QRect Geometry;
    QString Caption;   // Label and CheckBox
    QString Hint;      // Edit and CheckBox: the control's description
};

// The controls of one condition page in creation order: from top 20 in steps
// of 30 per field, a label at left 20, then an edit (at the label's right edge
// + 10, at least 70, 3 above the label) or one check box per dictionary item
// (the first at the label's right edge + 40, or at 70 when the right edge + 10
// is not above 70; each further one 38 plus the width of its own caption
// right of the previous one). Items[i] holds field i's item codes and texts;
// TextWidth measures a caption as a label shows it.
QList<TConditionControl> LayoutConditions(const QList<TOnlineReportField> &Fields,
                                          const QList<QList<TOnlineReportItem>> &Items,
                                          const std::function<int(const QString &)> &TextWidth, int TextHeight);

constexpr int EditWidth = 121;
constexpr int EditHeight = 21;

} // namespace OnlineReportEntries
