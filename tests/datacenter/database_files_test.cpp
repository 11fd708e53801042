// Moving a database's files so that one whole copy of each always stands
// under its own name: across file systems a copy first, and a move stopped
// between its copy and the removal of the original finished by comparing.

#include "DatabaseFiles.h"
#include "FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &Name, const QByteArray &Bytes)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

QStringList namesIn(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(DatabaseFiles, AMoveToAnotherFileSystemCopiesWholeAndAFileInBothPlacesIsDecidedByItsBytes)
{
    QTemporaryDir here;
    qvtest::FullFileSystem other(QByteArrayLiteral("4m"));
    // Without a file system of its own the same moves are forced to copy.
    DatabaseFiles::SetCopyEveryMove(!other.mounted());
    const QString there = other.mounted() ? other.path() : here.filePath(QStringLiteral("there"));
    QDir().mkpath(there);
    const QByteArray bytes(300000, 'm');

    struct Case
    {
        const char *name;
        std::function<void(const QString &From, const QString &To)> before;
        bool moves;
        QByteArray targetAfter;
    };
    const Case cases[] = {
        {"a plain move", [](const QString &, const QString &) {}, true, bytes},
        {"stopped after its copy: the same bytes there",
         [&](const QString &, const QString &To) { writeFile(To, bytes); }, true, bytes},
        {"a different file there",
         [&](const QString &, const QString &To) { writeFile(To, "another table"); }, false, "another table"},
        {"a cut copy of an earlier move under the temporary name",
         [&](const QString &, const QString &To) {
             writeFile(QFileInfo(To).dir().filePath(QStringLiteral(".qv-copy-") + QFileInfo(To).fileName()), "cut");
         },
         true, bytes},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = here.filePath(QStringLiteral("t%1.MYD").arg(++n));
        const QString to = QDir(there).filePath(QStringLiteral("t%1.MYD").arg(n));
        writeFile(from, bytes);
        c.before(from, to);
        QString error;
        EXPECT_EQ(DatabaseFiles::MoveFile(from, to, &error), c.moves) << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(from), !c.moves) << "the original goes only after a whole copy";
        EXPECT_EQ(qvtest::FullFileSystem::bytesOf(to), c.targetAfter);
        if (!c.moves) {
            EXPECT_EQ(qvtest::FullFileSystem::bytesOf(from), bytes) << "nothing replaced, both kept";
            EXPECT_TRUE(error.contains(to)) << error.toStdString();
        }
    }
    EXPECT_FALSE(namesIn(there).join(u' ').contains(QLatin1String(".qv-copy-"))) << namesIn(there).join(u' ').toStdString();

    // A copy that cannot be whole (the other disk full) removes nothing.
    if (other.mounted()) {
        const QString big = here.filePath(QStringLiteral("big.MYD"));
        writeFile(big, QByteArray(8 << 20, 'b'));
        QString error;
        EXPECT_FALSE(DatabaseFiles::MoveFile(big, QDir(there).filePath(QStringLiteral("big.MYD")), &error));
        EXPECT_EQ(QFileInfo(big).size(), 8 << 20);
        EXPECT_FALSE(QFileInfo::exists(QDir(there).filePath(QStringLiteral("big.MYD"))));
        EXPECT_FALSE(namesIn(there).join(u' ').contains(QLatin1String(".qv-copy-")));
    }
    // Leftovers of copies go, whole files stay.
    writeFile(QDir(there).filePath(QStringLiteral(".qv-copy-x.MYI")), "part");
    DatabaseFiles::RemoveCopyLeftovers(there);
    EXPECT_FALSE(namesIn(there).contains(QStringLiteral(".qv-copy-x.MYI")));
    EXPECT_TRUE(namesIn(there).contains(QStringLiteral("t1.MYD")));
    DatabaseFiles::SetCopyEveryMove(false);
}
