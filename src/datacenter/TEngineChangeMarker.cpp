#include "TEngineChangeMarker.h"

#include "CheckedSaveFile.h"
#include "DataCenterSql.h"
#include "DatabaseFiles.h"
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
    }
    return "engines";
}

bool phaseOf(const QString &Name, TEngineChangeMarker::Phase *Step)
{
    for (auto p : {TEngineChangeMarker::Phase::Work, TEngineChangeMarker::Phase::Engines,
                   TEngineChangeMarker::Phase::Aside, TEngineChangeMarker::Phase::In,
                   TEngineChangeMarker::Phase::Swapped})
        if (Name == QLatin1String(phaseName(p))) {
            *Step = p;
            return true;
        }
    return false;
}

// The engine changes of a large database take minutes per table.
constexpr int RepairReadTimeoutSeconds = 6 * 3600;
constexpr int ServiceTimeoutMs = 120000;

} // namespace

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
    if (Folder.isEmpty() || !QFileInfo(Folder).fileName().startsWith(QLatin1String(".qv-backup-")))
        return;
    QDir(Folder).removeRecursively();
}

void TEngineChangeMarker::PutBackFiles(const QString &ConnectionText, const QString &ServiceName)
{
    const QString file = FileFor(ConnectionText);
    State s;
    if (HeldHere(file) || !Read(file, &s) || (s.Step != Phase::Aside && s.Step != Phase::In))
        return;
    QString error;
    if (s.DatabaseFolder.isEmpty() || s.AsideFolder.isEmpty() || !QFileInfo(s.DatabaseFolder).isDir()) {
        qWarning("an interrupted restore left its files in %s; they were not put back: no database folder",
                 qUtf8Printable(s.AsideFolder));
        return;
    }
    if (!ServiceController::Stop(ServiceName, ServiceTimeoutMs, &error)) {
        qWarning("an interrupted restore: the database service did not stop, the old files stay in %s: %s",
                 qUtf8Printable(s.AsideFolder), qUtf8Printable(error));
        return;
    }
    struct stat folderStat {};
    ::stat(QFile::encodeName(s.DatabaseFolder).constData(), &folderStat);
    // From "in" on, every old file is aside: what the folder holds came from the archive.
    if (s.Step == Phase::In)
        for (const QString &f : DatabaseFiles::TopLevelFiles(s.DatabaseFolder))
            QFile::remove(f);
    QStringList back;
    if (!DatabaseFiles::MoveEntries(s.AsideFolder, s.DatabaseFolder, &back, &error)) {
        qWarning("an interrupted restore: the old files were not all put back from %s: %s",
                 qUtf8Printable(s.AsideFolder), qUtf8Printable(error));
        return;
    }
    for (const QString &f : std::as_const(back)) {
        QString ignored;
        if (QFileInfo(f).isFile())
            DatabaseFiles::TakeOwner(f, folderStat, &ignored);
    }
    qWarning("an interrupted restore: the database's old files were put back (%lld)", qlonglong(back.size()));
    // The old files are in place again; the tables still need their engine.
    TEngineChangeMarker note(ConnectionText);
    s.Step = Phase::Engines;
    if (!note.Write(s, &error))
        qWarning("%s", qUtf8Printable(error));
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
    if (s.Step == Phase::Aside || s.Step == Phase::In)
        return failed(QString::fromUtf8("恢复时移走的数据库文件没有放回: ") + s.AsideFolder);
    QStringList changed;
    try {
        QString error;
        std::unique_ptr<TMySQLDataCenter> own =
            TMySQLDataCenter::OpenForLongStatements(Dc.FConnectionString, RepairReadTimeoutSeconds, &error);
        if (!own)
            return failed(error);
        changed = TTableEngines::ChangeBackToInnoDb(*own);
        if (s.Step == Phase::Swapped)
            TTableEngines::DropStoredCode(*own);
    } catch (const std::exception &e) {
        return failed(DataCenterSql::ErrorText(e));
    }
    TTableEngines::LogChangedBack(changed, QStringLiteral("an interrupted backup or restore"));
    RemoveWorkFolder(s.WorkFolder);
    QFile::remove(file);
    if (Report)
        *Report = QString::fromUtf8("上次的备份或恢复没有完成: %1 个数据表已改回 InnoDB").arg(changed.size());
    return true;
}
