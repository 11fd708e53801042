/*
 * A line edit that the operator cannot type in, with a trailing action whose trigger emits
 * ButtonClicked carrying this edit; the item code lives in the tool tip.
 */
#include "TFieldDicEdit.h"

#include <QAction>
#include <QStyle>

TFieldDicEdit::TFieldDicEdit(const QString &DicID, QWidget *parent)
    : QLineEdit(parent), TFieldControl(this), m_dicID(DicID)
{
    setReadOnly(true);
    setFrame(true);
    m_button = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    m_button->setText(QStringLiteral("..."));
    connect(m_button, &QAction::triggered, this, [this] { Q_EMIT ButtonClicked(this); });
}

void TFieldDicEdit::SetButtonVisible(bool Visible)
{
    m_button->setVisible(Visible);
}

void TFieldDicEdit::ClearValue()
{
    clear();
    // The tool tip holds the item code, so it is emptied together with the shown text.
    setToolTip(QString());
}
