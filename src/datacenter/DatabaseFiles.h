#pragma once

#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Moving the files of a database folder while its server is stopped: the
// folder backup and restore, and the repair after one of them was interrupted.
namespace DatabaseFiles {

// The regular files directly inside Folder, as full paths (sorted; no links).
QStringList TopLevelFiles(const QString &Folder);
// Moves a file, also to another disk (copied, then the original removed). An
// existing target is never replaced.
bool MoveFile(const QString &From, const QString &To, QString *Error);
// Moves every entry (files and folders) of From into To; the moved targets are
// appended to Moved so that a failure can move them back.
bool MoveEntries(const QString &From, const QString &To, QStringList *Moved, QString *Error);
// The file belongs to whoever owns the database folder (the server's user),
// so that the server can read and write it.
bool TakeOwner(const QString &FileName, const struct stat &Folder, QString *Error);
// The system's text of errno.
QString SystemError();

} // namespace DatabaseFiles
