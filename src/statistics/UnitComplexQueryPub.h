#pragma once

#include <QString>

class QWidget;

// The kind tags of the complex query's value editors.
enum : int { ValueKindDate = -300, ValueKindDic = -301, ValueKindText = -302 };

// The value read from a value editor: Code is compared, Text is shown.
struct TValue
{
    QString Code;
    QString Text;
    double Date = 0; // the date of a date editor as a day number from 1899-12-30, 0 none
    int Kind = 0;
    QWidget *Editor = nullptr;
};
