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

#include <exception>

namespace {

QSet<QString> &heldFiles()
{
    static QSet<QString> held;
    return held;
}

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

QString missingAside(const QString &Folder, const QString &What)
{
    return QString::fromUtf8("上次恢复数据库没有完成。原有的数据库文件在文件夹 %1 中，现在那里找不到全部文件（缺少 %2）。"
                             "请让该文件夹重新可用（例如接上它所在的磁盘）后再启动程序；在此之前数据库文件夹中的文件一个也没有删除。")
        .arg(QDir::toNativeSeparators(Folder), What);
}

} // namespace

std::function<void(const QString &Point)> TEngineChangeMarker::StepHook;

TEngineChangeMarker::TEngineChangeMarker(const QString &ConnectionText) : m_file(FileFor(ConnectionText)) {}

TEngineChangeMarker::~TEngineChangeMarker()
{
    if (m_held)
        heldFiles().remove(m_file);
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
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(server, QCryptographicHash::Sha1).toHex().left(12));
    return folder + QStringLiteral("databak/engine-change-") + text.Database.toLower() + u'-' + tag
           + QStringLiteral(".json");
}

bool TEngineChangeMarker::Write(const State &S, QString *Error)
{
    QJsonObject o;
    o.insert(QStringLiteral("phase"), QLatin1String(phaseName(S.Step)));
    o.insert(QStringLiteral("workFolder"), S.WorkFolder);
    o.insert(QStringLiteral("databaseFolder"), S.DatabaseFolder);
    o.insert(QStringLiteral("asideFolder"), S.AsideFolder);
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
    if (!m_held) {
        m_held = true;
        heldFiles().insert(m_file);
    }
    return true;
}

bool TEngineChangeMarker::SetPhase(Phase Step, QString *Error)
{
    State s = m_state;
    s.Step = Step;
    return Write(s, Error);
}

void TEngineChangeMarker::Finish()
{
    QFile::remove(m_file);
    if (m_held)
        heldFiles().remove(m_file);
    m_held = false;
}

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

bool TEngineChangeMarker::HeldHere(const QString &FileName)
{
    return heldFiles().contains(FileName);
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
    if (!m_held) {
        m_held = true;
        heldFiles().insert(m_file);
    }
    return true;
}

namespace {

// The old files of a note: by name as it lists them; a note that lists none
// (written by an earlier version) takes what its aside folder holds.
QStringList oldNames(const TEngineChangeMarker::State &S)
{
    const bool listed = !S.OldFiles.isEmpty() || !S.ArchiveFiles.isEmpty();
    return listed ? S.OldFiles : DatabaseFiles::TopLevelNames(S.AsideFolder);
}

} // namespace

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
    const QDir aside(s.AsideFolder), database(s.DatabaseFolder);
    QStringList missing;
    for (const QString &name : old) {
        const bool isAside = QFileInfo(aside.filePath(name)).isFile();
        const bool isIn = QFileInfo(database.filePath(name)).isFile();
        // From "in" on the database folder holds the archive's files: every
        // old one must be aside.
        if (s.Step == Phase::In ? !isAside : !isAside && !isIn) {
            missing << name;
        } else if (s.Step != Phase::In && isAside && isIn
                   && !DatabaseFiles::SameBytes(aside.filePath(name), database.filePath(name))) {
            *Error = QString::fromUtf8("上次恢复数据库没有完成。文件 %1 在 %2 和 %3 中各有一个，内容不同，无法判断哪一个是原有的；"
                                       "两个都没有删除，请联系管理员。")
                         .arg(name, QDir::toNativeSeparators(s.AsideFolder), QDir::toNativeSeparators(s.DatabaseFolder));
            return false;
        }
    }
    if (!missing.isEmpty()) {
        *Error = missingAside(s.AsideFolder, missing.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

bool TEngineChangeMarker::PutBackOldFiles(QString *Error)
{
    if (!notSwappedYet(m_state.Step)) {
        *Error = QStringLiteral("no restore to put back");
        return false;
    }
    if (!CheckOldFiles(Error))
        return false;
    const QStringList old = oldNames(m_state);
    const QDir aside(m_state.AsideFolder), database(m_state.DatabaseFolder);
    DatabaseFiles::RemoveCopyLeftovers(database.path());
    DatabaseFiles::RemoveCopyLeftovers(aside.path());
    if (m_state.Step == Phase::In) {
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
                continue; // never: the check above found every old file aside
            if (!QFile::remove(path)) {
                *Error = path + QStringLiteral(": ") + DatabaseFiles::SystemError();
                return false;
            }
            step(QStringLiteral("back-out:%1").arg(++removed));
        }
        DatabaseFiles::SyncFolder(database.path());
        if (!SetPhase(Phase::Back, Error))
            return false;
    }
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
    return SetPhase(Phase::Engines, Error);
}

void TEngineChangeMarker::PutBackFiles(const QString &ConnectionText, const QString &ServiceName)
{
    const QString file = FileFor(ConnectionText);
    State s;
    if (HeldHere(file) || !Read(file, &s) || !notSwappedYet(s.Step))
        return;
    TEngineChangeMarker note(ConnectionText);
    if (!note.Load())
        return;
    QString error;
    // Nothing is stopped or touched unless every old file is there to go back.
    if (!note.CheckOldFiles(&error)) {
        qWarning("an interrupted restore could not be undone: %s", qUtf8Printable(error));
        ShowMsg(error, 1);
        return;
    }
    if (!ServiceController::Stop(ServiceName, ServiceTimeoutMs, &error)) {
        qWarning("an interrupted restore: the database service did not stop, the old files stay in %s: %s",
                 qUtf8Printable(s.AsideFolder), qUtf8Printable(error));
        return;
    }
    if (!note.PutBackOldFiles(&error)) {
        qWarning("an interrupted restore could not be undone: %s", qUtf8Printable(error));
        ShowMsg(QString::fromUtf8("上次恢复数据库没有完成，原有的数据库文件没有全部放回（它们在 %1）: %2")
                    .arg(QDir::toNativeSeparators(s.AsideFolder), error),
                1);
    }
}

bool TEngineChangeMarker::undoSwap(TBaseDataCenter &Dc, const QString &ConnectionText, QString *Error)
{
    // Every table to MyISAM first, so that InnoDB forgets the restored ones;
    // then, with the server stopped, the database folder holds the archive's
    // files and every old one is aside: the put-back of a restore caught
    // while moving in.
    try {
        std::unique_ptr<TMySQLDataCenter> own =
            TMySQLDataCenter::OpenForLongStatements(Dc.FConnectionString, RepairReadTimeoutSeconds, Error);
        if (!own)
            return false;
        TTableEngines::Change(*own, TTableEngines::TablesNotIn(*own, QStringLiteral("MyISAM")), QStringLiteral("MyISAM"));
    } catch (const std::exception &e) {
        *Error = DataCenterSql::ErrorText(e);
        return false;
    }
    {
        TEngineChangeMarker note(ConnectionText);
        if (!note.Load()) {
            *Error = QStringLiteral("the note is gone");
            return false;
        }
        if (!ServiceController::Stop(SysVar.DataBaseServiceName, ServiceTimeoutMs, Error))
            return false;
        const bool back = note.SetPhase(Phase::In, Error) && note.PutBackOldFiles(Error);
        QString ignored;
        if (!back) {
            ServiceController::Start(SysVar.DataBaseServiceName, ServiceTimeoutMs, &ignored);
            return false;
        }
    }
    // The note (now "engines") is no longer held: connecting again changes
    // the old tables back to InnoDB and ends the work.
    if (!ServiceController::Start(SysVar.DataBaseServiceName, ServiceTimeoutMs, Error))
        return false;
    Dc.Connect(*Error);
    return Error->isEmpty();
}

bool TEngineChangeMarker::Repair(TBaseDataCenter &Dc, const QString &ConnectionText, QString *Report)
{
    const QString file = FileFor(ConnectionText);
    State s;
    if (HeldHere(file) || !Read(file, &s))
        return true;
    const auto failed = [&](const QString &Why) {
        qWarning("an interrupted backup or restore was not repaired: %s", qUtf8Printable(Why));
        if (Report)
            *Report = Why;
        return false;
    };
    if (notSwappedYet(s.Step)) {
        TEngineChangeMarker note(ConnectionText);
        QString why;
        if (note.Load() && !note.CheckOldFiles(&why))
            return failed(why);
        return failed(QString::fromUtf8("上次恢复数据库没有完成，原有的数据库文件还没有放回，它们在 ")
                      + QDir::toNativeSeparators(s.AsideFolder));
    }
    QStringList changed;
    QString why;
    try {
        std::unique_ptr<TMySQLDataCenter> own =
            TMySQLDataCenter::OpenForLongStatements(Dc.FConnectionString, RepairReadTimeoutSeconds, &why);
        if (!own)
            return failed(why);
        step(QStringLiteral("repair:innodb"));
        own->ExecSql(QStringLiteral("drop table if exists ") + own->QuoteName(TTableEngines::ArchiveRegistrationTable()));
        changed = TTableEngines::ChangeBackToInnoDb(*own);
        if (s.Step == Phase::Swapped)
            TTableEngines::DropStoredCode(*own);
    } catch (const std::exception &e) {
        why = DataCenterSql::ErrorText(e);
    }
    if (!why.isEmpty()) {
        if (s.Step != Phase::Swapped)
            return failed(why);
        // The restored database does not open with every table InnoDB: the
        // old one, whose files are still aside, comes back.
        QString error;
        if (!undoSwap(Dc, ConnectionText, &error))
            return failed(why + QStringLiteral("; ") + error);
        const QString text = QString::fromUtf8("上次恢复数据库没有完成: 恢复的数据表无法改为 InnoDB 表（%1），原有的数据库已经放回。")
                                 .arg(why);
        qWarning("%s", qUtf8Printable(text));
        ShowMsg(text, 1);
        if (Report)
            *Report = text;
        return true;
    }
    // The old files of a restore go only now, with every table of the
    // restored database open as InnoDB.
    RemoveWorkFolder(s.WorkFolder);
    QFile::remove(file);
    const char *which = s.Step == Phase::Swapped ? "the archive's (the restore was completed)"
                        : s.OldFiles.isEmpty()    ? "the one from before the interrupted run"
                                                  : "the old one (the restore was undone)";
    qWarning("an interrupted backup or restore was repaired: the database is %s; %lld tables changed back to InnoDB%s%s",
             which, qlonglong(changed.size()), changed.isEmpty() ? "" : ": ",
             qUtf8Printable(changed.join(QStringLiteral(", "))));
    if (Report)
        *Report = QString::fromUtf8("上次的备份或恢复没有完成: %1 个数据表已改回 InnoDB").arg(changed.size());
    return true;
}
