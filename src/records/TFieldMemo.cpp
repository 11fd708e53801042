/*
 * A plain-text memo with both scroll bars always shown and no wrapping. Tab moves the focus
 * instead of inserting a tab character. Its key handler splits Return and Enter by the Ctrl
 * modifier.
 */
#include "TFieldMemo.h"

#include <QKeyEvent>

TFieldMemo::TFieldMemo(QWidget *parent) : QPlainTextEdit(parent), TFieldControl(this)
{
    setFrameShape(QFrame::StyledPanel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
}

void TFieldMemo::ClearValue()
{
    clear();
    setToolTip(QString());
}

void TFieldMemo::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        if (Event->modifiers() & Qt::ControlModifier) {
            // Ctrl+Enter is accepted even when read-only; it then inserts nothing.
            if (!isReadOnly())
                insertPlainText(QStringLiteral("\n"));
            Event->accept();
        } else {
            // The ignored event propagates to the parent widgets, where the dialog's key handler
            // receives it.
            Event->ignore(); // left to the form, which moves on
        }
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}
