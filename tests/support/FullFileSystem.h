#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qvtest {

// A small file system of its own (a 64 KB tmpfs mounted on a temporary
// folder) that a test fills up, so that writes fail there as on a full disk.
// Mounting needs root; where it is refused, reason() says why and the test
// skips. Unmounted when the object goes.
class FullFileSystem
{
public:
    // Size: the tmpfs size option ("64k"; larger for a disk of its own that
    // a test does not fill).
    explicit FullFileSystem(const QByteArray &Size = QByteArrayLiteral("64k"));
    ~FullFileSystem();

    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Takes every free block with a filler file: the next write that needs
    // space fails with ENOSPC. False (reason() says why) when it cannot.
    bool fill();

    // The system's words for ENOSPC, as a failed save must report them.
    static QString noSpaceText();
    // The bytes of a file; a missing file reads as "<missing>".
    static QByteArray bytesOf(const QString &fileName);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

} // namespace qvtest

// In a test body: skips the test, with the reason, where the file system cannot be made.
#define QV_REQUIRE_FULL_FILE_SYSTEM(fs)                                                  \
    do {                                                                                   \
        if (!(fs).mounted())                                                               \
            GTEST_SKIP() << "needs a small file system of its own: " << qPrintable((fs).reason()); \
    } while (0)
