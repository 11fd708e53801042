/*
 * Moves the files of a database folder so that a whole copy survives any interruption. MoveFile
 * renames within one file system; on EXDEV, or when SetCopyEveryMove has set the shared flag, it
 * copies to a prefixed temporary beside the target, fsyncs it, renames it onto the target, syncs
 * the target folder, and only then removes the source. RemoveCopyLeftovers clears those
 * temporaries after an interruption, and SameBytes lets a repeated MoveFile recognise a finished
 * copy whose source was never removed.
 */
#include "DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DatabaseFiles {

QString SystemError()
{
    // strerror reads errno as it is now, so this must run right after the failing call, before
    // another system call can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

QStringList TopLevelFiles(const QString &Folder)
{
    QStringList files;
    const QFileInfoList entries =
        QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries)
        if (e.isFile() && !e.isSymLink())
            files << e.absoluteFilePath();
    return files;
}

namespace {

// Read by every MoveFile in the process; when false, a rename is tried first.
bool copyEveryMove = false;
// Each temporary is this prefix plus the target's name, which lets RemoveCopyLeftovers find it by
// pattern.
const char *const CopyPrefix = ".qv-copy-";

bool syncFile(const QString &FileName)
{
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

void SetCopyEveryMove(bool Copy)
{
    copyEveryMove = Copy;
}

void SyncFolder(const QString &Folder)
{
    // Opening a folder read-only and fsyncing it flushes its entries, which makes renames in it
    // durable.
    syncFile(Folder);
}

QStringList TopLevelNames(const QString &Folder)
{
    QStringList names;
    for (const QString &f : TopLevelFiles(Folder))
        names << QFileInfo(f).fileName();
    return names;
}

bool SameBytes(const QString &A, const QString &B)
{
    QFile a(A), b(B);
    // Files of unequal size fail before any read.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    // The files are compared 1 << 20 = 1048576 bytes at a time, so memory stays bounded for large
    // files.
    constexpr qint64 Block = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray x = a.read(Block), y = b.read(Block);
        // An empty read before the end of a means a read error, which counts as different.
        if (x.isEmpty() || x != y)
            return false;
    }
    // This confirms that b has no bytes beyond a.
    return b.atEnd();
}

void RemoveCopyLeftovers(const QString &Folder)
{
    const QFileInfoList entries = QDir(Folder).entryInfoList({QLatin1String(CopyPrefix) + u'*'},
                                                             QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries)
        QFile::remove(e.absoluteFilePath());
}

bool MoveFile(const QString &From, const QString &To, QString *Error)
{
    if (QFileInfo::exists(To)) {
        if (!SameBytes(From, To)) {
            *Error = QString::fromUtf8("%1 已经存在，与 %2 不同").arg(To, From);
            return false;
        }
        // The copy was whole; the move stopped before the original went.
        if (!QFile::remove(From)) {
            *Error = QStringLiteral("%1: %2").arg(From, SystemError());
            return false;
        }
        return true;
    }
    const QByteArray from = QFile::encodeName(From), to = QFile::encodeName(To);
    // A rename that fails with EXDEV falls through to the copy path.
    if (!copyEveryMove && ::rename(from.constData(), to.constData()) == 0)
        return true;
    if (!copyEveryMove && errno != EXDEV) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(From, To, SystemError());
        return false;
    }
    // Across file systems: the whole copy under a temporary name first.
    const QFileInfo target(To);
    const QString part = target.dir().filePath(QLatin1String(CopyPrefix) + target.fileName());
    // A temporary from an earlier interrupted move is removed first, because QFile::copy does not
    // overwrite an existing file.
    QFile::remove(part);
    QFile source(From);
    if (!source.copy(part) || !syncFile(part)) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(From, part, source.errorString());
        QFile::remove(part);
        return false;
    }
    if (::rename(QFile::encodeName(part).constData(), to.constData()) != 0) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(part, To, SystemError());
        QFile::remove(part);
        return false;
    }
    // The target folder is synced before the source goes, so the rename is on disk before the only
    // other copy is removed.
    SyncFolder(target.absolutePath());
    if (!QFile::remove(From)) {
        *Error = QStringLiteral("%1: %2").arg(From, SystemError());
        return false;
    }
    return true;
}

bool TakeOwner(const QString &FileName, const struct stat &Folder, QString *Error)
{
    const QByteArray name = QFile::encodeName(FileName);
    // Only root can give the file away; other users skip chown and keep ownership.
    if (::geteuid() == 0 && ::chown(name.constData(), Folder.st_uid, Folder.st_gid) != 0) {
        *Error = QStringLiteral("%1: %2").arg(FileName, SystemError());
        return false;
    }
    ::chmod(name.constData(), 0660);
    return true;
}

} // namespace DatabaseFiles
