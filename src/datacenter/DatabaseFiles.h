#pragma once

#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Moving the files of a database folder while its server is stopped: the
// folder backup and restore, and the repair after one of them was interrupted.
namespace DatabaseFiles {

// The regular files directly inside Folder, as full paths (sorted; no links).
QStringList TopLevelFiles(const QString &Folder);
// The names (no folder) of TopLevelFiles.
QStringList TopLevelNames(const QString &Folder);
// Moves a file so that at every moment at least one whole copy of it stands
// under its own name: a rename where both are on one file system; otherwise
// a copy under a temporary name beside the target, synced, renamed to the
// target, and only then the original removed. A target that already exists
// with the same bytes is a move interrupted after its copy: the original
// goes. A target with other bytes is never replaced (false, both kept).
bool MoveFile(const QString &From, const QString &To, QString *Error);
// Whether two files hold the same bytes (read in blocks).
bool SameBytes(const QString &A, const QString &B);
// Removes what an interrupted copy of MoveFile left in Folder: only its own
// temporary files, never a whole file.
void RemoveCopyLeftovers(const QString &Folder);
// Syncs a folder, so that the renames in it are on the disk.
void SyncFolder(const QString &Folder);
// A seam for tests: every move copies as across file systems.
void SetCopyEveryMove(bool Copy);
// The file belongs to whoever owns the database folder (the server's user),
// so that the server can read and write it.
bool TakeOwner(const QString &FileName, const struct stat &Folder, QString *Error);
// The system's text of errno.
QString SystemError();

} // namespace DatabaseFiles
