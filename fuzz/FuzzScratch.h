#pragma once

// A scratch folder for the targets that hand their input to a reader as a file:
// in /dev/shm where there is one (no disk writes), made once per run, gone at its end.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

inline QString fuzzScratchFolder(const char *target)
{
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
                             + QStringLiteral("/qv-fuzz-") + QLatin1String(target) + QStringLiteral("-XXXXXX"));
    if (!dir.isValid())
        abort();
    return dir.path();
}
