#include "TFieldChange.h"

#include "TBaseDataCenter.h"
#include "TFieldColumn.h"
#include "TSqlServerDataCenter.h"
#include "TrimText.h"

namespace {

using Held = TFieldColumn::Held;

// The condition under which the new column would not keep a (non-null)
// value C. MySQL reads number texts and date texts by patterns of what the
// column takes whole (a text with more places than the new scale, or more
// digits before the point, does not fit), a number's places by comparing it
// with itself rounded, and a date text must also be a day of the calendar
// from the year 1. SQL Server asks its own conversions: a text is taken when
// it converts, and a number when it converts without rounding.
QString unfitCondition(bool SqlServer, const QString &C, const TFieldColumn &Column, Held From, QVariantList &Values)
{
    const QString kind = Column.Kind();
    const QString none = QStringLiteral("1 = 0"), all = QStringLiteral("1 = 1");
    // Bytes go into no text, number or date: any but an empty value is lost.
    const QString anyBytes = (SqlServer ? QStringLiteral("datalength(%1) > 0") : QStringLiteral("octet_length(%1) > 0"))
                                 .arg(C);
    if (kind == QLatin1String("blob"))
        return SqlServer ? none : QStringLiteral("octet_length(%1) > 65535").arg(C);
    if (From == Held::Binary)
        return anyBytes;
    if (kind == QLatin1String("mediumtext"))
        return SqlServer ? none : QStringLiteral("octet_length(%1) > 16777215").arg(C);
    if (kind == QLatin1String("varchar"))
        return (SqlServer ? QStringLiteral("len(%1) > %2") : QStringLiteral("char_length(%1) > %2"))
            .arg(C)
            .arg(Column.EffectiveLength().toLongLong());
    const bool number = From == Held::Whole || From == Held::Number;
    if (kind == QLatin1String("int")) {
        if (number)
            return SqlServer ? QStringLiteral("%1 <> round(%1, 0) or %1 < -2147483648 or %1 > 2147483647").arg(C)
                             : QStringLiteral("%1 <> round(%1) or not (%1 between -2147483648 and 2147483647)").arg(C);
        if (From != Held::Text)
            return all;
        if (SqlServer)
            return QStringLiteral("try_convert(int, %1) is null").arg(C);
        Values << QStringLiteral("^[+-]?[0-9]{1,20}$");
        return QStringLiteral("coalesce(%1 regexp ? and cast(%1 as decimal(65,0)) between -2147483648 and 2147483647, "
                              "0) = 0")
            .arg(C);
    }
    if (kind == QLatin1String("decimal")) {
        int precision = 0, scale = 0;
        Column.DecimalDigits(precision, scale);
        const int whole = qMax(0, precision - scale);
        if (number) // 10^whole written out: a decimal literal, exact at any size
            return QStringLiteral("%1 <> round(%1, %2) or abs(%1) >= 1%3").arg(C).arg(scale).arg(QString(whole, u'0'));
        if (From != Held::Text)
            return all;
        if (SqlServer)
            return QStringLiteral("try_convert(%2, %1) is null or try_convert(decimal(38,19), %1) is null or "
                                  "try_convert(decimal(38,19), %1) <> try_convert(%2, %1)")
                .arg(C, QStringLiteral("decimal(%1,%2)").arg(precision).arg(scale));
        Values << QStringLiteral("^[+-]?0*[0-9]{0,%1}([.][0-9]{0,%2}0*)?$").arg(whole).arg(scale);
        return QStringLiteral("coalesce(%1 regexp ? and %1 regexp '[0-9]', 0) = 0").arg(C);
    }
    // datetime
    if (From == Held::Day)
        return none;
    if (From != Held::Text)
        return all;
    if (SqlServer)
        return QStringLiteral("try_convert(datetime, %1) is null").arg(C);
    // The day forms every date field reads, a time of the day after it.
    Values << QStringLiteral("^[0-9]{4}(-[0-9]{1,2}-[0-9]{1,2}|/[0-9]{1,2}/[0-9]{1,2}|[.][0-9]{1,2}[.][0-9]{1,2}"
                             "|[0-9]{4})( [0-9]{1,2}:[0-9]{1,2}(:[0-9]{1,2})?)?$");
    return QStringLiteral("coalesce(%1 regexp ? and cast(%1 as datetime) >= '0001-01-01', 0) = 0").arg(C);
}

} // namespace

void TFieldChange::LockTable(TBaseDataCenter &Dc, const QString &TableID)
{
    Dc.LockRowOrRefuse(QStringLiteral("xstable"), QStringLiteral("tableID=?"), {TrimText(TableID)},
                       TBaseDataCenter::RecordDeletedText());
}

TSqlStatement TFieldChange::UnfitStatement(const TBaseDataCenter &Dc, const TFieldColumn &Column,
                                           const QString &DataType)
{
    Column.CheckForStatement();
    const bool sqlServer = dynamic_cast<const TSqlServerDataCenter *>(&Dc) != nullptr;
    const QString c = Dc.QuoteName(Column.FieldID);
    TSqlStatement s;
    const QString unfit = unfitCondition(sqlServer, c, Column, TFieldColumn::HeldAs(DataType), s.Values);
    s.Sql = QStringLiteral("select count(*) from ") + Dc.QuoteName(Column.TableID) + QStringLiteral(" where ") + c
            + QStringLiteral(" is not null and (") + unfit + u')';
    return s;
}

qint64 TFieldChange::UnfitRows(TBaseDataCenter &Dc, const TFieldColumn &Column)
{
    const QString table = TrimText(Column.TableID);
    TBaseDataCenter::CheckName(table);
    QString dataType;
    bool found = false;
    Dc.Runner().ReadRows(Dc.ColumnRoomsStatement({table.toLower()}), [&](const TSqlRow &R) {
        if (!found && R.Text(1).compare(TrimText(Column.FieldID), Qt::CaseInsensitive) == 0) {
            found = true;
            dataType = R.Text(2);
        }
    });
    if (!found)
        return 0;
    qint64 unfit = 0;
    Dc.Runner().ReadRows(UnfitStatement(Dc, Column, dataType), [&](const TSqlRow &R) { unfit = R.Integer(0); });
    return unfit;
}
