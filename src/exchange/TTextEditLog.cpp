#include "TTextEditLog.h"

#include <QCoreApplication>
#include <QTextEdit>

void TTextEditLog::AppendLine(const QString &Line)
{
    QCoreApplication::processEvents();
    m_view.append(Line);
}
