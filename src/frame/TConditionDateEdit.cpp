/*
 * Constructs the date condition editor; all its behaviour comes from the nullable date editor.
 */
#include "TConditionDateEdit.h"

TConditionDateEdit::TConditionDateEdit(QWidget *parent) : TNullableDateEdit(parent) {}
