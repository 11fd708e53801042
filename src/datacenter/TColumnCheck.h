#pragma once

#include "TColumnRoom.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TBaseDataCenter;

// The rooms of one table's columns in the order of a column list, taken from
// the data centre's rooms, so that rows written from outside (received files,
// imports) are held to the columns as the server has them: a value that does
// not fit is refused before the statement, never rounded or cut by the
// server, whatever the session's SQL mode. Reading it touches no connection,
// so the threads that gather rows may check them.
class TColumnCheck
{
public:
    TColumnCheck() = default;
    // Reads the rooms of TableID through the data centre (kept there).
    TColumnCheck(TBaseDataCenter &Dc, const QString &TableID, const QStringList &Columns);

    // A row of a received file (one value per column, in the columns'
    // order): throws EValueRefused naming the table, the field and the value
    // when a value does not fit its column. Dates are left to their readers;
    // bytes are not measured here.
    void Check(const QVariantList &Row) const;
    // The same, as the message (empty when every value fits).
    QString Refusal(const QVariantList &Row) const;
    // Whether any column is measured.
    bool IsEmpty() const { return m_at.isEmpty(); }

    // The text a value is measured as: a number as its shortest exact form,
    // anything else as its text; false for a value not measured (NULL, bytes,
    // dates).
    static bool MeasuredText(const QVariant &Value, QString &Text);
    // "表 a01 的字段 C0101 的值 "0.125" 与本机的列不符: ..." for a received value.
    static QString ReceivedRefusal(const QString &TableID, const QString &FieldID, const QString &Value,
                                   const QString &Why);

private:
    QString m_table;
    QStringList m_columns;
    // The columns measured: their index in the row and their room.
    QList<int> m_at;
    QList<TColumnRoom> m_rooms;
};
