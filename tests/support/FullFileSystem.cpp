/*
 * Mounts a tmpfs of the requested size over a QTemporaryDir so tests can write to a disk that
 * really runs out of space; every failure is kept as reason text instead of being thrown. fill
 * only works after a successful mount, and the destructor unmounts.
 */
#include "FullFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace qvtest {

FullFileSystem::FullFileSystem(const QByteArray &Size)
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    const QByteArray target = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + Size + ",mode=0700";
    // Needs the privilege to mount; a refusal leaves m_mounted false and the reason naming the
    // size and errno text.
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_reason = QStringLiteral("mount -t tmpfs -o size=%1 refused: ").arg(QString::fromLatin1(Size)) + qt_error_string(errno);
        return;
    }
    m_mounted = true;
}

FullFileSystem::~FullFileSystem()
{
    if (!m_mounted)
        return;
    const QByteArray target = QFile::encodeName(m_dir.path());
    // A file still open somewhere keeps the mount busy: detach it then.
    if (::umount(target.constData()) != 0)
        ::umount2(target.constData(), MNT_DETACH);
}

bool FullFileSystem::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        m_reason = QStringLiteral("cannot make the filler: ") + qt_error_string(errno);
        return false;
    }
    char block[4096];
    std::memset(block, 'x', sizeof block);
    // Whole blocks first, then single bytes into what is left of the last one.
    for (qsizetype size = sizeof block; size >= 1; size = size > 1 ? 1 : 0) {
        while (::write(fd, block, size_t(size)) == size) {
        }
        // Only ENOSPC means the disk is full; any other errno is reported as a failure.
        if (errno != ENOSPC) {
            m_reason = QStringLiteral("filling stopped early: ") + qt_error_string(errno);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

QString FullFileSystem::noSpaceText()
{
    return qt_error_string(ENOSPC);
}

QByteArray FullFileSystem::bytesOf(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

} // namespace qvtest
