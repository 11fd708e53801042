#pragma once

#include <QString>
#include <QStringList>

// Where a package operation writes its progress lines: the exchange dialogs
// give a text view (TTextEditLog), tests a recorder. Every package operation
// (person files, unit person packages, data packages, structure files) takes
// one of these, and may be given none.
class TPackageLog
{
public:
    virtual ~TPackageLog() = default;
    virtual void AppendLine(const QString &Line) = 0;
};

// Keeps the lines, for work on another thread whose lines reach the real log
// on the log's own thread afterwards.
class TPackageLogLines : public TPackageLog
{
public:
    void AppendLine(const QString &Line) override { Lines << Line; }
    QStringList Lines;
};

// Appends Line to Log when there is one.
inline void AppendLog(TPackageLog *Log, const QString &Line)
{
    if (Log)
        Log->AppendLine(Line);
}
