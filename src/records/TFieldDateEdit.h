#pragma once

#include "TFieldControl.h"
#include "TNullableDateEdit.h"

// The date edit of a field: the nullable date editor; an empty editor is no
// date.
class TFieldDateEdit : public TNullableDateEdit, public TFieldControl
{
    Q_OBJECT

public:
    explicit TFieldDateEdit(QWidget *parent = nullptr);

    Kind EditorKind() const override { return Date; }
    QString Text() const override { return text(); }
    // The date at midnight; invalid when the editor is empty.
    QDateTime DateValue() const override;
    QString ValueText() const override { return text(); }
    void SetValueText(const QString &Value) override { setText(Value); }
    void ClearValue() override { clear(); }
    void SetReadOnly(bool ReadOnly) override { setReadOnly(ReadOnly); }
};
