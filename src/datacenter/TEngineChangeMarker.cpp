/*
 * Records, in a JSON note kept for each database of one server, how far a backup or restore that
 * moves database files and changes table engines has got, and uses the note to undo or complete an
 * interrupted run. Write and SetPhase save the phase with the work, database and aside folders and
 * the file lists, and Finish deletes the note. Repair loads it: while old files may still be
 * aside, CheckOldFiles proves every move back possible, the service stops, and the files go back.
 * Then every table is turned back to InnoDB, and if that fails after a swap, the old files replace
 * the restored ones.
 */
#include "TEngineChangeMarker.h"

#include "CheckedSaveFile.h"
#include "DataCenterSql.h"
#include "DatabaseFiles.h"
#include "MessageRoutine.h"
#include "ServiceController.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TTableEngines.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

namespace {

// Gives each phase the text stored as the note's "phase"; the final return is reached only by a
// value outside the enumeration, which is written as Engines.
const char *phaseName(TEngineChangeMarker::Phase Step)
{
    switch (Step) {
    case TEngineChangeMarker::Phase::Work: return "work";
    case TEngineChangeMarker::Phase::Engines: return "engines";
    case TEngineChangeMarker::Phase::Aside: return "aside";
    case TEngineChangeMarker::Phase::In: return "in";
    case TEngineChangeMarker::Phase::Swapped: return "swapped";
    case TEngineChangeMarker::Phase::Back: return "back";
    }
    return "engines";
}

// Tries the six phase texts in turn; an unmatched name leaves *Step as it was and returns false.
bool phaseOf(const QString &Name, TEngineChangeMarker::Phase *Step)
{
    for (auto p : {TEngineChangeMarker::Phase::Work, TEngineChangeMarker::Phase::Engines,
                   TEngineChangeMarker::Phase::Aside, TEngineChangeMarker::Phase::In,
                   TEngineChangeMarker::Phase::Swapped, TEngineChangeMarker::Phase::Back})
        if (Name == QLatin1String(phaseName(p))) {
            *Step = p;
            return true;
        }
    return false;
}

// The engine changes of a large database take minutes per table.
constexpr int RepairReadTimeoutSeconds = 6 * 3600;
constexpr int ServiceTimeoutMs = 120000;

// These are the phases in which old files may still sit in the aside folder and must go back;
// after Swapped the archive's files stand and only the engines need repair.
bool notSwappedYet(TEngineChangeMarker::Phase Step)
{
    return Step == TEngineChangeMarker::Phase::Aside || Step == TEngineChangeMarker::Phase::In
           || Step == TEngineChangeMarker::Phase::Back;
}

void step(const QString &Point)
{
    if (TEngineChangeMarker::StepHook)
        TEngineChangeMarker::StepHook(Point);
}

// Used when old files are found in neither place; nothing was deleted because the check runs
// before any removal.
QString missingAside(const QString &Folder, const QString &What)
{
    return QString::fromUtf8("上次恢复数据库没有完成。原有的数据库文件在文件夹 %1 中，现在那里找不到全部文件（缺少 %2）。"
                             "请让该文件夹重新可用（例如接上它所在的磁盘）后再启动程序；在此之前数据库文件夹中的文件一个也没有删除。")
        .arg(QDir::toNativeSeparators(Folder), What);
}

} // namespace

std::function<void(const QString &Point)> TEngineChangeMarker::StepHook;

// The note's path is fixed here; an empty path (no valid database name) makes Write fail and Load
// find no note.
TEngineChangeMarker::TEngineChangeMarker(const QString &ConnectionText)
    : m_connection(ConnectionText), m_file(FileFor(ConnectionText))
{
}

bool TEngineChangeMarker::Exists(const QString &ConnectionText)
{
    const QString file = FileFor(ConnectionText);
    return !file.isEmpty() && QFileInfo::exists(file);
}

QString TEngineChangeMarker::FileFor(const QString &ConnectionText)
{
    TConnectionText text;
    TConnectionText::Parse(ConnectionText, &text);
    // The database names the file: a name that is not one (a path, a line
    // end) names none, so no note is written, read or removed for it.
    if (text.DatabaseName().isEmpty())
        return QString();
    QString folder = SysVar.SysPath;
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + u'/';
    // One note per database of one server: the same name on another server
    // is another database.
    const QByteArray server = (text.Host + u':' + QString::number(text.Port)).toUtf8();
    // The first 12 hex digits of the SHA-1 of "host:port" tell servers apart: database "HR" on
    // db1:3306 gives databak/engine-change-hr-<those digits>.json, and "hr" shares that note.
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(server, QCryptographicHash::Sha1).toHex().left(12));
    return folder + QStringLiteral("databak/engine-change-") + text.Database.toLower() + u'-' + tag
           + QStringLiteral(".json");
}

// m_state takes S only after the file is saved, so a failed write leaves the last phase that
// reached the disk.
bool TEngineChangeMarker::Write(const State &S, QString *Error)
{
    QJsonObject o;
    o.insert(QStringLiteral("phase"), QLatin1String(phaseName(S.Step)));
    o.insert(QStringLiteral("workFolder"), S.WorkFolder);
    o.insert(QStringLiteral("databaseFolder"), S.DatabaseFolder);
    o.insert(QStringLiteral("asideFolder"), S.AsideFolder);
    // Lists are written only when one is non-empty; a note without them takes its old files from
    // whatever the aside folder holds.
    if (!S.OldFiles.isEmpty() || !S.ArchiveFiles.isEmpty()) {
        o.insert(QStringLiteral("oldFiles"), QJsonArray::fromStringList(S.OldFiles));
        o.insert(QStringLiteral("archiveFiles"), QJsonArray::fromStringList(S.ArchiveFiles));
    }
    if (m_file.isEmpty()) {
        *Error = QString::fromUtf8("连接设置中的数据库名称无效，不能记录备份或恢复的进度");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath())) {
        *Error = QString::fromUtf8("无法建立文件夹: ") + QFileInfo(m_file).absolutePath();
        return false;
    }
    QString error;
    if (!CheckedSaveFile::save(m_file, QJsonDocument(o).toJson(), &error)) {
        *Error = m_file + QStringLiteral(": ") + error;
        return false;
    }
    m_state = S;
    return true;
}

bool TEngineChangeMarker::SetPhase(Phase Step, QString *Error)
{
    State s = m_state;
    s.Step = Step;
    return Write(s, Error);
}

// A failed removal is not reported; the note stays and the next Repair loads it again.
void TEngineChangeMarker::Finish()
{
    QFile::remove(m_file);
}

// Only a file that cannot be opened returns false; at most 1 MiB is parsed, and anything that is
// not a JSON object reads as phase Engines with no folders or lists.
bool TEngineChangeMarker::Read(const QString &FileName, State *S)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(f.read(1 << 20)).object();
    State s;
    if (!phaseOf(o.value(QStringLiteral("phase")).toString(), &s.Step))
        s.Step = Phase::Engines; // a damaged note: at least the tables are checked
    s.WorkFolder = o.value(QStringLiteral("workFolder")).toString();
    s.DatabaseFolder = o.value(QStringLiteral("databaseFolder")).toString();
    s.AsideFolder = o.value(QStringLiteral("asideFolder")).toString();
    const auto names = [&o](const char *Key) {
        QStringList list;
        for (const QJsonValue &v : o.value(QLatin1String(Key)).toArray())
            if (!v.toString().isEmpty())
                list << v.toString();
        return list;
    };
    s.OldFiles = names("oldFiles");
    s.ArchiveFiles = names("archiveFiles");
    *S = s;
    return true;
}

void TEngineChangeMarker::RemoveWorkFolder(const QString &Folder)
{
    // Only a folder the run made (its name tells), whatever the note says.
    const QString name = QFileInfo(Folder).fileName();
    if (Folder.isEmpty()
        || !(name.startsWith(QLatin1String(".qv-backup-")) || name.startsWith(QLatin1String(".qv-restore-"))))
        return;
    QDir(Folder).removeRecursively();
}

bool TEngineChangeMarker::Load()
{
    State s;
    if (!Read(m_file, &s))
        return false;
    m_state = s;
    return true;
}

namespace {

// The old files of a note: by name as it lists them; a note that lists none
// (written by an earlier version) takes what its aside folder holds.
QStringList oldNames(const TEngineChangeMarker::State &S)
{
    // A note that lists archive files but no old ones gives an empty list here, not the aside
    // folder's contents.
    const bool listed = !S.OldFiles.isEmpty() || !S.ArchiveFiles.isEmpty();
    return listed ? S.OldFiles : DatabaseFiles::TopLevelNames(S.AsideFolder);
}

} // namespace

namespace {

// Why a file cannot be moved out of its place (empty when it can): it must be
// readable (a move across disks copies it) and neither immutable nor
// append-only. A folder must take the moves: writable and enterable.
QString cannotMove(const QString &Path, bool Folder)
{
    const QByteArray path = QFile::encodeName(Path);
    // access judges by the real user: a file needs read permission, a folder write and search
    // permission to take entries in or out.
    if (::access(path.constData(), Folder ? (W_OK | X_OK) : R_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct statx sx {};
    // A link's own attributes are read; when statx fails, only the access test decides.
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0
        && (sx.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0)
        return QString::fromUtf8("被设为不可更改");
    return QString();
}

QString cannotPutBack(const QString &Folder, const QString &What)
{
    return QString::fromUtf8("上次恢复数据库没有完成。原有的数据库文件在文件夹 %1 中，现在无法把它们放回（%2）。"
                             "请让该文件夹和数据库的文件夹可以读写后再启动程序；在此之前数据库文件夹中的文件一个也没有删除。")
        .arg(QDir::toNativeSeparators(Folder), What);
}

} // namespace

// Changes nothing: it proves that the database folder exists, that every old file is where the
// phase allows, that copies found in both places agree, and that each file and folder the put-back
// touches can be moved.
bool TEngineChangeMarker::CheckOldFiles(QString *Error) const
{
    const State &s = m_state;
    if (s.DatabaseFolder.isEmpty() || !QFileInfo(s.DatabaseFolder).isDir()) {
        *Error = QString::fromUtf8("上次恢复数据库没有完成，找不到数据库的文件夹: ") + s.DatabaseFolder;
        return false;
    }
    const QStringList old = oldNames(s);
    if (old.isEmpty() && s.ArchiveFiles.isEmpty()) {
        *Error = missingAside(s.AsideFolder, QString::fromUtf8("全部文件"));
        return false;
    }
    // From "in" on the database folder holds the archive's files: every old
    // one must be aside.
    const bool archiveIn = s.Step == Phase::In || s.Step == Phase::Swapped;
    const QDir aside(s.AsideFolder), database(s.DatabaseFolder);
    QStringList missing, blocked;
    bool anyAside = false;
    for (const QString &name : old) {
        const bool isAside = QFileInfo(aside.filePath(name)).isFile();
        const bool isIn = QFileInfo(database.filePath(name)).isFile();
        // Before In, a file found in both places passes only when both hold the same bytes;
        // differing copies stop everything.
        if (archiveIn ? !isAside : !isAside && !isIn) {
            missing << name;
        } else if (!archiveIn && isAside && isIn
                   && !DatabaseFiles::SameBytes(aside.filePath(name), database.filePath(name))) {
            *Error = QString::fromUtf8("上次恢复数据库没有完成。文件 %1 在 %2 和 %3 中各有一个，内容不同，无法判断哪一个是原有的；"
                                       "两个都没有删除，请联系管理员。")
                         .arg(name, QDir::toNativeSeparators(s.AsideFolder), QDir::toNativeSeparators(s.DatabaseFolder));
            return false;
        } else if (isAside) {
            anyAside = true;
            const QString why = cannotMove(aside.filePath(name), false);
            if (!why.isEmpty())
                blocked << name + QStringLiteral(": ") + why;
        }
    }
    if (!missing.isEmpty()) {
        *Error = missingAside(s.AsideFolder, missing.join(QStringLiteral(", ")));
        return false;
    }
    // Every move back must be able to happen before the first file goes.
    QString why = cannotMove(s.DatabaseFolder, true);
    if (!why.isEmpty())
        blocked.prepend(QDir::toNativeSeparators(s.DatabaseFolder) + QStringLiteral(": ") + why);
    if (anyAside && !(why = cannotMove(s.AsideFolder, true)).isEmpty())
        blocked.prepend(QDir::toNativeSeparators(s.AsideFolder) + QStringLiteral(": ") + why);
    // From In on, the archive's files present in the database folder are removed first, so each
    // must pass the same test.
    if (archiveIn) {
        for (const QString &name : s.ArchiveFiles) {
            const QString path = database.filePath(name);
            if (QFileInfo(path).isFile() && !(why = cannotMove(path, false)).isEmpty())
                blocked << name + QStringLiteral(": ") + why;
        }
    }
    if (!blocked.isEmpty()) {
        *Error = cannotPutBack(s.AsideFolder, blocked.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

// Handles only phases Aside, In, Back and Swapped. It stops the service, leaves it stopped and
// moves the old files back, so the caller must start the service again.
bool TEngineChangeMarker::PutBack(const QString &ServiceName, bool TablesMayBeInnoDb, QString *Error)
{
    if (!notSwappedYet(m_state.Step) && m_state.Step != Phase::Swapped) {
        *Error = QStringLiteral("no restore to put back");
        return false;
    }
    // Nothing is changed, stopped or removed unless every old file can go back.
    if (!CheckOldFiles(Error))
        return false;
    const QString where = QString::fromUtf8("; 原有的数据库文件在 ") + QDir::toNativeSeparators(m_state.AsideFolder);
    QString error;
    // ToMyIsamAndStop converts and stops the service itself, so only the other branch stops it
    // separately.
    if (m_state.Step == Phase::Swapped && TablesMayBeInnoDb) {
        // The server may know the archive's tables as InnoDB: they become
        // MyISAM first, so that it forgets them with the files.
        std::unique_ptr<TMySQLDataCenter> own =
            TMySQLDataCenter::OpenForLongStatements(m_connection, RepairReadTimeoutSeconds, &error);
        if (!own || !TTableEngines::ToMyIsamAndStop(*own, m_state.DatabaseFolder, ServiceName,
                                                    ServiceTimeoutMs, {}, &error)) {
            *Error = error + where;
            return false;
        }
    } else if (!ServiceController::Stop(ServiceName, ServiceTimeoutMs, &error)) {
        *Error = QString::fromUtf8("数据库服务没有停止: ") + error + where;
        return false;
    }
    if (!moveOldFilesBack(&error)) {
        *Error = QString::fromUtf8("原有的数据库文件没有全部放回，它们在 %1: %2")
                     .arg(QDir::toNativeSeparators(m_state.AsideFolder), error);
        return false;
    }
    return true;
}

// Works in two recorded stages: the archive's files are removed and the phase becomes Back, then
// the old files move in and the phase becomes Engines. A rerun at Back skips the removals and
// moves only the files still aside.
bool TEngineChangeMarker::moveOldFilesBack(QString *Error)
{
    const QStringList old = oldNames(m_state);
    const QDir aside(m_state.AsideFolder), database(m_state.DatabaseFolder);
    DatabaseFiles::RemoveCopyLeftovers(database.path());
    DatabaseFiles::RemoveCopyLeftovers(aside.path());
    if (m_state.Step == Phase::In || m_state.Step == Phase::Swapped) {
        // Every old file is aside (checked): what the note names as the
        // archive's is removed; a note that names none (an earlier version's)
        // removes only the files whose old counterpart is aside.
        const QStringList archive = m_state.ArchiveFiles.isEmpty() ? old : m_state.ArchiveFiles;
        int removed = 0;
        for (const QString &name : std::as_const(archive)) {
            const QString path = database.filePath(name);
            if (!QFileInfo(path).isFile())
                continue;
            if (old.contains(name) && !QFileInfo(aside.filePath(name)).isFile())
                continue; // never: the check found every old file aside
            if (!QFile::remove(path)) {
                *Error = path + QStringLiteral(": ") + DatabaseFiles::SystemError();
                return false;
            }
            step(QStringLiteral("back-out:%1").arg(++removed));
        }
        // The folder is synced before the note advances, both here and before Engines.
        DatabaseFiles::SyncFolder(database.path());
        if (!SetPhase(Phase::Back, Error))
            return false;
    }
    // The folder's status is read once, and each moved file is handed to TakeOwner with it;
    // TakeOwner's errors do not stop the put-back.
    struct stat folderStat {};
    ::stat(QFile::encodeName(database.path()).constData(), &folderStat);
    int back = 0;
    for (const QString &name : old) {
        const QString from = aside.filePath(name), to = database.filePath(name);
        if (!QFileInfo(from).isFile())
            continue; // put back by an earlier, interrupted put-back
        if (!DatabaseFiles::MoveFile(from, to, Error))
            return false;
        QString ignored;
        DatabaseFiles::TakeOwner(to, folderStat, &ignored);
        step(QStringLiteral("back-in:%1").arg(++back));
    }
    DatabaseFiles::SyncFolder(database.path());
    // Engines keeps the note, which now asks for the engine repair that Repair performs before
    // calling Finish.
    return SetPhase(Phase::Engines, Error);
}

// Puts back the files of a run stopped before its swap, with no engine work and no restart. With
// no note or in any other phase it returns true and does nothing, and a failure is also logged.
bool TEngineChangeMarker::PutBackFiles(const QString &ConnectionText, const QString &ServiceName, QString *Error)
{
    TEngineChangeMarker note(ConnectionText);
    if (!note.Load() || !notSwappedYet(note.Current().Step))
        return true;
    if (note.PutBack(ServiceName, false, Error))
        return true;
    qWarning("an interrupted restore could not be undone: %s", qUtf8Printable(*Error));
    return false;
}

// Returns true when there is no note. Otherwise it puts back and restarts an unswapped run, turns
// the tables to InnoDB, and after a failed swap brings the old files back and converts again; the
// work folder and note go only on success.
bool TEngineChangeMarker::Repair(TBaseDataCenter &Dc, const QString &ConnectionText, QString *Report)
{
    TEngineChangeMarker note(ConnectionText);
    if (!note.Load())
        return true;
    const Phase first = note.Current().Step;
    const bool listed = !note.Current().OldFiles.isEmpty();
    const auto failed = [&](const QString &Why) {
        qWarning("an interrupted backup or restore was not repaired: %s", qUtf8Printable(Why));
        if (Report)
            *Report = Why;
        return false;
    };
    const QString service = SysVar.DataBaseServiceName;
    // The service comes back and Dc connects again after a put-back (its
    // own repair is this one: the caller holds the run lock).
    const auto restart = [&](QString *Error) {
        if (!ServiceController::Start(service, ServiceTimeoutMs, Error))
            return false;
        Dc.Connect(*Error);
        return Error->isEmpty();
    };
    // Uses its own connection with the six-hour timeout; it collects the tables changed back in
    // Changed and drops stored code only when Stored is set. Exceptions become Error.
    const auto toInnoDb = [&](QStringList *Changed, bool Stored, QString *Error) {
        try {
            std::unique_ptr<TMySQLDataCenter> own =
                TMySQLDataCenter::OpenForLongStatements(Dc.FConnectionString, RepairReadTimeoutSeconds, Error);
            if (!own)
                return false;
            step(QStringLiteral("repair:innodb"));
            TTableEngines::DropArchiveRegistrationTables(*own);
            *Changed = TTableEngines::ChangeBackToInnoDb(*own);
            if (Stored)
                TTableEngines::DropStoredCode(*own);
            return true;
        } catch (const std::exception &e) {
            *Error = DataCenterSql::ErrorText(e);
            return false;
        }
    };
    QString why;
    // Old files still aside go back first, with the service restarted and Dc reconnected.
    if (notSwappedYet(first) && (!note.PutBack(service, false, &why) || !restart(&why)))
        return failed(why);
    QStringList changed;
    QString undone;
    if (!toInnoDb(&changed, first == Phase::Swapped, &why)) {
        // Before a swap the old database is already in place, so an engine failure has no
        // fallback.
        if (first != Phase::Swapped)
            return failed(why);
        // The restored database does not open with every table InnoDB: the
        // old one, whose files are still aside, comes back.
        QString error;
        // Passing true turns the archive's tables to MyISAM before the stop; the second conversion
        // keeps stored code because the old database is back.
        if (!note.PutBack(service, true, &error) || !restart(&error) || !toInnoDb(&changed, false, &error))
            return failed(why + QStringLiteral("; ") + error);
        undone = QString::fromUtf8("上次恢复数据库没有完成: 恢复的数据表无法改为 InnoDB 表（%1），原有的数据库已经放回。").arg(why);
        ShowMsg(undone, 1);
    }
    // The old files of a restore go only now, with every table of the
    // database open as InnoDB.
    RemoveWorkFolder(note.Current().WorkFolder);
    note.Finish();
    const char *which = !undone.isEmpty()          ? "the old one (the restored tables could not become InnoDB)"
                        : first == Phase::Swapped ? "the archive's (the restore was completed)"
                        : listed || notSwappedYet(first) ? "the old one (the restore was undone)"
                                                         : "the one from before the interrupted run";
    TTableEngines::LogChangedBack(changed,
                                  QStringLiteral("an interrupted backup or restore was repaired: the database is ")
                                      + QLatin1String(which),
                                  true);
    if (Report)
        *Report = undone.isEmpty() ? QString::fromUtf8("上次的备份或恢复没有完成: %1 个数据表已改回 InnoDB").arg(changed.size())
                                   : undone;
    return true;
}
