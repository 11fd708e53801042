#pragma once

#include "TDisplayField.h"
#include "TWhereRecord.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// A searcher prepared for running: filled by TBaseDataCenter::BuildSearcherSql
// from a record whose QueryID is set; the caller then fills the values of
// Wheres and runs it.
struct TQueryConfig
{
    QString Name;
    QString QueryID;
    TarrWhereRecord Wheres;
    TarrDisplayField Displays;
    QStringList Tables; // table IDs used, in the order first met
    // " select <columns>,B.ParentID,B.personID from B <joins> where 1=1 ".
    // Its "?" marks (the dictionaries of the display columns) take SelectValues.
    QString SelectSql;
    // SelectSql with "%s" in place of the column list; the same SelectValues.
    QString SelectTemplate;
    QVariantList SelectValues;
    // Set by the person editor only: the table its search bar lists, and that
    // table's SELECT with two "%s" marks (unit first, person second) that the
    // run fills with bound values. Any "?" marks of TableSql take TableValues,
    // in order.
    QString TableID;
    QString TableSql;
    QVariantList TableValues;
    QString GroupBy;
    QString DisplayList; // the display columns, each followed by ","
};
