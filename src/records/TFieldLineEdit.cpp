/*
 * A framed single-line field edit whose clearing also empties its tool tip.
 */
#include "TFieldLineEdit.h"

TFieldLineEdit::TFieldLineEdit(QWidget *parent) : QLineEdit(parent), TFieldControl(this)
{
    setFrame(true);
}

void TFieldLineEdit::ClearValue()
{
    clear();
    setToolTip(QString());
}
