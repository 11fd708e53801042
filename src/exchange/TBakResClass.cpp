#include "TBakResClass.h"

#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "MessageBoxes.h"
#include "ServiceController.h"
#include "TBaseDataCenter.h"
#include "TCompressClass.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The regular files directly inside Folder, as full paths (sorted).
QStringList topLevelFiles(const QString &Folder)
{
    QStringList files;
    const QFileInfoList entries =
        QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries)
        if (e.isFile() && !e.isSymLink())
            files << e.absoluteFilePath();
    return files;
}

// A file's bytes under a new name without copying where both are on one
// disk (a hard link: the server is stopped, nothing writes the original);
// otherwise a copy. An existing target is never replaced.
bool linkOrCopy(const QString &From, const QString &To, QString *Error)
{
    if (::link(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    if (errno == EEXIST) {
        *Error = QStringLiteral("%1: %2").arg(To, systemError());
        return false;
    }
    QFile source(From);
    if (!source.copy(To)) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(From, To, source.errorString());
        return false;
    }
    return true;
}

// Moves a file, also to another disk (copied, then the original removed).
bool moveFile(const QString &From, const QString &To, QString *Error)
{
    if (QFileInfo::exists(To)) {
        *Error = QString::fromUtf8("%1 已经存在").arg(To);
        return false;
    }
    if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    if (errno != EXDEV) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(From, To, systemError());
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

// Moves every entry (files and folders) of From into To; the moved targets
// are appended to Moved so that a failure can move them back.
bool moveEntries(const QString &From, const QString &To, QStringList *Moved, QString *Error)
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
                    || !moveEntries(e.absoluteFilePath(), target, Moved, Error)
                    || !QDir().rmdir(e.absoluteFilePath())) {
                    if (Error->isEmpty())
                        *Error = QStringLiteral("%1 -> %2: %3").arg(e.absoluteFilePath(), target, systemError());
                    return false;
                }
                continue;
            }
        } else if (!moveFile(e.absoluteFilePath(), target, Error)) {
            return false;
        }
        Moved->append(target);
    }
    return true;
}

// A restored file belongs to whoever owns the database folder (the server's
// user), so that the server can read and write it.
bool takeOwner(const QString &FileName, const struct stat &Folder, QString *Error)
{
    const QByteArray name = QFile::encodeName(FileName);
    if (::geteuid() == 0 && ::chown(name.constData(), Folder.st_uid, Folder.st_gid) != 0) {
        *Error = QStringLiteral("%1: %2").arg(FileName, systemError());
        return false;
    }
    ::chmod(name.constData(), 0660);
    return true;
}

// Whether Path is Folder or lies below it (both canonical where they exist).
bool isInside(const QString &Path, const QString &Folder)
{
    const auto canonical = [](const QString &p) {
        QFileInfo info(p);
        QString c = info.exists() ? info.canonicalFilePath() : QString();
        if (c.isEmpty()) {
            // Not there yet: the nearest existing folder above it, then the rest.
            QString rest;
            QFileInfo up(QDir::cleanPath(info.absoluteFilePath()));
            while (!up.exists() && up.absoluteFilePath() != up.absolutePath()) {
                rest = u'/' + up.fileName() + rest;
                up = QFileInfo(up.absolutePath());
            }
            c = up.canonicalFilePath() + rest;
        }
        return QDir::cleanPath(c);
    };
    const QString p = canonical(Path), f = canonical(Folder);
    return !f.isEmpty() && (p == f || p.startsWith(f.endsWith(u'/') ? f : f + u'/'));
}

} // namespace

TBakResClass::TBakResClass(QObject *Owner)
    : QObject(Owner), Packer(std::make_unique<TCompressClass>()), DataCenter(SysVar.DataCenter)
{
    if (DataCenter)
        Query = &DataCenter->FPublicQuery;
}

TBakResClass::~TBakResClass() = default;

QString TBakResClass::databaseFolderName() const
{
    // The server keeps database names in lower case (lower_case_table_names).
    return SysVar.DBFolder.toLower();
}

void TBakResClass::SetMode(quint8 AMode)
{
    Mode = AMode;
    m_dataDir.clear();
    if (!DataCenter || !Query) {
        m_setupError = QString::fromUtf8("没有数据库连接");
        return;
    }
    try {
        DataCenter->OpenSqlOn(QStringLiteral("show variables"), *Query);
        TQueryCloser closer(*Query);
        const int name = Query->record().indexOf(QStringLiteral("Variable_name"));
        const int value = Query->record().indexOf(QStringLiteral("Value"));
        while (name >= 0 && value >= 0 && Query->next()) {
            if (Query->value(name).toString().compare(QLatin1String("datadir"), Qt::CaseInsensitive) == 0) {
                m_dataDir = Query->value(value).toString();
                break;
            }
        }
    } catch (const EDatabaseError &e) {
        m_setupError = QString::fromUtf8("无法读取数据库的数据目录: ") + e.Message;
        return;
    }
    if (m_dataDir.isEmpty()) {
        m_setupError = QString::fromUtf8("无法读取数据库的数据目录");
        return;
    }
    if (Mode == 0)
        SourceFolder = m_dataDir;
    else
        TargetFolder = m_dataDir;
}

void TBakResClass::SetArchiveFile(const QString &FileName)
{
    ArchiveFile = FileName;
    m_work.reset();
    if (ArchiveFile.isEmpty())
        return;
    const QString folder = QFileInfo(ArchiveFile).absolutePath();
    if (!m_dataDir.isEmpty() && isInside(folder, m_dataDir)) {
        m_setupError = QString::fromUtf8("备份文件不能放在数据库的数据目录中: ") + ArchiveFile;
        return;
    }
    // A private folder on the archive's disk; the database's name below it
    // names the entries of the pack as the database folder's own files.
    m_work = std::make_unique<QTemporaryDir>(QDir(folder).filePath(QStringLiteral(".qv-backup-XXXXXX")));
    const QString work = m_work->isValid() ? m_work->filePath(databaseFolderName()) : QString();
    if (work.isEmpty() || !QDir().mkpath(work)) {
        m_setupError = QString::fromUtf8("无法在备份文件所在的文件夹中建立临时文件夹: ") + folder
                       + (m_work->isValid() ? QString() : QStringLiteral(" (") + m_work->errorString() + u')');
        m_work.reset();
        return;
    }
    if (Mode == 0)
        TargetFolder = work;
    else
        SourceFolder = work;
}

bool TBakResClass::fail(const QString &Detail)
{
    m_error = Detail;
    if (!m_failShown) {
        m_failShown = true;
        ShowErrorBox((Mode == 0 ? QString::fromUtf8("备份数据出错! \r\n详细:") : QString::fromUtf8("恢复数据出错! \r\n详细:"))
                     + Detail);
    }
    return false;
}

bool TBakResClass::prepare()
{
    if (!m_setupError.isEmpty())
        return fail(m_setupError);
    if (ArchiveFile.isEmpty() || !m_work)
        return fail(QString::fromUtf8("没有选择备份文件"));
    if (!TBaseDataCenter::IsValidName(SysVar.DBFolder))
        return fail(QString::fromUtf8("数据库名称不能用作文件夹: ") + SysVar.DBFolder);
    if (!QFileInfo(QDir(m_dataDir).filePath(databaseFolderName())).isDir())
        return fail(QString::fromUtf8("找不到数据库的文件夹: ") + QDir(m_dataDir).filePath(databaseFolderName()));
    return true;
}

QList<TBakResClass::TableEngine> TBakResClass::schemaTables()
{
    QList<TableEngine> tables;
    DataCenter->OpenSqlOn(QStringLiteral("select table_name, engine from information_schema.TABLES"
                                         " where table_schema=? and table_type='BASE TABLE' order by table_name"),
                          *Query, {SysVar.DBFolder});
    TQueryCloser closer(*Query);
    while (Query->next())
        tables.append({Query->value(0).toString(), Query->value(1).toString()});
    return tables;
}

TBaseDataCenter *TBakResClass::engineConnection()
{
    if (m_engineDc)
        return m_engineDc.get();
    TConnectionText text;
    QString error;
    if (!TConnectionText::Parse(DataCenter->FConnectionString, &text, &error))
        throw std::runtime_error(error.toStdString());
    QStringList options;
    for (const QString &o : text.Options.split(u';', Qt::SkipEmptyParts))
        if (!o.trimmed().startsWith(QLatin1String("MYSQL_OPT_READ_TIMEOUT"), Qt::CaseInsensitive))
            options << o;
    options << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(EngineChangeTimeoutSeconds);
    text.Options = options.join(u';');
    // Connect takes the settings' connection text; the program's own
    // connection and its state stay as they are.
    const QString saved = SysVar.ConnectionString;
    const bool connected = SysVar.DataBaseConnected;
    SysVar.ConnectionString = text.ToText();
    auto dc = std::make_unique<TMySQLDataCenter>();
    dc->Connect(error);
    SysVar.ConnectionString = saved;
    SysVar.DataBaseConnected = connected;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    m_engineDc = std::move(dc);
    return m_engineDc.get();
}

bool TBakResClass::changeEngines(const QStringList &Tables, const QString &NewEngine, QStringList *Changed)
{
    if (Tables.isEmpty())
        return true;
    try {
        TBaseDataCenter *dc = engineConnection();
        // Wide person tables are only accepted by InnoDB with its strict checks off.
        dc->ExecSql(QStringLiteral("set session innodb_strict_mode=0"));
        for (const QString &table : Tables) {
            TBaseDataCenter::CheckName(table);
            dc->ExecSqlOn(QStringLiteral("alter table %1 engine=%2").arg(dc->QuoteName(table), NewEngine), dc->FQuery,
                          QString());
            if (Changed)
                Changed->append(table);
        }
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8("修改数据表的存储引擎出错: ") + DataCenterSql::ErrorText(e);
        return false;
    }
    return true;
}

void TBakResClass::changeBack(const QStringList &Changed)
{
    if (Changed.isEmpty())
        return;
    const QString first = m_error;
    if (!changeEngines(Changed, QStringLiteral("InnoDB"), nullptr))
        m_error = first.isEmpty() ? m_error : first + QStringLiteral("; ") + m_error;
    else
        m_error = first;
}

bool TBakResClass::stopService()
{
    m_engineDc.reset(); // its connection ends with the server
    QString error;
    if (ServiceController::Stop(ServiceName, StopTimeoutMs, &error))
        return true;
    m_error = QString::fromUtf8("数据库服务没有停止: ") + error;
    return false;
}

bool TBakResClass::startAndConnect()
{
    QString error;
    if (!ServiceController::Start(ServiceName, StartTimeoutMs, &error)) {
        m_error = QString::fromUtf8("数据库服务没有重新启动: ") + error;
        return false;
    }
    // Every connection of the program broke with the stop: the data centre
    // connects again (its shared queries are made anew, statements prepared
    // on the old connection are refused).
    DataCenter->Connect(error);
    if (!error.isEmpty()) {
        m_error = error;
        return false;
    }
    Query = &DataCenter->FPublicQuery;
    return true;
}

bool TBakResClass::Run()
{
    m_error.clear();
    m_failShown = false;
    QCoreApplication::processEvents();
    if (!prepare())
        return false;
    return Mode == 0 ? runBackup() : runRestore();
}

// Exactly the InnoDB tables go to MyISAM (the others are left as they are), then the
// server stops so that the folder can be copied. On any failure the tables changed so
// far go back and the failure is reported; *Changed lists what must go back later.
bool TBakResClass::tablesToMyIsamAndStop(QStringList *Changed)
{
    QStringList innoDb;
    try {
        const QList<TableEngine> tables = schemaTables();
        Engine = QStringLiteral("MyISAM");
        for (const TableEngine &t : tables)
            if (t.Engine.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0)
                innoDb << t.Name;
        if (!innoDb.isEmpty())
            Engine = QStringLiteral("InnoDB");
    } catch (const std::exception &e) {
        return fail(DataCenterSql::ErrorText(e));
    }
    if (!changeEngines(innoDb, QStringLiteral("MyISAM"), Changed) || !stopService()) {
        changeBack(*Changed);
        return fail(m_error);
    }
    return true;
}

bool TBakResClass::runBackup()
{
    QStringList changed;
    if (!tablesToMyIsamAndStop(&changed))
        return false;

    QString problem;
    const QString databaseFolder = QDir(m_dataDir).filePath(databaseFolderName());
    FileList = topLevelFiles(databaseFolder);
    FileCount = int(FileList.size());
    for (const QString &file : std::as_const(FileList)) {
        if (!linkOrCopy(file, QDir(TargetFolder).filePath(QFileInfo(file).fileName()), &problem)) {
            problem = QString::fromUtf8("复制数据库文件出错: ") + problem;
            break;
        }
    }
    if (problem.isEmpty() && !Packer->PackFolder(TargetFolder, ArchiveFile))
        problem = QString::fromUtf8("生成备份文件出错: ") + Packer->errorString();
    m_work.reset(); // the work folder goes in every case

    if (!startAndConnect()) {
        if (!problem.isEmpty())
            m_error = problem + QStringLiteral("; ") + m_error;
        return fail(m_error);
    }
    m_error.clear();
    changeBack(changed);
    if (!problem.isEmpty())
        return fail(m_error.isEmpty() ? problem : problem + QStringLiteral("; ") + m_error);
    if (!m_error.isEmpty())
        return fail(m_error);
    return true;
}

bool TBakResClass::runRestore()
{
    // The archive first: nothing changes unless it unpacks whole and holds tables.
    if (!Packer->UnpackFile(ArchiveFile, SourceFolder))
        return fail(QString::fromUtf8("备份文件无法解开: ") + Packer->errorString());
    FileList = topLevelFiles(SourceFolder);
    FileCount = int(FileList.size());
    bool hasTable = false;
    for (const QString &file : std::as_const(FileList))
        hasTable = hasTable || file.endsWith(QLatin1String(".frm"), Qt::CaseInsensitive);
    if (!hasTable)
        return fail(QString::fromUtf8("备份文件中没有数据表: ") + ArchiveFile);

    // The current tables as MyISAM too: once the files are replaced, InnoDB
    // must know no table of this database.
    QStringList changed;
    if (!tablesToMyIsamAndStop(&changed))
        return false;

    const QString databaseFolder = QDir(TargetFolder).filePath(databaseFolderName());
    const QString aside = m_work->filePath(QStringLiteral("old"));
    struct stat folderStat {};
    QString problem;
    QStringList movedAside, movedIn;
    bool replaced = false;
    if (::stat(QFile::encodeName(databaseFolder).constData(), &folderStat) != 0)
        problem = databaseFolder + QStringLiteral(": ") + systemError();
    else if (!QDir().mkpath(aside))
        problem = QString::fromUtf8("无法建立临时文件夹: ") + aside;
    else if (!moveEntries(databaseFolder, aside, &movedAside, &problem))
        problem = QString::fromUtf8("移走原有的数据库文件出错: ") + problem;
    else {
        try {
            for (const QString &file : std::as_const(FileList)) {
                const QString name = QFileInfo(file).fileName();
                if (BeforeMoveIn)
                    BeforeMoveIn(name);
                const QString target = QDir(databaseFolder).filePath(name);
                QString error;
                if (!moveFile(file, target, &error))
                    throw std::runtime_error(error.toStdString());
                movedIn << target;
                if (!takeOwner(target, folderStat, &error))
                    throw std::runtime_error(error.toStdString());
            }
            replaced = true;
        } catch (const std::exception &e) {
            problem = QString::fromUtf8("放入恢复的数据库文件出错: ") + QString::fromStdString(e.what());
        }
    }
    bool keepAside = false;
    if (!replaced) {
        // The old files go back where they were.
        for (const QString &file : std::as_const(movedIn))
            QFile::remove(file);
        QStringList back;
        QString error;
        if (!movedAside.isEmpty() && !moveEntries(aside, databaseFolder, &back, &error)) {
            keepAside = true;
            problem += QString::fromUtf8("; 原有的数据库文件没有全部放回，它们在 ") + aside + QStringLiteral(": ") + error;
        }
    }

    if (!startAndConnect()) {
        if (replaced) {
            keepAside = true;
            m_error += QString::fromUtf8("; 原有的数据库文件在 ") + aside;
        }
        if (!problem.isEmpty())
            m_error = problem + QStringLiteral("; ") + m_error;
        if (keepAside)
            m_work->setAutoRemove(false);
        return fail(m_error);
    }
    m_error.clear();
    if (!replaced) {
        if (keepAside)
            m_work->setAutoRemove(false);
        changeBack(changed);
        return fail(m_error.isEmpty() ? problem : problem + QStringLiteral("; ") + m_error);
    }
    m_work.reset();
    // The archive holds MyISAM files: every MyISAM table of the restored
    // database becomes InnoDB again.
    QStringList myIsam;
    try {
        for (const TableEngine &t : schemaTables())
            if (t.Engine.compare(QLatin1String("MyISAM"), Qt::CaseInsensitive) == 0)
                myIsam << t.Name;
    } catch (const std::exception &e) {
        return fail(DataCenterSql::ErrorText(e));
    }
    if (!changeEngines(myIsam, QStringLiteral("InnoDB"), nullptr))
        return fail(m_error);
    return true;
}
