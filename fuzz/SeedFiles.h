#pragma once

// What the seed writers share: a file written whole, and a count of the
// files that could not be written or read, which decides their exit status.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

inline int g_failures = 0;

inline void put(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size()) {
        fprintf(stderr, "cannot write %s\n", qPrintable(Path));
        ++g_failures;
    }
}
