#pragma once

#include "WorkbookRange.h"

#include <QList>
#include <QString>

// A data validation over one rectangle of a sheet, with the settings a
// spreadsheet keeps for it. Types, alert styles and operators carry the
// numbers Excel gives them. The list of a sheet never has two validations over
// one cell: a validation placed over cells that carry another replaces it
// there, and the old one keeps the rest of its rectangle.
struct WorkbookValidation
{
    enum Type { AnyValue = 0, List = 3 };
    enum Alert { Stop = 1, Warning = 2, Information = 3 };
    enum Operator { Between = 1 };
    // 0 leaves the input method alone; 1 on, 2 off. Kept in the model only: the
    // .xlsx writer has no way to write it.
    enum ImeMode { ImeNoControl = 0, ImeOn = 1, ImeOff = 2 };

    WorkbookRange range;
    int type = AnyValue;
    int alertStyle = Stop;
    int op = Between;
    QString formula1;        // as given, "=name0"; empty for none
    bool ignoreBlank = true;
    bool inCellDropdown = true;
    bool showInput = true;
    bool showError = true;
    QString inputTitle;
    QString errorTitle;
    QString inputMessage;
    QString errorMessage;
    int imeMode = ImeNoControl;

    bool operator==(const WorkbookValidation &o) const = default;

    // Removes the rectangle from every validation of the list (splitting those
    // it cuts into the pieces left over).
    static void clear(QList<WorkbookValidation> &list, const WorkbookRange &range);
    // Clears v's rectangle and adds v.
    static void place(QList<WorkbookValidation> &list, const WorkbookValidation &v);
    // The validation that covers the cell, or nullptr.
    static WorkbookValidation *at(QList<WorkbookValidation> &list, int col, int row);
};
