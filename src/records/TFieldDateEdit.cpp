/*
 * Wraps the nullable date editor as a field control whose date is read at midnight.
 */
#include "TFieldDateEdit.h"

TFieldDateEdit::TFieldDateEdit(QWidget *parent) : TNullableDateEdit(parent), TFieldControl(this) {}

QDateTime TFieldDateEdit::DateValue() const
{
    const QDate d = date();
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}
