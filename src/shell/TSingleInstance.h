#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Keeps the program to one running instance per user: a lock file named after
// the application title in the user's runtime folder (XDG_RUNTIME_DIR, else the
// temporary folder). The lock is held until this object is destroyed or the
// process ends; a lock left by a process that no longer runs is taken over.
class TSingleInstance
{
public:
    explicit TSingleInstance(const QString &Title);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // An ordinary start: true when this instance now holds the lock, false when
    // another instance holds it.
    bool Acquire();
    // A restart: the instance that started this one is ending. Waits up to
    // WaitMs for its lock and takes it: true. When it is still held after that,
    // another instance runs, and the restart is a second start like any other:
    // false.
    bool AcquireForRestart(int WaitMs);

    bool Held() const;
    QString FileName() const { return m_fileName; }

    // Where the lock files live.
    static QString LockFolder();

private:
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
};
