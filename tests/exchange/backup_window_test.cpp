// The backup window and the server file browser without a server: the SQL
// Server statements as text, the browser over canned rows, the empty-box
// messages and where the focus goes, and the local archive chosen through the
// exchange dialogs' file chooser.

#include "EDatabaseError.h"
#include "MessageRecorder.h"
#include "TServerFolderSource.h"
#include "TSqlServerBackup.h"
#include "TExchangeFileChooser.h"
#include "TSysVar.h"
#include "TformBak.h"
#include "TformSelectPath.h"

#include "BackupTestKit.h"
#include "FullFileSystem.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Canned rows of the server's procedures; what each call asked is kept.
class CannedSource : public TServerFolderSource
{
public:
    // Succeeds only when openError is empty and hands that text back through ErrorText, so a test
    // can make the connection fail with a message of its choosing.
    bool Open(QString &ErrorText) override
    {
        ErrorText = openError;
        return openError.isEmpty();
    }
    // The drive rows go back exactly as set, and nothing is added to asked, so asked holds only
    // folder and command calls.
    QList<QVariantList> FixedDrives() override { return drives; }
    // Records the path, then returns the rows stored under that exact key; a path with no entry
    // gives an empty list, so that folder has no subfolders.
    QList<QVariantList> SubDirs(const QString &Path) override
    {
        asked << QStringLiteral("subdirs ") + Path;
        return subdirs.value(Path);
    }
    // Records the command but returns the same listing whatever it names, so every folder that
    // gets a dir shows the same files.
    QList<QVariantList> CommandShell(const QString &Command) override
    {
        asked << QStringLiteral("cmd ") + Command;
        return listing;
    }

    QString openError;
    QList<QVariantList> drives;
    QHash<QString, QList<QVariantList>> subdirs;
    QList<QVariantList> listing;
    // Calls in the order they came, prefixed "subdirs " or "cmd ", so a test can check both which
    // calls ran and their order.
    QStringList asked;
};

// What "dir" prints on a server, as xp_cmdshell returns it (blank lines NULL).
QList<QVariantList> dirListing()
{
    // A default-constructed QVariant is null and stands in for the blank lines of the listing.
    const QVariant null;
    return {
        {QStringLiteral(" 驱动器 C 中的卷没有标签。")},
        {QStringLiteral(" 卷的序列号是 1C2D-3E4F")},
        {null},
        {QStringLiteral(" C:\\Backup\\ 的目录")},
        {null},
        {QStringLiteral("2026/12/01  10:00    <DIR>          .")},
        {QStringLiteral("2026/12/01  10:00    <DIR>          ..")},
        {QStringLiteral("2026/12/01  10:05        10,485,760 velmdb_c.DBJ")},
        {QStringLiteral("2026/12/02  09:30         1,048,576 old backup.DBJ")},
        {QStringLiteral("2026/12/02  09:31    <DIR>          archive")},
        {QStringLiteral("short line")},
        {QStringLiteral("               2 个文件     11,534,336 字节")},
        {QStringLiteral("               3 个目录  1,073,741,824 可用字节")},
        {null},
    };
}

// The four drive rows have different shapes: a number, free space as text, a null name and a row
// with no second column; the browser is expected to list only C and D from them. The caller owns
// the object until it is moved into a form.
CannedSource *cannedServer()
{
    auto *s = new CannedSource;
    s->drives = {{QStringLiteral("C"), 1024}, {QStringLiteral("D"), QStringLiteral("52000")}, {QVariant(), 5}, {QStringLiteral("E")}};
    // Keys end in a backslash because the browser asks for a folder by its path with the trailing
    // separator, as in "subdirs C:\\".
    s->subdirs.insert(QStringLiteral("C:\\"), {{QStringLiteral("Backup")}, {QStringLiteral("Windows")}});
    s->subdirs.insert(QStringLiteral("C:\\Backup\\"), {{QStringLiteral("archive")}});
    s->listing = dirListing();
    return s;
}

// Appends "/" to folder children, so one list comparison checks both the names and which nodes
// TformSelectPath::IsFolder counts as folders.
QStringList childTexts(const QStandardItem *Node)
{
    QStringList texts;
    for (int i = 0; i < Node->rowCount(); ++i)
        texts << Node->child(i)->text() + (TformSelectPath::IsFolder(Node->child(i)) ? QStringLiteral("/") : QString());
    return texts;
}

} // namespace

TEST(SqlServerBackup, StatementsNameTheCheckedDatabaseAndBindThePath)
{
    // The path has non-ASCII text and an apostrophe; it must reach Values as it is rather than
    // being spliced into the Sql text.
    const QString file = QStringLiteral("D:\\备份\\it's.DBJ");
    const TSqlStatement backup = TSqlServerBackup::BackupStatement(QStringLiteral("velmdb_c"), file);
    EXPECT_EQ(backup.Sql, QStringLiteral("backup database [velmdb_c] to disk = ?"));
    EXPECT_EQ(backup.Values, QVariantList{file});
    EXPECT_EQ(TSqlServerBackup::OfflineStatement(QStringLiteral("velmdb_c")).Sql,
              QStringLiteral("use master Alter Database [velmdb_c] set offline with rollback immediate"));
    const TSqlStatement restore = TSqlServerBackup::RestoreStatement(QStringLiteral("velmdb_c"), file);
    EXPECT_EQ(restore.Sql, QStringLiteral("use master restore database [velmdb_c] from disk = ?"));
    EXPECT_EQ(restore.Values, QVariantList{file});
    EXPECT_EQ(TSqlServerBackup::OnlineStatement(QStringLiteral("velmdb_c")).Sql,
              QStringLiteral("use master Alter Database [velmdb_c] set OnLine With rollback Immediate"));
    // The names are a bracket break-out, an empty name, one with a space and one starting with a
    // digit; each builder must throw EDatabaseError instead of returning text.
    for (const char *bad : {"velmdb_c] drop database x --", "", "a b", "1abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TSqlServerBackup::BackupStatement(QString::fromLatin1(bad), file), EDatabaseError);
        EXPECT_THROW(TSqlServerBackup::OfflineStatement(QString::fromLatin1(bad)), EDatabaseError);
    }
    EXPECT_EQ(TServerFolderSource::FixedDrivesStatement().Sql, QStringLiteral("exec master..xp_fixeddrives"));
    // A quote in the path still leaves only the placeholder in the statement.
    EXPECT_EQ(TServerFolderSource::SubDirsStatement(QStringLiteral("C:\\a'b\\")).Sql, QStringLiteral("exec master..xp_subdirs ?"));
    EXPECT_EQ(TServerFolderSource::CommandShellStatement(QStringLiteral("dir \"C:\\\"")).Values,
              QVariantList{QStringLiteral("dir \"C:\\\"")});
}

TEST(SelectPath, DrivesFoldersAndFilesFromTheServersRows)
{
    qvtest::MessageRecorder messages;
    auto *source = cannedServer();
    // The form takes ownership, and the raw pointer is kept to read asked; it stays valid as long
    // as form lives.
    TformSelectPath form{std::unique_ptr<TServerFolderSource>(source)};
    // Mode 0 means choosing a file: the default-name box is hidden and the label reads as a file.
    form.Prepare(0, QString());
    QStandardItemModel *model = form.Model();
    // Free space read by position; unreadable rows skipped.
    EXPECT_EQ(childTexts(model->invisibleRootItem()),
              (QStringList{QString::fromUtf8("C:\\ [1024MB可用空间]/"), QString::fromUtf8("D:\\ [52000MB可用空间]/")}));
    EXPECT_TRUE(form.editDefault->isHidden());
    EXPECT_EQ(form.lblFileName->text(), QString::fromUtf8("备份文件"));

    // Selecting the drive asks for its subfolders, then runs dir on the quoted path, and puts the
    // node's path in the file name box.
    QStandardItem *c = model->item(0);
    form.SelectNode(c);
    EXPECT_EQ(form.edtFileName->text(), QStringLiteral("C:\\"));
    EXPECT_EQ(source->asked,
              (QStringList{QStringLiteral("subdirs C:\\"), QStringLiteral("cmd dir \"C:\\\"")}));
    QStandardItem *backup = c->child(0);
    ASSERT_EQ(backup->text(), QStringLiteral("Backup"));
    form.SelectNode(backup);
    // Folders, then the files of the listing: not its head, totals, "<DIR>" lines or nameless lines.
    EXPECT_EQ(childTexts(backup), (QStringList{QStringLiteral("archive/"), QStringLiteral("velmdb_c.DBJ"),
                                               QStringLiteral("old backup.DBJ")}));
    // Selecting again reads the folder anew instead of adding to it.
    form.SelectNode(backup);
    // Three rows means one folder and two files, the same as after the first selection.
    EXPECT_EQ(backup->rowCount(), 3);

    QStandardItem *file = backup->child(2);
    QStandardItem *sub = backup->child(0);
    // In mode 0 each node gives its own path, with a trailing separator on folders; in mode 1 a
    // file node gives its parent folder instead.
    struct PathCase
    {
        int mode;
        QStandardItem *node;
        const char *path;
    } paths[] = {
        {0, c, "C:\\"},
        {0, backup, "C:\\Backup\\"},
        {0, sub, "C:\\Backup\\archive\\"},
        {0, file, "C:\\Backup\\old backup.DBJ"},
        {1, c, "C:\\"},
        {1, backup, "C:\\Backup\\"},
        {1, file, "C:\\Backup\\"},
    };
    for (const PathCase &p : paths) {
        SCOPED_TRACE(p.path);
        form.Mode = p.mode;
        EXPECT_EQ(form.NodePath(p.node), QString::fromUtf8(p.path));
    }
    // Mode is put back to 0 so that OK returns the file's own path.
    form.Mode = 0;
    form.SelectNode(file);
    form.btnOkClick();
    EXPECT_EQ(form.Result(), QStringLiteral("C:\\Backup\\old backup.DBJ"));
    // A successful choice shows no message at all.
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST(SelectPath, AQuoteInThePathRunsNoCommandAndAConnectionErrorListsNothing)
{
    qvtest::MessageRecorder messages;
    auto *source = cannedServer();
    source->subdirs.insert(QStringLiteral("C:\\"), {{QStringLiteral("a\" & del *")}});
    TformSelectPath form{std::unique_ptr<TServerFolderSource>(source)};
    form.Prepare(1, QStringLiteral("name"));
    form.SelectNode(form.Model()->item(0));
    // Cleared so only the calls from selecting the quoted folder are compared.
    source->asked.clear();
    form.SelectNode(form.Model()->item(0)->child(0));
    EXPECT_EQ(source->asked, QStringList{QStringLiteral("subdirs C:\\a\" & del *\\")}) << "no dir command";

    auto *down = new CannedSource;
    down->openError = QStringLiteral("[FreeTDS] Unable to connect");
    TformSelectPath offline{std::unique_ptr<TServerFolderSource>(down)};
    offline.Prepare(0, QString());
    // A failed Open leaves the tree empty and shows its error text as the one message.
    EXPECT_EQ(offline.Model()->rowCount(), 0);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.lastText(), QStringLiteral("[FreeTDS] Unable to connect"));
}

TEST(SelectPath, OkNeedsAPathAndInModeOneAFileName)
{
    qvtest::MessageRecorder messages;
    TformSelectPath form{std::unique_ptr<TServerFolderSource>(cannedServer())};
    // The form is shown and made active so that hasFocus can report true.
    form.show();
    QApplication::setActiveWindow(&form);
    // Mode 1 chooses a folder; the default-name box shows the proposed name given here.
    form.Prepare(1, QString::fromUtf8("备份文件文件(20261215-120000)"));
    EXPECT_EQ(form.lblFileName->text(), QString::fromUtf8("备份目录"));
    EXPECT_EQ(form.editDefault->text(), QString::fromUtf8("备份文件文件(20261215-120000)"));

    // With no folder selected, OK shows a message, moves the focus to the path box and keeps the
    // form open.
    form.btnOkClick();
    EXPECT_EQ(messages.lastText(), QString::fromUtf8("备份目录不能为空!"));
    EXPECT_TRUE(form.edtFileName->hasFocus());
    EXPECT_TRUE(form.isVisible());

    // Selecting C fills the path, and emptying the name box makes OK complain about the name
    // instead.
    form.SelectNode(form.Model()->item(0));
    form.editDefault->clear();
    form.btnOkClick();
    EXPECT_EQ(messages.lastText(), QString::fromUtf8("请输入文件名称!"));
    EXPECT_TRUE(form.editDefault->hasFocus());

    form.editDefault->setText(QStringLiteral("nightly"));
    form.btnOkClick();
    // The result is the folder path plus the typed name: "C:\\" + "nightly".
    EXPECT_EQ(form.Result(), QStringLiteral("C:\\nightly"));
    EXPECT_FALSE(form.isVisible());

    TformSelectPath files{std::unique_ptr<TServerFolderSource>(cannedServer())};
    files.show();
    QApplication::setActiveWindow(&files);
    files.Prepare(0, QString());
    files.btnOkClick();
    EXPECT_EQ(messages.lastText(), QString::fromUtf8("备份文件不能为空!"));
    // Cancel leaves Result empty.
    files.btnCancelClick();
    EXPECT_EQ(files.Result(), QString());
}

TEST(BackupWindow, EmptyBoxesAskForAPathAndTakeTheFocus)
{
    qvtest::MessageRecorder messages;
    // A global read by the form; with 1 its browse buttons go through the exchange file chooser,
    // and with 2 through SelectServerPath, as the tests below show.
    SysVar.DataBaseType = 1;
    TformBak form;
    form.show();
    QApplication::setActiveWindow(&form);
    // The focus starts on another button, so the checks below show that each click moved it.
    form.btnRestore->setFocus();
    form.btnBackup->click();
    EXPECT_EQ(messages.lastText(), QString::fromUtf8("请选择备份的目标路径!"));
    EXPECT_TRUE(form.editSaveFile->hasFocus());
    form.btnRestore->click();
    EXPECT_EQ(messages.lastText(), QString::fromUtf8("请选择备份文件所在路径!"));
    EXPECT_TRUE(form.editSelectName->hasFocus());
    EXPECT_EQ(messages.messages.size(), 2);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Completed());
    // Date and time are zero-padded as yyyyMMdd-HHmmss: 2026-12-05 08:03:09 gives 20261205-080309.
    EXPECT_EQ(TformBak::ProposedName(QDateTime(QDate(2026, 12, 5), QTime(8, 3, 9))),
              QString::fromUtf8("备份文件文件(20261205-080309)"));
}

TEST(BackupWindow, TheServersBackupFileAlwaysGetsTheExtension)
{
    SysVar.DataBaseType = 2;
    TformBak form;
    QString asked;
    QString answer = QStringLiteral("C:\\Backup\\nightly.DBJ");
    // Stands in for the server browser, recording the mode and proposed name it was called with.
    form.SelectServerPath = [&](int Mode, const QString &Name) {
        asked = QString::number(Mode) + u' ' + Name;
        return answer;
    };
    // Saving asks in mode 1 with a proposed name, and ".DBJ" is appended even when the answer
    // already ends in it: nightly.DBJ becomes nightly.DBJ.DBJ.
    form.editSaveFileButtonClick();
    EXPECT_EQ(form.editSaveFile->text(), QStringLiteral("C:\\Backup\\nightly.DBJ.DBJ"));
    EXPECT_TRUE(asked.startsWith(QString::fromUtf8("1 备份文件文件("))) << asked.toStdString();
    // An empty answer counts as a cancel and empties the box here, unlike the local chooser below.
    answer.clear();
    form.editSaveFileButtonClick();
    EXPECT_EQ(form.editSaveFile->text(), QString()) << "cancelled: the box is emptied";

    answer = QStringLiteral("C:\\Backup\\velmdb_c.DBJ");
    // Choosing the archive to restore asks in mode 0 with no proposed name, so asked becomes "0 ".
    form.editSelectNameButtonClick();
    EXPECT_EQ(asked, QStringLiteral("0 "));
    EXPECT_EQ(form.editSelectName->text(), QStringLiteral("C:\\Backup\\velmdb_c.DBJ"));
    // Put back because SysVar is shared by the tests that follow.
    SysVar.DataBaseType = 1;
}

namespace {

// Hands back one queued path per question and keeps what was asked.
class QueuedChooser : public TExchangeFileChooser
{
public:
    // Installs itself as the exchange file chooser and keeps the one it replaced; the destructor
    // puts that one back, so the chooser must outlive the form that uses it.
    QueuedChooser() : m_previous(SetExchangeFileChooser(this)) {}
    ~QueuedChooser() override { SetExchangeFileChooser(m_previous); }
    QString SaveFile(QWidget *, const Request &What) override { return answer(u'S', What); }
    QString OpenFile(QWidget *, const Request &What) override { return answer(u'O', What); }
    // These two return empty results and record nothing.
    QStringList OpenFiles(QWidget *, const Request &) override { return {}; }
    QString Folder(QWidget *) override { return {}; }

    QStringList answers;
    QList<std::pair<QChar, Request>> asked;

private:
    // Records the kind ('S' save, 'O' open) and the request, then hands back queued answers in
    // order; once the queue is empty each answer is empty, which reads as a cancel.
    QString answer(QChar Kind, const Request &What)
    {
        asked.append({Kind, What});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    TExchangeFileChooser *m_previous;
};

} // namespace

TEST(BackupWindow, TheLocalArchiveIsChosenThroughTheFileChooser)
{
    SysVar.DataBaseType = 1;
    QueuedChooser chooser;
    TformBak form;
    // The four answers are used in order: save, a cancelled save, open, a cancelled open.
    chooser.answers = {QStringLiteral("/tmp/nightly.DBJ"), QString(), QStringLiteral("/tmp/old.DBJ"), QString()};

    form.editSaveFileButtonClick();
    ASSERT_EQ(chooser.asked.size(), 1);
    const TExchangeFileChooser::Request save = chooser.asked.at(0).second;
    EXPECT_EQ(chooser.asked.at(0).first, u'S');
    EXPECT_EQ(save.Filter, QString::fromUtf8("系统数据文件(*.DBJ)"));
    EXPECT_EQ(save.DefaultSuffix, QStringLiteral("DBJ"));
    EXPECT_TRUE(save.ProposedName.startsWith(QString::fromUtf8("备份文件文件("))) << save.ProposedName.toStdString();
    // The save dialog starts in the chooser's desktop folder.
    EXPECT_EQ(save.StartFolder, TExchangeFileChooser::DesktopFolder());
    EXPECT_EQ(form.editSaveFile->text(), QStringLiteral("/tmp/nightly.DBJ"));
    // A cancelled choice keeps the one made before.
    form.editSaveFileButtonClick();
    EXPECT_EQ(form.editSaveFile->text(), QStringLiteral("/tmp/nightly.DBJ"));

    form.editSelectNameButtonClick();
    // The open question is index 2 because the two save questions came first.
    ASSERT_EQ(chooser.asked.size(), 3);
    EXPECT_EQ(chooser.asked.at(2).first, u'O');
    EXPECT_EQ(chooser.asked.at(2).second.Filter, QString::fromUtf8("系统数据文件(*.DBJ)"));
    EXPECT_EQ(form.editSelectName->text(), QStringLiteral("/tmp/old.DBJ"));
    EXPECT_EQ(form.editSaveFile->text(), QStringLiteral("/tmp/nightly.DBJ")) << "the backup page keeps its own file";
    form.editSelectNameButtonClick();
    EXPECT_EQ(form.editSelectName->text(), QStringLiteral("/tmp/old.DBJ"));
}

// The two pages each act on the file their box shows, whichever was chosen
// last: a backup never lands on the archive chosen for a restore, and a
// restore never reads the backup's target.
TEST(BackupWindow, EachPageActsOnTheFileItsBoxShows)
{
    qvtest::BackupFixture f(false);
    QueuedChooser chooser;
    const QString restoreFile = f.archives.filePath(QStringLiteral("R.DBJ"));
    ASSERT_TRUE(f.run(0, restoreFile)) << f.lastError.toStdString();
    const QStringList archived = f.tables();
    const QByteArray archivedBytes = qvtest::FullFileSystem::bytesOf(restoreFile);
    // After this insert the database differs from R, so a later restore of R can be seen in the
    // tables.
    f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values ('after', 'R')"));
    const QStringList changed = f.tables();
    ASSERT_NE(changed, archived);

    // Target B, then restore file R, then "备份".
    const QString backupFile = f.archives.filePath(QStringLiteral("B.DBJ"));
    {
        TformBak form;
        form.Prepare(QStringLiteral("U1"), QString::fromUtf8("本单位"));
        // The save click takes B and the open click takes R, in that order.
        chooser.answers = {backupFile, restoreFile};
        form.editSaveFileButtonClick();
        form.editSelectNameButtonClick();
        // Cleared so only the messages from this click are compared.
        f.boxes.clear();
        form.btnBackup->click();
        EXPECT_EQ(f.boxes.join(u'|').toStdString(), "I备份完成!");
        EXPECT_TRUE(form.Completed());
    }
    EXPECT_TRUE(QFileInfo(backupFile).isFile()) << "B is written";
    // R is unchanged, so the backup was written to B, the file in its own box.
    EXPECT_EQ(qvtest::FullFileSystem::bytesOf(restoreFile), archivedBytes) << "R byte for byte as before";
    EXPECT_EQ(f.tables(), changed);

    // Restore file R, then target C, then "恢复": R is restored, C never made.
    const QString otherTarget = f.archives.filePath(QStringLiteral("C.DBJ"));
    {
        TformBak form;
        form.Prepare(QStringLiteral("U1"), QString::fromUtf8("本单位"));
        // The order is reversed: the open click takes R, then the save click takes C.
        chooser.answers = {restoreFile, otherTarget};
        form.editSelectNameButtonClick();
        form.editSaveFileButtonClick();
        f.boxes.clear();
        form.btnRestore->click();
        EXPECT_EQ(f.boxes.join(u'|').toStdString(), "I恢复完成!");
        EXPECT_TRUE(form.Completed());
    }
    EXPECT_EQ(f.tables(), archived) << "the database as R holds it";
    // The restore never creates the backup page's target.
    EXPECT_FALSE(QFileInfo::exists(otherTarget));
    EXPECT_EQ(qvtest::FullFileSystem::bytesOf(restoreFile), archivedBytes);
}
