#pragma once

#include <QList>
#include <QString>

// One dictionary item of a multiple-choice condition: its check box.
struct TOnlineReportItem
{
    QString Code;
    QString Text;
    bool Checked = false;
};

// One condition of a report table as the operator filled it: a typed value
// (Multi false) or the checked items of the field's dictionary.
struct TOnlineReportCondition
{
    QString FieldID;
    QString Name;
    bool Multi = false;
    QString Value; // as typed
    QList<TOnlineReportItem> Items;

    // Whether the page holds a control for it (a multiple choice without any
    // dictionary item shows nothing but its label).
    bool HasControl() const { return !Multi || !Items.isEmpty(); }
};

// One tab of the condition pages: a report table and its conditions.
struct TOnlineReportTab
{
    QString TableID;
    QString Caption;
    bool Hidden = false;
    QList<TOnlineReportCondition> Conditions;
};

// Where the condition check stopped the upload: the message shown and the
// control to focus (Item -1: the edit; otherwise that check box).
struct TOnlineReportStop
{
    QString Message;
    int Tab = -1;
    int Condition = -1;
    int Item = -1;

    bool Stopped() const { return !Message.isEmpty(); }
};
