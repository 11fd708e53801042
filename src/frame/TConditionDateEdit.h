#pragma once

#include "TNullableDateEdit.h"

// The value editor of a date condition: the nullable date editor, whose
// text (empty when no date is chosen) is the condition's value.
class TConditionDateEdit : public TNullableDateEdit
{
    Q_OBJECT

public:
    explicit TConditionDateEdit(QWidget *parent = nullptr);
};
