#include "TSingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace {

// The title becomes a file name: anything but letters, digits, "-" and "_" is
// replaced, so that no title can reach another folder.
QString lockName(const QString &Title)
{
    QString name;
    for (const QChar c : Title)
        name += (c.isLetterOrNumber() || c == u'-' || c == u'_') ? c : QChar(u'_');
    if (name.isEmpty())
        name = QStringLiteral("_");
    return name + QStringLiteral(".lock");
}

} // namespace

QString TSingleInstance::LockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

TSingleInstance::TSingleInstance(const QString &Title)
    : m_fileName(QDir(LockFolder()).filePath(lockName(Title))), m_lock(std::make_unique<QLockFile>(m_fileName))
{
    // An instance may run for days: its lock never goes stale by age, only when
    // its process is gone.
    m_lock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Acquire()
{
    return m_lock->tryLock(0);
}

bool TSingleInstance::AcquireForRestart(int WaitMs)
{
    return m_lock->tryLock(qMax(0, WaitMs));
}

bool TSingleInstance::Held() const
{
    return m_lock->isLocked();
}
