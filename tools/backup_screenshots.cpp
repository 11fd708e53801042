// Pictures of the backup and restore window and of the server file browser
// for the documentation; no database is needed (the browser lists canned rows
// of a server). Run under xvfb-run:
//   qv_backup_screenshots <backup.png> <select-path.png>
#include "TServerFolderSource.h"
#include "TSysVar.h"
#include "TformBak.h"
#include "TformSelectPath.h"
#include "ToolWait.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>

#include <cstdio>

namespace {

// A server with two drives and a folder of backups.
class CannedServer : public TServerFolderSource
{
public:
    // Open always succeeds and leaves the error text untouched, so the browser goes on to list the
    // drives.
    bool Open(QString &) override { return true; }
    QList<QVariantList> FixedDrives() override
    {
        // There are two rows, one per drive, each holding the drive letter and a number.
        return {{QStringLiteral("C"), 20480}, {QStringLiteral("D"), 153600}};
    }
    QList<QVariantList> SubDirs(const QString &Path) override
    {
        // Only these two exact paths, each with its trailing backslash, have subfolders. Every
        // other path returns none, so the tree ends there.
        if (Path == QLatin1String("C:\\"))
            return {{QStringLiteral("Backup")}, {QStringLiteral("Program Files")}, {QStringLiteral("Windows")}};
        if (Path == QLatin1String("C:\\Backup\\"))
            return {{QStringLiteral("2025")}};
        return {};
    }
    QList<QVariantList> CommandShell(const QString &Command) override
    {
        // Only commands that mention Backup get an answer: a canned directory listing, one text
        // per row, where the null rows stand for blank lines. The listing holds two .DBJ files.
        if (!Command.contains(QLatin1String("Backup")))
            return {};
        const QVariant null;
        return {{QString::fromUtf8(" 驱动器 C 中的卷没有标签。")},
                {QString::fromUtf8(" 卷的序列号是 1C2D-3E4F")},
                {null},
                {QString::fromUtf8(" C:\\Backup\\ 的目录")},
                {null},
                {QStringLiteral("2026/12/01  10:00    <DIR>          .")},
                {QStringLiteral("2026/12/01  10:00    <DIR>          ..")},
                {QStringLiteral("2026/12/01  10:00    <DIR>          2025")},
                {QString::fromUtf8("2026/12/01  18:05        52,428,800 备份文件文件(20261201-180500).DBJ")},
                {QString::fromUtf8("2026/12/08  18:04        52,953,088 备份文件文件(20261208-180400).DBJ")},
                {QString::fromUtf8("               2 个文件    105,381,888 字节")},
                {QString::fromUtf8("               3 个目录 21,474,836,480 可用字节")},
                {null}};
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Wrong usage exits with 2, which keeps it apart from the 1 returned when a picture cannot be
    // saved.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <backup.png> <select-path.png>\n", argv[0]);
        return 2;
    }
    SysVar.DataBaseType = 1;
    TformBak bak;
    bak.Prepare(QStringLiteral("1"), QString::fromUtf8("示例单位"));
    // A fixed moment is given to ProposedName, so the proposed file name in the picture is the
    // same on every run.
    bak.ArchiveFile = QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
                          .filePath(TformBak::ProposedName(QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0))) + QStringLiteral(".DBJ"));
    bak.editSaveFile->setText(bak.ArchiveFile);
    bak.show();
    // The wait lets the window be laid out and painted before grab takes the picture.
    wait(600);
    if (!bak.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;

    TformSelectPath browser{std::make_unique<CannedServer>()};
    // The same fixed name as in the backup window is used, so the two pictures agree.
    browser.Prepare(1, TformBak::ProposedName(QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0))));
    browser.show();
    QStandardItem *c = browser.Model()->item(0);
    browser.TV->setCurrentIndex(browser.Model()->indexFromItem(c));
    // child(0) is taken as Backup, the first row that SubDirs gives for "C:\".
    QStandardItem *backup = c->child(0);
    browser.TV->setCurrentIndex(browser.Model()->indexFromItem(backup));
    wait(600);
    // The exit code is 0 only when this second picture is saved too.
    return browser.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
