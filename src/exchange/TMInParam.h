#pragma once

#include <QString>

class QTableWidget;
class TClientLogTarget;

// The options of one reporting-server request. The log windows and the
// result grid are used only on the user-interface thread; none when null.
struct TMInParam
{
    TClientLogTarget *LogForm = nullptr;
    TClientLogTarget *ErrorLogForm = nullptr;
    TClientLogTarget *ThreadLogForm = nullptr;
    QTableWidget *ResultGrid = nullptr;
    quint8 UseDispatcher = 0;
    quint8 DumpPackets = 0;
    QString ParamText;  // item $61
    QString Param1Text; // item $63
};
