#pragma once

#include "TSqlStatement.h"

#include <QList>
#include <QString>

class TBaseDataCenter;

// The statement of a complex query, built from its condition rows and its
// display rows, in two forms: the text that is stored with the query, which
// carries the values as text literals (single quotes doubled), and the
// statement that runs, which binds every value and dictionary ID and quotes
// the table and field IDs for the dialect. Table and field IDs come from the
// person-page configuration and are checked as names (EDatabaseError).
class TComplexQuerySql
{
public:
    struct Condition
    {
        QString tableID;
        QString fieldID;
        QString querySign; // "等于", "大于", "大于等于", "小于", "小于等于", "包括", otherwise "匹配"
        QString relation;  // "并且", otherwise "或者"; ignored on the first row
        QString value;     // the compared value ("ValueID")
    };
    struct Column
    {
        QString tableID;
        QString fieldID;
        QString dicID;
    };
    // A display column as last saved (xscomplexresult, in ID order).
    struct StoredColumn
    {
        QString fieldID;
        QString FCalculate;
        QString FIsGroup;
    };

    QString StoredText;   // the stored form (without GROUP BY)
    TSqlStatement Run;    // the running form (without GROUP BY)
    QString GroupText;    // the running GROUP BY text, empty when none
    QString StoredGroupText; // the same in the stored form

    bool IsEmpty() const { return Run.Sql.isEmpty(); }

    // Empty when either list is empty. SqlServer adds every display column and
    // the base table's unit and person keys to the GROUP BY. A stored
    // calculation other than the two offered throws EDatabaseError.
    static TComplexQuerySql Build(const TBaseDataCenter &DataCenter, const QList<Condition> &Conditions,
                                  const QList<Column> &Columns, const QList<StoredColumn> &Stored, bool SqlServer);

    // A searcher's statement: no grouping or function, every display column
    // as base table + "." + field, a dictionary field followed by its item
    // text, and no unit or person key. It is stored for reference only
    // (searchers run from their stored rows); GroupText stays empty.
    static TComplexQuerySql BuildSearcher(const TBaseDataCenter &DataCenter, const QList<Condition> &Conditions,
                                          const QList<Column> &Columns);

    // The stored display columns of a saved query, on the data centre's public
    // query; none for an empty key.
    static QList<StoredColumn> ReadStoredColumns(TBaseDataCenter &DataCenter, const QString &QueryID);
};
