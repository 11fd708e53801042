/*
 * Shows each log line in an exchange dialog's text view while the operation runs.
 */
#include "TTextEditLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextEdit>

void TTextEditLog::AppendLine(const QString &Line)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_view.append(Line);
}
