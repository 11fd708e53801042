/*
 * Handles the work folder's lifetime and file lookup. Prepare clears the folder and makes it
 * again, and the destructor removes it unless it is kept. FindFile lists the folder once into a
 * table keyed by lower-case name, and later lookups reuse that table until Prepare or Rescan
 * resets it.
 */
#include "TPackageWorkFolder.h"

#include "TSysVar.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

qint64 PackageInflatedLimit()
{
    const qint64 mb = SysVar.MaxPackInflatedMB > 0 ? SysVar.MaxPackInflatedMB : TSysVar::DefaultMaxPackInflatedMB;
    // Gives 0 when the megabytes would overflow qint64 once turned into bytes; otherwise, for
    // example, 512 becomes 536870912.
    return mb >= std::numeric_limits<qint64>::max() / (1024 * 1024) ? 0 : mb * 1024 * 1024;
}

bool DeleteFolder(const QString &Folder)
{
    QString path = Folder;
    if (path.endsWith(u'/') || path.endsWith(u'\\'))
        path.chop(1);
    // An empty path, or one that was only a separator, is refused rather than deleted.
    if (path.isEmpty())
        return false;
    QDir dir(path);
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}

TPackageWorkFolder::TPackageWorkFolder(const QString &Path) : m_path(QDir::cleanPath(Path) + u'/') {}

TPackageWorkFolder::~TPackageWorkFolder()
{
    if (!m_keep)
        DeleteFolder(m_path);
}

bool TPackageWorkFolder::Prepare()
{
    m_listed = false;
    m_files.clear();
    if (!DeleteFolder(m_path)) {
        m_error = QStringLiteral("无法删除工作文件夹 %1").arg(m_path);
        return false;
    }
    if (!QDir().mkpath(m_path)) {
        m_error = QStringLiteral("无法建立工作文件夹 %1").arg(m_path);
        return false;
    }
    return true;
}

bool TPackageWorkFolder::IsBareFileName(const QString &Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") && !Name.contains(u'/')
           && !Name.contains(u'\\') && !Name.contains(u':') && !Name.contains(QChar(0));
}

QString TPackageWorkFolder::FindFile(const QString &Name)
{
    if (!IsBareFileName(Name))
        return QString();
    // The folder is listed once per Prepare or Rescan, and hidden and system files count too.
    if (!m_listed) {
        m_files.clear();
        const QStringList names = QDir(m_path).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &n : names)
            m_files.insert(n.toLower(), n);
        m_listed = true;
    }
    const auto it = m_files.constFind(Name.toLower());
    return it == m_files.constEnd() ? QString() : m_path + *it;
}
