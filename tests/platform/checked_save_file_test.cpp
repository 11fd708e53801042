// The checked save on a file system that is full: a small write (the one
// QSaveFile buffers and then renames over the old file although its flush
// failed) and a streamed one whose writer drops the results of its writes both
// fail with the system's reason, and the old file stays byte for byte.

#include "CheckedSaveFile.h"
#include "FullFileSystem.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
