#include "TBakResClass.h"

#include "DataCenterSql.h"
#include "DatabaseFiles.h"
#include "EDatabaseError.h"
#include "GbkCodec.h"
#include "MessageBoxes.h"
#include "ServiceController.h"
#include "TBaseDataCenter.h"
#include "TCompressClass.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TTableEngines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DatabaseFiles::MoveFile;
using DatabaseFiles::SystemError;

// A file's bytes under a new name without copying where both are on one
// disk (a hard link: the server is stopped, nothing writes the original);
// otherwise a copy. An existing target is never replaced.
bool linkOrCopy(const QString &From, const QString &To, QString *Error)
{
    if (::link(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    if (errno == EEXIST) {
        *Error = QStringLiteral("%1: %2").arg(To, SystemError());
        return false;
    }
    QFile source(From);
    if (!source.copy(To)) {
        *Error = QStringLiteral("%1 -> %2: %3").arg(From, To, source.errorString());
        return false;
    }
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

// The entry names of a pack file as they are stored (the packed folder, "\",
// the path below it), read without unpacking anything: the unpacker keeps
// only the last part of each name, the restore must see the folder parts.
bool packEntryNames(const QString &FileName, QStringList *Names, QString *Error)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *Error = f.errorString();
        return false;
    }
    const auto readInt = [&f](qint32 *Value) {
        char b[4];
        if (f.read(b, 4) != 4)
            return false;
        *Value = qFromLittleEndian<qint32>(b);
        return true;
    };
    if (f.size() < TCompressClass::HeaderSize || !f.seek(TCompressClass::HeaderSize)) {
        *Error = QStringLiteral("not a pack file: too short");
        return false;
    }
    while (!f.atEnd()) {
        qint32 n = 0, size = 0;
        if (!readInt(&n)) {
            *Error = QStringLiteral("pack file cut");
            return false;
        }
        if (n == -1)
            break;
        if (n <= 0 || n > TCompressClass::MaxNameLength || n > f.size() - f.pos()) {
            *Error = QStringLiteral("bad entry name length %1").arg(n);
            return false;
        }
        const QByteArray name = f.read(n);
        if (name.size() != n || !readInt(&size) || size < 4 || size > f.size() - f.pos() || !f.seek(f.pos() + size)) {
            *Error = QStringLiteral("pack file cut");
            return false;
        }
        Names->append(GbkCodec::toUnicode(name));
    }
    return true;
}

// Whether a file that a restore may take is named as the server names it:
// table names in lower case (the server runs with lower_case_table_names=1
// and would never see "A01.frm"), the extensions as the engines write them.
// Any other name is left to the check of the file's kind.
bool inServerSpelling(const QString &Leaf)
{
    if (Leaf.compare(QLatin1String("db.opt"), Qt::CaseInsensitive) == 0)
        return Leaf == QLatin1String("db.opt");
    static const QStringList extensions = {QStringLiteral("frm"), QStringLiteral("MYD"), QStringLiteral("MYI"),
                                           QStringLiteral("MAD"), QStringLiteral("MAI")};
    const qsizetype dot = Leaf.lastIndexOf(u'.');
    if (dot <= 0)
        return true;
    const QString base = Leaf.left(dot), extension = Leaf.mid(dot + 1);
    for (const QString &e : extensions)
        if (extension.compare(e, Qt::CaseInsensitive) == 0)
            return extension == e && base == base.toLower();
    return true;
}

} // namespace

TBakResClass::TBakResClass(QObject *Owner)
    : QObject(Owner), Packer(std::make_unique<TCompressClass>()), DataCenter(SysVar.DataCenter)
{
    if (DataCenter)
        Query = &DataCenter->FPublicQuery;
}

TBakResClass::~TBakResClass()
{
    // A run that never started leaves nothing behind; one that could not put
    // the database back keeps its note for the next connect.
    if (m_marker && m_marker->Current().Step == TEngineChangeMarker::Phase::Work) {
        dropWork();
        m_marker->Finish();
    }
}

void TBakResClass::dropWork()
{
    if (m_work)
        m_work->remove();
    m_work.reset();
}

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
    if (m_marker && m_marker->Current().Step == TEngineChangeMarker::Phase::Work) {
        dropWork();
        m_marker->Finish();
    }
    m_marker.reset();
    m_work.reset();
    if (ArchiveFile.isEmpty() || !DataCenter)
        return;
    // One backup or restore at a time: refused at once while another runs
    // (or a connect repairs), on this machine by the file lock, on others by
    // the server's mark.
    QString error;
    if (!m_hold && !(m_hold = TBackupRunLock::Take(DataCenter->FConnectionString, &error))) {
        m_setupError = error;
        return;
    }
    // What an interrupted run left is put right first: its note is replaced below.
    QString report;
    if (!TEngineChangeMarker::Repair(*DataCenter, DataCenter->FConnectionString, &report)) {
        m_setupError = report;
        return;
    }
    if (!m_setupError.isEmpty())
        return;
    const QString folder = QFileInfo(ArchiveFile).absolutePath();
    if (!m_dataDir.isEmpty() && isInside(folder, m_dataDir)) {
        m_setupError = QString::fromUtf8("备份文件不能放在数据库的数据目录中: ") + ArchiveFile;
        return;
    }
    if (!m_hold->MarkServer(&error)) {
        m_setupError = error;
        return;
    }
    const QString databaseFolder = QDir(m_dataDir).filePath(databaseFolderName());
    QString work;
    if (Mode == 0) {
        // A private folder on the archive's disk; the database's name below
        // it names the entries of the pack as the database folder's own files.
        m_work = std::make_unique<QTemporaryDir>(QDir(folder).filePath(QStringLiteral(".qv-backup-XXXXXX")));
        work = m_work->isValid() ? m_work->filePath(databaseFolderName()) : QString();
    } else {
        // A private folder inside the database's own folder (the server
        // ignores folders there): the archive is unpacked into it ("new")
        // and the old files go aside into it ("old"), so that every file of
        // the database moves by rename within one file system, wherever the
        // archive lies. It is removed by hand only: the old files in it stay
        // until the restored database is open with every table InnoDB.
        if (!QFileInfo(databaseFolder).isDir()) {
            m_setupError = QString::fromUtf8("找不到数据库的文件夹: ") + databaseFolder;
            return;
        }
        m_work = std::make_unique<QTemporaryDir>(QDir(databaseFolder).filePath(QStringLiteral(".qv-restore-XXXXXX")));
        m_work->setAutoRemove(false);
        work = m_work->isValid() ? m_work->filePath(QStringLiteral("new")) : QString();
    }
    if (work.isEmpty() || !QDir().mkpath(work)) {
        m_setupError = QString::fromUtf8("无法在备份文件所在的文件夹中建立临时文件夹: ")
                       + (Mode == 0 ? folder : databaseFolder)
                       + (m_work->isValid() ? QString() : QStringLiteral(" (") + m_work->errorString() + u')');
        dropWork();
        return;
    }
    // The note names the work folder from now on, so that a run killed at
    // any point leaves nothing the next connect does not remove.
    auto marker = std::make_unique<TEngineChangeMarker>(DataCenter->FConnectionString);
    TEngineChangeMarker::State state;
    state.WorkFolder = m_work->path();
    state.DatabaseFolder = databaseFolder;
    state.AsideFolder = m_work->filePath(QStringLiteral("old"));
    if (!marker->Write(state, &error)) {
        m_setupError = QString::fromUtf8("无法记录备份的进度: ") + error;
        dropWork();
        return;
    }
    m_marker = std::move(marker);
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

void TBakResClass::checkpoint(const QString &Point)
{
    if (Checkpoint)
        Checkpoint(Point);
}

bool TBakResClass::setPhase(TEngineChangeMarker::Phase Step)
{
    QString error;
    if (m_marker->SetPhase(Step, &error))
        return true;
    m_error = QString::fromUtf8("无法记录备份的进度: ") + error;
    return false;
}

bool TBakResClass::prepare()
{
    if (!m_setupError.isEmpty())
        return fail(m_setupError);
    if (ArchiveFile.isEmpty() || !m_work || !m_marker)
        return fail(QString::fromUtf8("没有选择备份文件"));
    if (!TBaseDataCenter::IsValidName(SysVar.DBFolder))
        return fail(QString::fromUtf8("数据库名称不能用作文件夹: ") + SysVar.DBFolder);
    if (!QFileInfo(QDir(m_dataDir).filePath(databaseFolderName())).isDir())
        return fail(QString::fromUtf8("找不到数据库的文件夹: ") + QDir(m_dataDir).filePath(databaseFolderName()));
    return true;
}

TBaseDataCenter *TBakResClass::engineConnection()
{
    if (m_engineDc)
        return m_engineDc.get();
    QString error;
    m_engineDc = TMySQLDataCenter::OpenForLongStatements(DataCenter->FConnectionString, EngineChangeTimeoutSeconds, &error);
    if (!m_engineDc)
        throw std::runtime_error(error.toStdString());
    return m_engineDc.get();
}

bool TBakResClass::changeEngines(const QStringList &Tables, const QString &NewEngine)
{
    const QString point = NewEngine.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0 ? QStringLiteral("innodb:")
                                                                                                : QStringLiteral("myisam:");
    try {
        TTableEngines::Change(*engineConnection(), Tables, NewEngine,
                              [&](int Done) { checkpoint(point + QString::number(Done)); });
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8("修改数据表的存储引擎出错: ") + DataCenterSql::ErrorText(e);
        m_engineDc.reset(); // a broken connection is not used again
        return false;
    }
    return true;
}

bool TBakResClass::changeEverythingBack(const QString &Why)
{
    QStringList changed;
    try {
        TBaseDataCenter *dc = engineConnection();
        changed = TTableEngines::TablesNotIn(*dc, QStringLiteral("InnoDB"));
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8("修改数据表的存储引擎出错: ") + DataCenterSql::ErrorText(e);
        m_engineDc.reset();
        return false;
    }
    if (!changeEngines(changed, QStringLiteral("InnoDB")))
        return false;
    TTableEngines::LogChangedBack(changed, Why);
    return true;
}

void TBakResClass::changeBackAfterFailure()
{
    const QString first = m_error;
    if (!changeEverythingBack(QStringLiteral("a failed backup or restore"))) {
        m_error = first.isEmpty() ? m_error : first + QStringLiteral("; ") + m_error;
        return;
    }
    m_error = first;
    finish();
}

bool TBakResClass::startAndConnect()
{
    QString error;
    if (!ServiceController::Start(ServiceName, StartTimeoutMs, &error)) {
        m_error = QString::fromUtf8("数据库服务没有重新启动: ") + error;
        return false;
    }
    // The mark for programs on other machines, the moment the server is back.
    if (!m_hold->MarkServer(&error))
        qWarning("the server-side mark of a backup or restore was not taken again: %s", qUtf8Printable(error));
    // Every connection of the program broke with the stop: the data centre
    // connects again (its shared queries are made anew, statements prepared
    // on the old connection are refused).
    DataCenter->Connect(error);
    if (!error.isEmpty()) {
        m_error = error;
        return false;
    }
    Query = &DataCenter->FPublicQuery;
    checkpoint(QStringLiteral("started"));
    return true;
}

void TBakResClass::finish()
{
    // Every table is InnoDB again and the files are whole: nothing is left to repair.
    dropWork();
    m_marker->Finish();
}

bool TBakResClass::Run()
{
    m_error.clear();
    m_failShown = false;
    QCoreApplication::processEvents();
    if (!prepare())
        return false;
    // Tables left in another engine by anything before are InnoDB first, so
    // that the run starts from (and ends in) a whole InnoDB database.
    if (!changeEverythingBack(QStringLiteral("before a backup or restore")))
        return fail(m_error);
    return Mode == 0 ? runBackup() : runRestore();
}

// Every table goes to MyISAM, then the server stops so that the folder can be
// copied. On any failure every table goes back to InnoDB and the failure is
// reported.
bool TBakResClass::tablesToMyIsamAndStop()
{
    QString error;
    try {
        Engine = TTableEngines::TablesNotIn(*engineConnection(), QStringLiteral("MyISAM")).isEmpty()
                     ? QStringLiteral("MyISAM")
                     : QStringLiteral("InnoDB");
        if (setPhase(TEngineChangeMarker::Phase::Engines)
            && TTableEngines::ToMyIsamAndStop(
                *engineConnection(), QDir(m_dataDir).filePath(databaseFolderName()), ServiceName, StopTimeoutMs,
                [this](int Done) { checkpoint(QStringLiteral("myisam:%1").arg(Done)); }, &error)) {
            m_engineDc.reset(); // its connection ended with the server
            checkpoint(QStringLiteral("stopped"));
            return true;
        }
    } catch (const std::exception &e) {
        error = DataCenterSql::ErrorText(e);
    }
    if (m_error.isEmpty())
        m_error = error;
    m_engineDc.reset(); // a broken connection is not used again
    changeBackAfterFailure();
    return fail(m_error);
}

namespace {

// What one file of a database folder is to a folder backup: db.opt, a
// table's binary definition, a table's MyISAM or Aria data or index file, or
// something no backup may carry (Refusal says what).
struct TableFile
{
    enum Kind { Options, Definition, Data, Refused } kind = Refused;
    QString table;   // lower case, for a definition or data file
    QString refusal; // for a refused file
};

TableFile readTableFile(const QFileInfo &Entry, const QSet<QString> &Registered = {})
{
    static const QStringList dataKinds = {QStringLiteral("myd"), QStringLiteral("myi"), QStringLiteral("mad"),
                                          QStringLiteral("mai")};
    TableFile out;
    const QString name = Entry.fileName();
    if (!Entry.isFile() || Entry.isSymLink()) {
        out.refusal = QString::fromUtf8("备份文件中含有子文件夹中的文件,不能恢复: ") + name;
        return out;
    }
    if (name.compare(QLatin1String("db.opt"), Qt::CaseInsensitive) == 0) {
        out.kind = TableFile::Options;
        return out;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : QString();
    const QString kind = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (kind == QLatin1String("trg") || kind == QLatin1String("trn")) {
        out.refusal = QString::fromUtf8("备份文件中含有触发器,不能恢复: ") + name;
        return out;
    }
    if (kind == QLatin1String("frm")) {
        // A table's definition is binary (FE 01); a view's is text.
        QFile f(Entry.absoluteFilePath());
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
        if (head.startsWith("TYPE=VIEW")) {
            out.refusal = QString::fromUtf8("备份文件中含有视图,不能恢复: ") + name;
            return out;
        }
        if (head.size() < 2 || uchar(head.at(0)) != 0xFE || uchar(head.at(1)) != 0x01) {
            out.refusal = QString::fromUtf8("备份文件中含有不是数据表的文件,不能恢复: ") + name;
            return out;
        }
        out.kind = TableFile::Definition;
    } else if (dataKinds.contains(kind)) {
        out.kind = TableFile::Data;
    } else {
        out.refusal = QString::fromUtf8("备份文件中含有不是数据表的文件,不能恢复: ") + name;
        return out;
    }
    if (!TBaseDataCenter::IsValidName(base) || (!TTableEngines::IsProgramTableName(base) && !Registered.contains(base))) {
        out.kind = TableFile::Refused;
        out.refusal = QString::fromUtf8("备份文件中含有系统没有登记的数据表,不能恢复: ") + name;
        return out;
    }
    out.table = base;
    return out;
}

// The files of Folder that a folder backup carries, read as above; Refused
// gets the first refusal, and the data files of a table without its
// definition are refused too.
QStringList tableFilesOf(const QString &Folder, const QSet<QString> &Registered, QString *Refused)
{
    const QFileInfoList entries =
        QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QSet<QString> tables;
    QList<QPair<QString, QString>> dataFiles; // path, table
    QStringList kept;
    for (const QFileInfo &e : entries) {
        const TableFile file = readTableFile(e, Registered);
        if (file.kind == TableFile::Refused) {
            if (Refused && Refused->isEmpty())
                *Refused = file.refusal;
            continue;
        }
        if (file.kind == TableFile::Data) {
            dataFiles.append({e.absoluteFilePath(), file.table});
            continue;
        }
        if (file.kind == TableFile::Definition)
            tables.insert(file.table);
        kept << e.absoluteFilePath();
    }
    for (const auto &[path, table] : std::as_const(dataFiles)) {
        if (tables.contains(table)) {
            kept << path;
        } else if (Refused && Refused->isEmpty()) {
            *Refused = QString::fromUtf8("备份文件中含有不是数据表的文件,不能恢复: ") + QFileInfo(path).fileName();
        }
    }
    kept.sort();
    return kept;
}

} // namespace

bool TBakResClass::runBackup()
{
    // The archive carries what a restore takes on any installation: db.opt
    // and the files of the program's own tables (by name, or registered in
    // xstable, which the archive carries too), never a view, a trigger or
    // another table's files.
    QStringList registered;
    try {
        registered = TTableEngines::RegisteredTables(*engineConnection());
    } catch (const std::exception &e) {
        return fail(DataCenterSql::ErrorText(e));
    }
    if (!tablesToMyIsamAndStop())
        return false;

    QString problem;
    const QString databaseFolder = QDir(m_dataDir).filePath(databaseFolderName());
    FileList = tableFilesOf(databaseFolder, QSet<QString>(registered.cbegin(), registered.cend()), nullptr);
    FileCount = int(FileList.size());
    for (const QString &file : std::as_const(FileList)) {
        if (!linkOrCopy(file, QDir(TargetFolder).filePath(QFileInfo(file).fileName()), &problem)) {
            problem = QString::fromUtf8("复制数据库文件出错: ") + problem;
            break;
        }
    }
    checkpoint(QStringLiteral("copied"));
    if (problem.isEmpty() && !Packer->PackFolder(TargetFolder, ArchiveFile))
        problem = QString::fromUtf8("生成备份文件出错: ") + Packer->errorString();
    checkpoint(QStringLiteral("packed"));
    dropWork(); // the work folder goes in every case

    if (!startAndConnect()) {
        if (!problem.isEmpty())
            m_error = problem + QStringLiteral("; ") + m_error;
        return fail(m_error);
    }
    m_error.clear();
    if (!changeEverythingBack(QStringLiteral("after a backup")))
        return fail(problem.isEmpty() ? m_error : problem + QStringLiteral("; ") + m_error);
    finish();
    if (!problem.isEmpty())
        return fail(problem);
    return true;
}

// What a folder backup of the program's database holds, and nothing else:
// the database folder's own files (no folder part below it), the regular
// files of its base tables (a table's ".frm", the MyISAM and Aria data and
// index files) and "db.opt", of tables the program registers. A view or a
// trigger would run statements with the rights of whoever it names, any other
// file is not the program's: such an archive is refused whole.
bool TBakResClass::checkArchiveNames(QString *Problem)
{
    QStringList names;
    QString error;
    if (!packEntryNames(ArchiveFile, &names, &error)) {
        *Problem = QString::fromUtf8("备份文件无法解开: ") + error;
        return false;
    }
    bool hasTable = false;
    for (const QString &n : std::as_const(names))
        hasTable = hasTable || n.endsWith(QLatin1String(".frm"), Qt::CaseInsensitive);
    if (!hasTable) {
        *Problem = QString::fromUtf8("备份文件中没有数据表: ") + ArchiveFile;
        return false;
    }
    QString folderPart;
    QSet<QString> leaves;
    for (const QString &n : std::as_const(names)) {
        const qsizetype cut = std::max({n.lastIndexOf(u'\\'), n.lastIndexOf(u'/'), n.lastIndexOf(u':')});
        const QString folder = n.left(qMax<qsizetype>(cut, 0));
        const QString leaf = n.mid(cut + 1);
        const qsizetype up = std::max({folder.lastIndexOf(u'\\'), folder.lastIndexOf(u'/'), folder.lastIndexOf(u':')});
        const QString parent = folder.mid(up + 1);
        if (folderPart.isNull())
            folderPart = folder;
        if (folder != folderPart || parent.compare(databaseFolderName(), Qt::CaseInsensitive) != 0) {
            *Problem = QString::fromUtf8("备份文件中含有子文件夹中的文件,不能恢复: ") + n;
            return false;
        }
        if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String("..")
            || leaves.contains(leaf.toLower())) {
            *Problem = QString::fromUtf8("备份文件中的文件名称重复或无效,不能恢复: ") + n;
            return false;
        }
        if (!inServerSpelling(leaf)) {
            *Problem = QString::fromUtf8("备份文件中的文件名称不是数据库服务器的写法,不能恢复: ") + leaf;
            return false;
        }
        leaves.insert(leaf.toLower());
    }
    return true;
}

QStringList TBakResClass::archiveRegistration()
{
    // The server reads the archive's xstable from a copy of its files under a
    // name of the program's own, dropped at once; only a table's definition
    // is handed to it (never a view, whose query would run with its
    // definer's rights).
    const QDir from(SourceFolder), database(QDir(m_dataDir).filePath(databaseFolderName()));
    // A name of this run's own: no other run's copy is ever touched.
    if (m_registrationTable.isEmpty())
        m_registrationTable = TTableEngines::NewArchiveRegistrationTable();
    const QString scratch = m_registrationTable;
    static const QStringList kinds = {QStringLiteral(".frm"), QStringLiteral(".MYD"), QStringLiteral(".MYI")};
    for (const QString &k : kinds)
        if (!QFileInfo(from.filePath(QStringLiteral("xstable") + k)).isFile())
            return {};
    if (readTableFile(QFileInfo(from.filePath(QStringLiteral("xstable.frm"))), {QStringLiteral("xstable")}).kind
        != TableFile::Definition)
        return {};
    QStringList ids;
    try {
        TBaseDataCenter *dc = engineConnection();
        const auto drop = [&] {
            try {
                dc->ExecSql(QStringLiteral("drop table if exists ") + dc->QuoteName(scratch));
            } catch (const std::exception &) {
            }
            for (const QString &k : kinds)
                QFile::remove(database.filePath(scratch + k));
        };
        drop();
        struct stat folderStat {};
        ::stat(QFile::encodeName(database.path()).constData(), &folderStat);
        QString error;
        for (const QString &k : kinds) {
            const QString copy = database.filePath(scratch + k);
            if (!QFile::copy(from.filePath(QStringLiteral("xstable") + k), copy)
                || !DatabaseFiles::TakeOwner(copy, folderStat, &error)) {
                drop();
                return {};
            }
        }
        checkpoint(QStringLiteral("registration"));
        try {
            QSqlQuery q = dc->OpenForwardOnly(QStringLiteral("select tableID from ") + dc->QuoteName(scratch));
            while (q.next()) {
                const QString id = q.value(0).toString().trimmed().toLower();
                if (TBaseDataCenter::IsValidName(id))
                    ids << id;
            }
        } catch (const std::exception &e) {
            qWarning("the archive's own registration could not be read: %s", qUtf8Printable(DataCenterSql::ErrorText(e)));
        }
        drop();
    } catch (const std::exception &e) {
        qWarning("the archive's own registration could not be read: %s", qUtf8Printable(DataCenterSql::ErrorText(e)));
    }
    return ids;
}

bool TBakResClass::checkArchiveFiles(QString *Problem)
{
    QString refused;
    const QStringList registered = archiveRegistration();
    FileList = tableFilesOf(SourceFolder, QSet<QString>(registered.cbegin(), registered.cend()), &refused);
    if (refused.isEmpty())
        return true;
    FileList.clear();
    *Problem = refused;
    return false;
}

bool TBakResClass::runRestore()
{
    // The archive first: nothing changes unless it unpacks whole and holds
    // only the files of the program's own tables.
    QString refused;
    if (!checkArchiveNames(&refused))
        return fail(refused);
    if (!Packer->UnpackFile(ArchiveFile, SourceFolder))
        return fail(QString::fromUtf8("备份文件无法解开: ") + Packer->errorString());
    // The tables an archive may hold are the program's by name and those the
    // archive's own xstable registers, whatever the database being replaced
    // registers: a backup restores on a new installation too.
    if (!checkArchiveFiles(&refused))
        return fail(refused);
    FileCount = int(FileList.size());
    checkpoint(QStringLiteral("unpacked"));

    // The current tables as MyISAM too: once the files are replaced, InnoDB
    // must know no table of this database.
    if (!tablesToMyIsamAndStop())
        return false;
    const QString problem = swapFiles();
    if (!problem.isEmpty())
        return restoreFailedBeforeSwap(problem);

    // The archive holds MyISAM files: every table of the restored database
    // becomes InnoDB again, and nothing in it runs statements of its own.
    // Until then the old files stay aside; any failure puts them back.
    if (!startAndConnect())
        return restoreFailedAfterSwap(m_error, false);
    m_error.clear();
    if (!changeEverythingBack(QStringLiteral("after a restore")))
        return restoreFailedAfterSwap(m_error, true);
    try {
        TTableEngines::DropStoredCode(*engineConnection());
    } catch (const std::exception &e) {
        return restoreFailedAfterSwap(DataCenterSql::ErrorText(e), true);
    }
    finish();
    return true;
}

QString TBakResClass::swapFiles()
{
    const QString databaseFolder = QDir(TargetFolder).filePath(databaseFolderName());
    struct stat folderStat {};
    if (::stat(QFile::encodeName(databaseFolder).constData(), &folderStat) != 0)
        return databaseFolder + QStringLiteral(": ") + SystemError();
    // The note names every file before the first one moves: the old ones
    // (aside) and the archive's (in), so that whatever stops the moves,
    // the next connect knows which file is which.
    TEngineChangeMarker::State state = m_marker->Current();
    state.OldFiles = DatabaseFiles::TopLevelNames(databaseFolder);
    for (const QString &file : std::as_const(FileList))
        state.ArchiveFiles << QFileInfo(file).fileName();
    state.Step = TEngineChangeMarker::Phase::Aside;
    QString error;
    if (!QDir().mkpath(state.AsideFolder))
        return QString::fromUtf8("无法建立临时文件夹: ") + state.AsideFolder;
    if (!m_marker->Write(state, &error))
        return QString::fromUtf8("无法记录备份的进度: ") + error;
    const QString asideFailed = QString::fromUtf8("移走原有的数据库文件出错: ");
    int done = 0;
    for (const QString &name : std::as_const(state.OldFiles)) {
        if (!MoveFile(QDir(databaseFolder).filePath(name), QDir(state.AsideFolder).filePath(name), &error))
            return asideFailed + error;
        checkpoint(QStringLiteral("aside:%1").arg(++done));
    }
    DatabaseFiles::SyncFolder(state.AsideFolder);
    checkpoint(QStringLiteral("aside"));
    const QString inFailed = QString::fromUtf8("放入恢复的数据库文件出错: ");
    if (!setPhase(TEngineChangeMarker::Phase::In))
        return inFailed + m_error;
    done = 0;
    for (const QString &file : std::as_const(FileList)) {
        const QString name = QFileInfo(file).fileName();
        if (BeforeMoveIn) {
            try {
                BeforeMoveIn(name);
            } catch (const std::exception &e) {
                return inFailed + QString::fromUtf8(e.what());
            }
        }
        const QString target = QDir(databaseFolder).filePath(name);
        if (!MoveFile(file, target, &error) || !DatabaseFiles::TakeOwner(target, folderStat, &error))
            return inFailed + error;
        checkpoint(QStringLiteral("in:%1").arg(++done));
    }
    DatabaseFiles::SyncFolder(databaseFolder);
    if (!setPhase(TEngineChangeMarker::Phase::Swapped))
        return inFailed + m_error;
    return QString();
}

// The server is stopped and the archive's files are not all in place: the
// old files go back (the note says which file is which), the service starts
// and every table becomes InnoDB again.
bool TBakResClass::restoreFailedBeforeSwap(const QString &Problem)
{
    QString problem = Problem;
    bool oldBack = true;
    if (m_marker->Current().Step != TEngineChangeMarker::Phase::Engines) {
        QString error;
        oldBack = m_marker->PutBack(ServiceName, false, &error);
        problem += QStringLiteral("; ") + (oldBack ? QString::fromUtf8("原有的数据库已经放回") : error);
    }
    if (!startAndConnect())
        return fail(problem + QStringLiteral("; ") + m_error);
    m_error.clear();
    if (!oldBack)
        return fail(problem); // the note stays for the next connect
    changeBackAfterFailure();
    return fail(m_error.isEmpty() ? problem : problem + QStringLiteral("; ") + m_error);
}

// The archive's files are in place but the restored database did not open
// with every table InnoDB: the one put-back of the note brings the old
// database back (its tables to MyISAM first while the server runs, so that
// InnoDB forgets them), and the old database opens again. The message says so.
bool TBakResClass::restoreFailedAfterSwap(const QString &Problem, bool Running)
{
    const QString problem = Problem; // often m_error itself
    m_engineDc.reset();              // its connection ends with the server
    QString error;
    if (!m_marker->PutBack(ServiceName, Running, &error)) {
        error = problem + QStringLiteral("; ") + error;
        if (!startAndConnect())
            error += QStringLiteral("; ") + m_error;
        return fail(error);
    }
    if (!startAndConnect())
        return fail(problem + QStringLiteral("; ") + m_error);
    m_error.clear();
    changeBackAfterFailure();
    if (!m_error.isEmpty())
        return fail(problem + QStringLiteral("; ") + m_error);
    return fail(problem + QString::fromUtf8("; 恢复没有完成，原有的数据库已经放回"));
}
