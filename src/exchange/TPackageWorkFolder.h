#pragma once

#include "ReceiveHeldLimit.h"

#include <QHash>
#include <QString>

// The work folder of a package operation (for person files and data packages
// the program folder's "PersonCurrentTemp/"): emptied before use by Prepare
// and deleted when the object goes, on every path, unless it is kept
// (KeepAfterUse: the structure files leave theirs in place). A writer puts the files to
// be packed there; a reader unpacks into it and finds the unpacked files by
// name without regard to case (FindFile), since other installations write
// names in either case.
class TPackageWorkFolder
{
public:
    // Path is the folder's path, with or without a trailing separator.
    explicit TPackageWorkFolder(const QString &Path);
    ~TPackageWorkFolder();
    TPackageWorkFolder(const TPackageWorkFolder &) = delete;
    TPackageWorkFolder &operator=(const TPackageWorkFolder &) = delete;

    // Deletes the folder when it exists and makes it again, empty. False with
    // errorString() when that fails.
    bool Prepare();
    // The folder with a trailing "/".
    QString Path() const { return m_path; }
    // The full path of the file named Name directly in the folder, compared
    // without regard to case; empty when there is none, and for a Name that is
    // not a bare file name (empty, ".", "..", or holding "/", "\" or ":").
    QString FindFile(const QString &Name);
    // Forgets what FindFile listed (after files were added).
    void Rescan() { m_listed = false; }
    QString errorString() const { return m_error; }
    // The folder stays when the object goes.
    void KeepAfterUse() { m_keep = true; }

    // Whether Name is a bare file name that stays inside a folder.
    static bool IsBareFileName(const QString &Name);

private:
    QString m_path;
    QString m_error;
    bool m_listed = false;
    bool m_keep = false;
    QHash<QString, QString> m_files; // lower-case name -> name
};

// The most a received package may inflate to, in bytes (the setting
// MaxPackInflatedMB), for TCompressClass::SetMaxInflated.
qint64 PackageInflatedLimit();

// Deletes Folder with everything in it, silently (one trailing separator is
// removed first). True when it is gone (or was never there).
bool DeleteFolder(const QString &Folder);
