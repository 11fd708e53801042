#pragma once

#include <QList>
#include <QString>

struct TQvReportField;
struct TQvRportData;
struct TQvGroup;

// One loaded report module: its xsmodulerpt row with the template text, its
// display items ordered by data-set number, sheet and ID, one data set per
// distinct non-empty data-set number in the same order, and its groups. The
// module owns the records of its three lists.
class TQvReportModule
{
public:
    TQvReportModule() = default;
    ~TQvReportModule();
    TQvReportModule(const TQvReportModule &) = delete;
    TQvReportModule &operator=(const TQvReportModule &) = delete;

    // The data set of that number, or null.
    TQvRportData *FindData(const QString &Flag) const;

    QString ID;
    QString moduleID;
    QString moduleName;
    QString context; // the template in the workbook's text form
    QString mtext;
    QString mdate;
    QString type;    // "0" ordinary, "1" basic-information, "2" comprehensive report
    QString flag;    // "0" static, "1" dynamic table
    QList<TQvReportField *> Fields;
    QList<TQvRportData *> Data;
    QList<TQvGroup *> Groups;
};
