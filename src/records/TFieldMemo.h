#pragma once

#include "TFieldControl.h"

#include <QPlainTextEdit>

// The memo of a long-text field: both scroll bars, no wrapping. Enter is
// not a line break (the form moves to the next control), Ctrl+Enter is.
class TFieldMemo : public QPlainTextEdit, public TFieldControl
{
    Q_OBJECT

public:
    explicit TFieldMemo(QWidget *parent = nullptr);

    Kind EditorKind() const override { return Memo; }
    QString Text() const override { return toPlainText(); }
    QString ValueText() const override { return toPlainText(); }
    void SetValueText(const QString &Value) override { setPlainText(Value); }
    void ClearValue() override;
    void SetReadOnly(bool ReadOnly) override { setReadOnly(ReadOnly); }

protected:
    void keyPressEvent(QKeyEvent *Event) override;
};
