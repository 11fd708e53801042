#pragma once

#include "TPackageLog.h"

class QTextEdit;

// The log of an exchange dialog: each line is appended to the text view,
// after the pending events have been let through, so that the operator sees
// the lines while the operation runs.
class TTextEditLog : public TPackageLog
{
public:
    explicit TTextEditLog(QTextEdit &View) : m_view(View) {}
    void AppendLine(const QString &Line) override;

private:
    QTextEdit &m_view;
};
