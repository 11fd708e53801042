// Every file the program saves, on a file system that is full: the save
// fails with the system's reason and the file that was there stays byte for
// byte, and the windows that save say that it failed.

#include "CommonHelpers.h"
#include "FullFileSystem.h"
#include "MainExeNameStore.h"
#include "MessageRecorder.h"
#include "OdbcIniFile.h"
#include "SysConfig.h"
#include "TCompressClass.h"
#include "TSysVar.h"
#include "TformServerCfg.h"
#include "TformSetSrv.h"
#include "Workbook.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using qvtest::FullFileSystem;

namespace {

// Points the settings record, the ODBC file and the configuration folder at
// the small file system, and puts everything back afterwards.
class FullDiskTest : public ::testing::Test
{
protected:
    // SysVar and both variables are saved before the mount check, so TearDown restores the same
    // values when no full file system is available and the test skips.
    void SetUp() override
    {
        saved = SysVar;
        savedOdbcIni = qgetenv("ODBCINI");
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        if (!fs.mounted())
            return;
        // SysPath carries a trailing slash, so names appended to it land directly in the small
        // file system.
        SysVar.SysPath = fs.path() + u'/';
        qputenv("ODBCINI", QFile::encodeName(fs.filePath(QStringLiteral("odbc.ini"))));
        // With XDG_CONFIG_HOME here, the per-user "Qorvel" folder that filesOnTheDisk lists also
        // lands on the small file system.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fs.path()));
    }
    void TearDown() override
    {
        restore("ODBCINI", savedOdbcIni);
        restore("XDG_CONFIG_HOME", savedConfigHome);
        SysVar = saved;
    }
    static void restore(const char *Name, const QByteArray &Value)
    {
        // qgetenv gives a null array for an unset variable, so a variable that was unset is unset
        // again rather than set to empty.
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    // Hidden files are listed too, so a leftover temporary file from a failed save changes the
    // list. Names are kept relative, with a leading "/" for the root.
    QStringList filesOnTheDisk() const
    {
        QStringList all;
        for (const QString &sub : {QString(), QStringLiteral("Qorvel")})
            for (const QString &f : QDir(fs.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
                all << sub + u'/' + f;
        return all;
    }

    FullFileSystem fs;
    // The folders to pack stay outside, so they take no room on the file system that is filled.
    QTemporaryDir outside; // where the packed folders are
    TSysVar saved;
    QByteArray savedOdbcIni;
    QByteArray savedConfigHome;
    qvtest::MessageRecorder rec;
};

struct Writer
{
    const char *name;
    QString file;                                  // relative to the small file system
    std::function<bool(int Round, QString *Error)> save; // round 0 on free space, 1 on the full disk
};

TEST_F(FullDiskTest, EveryWriterFailsWithTheReasonAndLeavesTheOldFile)
{
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    // The folder "filled" holds one small file and "empty" none. Round 0 packs the first, giving a
    // non-empty old pack, and round 1 packs the second.
    const QString filled = outside.filePath(QStringLiteral("filled"));
    const QString empty = outside.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(filled) && QDir().mkpath(empty));
    {
        QFile f(filled + QStringLiteral("/a01.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<DATAPACKET/>");
    }
    auto workbook = [](int Round) {
        Workbook book;
        // Round 1 writes a different and longer text, so an unchanged file after it can only mean
        // nothing was written.
        book.SetCellString(1, 1, 0, Round == 0 ? QStringLiteral("old") : QStringLiteral("new text"));
        return book;
    };

    const QList<Writer> writers = {
        {"config.dat", QStringLiteral("config.dat"),
         [](int Round, QString *Error) {
             return WriteConfigString(QStringLiteral("sys"), QStringLiteral("IsInited"), QString::number(Round), Error);
         }},
        {"workbook", QStringLiteral("template.cll"),
         [&](int Round, QString *Error) {
             Workbook book = workbook(Round);
             const bool ok = book.SaveFile(fs.filePath(QStringLiteral("template.cll")));
             *Error = book.errorString();
             return ok;
         }},
        {"workbook .xlsx", QStringLiteral("list.xlsx"),
         [&](int Round, QString *Error) {
             Workbook book = workbook(Round);
             // ExportExcelFile reports success as 1.
             const bool ok = book.ExportExcelFile(fs.filePath(QStringLiteral("list.xlsx"))) == 1;
             *Error = book.errorString();
             return ok;
         }},
        {"pack of an empty folder", QStringLiteral("units.dps"),
         [&](int Round, QString *Error) {
             TCompressClass packer;
             const bool ok = packer.PackFolder(Round == 0 ? filled : empty, fs.filePath(QStringLiteral("units.dps")));
             *Error = packer.errorString();
             return ok;
         }},
        {"ODBC data source", QStringLiteral("odbc.ini"),
         [](int Round, QString *Error) {
             return WriteOdbcServer(QStringLiteral("mysql"), Round == 0 ? QStringLiteral("old.host") : QStringLiteral("new.host"),
                                    Error);
         }},
        {"program name", QStringLiteral("Qorvel/Qorvel_c.ini"),
         [](int Round, QString *Error) {
             return MainExeNameStore::write(Round == 0 ? QStringLiteral("/old/qorvel") : QStringLiteral("/new/qorvel"), Error);
         }},
    };

    QList<QByteArray> old;
    // Round 0 runs on free space and must succeed with a non-empty file; those bytes are what
    // round 1 must leave in place.
    for (const Writer &w : writers) {
        QString error;
        ASSERT_TRUE(w.save(0, &error)) << w.name << ": " << qPrintable(error);
        old << FullFileSystem::bytesOf(fs.filePath(w.file));
        ASSERT_FALSE(old.last().isEmpty()) << w.name;
    }
    // The disk is filled only after every old file exists, so each round-1 save meets a full disk.
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());
    const QStringList before = filesOnTheDisk();

    for (int i = 0; i < writers.size(); ++i) {
        const Writer &w = writers[i];
        QString error;
        EXPECT_FALSE(w.save(1, &error)) << w.name;
        // The error must carry the system's no-space text, not only a failure flag.
        EXPECT_TRUE(error.contains(FullFileSystem::noSpaceText())) << w.name << ": " << qPrintable(error);
        EXPECT_EQ(FullFileSystem::bytesOf(fs.filePath(w.file)), old[i]) << w.name;
    }
    // No save may leave a new file behind or remove an old one.
    EXPECT_EQ(filesOnTheDisk(), before);
}

TEST_F(FullDiskTest, TheServerSettingsDialogSaysTheSaveFailed)
{
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    // The old value is saved while there is still room; its bytes are the ones the dialog must not
    // change.
    ASSERT_TRUE(WriteConfigString(QStringLiteral("srvconfig"), QStringLiteral("DataBase"), QStringLiteral("old.db")));
    const QByteArray old = FullFileSystem::bytesOf(ConfigFileName());
    SysVar.DataBase = QStringLiteral("old.db");
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());

    TformServerCfg form;
    form.Mode = 1;
    form.LoadFields();
    form.editDBIP->setText(QStringLiteral("new.db"));
    form.editDataIP->setText(QStringLiteral("report.example"));
    form.btnSaveClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("配置保存失败：") + FullFileSystem::noSpaceText());
    EXPECT_EQ(rec.messages[0].kind, 1);
    EXPECT_FALSE(form.Saved);
    EXPECT_NE(form.result(), QDialog::Accepted);
    // A failed save also leaves the setting in memory as it was.
    EXPECT_EQ(SysVar.DataBase, QStringLiteral("old.db"));
    EXPECT_EQ(FullFileSystem::bytesOf(ConfigFileName()), old);
}

TEST_F(FullDiskTest, TheDataSourceDialogNeitherTestsNorRestartsOnAServerItCouldNotSave)
{
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    const QString dsn = QStringLiteral("qorvel_dsn");
    ASSERT_TRUE(WriteOdbcServer(dsn, QStringLiteral("old.server")));
    const QString odbcIni = OdbcIniFile::defaultFileName();
    const QByteArray old = FullFileSystem::bytesOf(odbcIni);
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());

    TformSetSrv form(dsn);
    int restarts = 0;
    // These counters replace the restart hooks, so the test can see that neither one runs.
    form.RestartService = [&](const QString &) { ++restarts; };
    form.RestartProgram = [&] { ++restarts; };
    form.editSrv->setText(QStringLiteral("new.server"));
    form.btnTestClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("连接失败!\r\n") + FullFileSystem::noSpaceText());
    EXPECT_EQ(rec.messages[0].kind, 1);
    // Apply stays disabled because the server could not be saved.
    EXPECT_FALSE(form.btnApply->isEnabled());
    // "取消" writes the old server back, which cannot be saved either: said so.
    form.btnCancelClick();
    EXPECT_EQ(rec.lastText(), QStringLiteral("数据源保存失败：") + FullFileSystem::noSpaceText());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(FullFileSystem::bytesOf(odbcIni), old);
}

} // namespace
