#pragma once

#include "TPackageLog.h"

class QTextEdit;

// The log of an exchange dialog: each line is appended to the text view,
// after the pending events other than input have been let through (a click
// or a close mid-way would re-enter the data centre), so that the operator sees
// the lines while the operation runs.
class TTextEditLog : public TPackageLog
{
public:
    explicit TTextEditLog(QTextEdit &View) : m_view(View) {}
    void AppendLine(const QString &Line) override;

private:
    QTextEdit &m_view;
};
