/*
 * Checks and sorts the column definition of a field. It decides which kinds carry a length and
 * whether a length text can go into a statement, with "50" standing in for an empty length. It
 * splits a decimal's length into precision and scale, and maps a server's DATA_TYPE to a Held
 * category. CheckForStatement combines the name, kind and length checks and throws EDatabaseError.
 * The statement builders call it before they use EffectiveLength or DecimalDigits, so those two
 * only ever see a length that CheckLength accepted.
 */
#include "TFieldColumn.h"

#include "EDatabaseError.h"
#include "TBaseDataCenter.h"
#include "TrimText.h"

#include <QRegularExpression>

namespace {

// At most nine digits: a number the column type and the server can read.
const QRegularExpression &wholeNumber()
{
    // The pattern is anchored and allows no sign or point, so "0" and "0010" pass while "-5",
    // "1.5" and "1234567890" do not.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}$"));
    return re;
}

const QRegularExpression &precisionAndScale()
{
    // Spaces inside do not match: "20,2" passes, but "20, 2" fails because TrimText only trims the
    // ends.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,9}),([0-9]{1,9})$"));
    return re;
}

} // namespace

bool TFieldColumn::TypeTakesLength(const QString &Type)
{
    // The kind is trimmed and lowered first, so " VarChar " counts as varchar.
    const QString t = TrimText(Type).toLower();
    return t == QLatin1String("varchar") || t == QLatin1String("int") || t == QLatin1String("decimal");
}

bool TFieldColumn::IsKnownType(const QString &Type)
{
    const QString t = TrimText(Type).toLower();
    return TypeTakesLength(t) || t == QLatin1String("datetime") || t == QLatin1String("mediumtext")
           || t == QLatin1String("blob");
}

QString TFieldColumn::EffectiveLength() const
{
    const QString l = TrimText(Length);
    // An empty or all-blank length becomes "50", so a varchar with no length becomes varchar(50).
    return l.isEmpty() ? QStringLiteral("50") : l;
}

bool TFieldColumn::CheckLength(const QString &Type, const QString &Length, QString *Error)
{
    if (!TypeTakesLength(Type))
        return true;
    // A temporary column lends EffectiveLength's default, so an empty length is checked as "50"
    // and passes.
    TFieldColumn c;
    c.Length = Length;
    const QString l = c.EffectiveLength();
    // A single whole number passes for all three length kinds; a decimal "20" later reads as scale
    // 0.
    if (wholeNumber().match(l).hasMatch())
        return true;
    const bool isDecimal = TrimText(Type).compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0;
    if (isDecimal) {
        const QRegularExpressionMatch m = precisionAndScale().match(l);
        if (m.hasMatch()) {
            // The two parts are compared as numbers: "20,2" and "5,5" pass, while "2,20" fails.
            if (m.captured(2).toLongLong() <= m.captured(1).toLongLong())
                return true;
            if (Error)
                *Error = QStringLiteral("长度\"%1\"不正确：小数位数不能大于总长度").arg(l);
            return false;
        }
        if (Error)
            *Error = QStringLiteral("长度\"%1\"不正确：浮点型的长度是一个整数，或以“,”分开的总长度和小数位数，如 20,2").arg(l);
        return false;
    }
    if (Error)
        *Error = QStringLiteral("长度\"%1\"不正确：长度必须是一个整数").arg(l);
    return false;
}

bool TFieldColumn::SameDefinition(const TFieldColumn &Other) const
{
    // Length and Description are compared as trimmed text, so "" and "50" differ even though both
    // give varchar(50). TableID and FieldID are not compared.
    return TrimText(Type).compare(TrimText(Other.Type), Qt::CaseInsensitive) == 0
           && TrimText(Length) == TrimText(Other.Length) && TrimText(Description) == TrimText(Other.Description);
}

QString TFieldColumn::Kind() const
{
    return TrimText(Type).toLower();
}

void TFieldColumn::CheckForStatement() const
{
    // The names are checked first, then the kind, then the length, so the first failure is the one
    // that is thrown.
    TBaseDataCenter::CheckName(TableID);
    TBaseDataCenter::CheckName(FieldID);
    if (!IsKnownType(Type))
        throw EDatabaseError(QStringLiteral("字段类型\"%1\"不正确").arg(Type));
    QString error;
    if (!CheckLength(Type, Length, &error))
        throw EDatabaseError(error);
}

void TFieldColumn::DecimalDigits(int &Precision, int &Scale) const
{
    const QString l = EffectiveLength();
    // For "20,2" this gives 20 and 2; for "20" it gives 20 and 0.
    Precision = l.section(u',', 0, 0).toInt();
    Scale = l.contains(u',') ? l.section(u',', 1, 1).toInt() : 0;
}

TFieldColumn::Held TFieldColumn::HeldAs(const QString &DataType)
{
    // Names are matched whole after lowering: "INT" counts as whole, but "int unsigned" falls
    // through to Text.
    const QString t = TrimText(DataType).toLower();
    static const QStringList whole{QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
                                   QStringLiteral("int"),     QStringLiteral("integer"),  QStringLiteral("bigint"),
                                   QStringLiteral("bit"),     QStringLiteral("year")};
    static const QStringList number{QStringLiteral("decimal"), QStringLiteral("numeric"), QStringLiteral("float"),
                                    QStringLiteral("double"),  QStringLiteral("real"),    QStringLiteral("money"),
                                    QStringLiteral("smallmoney")};
    static const QStringList day{QStringLiteral("date"), QStringLiteral("datetime"), QStringLiteral("timestamp"),
                                 QStringLiteral("datetime2"), QStringLiteral("smalldatetime"),
                                 QStringLiteral("datetimeoffset")};
    static const QStringList binary{QStringLiteral("binary"),   QStringLiteral("varbinary"),  QStringLiteral("tinyblob"),
                                    QStringLiteral("blob"),     QStringLiteral("mediumblob"), QStringLiteral("longblob"),
                                    QStringLiteral("image")};
    if (whole.contains(t))
        return Held::Whole;
    if (number.contains(t))
        return Held::Number;
    if (day.contains(t))
        return Held::Day;
    // time gets a category of its own. In unfitCondition it is neither Text nor Day, so every
    // non-null row counts as unfit for int, decimal or datetime.
    if (t == QLatin1String("time"))
        return Held::Time;
    if (binary.contains(t))
        return Held::Binary;
    // varchar, char, text, mediumtext and any unlisted or empty type name all count as Text.
    return Held::Text;
}
