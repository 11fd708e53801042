// The checked save on a file system that is full: a small write (the one
// QSaveFile buffers and then renames over the old file although its flush
// failed) and a streamed one whose writer drops the results of its writes both
// fail with the system's reason, and the old file stays byte for byte.

#include "CheckedSaveFile.h"
#include "FullFileSystem.h"
#include "IniFile.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using qvtest::FullFileSystem;

namespace {

const QByteArray kOld = QByteArrayLiteral("[sys]\r\nConnectionString=Driver=QMYSQL;Host=127.0.0.1;Port=33917\r\nIsInited=1\r\n");

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(CheckedSaveFile, ReplacesTheOldFileWithTheWholeNewOne)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("config.dat"));
    ASSERT_TRUE(CheckedSaveFile::save(target, kOld));
    QString error;
    ASSERT_TRUE(CheckedSaveFile::save(target, "new", &error)) << qPrintable(error);
    EXPECT_EQ(FullFileSystem::bytesOf(target), QByteArray("new"));

    // Streamed, with a seek back to fill in a length, as the pack writer does.
    CheckedSaveFile out(target);
    ASSERT_TRUE(out.open());
    QIODevice &dev = out.device();
    EXPECT_EQ(dev.write("....tail"), 8);
    EXPECT_TRUE(dev.seek(0));
    EXPECT_EQ(dev.write("head"), 4);
    ASSERT_TRUE(out.commit()) << qPrintable(out.errorString());
    EXPECT_EQ(FullFileSystem::bytesOf(target), QByteArray("headtail"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("config.dat")});

    // Cancelled, or given up without a commit: the file stays.
    {
        CheckedSaveFile dropped(target);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("lost"));
    }
    CheckedSaveFile cancelled(target);
    ASSERT_TRUE(cancelled.open());
    ASSERT_TRUE(cancelled.write("lost"));
    cancelled.cancel();
    EXPECT_FALSE(cancelled.commit());
    EXPECT_EQ(FullFileSystem::bytesOf(target), QByteArray("headtail"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("config.dat")});
}

TEST(CheckedSaveFile, OnAFullFileSystemFailsWithTheSystemsReasonAndKeepsTheOldFile)
{
    FullFileSystem fs;
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    const QString target = fs.filePath(QStringLiteral("config.dat"));
    ASSERT_TRUE(CheckedSaveFile::save(target, kOld));
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());
    const QStringList before = filesIn(fs.path());

    // A few bytes: they stay in Qt's buffer until the flush before the rename.
    QString error;
    EXPECT_FALSE(CheckedSaveFile::save(target, "IsInited=0\r\n", &error));
    EXPECT_EQ(error, FullFileSystem::noSpaceText());
    EXPECT_EQ(FullFileSystem::bytesOf(target), kOld);

    // A writer that streams and never looks at what its writes returned.
    CheckedSaveFile out(target);
    ASSERT_TRUE(out.open());
    const QByteArray block(40000, 'x');
    for (int i = 0; i < 4; ++i)
        out.device().write(block);
    out.device().write("end");
    EXPECT_EQ(out.writeFailure(), FullFileSystem::noSpaceText());
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.errorString(), FullFileSystem::noSpaceText());
    EXPECT_EQ(FullFileSystem::bytesOf(target), kOld);

    // No temporary file is left behind to hold the space.
    EXPECT_EQ(filesIn(fs.path()), before);
}

// A scratch file of a work folder, streamed: written straight under its name
// (no temporary file beside it), complete after the commit; one that is
// cancelled or given up is removed.
TEST(CheckedSaveFile, AScratchFileIsStreamedInPlaceAndRemovedWhenGivenUp)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("cxc01.xml"));
    ASSERT_TRUE(CheckedSaveFile::save(target, kOld));
    {
        CheckedSaveFile out(target);
        ASSERT_TRUE(out.openScratch()) << qPrintable(out.errorString());
        ASSERT_TRUE(out.write("<ROW/>"));
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("cxc01.xml")});
        ASSERT_TRUE(out.write(QByteArray(3 * 1024 * 1024, 'r')));
        ASSERT_TRUE(out.commit()) << qPrintable(out.errorString());
    }
    EXPECT_EQ(FullFileSystem::bytesOf(target), "<ROW/>" + QByteArray(3 * 1024 * 1024, 'r'));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("cxc01.xml")});

    {
        CheckedSaveFile dropped(target);
        ASSERT_TRUE(dropped.openScratch());
        ASSERT_TRUE(dropped.write("half"));
    }
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
    CheckedSaveFile cancelled(target);
    ASSERT_TRUE(cancelled.openScratch());
    ASSERT_TRUE(cancelled.write("half"));
    cancelled.cancel();
    EXPECT_FALSE(cancelled.commit());
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());

    // A folder that is not there: the system's reason.
    CheckedSaveFile missing(dir.filePath(QStringLiteral("gone/cxc01.xml")));
    EXPECT_FALSE(missing.openScratch());
    EXPECT_EQ(missing.errorString(), QStringLiteral("No such file or directory"));
}

// On a full file system a streamed scratch file fails with the system's
// reason, at the write or at the commit, and is removed, so that it holds no
// space.
TEST(CheckedSaveFile, AScratchFileOnAFullFileSystemFailsAndIsRemoved)
{
    FullFileSystem fs;
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());
    const QStringList before = filesIn(fs.path());
    const QString target = fs.filePath(QStringLiteral("cxc01.xml"));
    CheckedSaveFile out(target);
    ASSERT_TRUE(out.openScratch()) << qPrintable(out.errorString());
    bool written = true;
    for (int i = 0; i < 64 && written; ++i)
        written = out.write(QByteArray(64 * 1024, 'x'));
    EXPECT_FALSE(written && out.commit());
    EXPECT_EQ(out.errorString(), FullFileSystem::noSpaceText());
    EXPECT_EQ(filesIn(fs.path()), before);
}

// For the file operations of this thread only, the rights of an ordinary
// user: the file system user becomes "nobody", which also drops root's
// right to write into any folder. Back to root when the object goes.
class AsOrdinaryUser
{
public:
    static constexpr uid_t Nobody = 65534;
    AsOrdinaryUser() : m_previous(uid_t(::setfsuid(Nobody))) { m_active = uid_t(::setfsuid(Nobody)) == Nobody; }
    ~AsOrdinaryUser() { ::setfsuid(m_previous); }
    bool active() const { return m_active; }

private:
    uid_t m_previous;
    bool m_active = false;
};

// "config.dat" in a folder where the user may not create files (so no
// temporary file beside it), the user's own file, on a full disk: a write that
// makes the file longer fails with the system's reason before a byte of the
// file has changed; a write that fits is made in place; no stray file is left.
TEST(CheckedSaveFile, InAFolderTheUserMayNotWriteTheFileIsWrittenInPlaceAndNeverCut)
{
    FullFileSystem fs;
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    const QString folder = fs.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString target = folder + QStringLiteral("/config.dat");
    // Just under one page of the file system: a longer value needs a page more.
    QByteArray old = "[sys]\r\nIsInited=1\r\nLastReportYear=2025\r\nlabLeftDispText=";
    const QByteArray tail = "\r\n[srvconfig]\r\nServerIP=10.1.2.3\r\nServerPort=56880\r\n";
    old += QByteArray(4090 - old.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(old.size(), 4090);
    ASSERT_TRUE(CheckedSaveFile::save(target, old));
    // The program folder belongs to root and only root may write into it; the
    // settings file is the user's.
    ASSERT_EQ(::chmod(QFile::encodeName(fs.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), AsOrdinaryUser::Nobody, AsOrdinaryUser::Nobody), 0);

    {
        AsOrdinaryUser user;
        if (!user.active())
            GTEST_SKIP() << "cannot take the rights of an ordinary user (setfsuid refused)";
        // The folder really refuses the user a new file.
        EXPECT_FALSE(QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
        // Without the fallback the save fails and leaves the file.
        QString error;
        EXPECT_FALSE(CheckedSaveFile::save(target, "other", &error));
        EXPECT_EQ(FullFileSystem::bytesOf(target), old);
        // A value of the same length fits the file's own room: written in place.
        IniFile ini(target);
        ASSERT_TRUE(ini.writeString(QStringLiteral("sys"), QStringLiteral("LastReportYear"), QStringLiteral("2026")))
            << qPrintable(ini.errorString());
        old.replace("LastReportYear=2025", "LastReportYear=2026");
        EXPECT_EQ(FullFileSystem::bytesOf(target), old);
    }
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());
    const QStringList before = filesIn(fs.path());
    {
        AsOrdinaryUser user;
        ASSERT_TRUE(user.active());
        IniFile ini(target);
        // Longer: needs a page more than the full disk has.
        EXPECT_FALSE(ini.writeString(QStringLiteral("sys"), QStringLiteral("LastReportYear"), QStringLiteral("2026-2027-2028")));
        EXPECT_EQ(ini.errorString(), FullFileSystem::noSpaceText());
        EXPECT_EQ(FullFileSystem::bytesOf(target), old);
        // A new key at the end of [sys], through the one-call form the settings use.
        QString error;
        EXPECT_FALSE(IniFile::WriteString(target, QStringLiteral("sys"), QStringLiteral("UserLoginName"),
                                          QStringLiteral("admin"), IniFile::Encoding::Gbk, &error));
        EXPECT_EQ(error, FullFileSystem::noSpaceText());
        EXPECT_EQ(FullFileSystem::bytesOf(target), old);
        // Shorter still fits: written in place and cut to its new length.
        ASSERT_TRUE(ini.writeString(QStringLiteral("sys"), QStringLiteral("LastReportYear"), QStringLiteral("26")))
            << qPrintable(ini.errorString());
        old.replace("LastReportYear=2026", "LastReportYear=26");
        EXPECT_EQ(FullFileSystem::bytesOf(target), old);
        EXPECT_EQ(IniFile::ReadString(target, QStringLiteral("srvconfig"), QStringLiteral("ServerIP")),
                  QStringLiteral("10.1.2.3"));
    }
    EXPECT_EQ(filesIn(fs.path()), before);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("config.dat")});
}

} // namespace
