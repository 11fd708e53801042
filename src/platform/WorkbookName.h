#pragma once

#include <QString>

// A defined name of a workbook: "name0" referring to "=参考参数!$A$2:$A$11".
// A name local to one sheet carries that sheet's name and "!" in front
// ("Sheet2!Sales"), as the writer takes it.
struct WorkbookName
{
    QString name;
    QString reference;   // with its leading "="

    bool operator==(const WorkbookName &o) const = default;
};
