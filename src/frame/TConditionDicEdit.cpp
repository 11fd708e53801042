/*
 * Builds the dictionary condition editor. Its trailing button passes the editor itself to the
 * shared picker routine, which writes the chosen code and text back into it.
 */
#include "TConditionDicEdit.h"

#include "TConditionEditors.h"

#include <QAction>
#include <QStyle>

TConditionDicEdit::TConditionDicEdit(const QString &DicID, QWidget *parent) : QLineEdit(parent), m_dicID(DicID)
{
    setReadOnly(true);
    setFrame(true);
    m_button = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    m_button->setText(QStringLiteral("..."));
    connect(m_button, &QAction::triggered, this, [this] { TConditionEditors::DicEditorButtonClick(this); });
}
