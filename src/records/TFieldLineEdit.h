#pragma once

#include "TFieldControl.h"

#include <QLineEdit>

// The plain edit of a field: one line of text, read-only unless editable.
class TFieldLineEdit : public QLineEdit, public TFieldControl
{
    Q_OBJECT

public:
    explicit TFieldLineEdit(QWidget *parent = nullptr);

    Kind EditorKind() const override { return LineEdit; }
    QString Text() const override { return text(); }
    QString ValueText() const override { return text(); }
    void SetValueText(const QString &Value) override { setText(Value); }
    void ClearValue() override;
    void SetReadOnly(bool ReadOnly) override { setReadOnly(ReadOnly); }
};
