#pragma once

#include <QString>

class TBaseDataCenter;
class TreeListModel;
class TreeListNode;
struct TNodeData;

// What the unit picker decides, without its window: the selection it hands
// back (unit ID, organisation ID, unit name, organisation name) and whether a
// choice was confirmed.
class TSelectUnitChoice
{
public:
    // The first four members of Data in, and back out; the others are not touched.
    void SetSelection(const TNodeData &Data);
    void GetSelection(TNodeData &Data) const;

    // Chosen false; fills Tree with the current unit's tree (the whole tree
    // for a top unit, else the unit and its direct children). Database errors
    // pass to the caller.
    void Prepare(TBaseDataCenter &DataCenter, TreeListModel &Tree);
    static QString CaptionFor(const QString &KindText) { return QStringLiteral("选择") + KindText; }
    static QString TitleFor(const QString &KindText) { return QStringLiteral("请选择") + KindText; }

    // "确定" (and a double click) with the focused node of the picker's tree:
    // a unit takes the unit pair and empties the organisation pair; an
    // organisation takes the organisation pair and its enclosing unit's pair.
    // Without a node, or with a node of another kind, the selection stays.
    // Returns true (chosen) when the picker closes: when a unit or an
    // organisation is then selected. An organisation outside every unit
    // leaves the selection as it came and the picker open.
    bool Confirm(TBaseDataCenter &DataCenter, const TreeListNode *Focused);
    // "关闭": not chosen.
    void Close() { Chosen = false; }

    QString UnitID;
    QString OrgID;
    QString UnitName;
    QString OrgName;
    bool Chosen = false;
};
