/*
 * Picks out the measured columns of a column list once, then checks each row against them before
 * it is written. The constructor keeps, side by side, each measured column's index in the row and
 * its room. Columns of kind Other or Date are left out. Refusal turns each value into the text it
 * is measured as and asks that column's room. Check throws that refusal.
 */
#include "TColumnCheck.h"

#include "EDatabaseError.h"
#include "TBaseDataCenter.h"

#include <QLocale>

TColumnCheck::TColumnCheck(TBaseDataCenter &Dc, const QString &TableID, const QStringList &Columns)
    : m_table(TableID), m_columns(Columns)
{
    for (int c = 0; c < Columns.size(); ++c) {
        const TColumnRoom room = Dc.ColumnRoomOf(TableID, Columns.at(c));
        if (room.kind == TColumnRoom::Kind::Other || room.kind == TColumnRoom::Kind::Date)
            continue;
        m_at << c;
        m_rooms << room;
    }
}

// A NULL or invalid value is never measured. Bool and any type not listed also return false. The
// 'f' format with FloatingPointShortest gives the shortest exact text without an exponent, so 1e20
// is measured as "100000000000000000000".
bool TColumnCheck::MeasuredText(const QVariant &Value, QString &Text)
{
    if (!Value.isValid() || Value.isNull())
        return false;
    switch (Value.typeId()) {
    case QMetaType::QString: Text = *static_cast<const QString *>(Value.constData()); return true;
    case QMetaType::Double:
    case QMetaType::Float: Text = QString::number(Value.toDouble(), 'f', QLocale::FloatingPointShortest); return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong: Text = Value.toString(); return true;
    default: return false;
    }
}

QString TColumnCheck::ReceivedRefusal(const QString &TableID, const QString &FieldID, const QString &Value,
                                      const QString &Why)
{
    // A long value is cut to its first 100 characters plus an ellipsis, so a 250-character value
    // shows 101 characters in the message.
    constexpr qsizetype Shown = 100;
    const QString shown = Value.size() > Shown ? Value.left(Shown) + QStringLiteral("…") : Value;
    return QStringLiteral("表 %1 的字段 %2 的值 \"%3\" 与本机的列不符: %4").arg(TableID, FieldID, shown, Why);
}

QString TColumnCheck::Refusal(const QVariantList &Row) const
{
    QString text;
    // Returns the first refusal in column order, so only one bad value is named per row. A row
    // shorter than the column list skips the columns it lacks.
    for (qsizetype k = 0; k < m_at.size(); ++k) {
        const int c = m_at.at(k);
        if (c >= Row.size() || !MeasuredText(Row.at(c), text))
            continue;
        const QString why = m_rooms.at(k).Refusal(text, m_columns.at(c));
        if (!why.isEmpty())
            return ReceivedRefusal(m_table, m_columns.at(c), text, why);
    }
    return QString();
}

void TColumnCheck::Check(const QVariantList &Row) const
{
    // Skips the row when no column is measured.
    if (m_at.isEmpty())
        return;
    if (const QString refusal = Refusal(Row); !refusal.isEmpty())
        throw EValueRefused(refusal);
}
