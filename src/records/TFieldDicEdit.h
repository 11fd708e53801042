#pragma once

#include "TFieldControl.h"

#include <QLineEdit>

class QAction;

// The edit of a dictionary-coded field: typing is not allowed; its button
// (ButtonClicked) lets the operator pick an item. The item code is kept in
// the hint (tool tip), the item text is shown; the save reads the code.
class TFieldDicEdit : public QLineEdit, public TFieldControl
{
    Q_OBJECT

public:
    explicit TFieldDicEdit(const QString &DicID, QWidget *parent = nullptr);

    QString DicID() const { return m_dicID; }
    QAction *Button() const { return m_button; }
    void SetButtonVisible(bool Visible);

    Kind EditorKind() const override { return DicButton; }
    QString Text() const override { return DicCode(); }
    QString ValueText() const override { return text(); }
    void SetValueText(const QString &Value) override { setText(Value); }
    void ClearValue() override;
    // Always read-only as text; read-only also hides the button.
    void SetReadOnly(bool ReadOnly) override { SetButtonVisible(!ReadOnly); }

Q_SIGNALS:
    void ButtonClicked(TFieldDicEdit *Edit);

private:
    QString m_dicID;
    QAction *m_button = nullptr;
};
