#include "TBackupRunLock.h"

#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "TConnectionText.h"
#include "TEngineChangeMarker.h"
#include "TMySQLDataCenter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock files this process holds, with how many holds each.
QHash<QString, int> &heldFiles()
{
    static QHash<QString, int> held;
    return held;
}

// Opens (making it when missing) a lock file every user of the program can lock.
int openLockFile(const QString &FileName, QString *Error)
{
    if (!QDir().mkpath(QFileInfo(FileName).absolutePath())) {
        *Error = QString::fromUtf8("无法建立文件夹: ") + QFileInfo(FileName).absolutePath();
        return -1;
    }
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *Error = FileName + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    ::fchmod(fd, 0666); // two operators of one machine share the program's folder
    return fd;
}

// The server-side lock waits a moment: a probe of another process holds it
// for an instant, and a killed run's connection is ended by the server just
// after its process.
constexpr int MarkWaitSeconds = 3;
constexpr int ProbeWaitSeconds = 2;

} // namespace

QString TBackupRunLock::RunningText()
{
    return QString::fromUtf8("数据库正在备份或恢复，现在不能使用数据库，也不能再开始一次备份或恢复。请等它结束后再试。");
}

QString TBackupRunLock::LockFileFor(const QString &ConnectionText)
{
    const QString note = TEngineChangeMarker::FileFor(ConnectionText);
    return note.isEmpty() ? QString() : note + QStringLiteral(".lock");
}

QString TBackupRunLock::MarkName(const QString &ConnectionText)
{
    TConnectionText text;
    TConnectionText::Parse(ConnectionText, &text);
    // A lock name has at most 64 characters; a long database name goes by its digest.
    const QString database = text.Database.toLower();
    const QString name = QStringLiteral("qorvel-backup-") + database;
    if (name.size() <= 64)
        return name;
    return QStringLiteral("qorvel-backup-")
           + QString::fromLatin1(QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::unique_ptr<TBackupRunLock> TBackupRunLock::Take(const QString &ConnectionText, QString *Error)
{
    const QString file = LockFileFor(ConnectionText);
    if (file.isEmpty()) {
        *Error = QString::fromUtf8("连接设置中的数据库名称无效，不能记录备份或恢复的进度");
        return nullptr;
    }
    // One hold per process: a second run of this process is refused like
    // one of another process (an open file's lock would not see it).
    if (heldFiles().contains(file)) {
        *Error = RunningText();
        return nullptr;
    }
    const int fd = openLockFile(file, Error);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        *Error = why == EWOULDBLOCK ? RunningText()
                                    : file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(why));
        return nullptr;
    }
    std::unique_ptr<TBackupRunLock> hold(new TBackupRunLock);
    hold->m_file = file;
    hold->m_connection = ConnectionText;
    hold->m_fd = fd;
    ++heldFiles()[file];
    return hold;
}

TBackupRunLock::~TBackupRunLock()
{
    DropServerMark();
    if (m_fd >= 0)
        ::close(m_fd); // releases the file lock
    auto it = heldFiles().find(m_file);
    if (it != heldFiles().end() && --it.value() <= 0)
        heldFiles().erase(it);
}

bool TBackupRunLock::MarkServer(QString *Error)
{
    DropServerMark();
    QString error;
    m_mark = TMySQLDataCenter::OpenForLongStatements(m_connection, 60, &error);
    if (!m_mark) {
        *Error = error;
        return false;
    }
    try {
        QSqlQuery q = m_mark->OpenForwardOnly(QStringLiteral("select get_lock(?, ?)"),
                                              {MarkName(m_connection), MarkWaitSeconds});
        if (q.next() && q.value(0).toInt() == 1)
            return true;
        *Error = RunningText();
    } catch (const std::exception &e) {
        *Error = DataCenterSql::ErrorText(e);
    }
    m_mark.reset();
    return false;
}

void TBackupRunLock::DropServerMark()
{
    // The server ends the lock with the connection.
    m_mark.reset();
}

bool TBackupRunLock::HeldHere(const QString &ConnectionText)
{
    const QString file = LockFileFor(ConnectionText);
    return !file.isEmpty() && heldFiles().contains(file);
}

bool TBackupRunLock::HeldElsewhere(const QString &ConnectionText)
{
    const QString file = LockFileFor(ConnectionText);
    if (file.isEmpty() || heldFiles().contains(file) || !QFileInfo::exists(file))
        return false;
    QString ignored;
    const int fd = openLockFile(file, &ignored);
    if (fd < 0)
        return false;
    // A shared lock for an instant: it is refused only while a run holds its own.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool TBackupRunLock::MarkedOnServer(TBaseDataCenter &Dc, const QString &ConnectionText)
{
    // On the connection being opened, before the data centre's queries exist.
    const QString name = MarkName(ConnectionText);
    QSqlQuery q(Dc.FConnection);
    const auto run = [&q](const QString &Sql, const QVariantList &Values) {
        q.prepare(Sql);
        for (const QVariant &v : Values)
            q.addBindValue(v);
        if (!q.exec())
            throw EDatabaseError(q.lastError().text(), Sql, q.lastError().nativeErrorCode());
    };
    run(QStringLiteral("select get_lock(?, ?)"), {name, ProbeWaitSeconds});
    if (!q.next() || q.value(0).isNull())
        return false;
    if (q.value(0).toInt() != 1)
        return true;
    run(QStringLiteral("select release_lock(?)"), {name});
    return false;
}
