#pragma once

#include <QFile>
#include <QtGlobal>

namespace qvtest {

// How far this process's resident size rose above where it stood when the
// object was made: the peak (VmHWM) is set back to the present size first
// (writing "5" to /proc/self/clear_refs), so a peak of earlier work does not
// count. Where the peak cannot be set back, the growth counts from the
// process's start (a stricter measure).
class PeakMemory
{
public:
    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        m_startKb = value("VmRSS:");
    }

    qint64 growthMb() const { return (value("VmHWM:") - m_startKb) / 1024; }

private:
    static qint64 value(const char *Key)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(Key))
                return line.mid(qstrlen(Key)).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }

    qint64 m_startKb = 0;
};

} // namespace qvtest
