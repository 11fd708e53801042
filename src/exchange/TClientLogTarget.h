#pragma once

#include <QString>

// A log window of the reporting-server requests: lines are appended to it.
// The client thread calls it only on the user-interface thread.
class TClientLogTarget
{
public:
    virtual ~TClientLogTarget() = default;
    virtual void AppendLine(const QString &Line) = 0;
};
