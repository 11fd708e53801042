// The MySQL folder backup and restore (TBakResClass) of the benchmark
// database, beside the raw steps of the same work in the same run: the same
// ALTERs through one mariadb client process, the server stopped and started
// with scripts/db-server.sh, and the database folder's files deflated (backup)
// or inflated (restore) in 16 KiB blocks with plain zlib and system calls.
//
// A backup stops the server, so this benchmark has a private server of its
// own (build/benchdb-backup unless --server-dir is given), never the shared
// benchmark server; its database is made by the generator of make_bench_db
// when missing (--scale, default 1: the large database).
//   build/bench/bench_backup [--scale 0.05] [--server-dir DIR]

#include "BenchDataCenter.h"
#include "BenchDbGenerator.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "MessageBoxes.h"
#include "TBakResClass.h"
#include "TimeZoneSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each chunk read from a file is compressed as its own zlib stream of at most this many input
// bytes, and inflateInto relies on each chunk inflating to no more than this.
constexpr int Block = 16384;

// Shared state of the benchmark functions, set up in main before any benchmark runs.
BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
QString g_work;       // archives, on the data directory's disk
QString g_dbFolder;   // the database's folder in the data directory
// Filled once in main from the InnoDB tables; the raw steps convert exactly these tables to MyISAM
// and back.
QStringList g_tables; // the schema's tables (all InnoDB between runs)

// Lists the benchmark database's base tables that use the given engine, sorted by name, leaving
// views out. It uses the data center's connection, so that connection must be open.
QStringList schemaTables(const QString &Engine)
{
    QStringList tables;
    QSqlQuery q(g_dc->FConnection);
    q.prepare(QStringLiteral("select table_name from information_schema.TABLES where table_schema = ? and engine = ?"
                             " and table_type = 'BASE TABLE' order by table_name"));
    q.addBindValue(g_server.database);
    q.addBindValue(Engine);
    if (!q.exec())
        throw std::runtime_error("cannot list the tables");
    while (q.next())
        tables << q.value(0).toString();
    return tables;
}

void alterAll(const QString &Engine)
{
    // All conversions go through one client process as a single script, after innodb_strict_mode
    // is turned off for the session. With tables a and b and Engine MyISAM, the script holds alter
    // table `a` engine=MyISAM; and then the same line for b.
    QByteArray script = "set session innodb_strict_mode=0;\n";
    for (const QString &t : std::as_const(g_tables))
        script += QStringLiteral("alter table `%1` engine=%2;\n").arg(t, Engine).toUtf8();
    QString error;
    if (!g_server.runClient(script, &error))
        throw std::runtime_error("alter failed: " + error.toStdString());
}

void serverScript(const QString &Command)
{
    QProcess p;
    // start also gets the port read by fromOptions, so the restarted server listens where the
    // connections expect it.
    QStringList args{BenchServer::sourcePath(QStringLiteral("scripts/db-server.sh")), Command, g_server.serverDir};
    if (Command == QLatin1String("start"))
        args << QString::number(g_server.port);
    p.start(QStringLiteral("bash"), args);
    // Only a zero exit within five minutes counts as success.
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        throw std::runtime_error("db-server.sh " + Command.toStdString() + " failed");
}

QStringList folderFiles(const QString &Folder)
{
    QStringList files;
    // Takes only the folder's regular files, hidden ones included, without descending into
    // subfolders. Sorting by name gives the archive a fixed order.
    for (const QFileInfo &e : QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << e.absoluteFilePath();
    return files;
}

qint64 folderBytes(const QString &Folder)
{
    qint64 total = 0;
    // Sums the same files that folderFiles lists, for the size line printed in main.
    for (const QFileInfo &e : QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden))
        total += e.size();
    return total;
}

void writeAll(int Fd, const void *Data, size_t Size)
{
    // One write call; a short write is treated as a failure and not retried.
    if (::write(Fd, Data, Size) != ssize_t(Size))
        throw std::runtime_error("write failed");
}

// The raw archive: per file its name, then blocks of (compressed size,
// bytes), 0 after the last block.
void deflateFolder(const QString &Folder, const QString &Target)
{
    // Each length and size in the archive is a native-endian qint32, and the name is preceded by
    // its byte count, so inflateInto reads the archive back on the same machine.
    const int fd = ::open(QFile::encodeName(Target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    // The output buffer is 64 bytes larger than a block, so even an incompressible 16384-byte
    // chunk fits its deflate overhead in one Z_FINISH call.
    std::unique_ptr<unsigned char[]> in(new unsigned char[Block]), out(new unsigned char[Block + 64]);
    for (const QString &file : folderFiles(Folder)) {
        const QByteArray name = QFileInfo(file).fileName().toUtf8();
        const qint32 n = qint32(name.size());
        writeAll(fd, &n, 4);
        writeAll(fd, name.constData(), name.size());
        const int src = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        ssize_t got;
        while ((got = ::read(src, in.get(), Block)) > 0) {
            // deflateReset clears the previous chunk's state, so total_out counts only this
            // chunk's bytes and the chunk can be inflated on its own.
            deflateReset(&zs);
            zs.next_in = in.get();
            zs.avail_in = uInt(got);
            zs.next_out = out.get();
            zs.avail_out = Block + 64;
            deflate(&zs, Z_FINISH);
            const qint32 size = qint32(zs.total_out);
            writeAll(fd, &size, 4);
            writeAll(fd, out.get(), size_t(size));
        }
        ::close(src);
        // A size of 0 ends a file's chunk list; a compressed chunk is never empty, because each
        // zlib stream carries a header.
        const qint32 end = 0;
        writeAll(fd, &end, 4);
    }
    deflateEnd(&zs);
    ::fsync(fd);
    ::close(fd);
}

// Recreates each file of the archive in Folder with mode 0660, truncating any file of the same
// name.
void inflateInto(const QString &Archive, const QString &Folder, const struct stat &Owner)
{
    const int fd = ::open(QFile::encodeName(Archive).constData(), O_RDONLY);
    z_stream zs{};
    inflateInit(&zs);
    // The input buffer matches deflateFolder's output buffer, so any stored chunk fits; the output
    // buffer holds one block, the most a chunk can inflate to.
    std::unique_ptr<unsigned char[]> in(new unsigned char[Block + 64]), out(new unsigned char[Block]);
    qint32 n;
    // The loop ends when no full name length can be read, that is, at the end of the archive.
    while (::read(fd, &n, 4) == 4) {
        QByteArray name(n, Qt::Uninitialized);
        if (::read(fd, name.data(), size_t(n)) != n)
            throw std::runtime_error("cut raw archive");
        const QByteArray path = QFile::encodeName(QDir(Folder).filePath(QString::fromUtf8(name)));
        const int dst = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0660);
        qint32 size;
        // A file's chunks are read up to its 0 terminator; a short read of a chunk stops the
        // restore with an error.
        while (::read(fd, &size, 4) == 4 && size > 0) {
            if (::read(fd, in.get(), size_t(size)) != size)
                throw std::runtime_error("cut raw archive");
            inflateReset(&zs);
            zs.next_in = in.get();
            zs.avail_in = uInt(size);
            zs.next_out = out.get();
            zs.avail_out = Block;
            inflate(&zs, Z_FINISH);
            // The bytes produced are the block size less the space left in out.
            writeAll(dst, out.get(), size_t(Block) - zs.avail_out);
        }
        // When run as root, the new files are handed to the owner of the database folder, read
        // before the old files were removed, so the server's user owns them.
        if (::geteuid() == 0 && ::fchown(dst, Owner.st_uid, Owner.st_gid) != 0)
            throw std::runtime_error("chown failed");
        ::close(dst);
    }
    inflateEnd(&zs);
    ::close(fd);
}

void reconnect()
{
    QString error;
    // Connect reports trouble through the error text rather than a return value, so a non-empty
    // text is turned into an exception.
    g_dc->Connect(error);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

// The callers pass mode 0 for the backup and mode 1 for the restore; ServiceName is set to the
// private server folder.
bool runOurs(quint8 Mode, const QString &Archive)
{
    TBakResClass bak;
    bak.SetMode(Mode);
    bak.ServiceName = g_server.serverDir;
    bak.SetArchiveFile(Archive);
    return bak.Run();
}

void BM_OursBackup(benchmark::State &state)
{
    // Google Benchmark times the whole TBakResClass run in real time. Afterwards the archive size
    // is recorded as a counter in MB of 10^6 bytes.
    for (auto _ : state)
        if (!runOurs(0, QDir(g_work).filePath(QStringLiteral("ours.DBJ"))))
            state.SkipWithError("backup failed");
    state.counters["archive MB"] = double(QFileInfo(QDir(g_work).filePath(QStringLiteral("ours.DBJ"))).size()) / 1e6;
}

void BM_OursRestore(benchmark::State &state)
{
    // Restores the ours.DBJ that BM_OursBackup wrote, so it must run after that benchmark.
    for (auto _ : state)
        if (!runOurs(1, QDir(g_work).filePath(QStringLiteral("ours.DBJ"))))
            state.SkipWithError("restore failed");
}

void BM_RawBackup(benchmark::State &state)
{
    for (auto _ : state) {
        // The iteration is timed by hand for UseManualTime, from before the first ALTER to after
        // the last, or up to the exception if a step fails.
        QElapsedTimer t;
        t.start();
        try {
            alterAll(QStringLiteral("MyISAM"));
            serverScript(QStringLiteral("stop"));
            deflateFolder(g_dbFolder, QDir(g_work).filePath(QStringLiteral("raw.pack")));
            serverScript(QStringLiteral("start"));
            alterAll(QStringLiteral("InnoDB"));
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    // The server was stopped and started, so the data center's connection is renewed for the
    // benchmarks that follow.
    reconnect();
}

void BM_RawRestore(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        try {
            alterAll(QStringLiteral("MyISAM"));
            serverScript(QStringLiteral("stop"));
            // The folder's owner is read while the old files still exist, so inflateInto can hand
            // the new files to that owner.
            struct stat owner {};
            ::stat(QFile::encodeName(g_dbFolder).constData(), &owner);
            // Every file of the database folder is removed before unpacking, so no file that is
            // absent from the archive remains.
            for (const QString &file : folderFiles(g_dbFolder))
                QFile::remove(file);
            inflateInto(QDir(g_work).filePath(QStringLiteral("raw.pack")), g_dbFolder, owner);
            serverScript(QStringLiteral("start"));
            alterAll(QStringLiteral("InnoDB"));
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    reconnect();
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    // The repetitions keep Google Benchmark's order (no InterleaveRepetitions):
    // each restore reads the archive its side's backup wrote, and one
    // repetition takes minutes.
    benchmark::Initialize(&argc, argv);
    // QCoreApplication and the parser see only the arguments that benchmark::Initialize left after
    // taking its own flags.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.addOption({QStringLiteral("scale"), QStringLiteral("Size of a database made here (1: the large database)."),
                      QStringLiteral("factor"), QStringLiteral("1")});
    parser.process(app);
    // Both backups stop and restart the server through its folder, so a remote host is refused.
    if (parser.isSet(QStringLiteral("host"))) {
        std::fprintf(stderr, "bench_backup: a backup stops the server; it runs on a private server folder only\n");
        return 1;
    }
    // Without --server-dir, the variable that defaultServerDir reads points to benchdb-backup,
    // keeping this server apart from the shared one.
    if (!parser.isSet(QStringLiteral("server-dir")))
        qputenv("QV_BENCH_DB_DIR", QByteArray(QV_BINARY_DIR) + "/benchdb-backup");
    // Every start of the server, ours and the raw one, keeps the settings and
    // the account's rights of the first one.
    if (qEnvironmentVariableIsEmpty("QV_DB_EXTRA"))
        qputenv("QV_DB_EXTRA", "--innodb-buffer-pool-size=4G --innodb-log-file-size=1G "
                               "--innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0");
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_backup: %s\n", qPrintable(error));
        return 1;
    }
    // fromOptions put the database list only into its own script's environment. The later starts
    // through serverScript inherit this process's environment, which now names just this database.
    qputenv("QV_DB_SCHEMAS", g_server.database.toUtf8());
    {
        // Opens a connection without a default database, since the database may not exist yet; its
        // table count decides whether the generator must build it.
        QSqlDatabase db = g_server.open(QStringLiteral("probe"), false);
        QSqlQuery q(db);
        q.exec(QStringLiteral("select count(*) from information_schema.TABLES where table_schema = '%1'").arg(g_server.database));
        const bool empty = !q.next() || q.value(0).toInt() == 0;
        // The query and the handle are released before removeDatabase, so nothing still uses the
        // probe connection.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        if (empty) {
            BenchDbGenerator::Options options;
            // --scale defaults to 1; the factor is passed to the generator as given.
            options.scale = parser.value(QStringLiteral("scale")).toDouble();
            std::fprintf(stderr, "bench_backup: making the database (scale %g) ...\n", options.scale);
            BenchDbGenerator generator(g_server, options);
            if (!generator.run()) {
                std::fprintf(stderr, "bench_backup: %s\n", qPrintable(generator.errorString()));
                return 1;
            }
        }
    }
    // Global settings for the code under test: DBFolder takes the database name, and
    // DataBaseServiceName takes the same private folder that runOurs passes as ServiceName.
    SysVar.VersionType = QStringLiteral("1");
    SysVar.DBFolder = g_server.database;
    SysVar.DataBaseServiceName = g_server.serverDir;
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_backup: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    SysVar.DataCenter = g_dc.get();
    // Message boxes raised by the code under test are printed to stderr; the hook is cleared again
    // before the data center is released.
    SetMessageBoxHook([](bool, const QString &Text) { std::fprintf(stderr, "bench_backup: %s\n", qPrintable(Text)); });
    try {
        g_tables = schemaTables(QStringLiteral("InnoDB"));
        // MyISAM tables here mean a raw run stopped between its two ALTER passes; those tables
        // would be missing from g_tables and from every later conversion.
        if (!schemaTables(QStringLiteral("MyISAM")).isEmpty())
            throw std::runtime_error(QStringLiteral("MyISAM tables in the database: an earlier run broke off; stop "
                                                    "its server and remove %1 to begin afresh")
                                         .arg(g_server.serverDir)
                                         .toStdString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_backup: %s\n", e.what());
        // The connection goes before the application object does.
        SetMessageBoxHook({});
        SysVar.DataCenter = nullptr;
        g_dc.reset();
        return 1;
    }
    // The raw steps pack and replace this folder: the subfolder of data named by the database name
    // in lower case.
    g_dbFolder = QDir(g_server.serverDir).filePath(QStringLiteral("data/") + g_server.database.toLower());
    g_work = QDir(QStringLiteral(QV_BINARY_DIR)).filePath(QStringLiteral("bench/backup-work"));
    // The work folder is emptied at the start so that no archive from an earlier run is ever
    // restored; it is removed again at the end.
    QDir(g_work).removeRecursively();
    QDir().mkpath(g_work);
    std::printf("database %s: %lld tables, %.1f MB in its folder (InnoDB)\n", qPrintable(g_server.database),
                qlonglong(g_tables.size()), double(folderBytes(g_dbFolder)) / 1e6);

    // One run each, in this order: a restore needs the backup before it.
    RegisterBench("backup/ours", BM_OursBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    RegisterBench("restore/ours", BM_OursRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    // The raw pair uses manual time, so only the span measured inside each iteration counts.
    RegisterBench("backup/raw", BM_RawBackup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    RegisterBench("restore/raw", BM_RawRestore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    // After all benchmarks have run, the reporter prints one line per pair. A pair whose two sides
    // both ran without giving a time marks the run as failed.
    PairReporter reporter;
    const std::string size = QStringLiteral("%1 tables").arg(g_tables.size()).toStdString();
    reporter.AddPair("folder backup, " + size, "backup/ours", "backup/raw",
                     "the same ALTERs through the mariadb client, stop, start, plain zlib");
    reporter.AddPair("folder restore, " + size, "restore/ours", "restore/raw",
                     "the same ALTERs through the mariadb client, stop, start, plain zlib");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    SetMessageBoxHook({});
    QDir(g_work).removeRecursively();
    SysVar.DataCenter = nullptr;
    g_dc.reset();
    // A benchmark error or a pair without a time ends the process with status 1.
    return reporter.Failed() ? 1 : 0;
}
