#include "DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace DatabaseFiles {

QString SystemError()
{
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

bool MoveFile(const QString &From, const QString &To, QString *Error)
{
    if (QFileInfo::exists(To)) {
        *Error = QString::fromUtf8("%1 已经存在").arg(To);
        return false;
    }
    if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    if (errno != EXDEV) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(From, To, SystemError());
        return false;
    }
    QFile source(From);
    if (!source.copy(To)) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(From, To, source.errorString());
        return false;
    }
    if (!QFile::remove(From)) {
        QFile::remove(To);
        *Error = QStringLiteral("%1: %2").arg(From, source.errorString());
        return false;
    }
    return true;
}

bool MoveEntries(const QString &From, const QString &To, QStringList *Moved, QString *Error)
{
    const QFileInfoList entries =
        QDir(From).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries) {
        const QString target = QDir(To).filePath(e.fileName());
        if (e.isDir() && !e.isSymLink()) {
            // A folder inside a database folder: renamed whole (same disk) or
            // moved entry by entry.
            if (::rename(QFile::encodeName(e.absoluteFilePath()).constData(), QFile::encodeName(target).constData())
                != 0) {
                if (errno != EXDEV || !QDir().mkpath(target)
                    || !MoveEntries(e.absoluteFilePath(), target, Moved, Error)
                    || !QDir().rmdir(e.absoluteFilePath())) {
                    if (Error->isEmpty())
                        *Error = QStringLiteral("%1 -> %2: %3").arg(e.absoluteFilePath(), target, SystemError());
                    return false;
                }
                continue;
            }
        } else if (!MoveFile(e.absoluteFilePath(), target, Error)) {
            return false;
        }
        Moved->append(target);
    }
    return true;
}

bool TakeOwner(const QString &FileName, const struct stat &Folder, QString *Error)
{
    const QByteArray name = QFile::encodeName(FileName);
    if (::geteuid() == 0 && ::chown(name.constData(), Folder.st_uid, Folder.st_gid) != 0) {
        *Error = QStringLiteral("%1: %2").arg(FileName, SystemError());
        return false;
    }
    ::chmod(name.constData(), 0660);
    return true;
}

} // namespace DatabaseFiles
