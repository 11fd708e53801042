// Start-up to the painted main window on the large benchmark database
// (make_bench_db), beside the SELECT of the whole unit tree through one
// mariadb client process (timed on the server).
//
// Each run starts this program again as a child ("--child FOLDER"), which does
// what the program does from its first line: the application object, the
// settings of a program folder whose config.dat reaches the benchmark
// database, the shared objects, the login of an operator of the top unit
// (name and password checked as the login window checks them, rights, unit),
// the main window with its unit tree (every unit and organisation), shown and
// painted on the offscreen platform. The time runs from starting the child
// to its report that the window has painted. The operator "qvbench" of the
// top unit is added to the database for the run (made afresh each time).
// The login runs as the login window's OK runs it: the password is checked
// against its PBKDF2 hash (600,000 rounds, slow by design and the same
// whatever the size of the database) on a worker thread while the main
// window and its unit tree are prepared, unshown. A second line leaves out
// what the start-up still waited for that check after the window was
// prepared, as the child measured it.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_startup [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "CommonHelpers.h"
#include "SysConfig.h"
#include "TConnectionText.h"
#include "TLoginSteps.h"
#include "TMainControl.h"
#include "TMySQLDataCenter.h"
#include "TOperatorClass.h"
#include "TProgramStart.h"
#include "TSysVar.h"
#include "TUnitFieldInfo.h"
#include "TUserCenter.h"
#include "TimeZoneSetup.h"

#include <QApplication>
#include <QWidget>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString Operator = QStringLiteral("qvbench");
const QString Password = QStringLiteral("qvbench-735");

BenchServer g_server;
QString g_folder, g_wholeSql;

// The child: the program's start, a login, the main window painted.
int runChild(int argc, char **argv, const QString &Folder)
{
    QApplication app(argc, argv);
    TProgramStart::InitApplication();
    SetProgramPathOverride(QDir(Folder).filePath(QStringLiteral("qorvel")));
    if (!LoadSysConfig().isEmpty())
        return 3;
    SysVar.AppTitle = TProgramStart::ApplicationTitle();
    TMainControl control{QString()};
    if (!SysVar.UserCenter || !SysVar.DataCenter)
        return 4;
    // The login window's OK, as the program runs it: the pre-checks (the
    // connection), the login with the main window prepared while the
    // password is checked, the settings written.
    TLoginSteps steps;
    TProgramStart::PreparedMainWindow prepared;
    TProgramStart::PrepareMainWindowDuringLogin(steps, prepared);
    // The login's own share of the time, reported with the paint so that the
    // start-up can also be seen without it: how long the start-up still
    // waited for the password check once the window was prepared.
    QElapsedTimer clock;
    clock.start();
    qint64 preparedAt = -1, loggedInAt = -1;
    const auto prepare = steps.PrepareWhileChecking;
    steps.PrepareWhileChecking = [&] {
        prepare();
        preparedAt = clock.nsecsElapsed();
    };
    steps.Status = [&](const QString &Text) {
        if (Text == QStringLiteral("用户登陆成功"))
            loggedInAt = clock.nsecsElapsed();
    };
    const TLoginSteps::Result result = steps.Ok(QString(), 0, Operator, Password);
    if (!result.LoggedIn) {
        std::fprintf(stderr, "%s\n", qPrintable(SysVar.LastErrorMsg));
        return 5;
    }
    const qint64 loginNs = preparedAt >= 0 && loggedInAt >= preparedAt ? loggedInAt - preparedAt : 0;
    const std::unique_ptr<QWidget> window = TProgramStart::ShowMainWindow(prepared);
    window->repaint();
    QApplication::processEvents();
    std::printf("painted %lld\n", loginNs);
    std::fflush(stdout);
    return 0;
}

// Starts the program in a child process (see runChild) and waits for its
// first line ("painted <the login's nanoseconds>"), which is returned with
// the seconds until it came; an empty line when the child did not paint.
QByteArray startChild(double &Seconds)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), g_folder});
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    Seconds = double(t.nsecsElapsed()) / 1e9;
    p.waitForFinished(60000);
    if (!out.startsWith("painted ")) {
        std::fprintf(stderr, "bench_startup: the child ended with %d: %s\n", p.exitCode(),
                     p.readAllStandardError().constData());
        return QByteArray();
    }
    return out;
}

// Argument 1: the child's login step (see runChild) left out of the time.
void BM_Startup(benchmark::State &state)
{
    const bool withoutLogin = state.range(0) == 1;
    for (auto _ : state) {
        double seconds = 0;
        const QByteArray out = startChild(seconds);
        if (out.isEmpty()) {
            state.SkipWithError("the start-up did not paint its main window");
            break;
        }
        if (withoutLogin)
            seconds -= out.mid(8, out.indexOf('\n') - 8).toDouble() / 1e9;
        state.SetIterationTime(seconds);
    }
}

void BM_WholeTreeSelect(benchmark::State &state)
{
    for (auto _ : state) {
        QString error;
        const double ms = g_server.serverTimedClientMs({}, {g_wholeSql}, 5, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

QString literalSql(const TSqlStatement &st)
{
    QString out;
    int v = 0;
    for (const QChar c : st.Sql) {
        if (c == u'?' && v < st.Values.size())
            out += u'\'' + TBaseDataCenter::EscapeMySql(st.Values.at(v++).toString()) + u'\'';
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qvbench-start-XXXXXX"));
    g_folder = folder.path();
    {
        auto dc = ConnectBenchDataCenter(g_server, error);
        if (!dc) {
            std::fprintf(stderr, "bench_startup: %s\n", qPrintable(error));
            return 1;
        }
        QSqlQuery q(dc->FConnection);
        q.exec(QStringLiteral("SELECT Unit_ID FROM org_unit WHERE Parent_ID='-1' LIMIT 1"));
        if (!q.next()) {
            std::fprintf(stderr, "bench_startup: %s holds no unit tree; run make_bench_db first\n",
                         qPrintable(g_server.database));
            return 1;
        }
        const QString root = q.value(0).toString();
        {
            // Made afresh for every run.
            dc->ExecSql(QStringLiteral("delete from managers where Managers_LoginName = ?"), {Operator});
            TOperatorClass o;
            o.ManagersID = NewGuidText();
            o.UnitID = root;
            o.UserName = Operator;
            o.PassWord = Password;
            if (!dc->InsertOperator(o, error)) {
                std::fprintf(stderr, "bench_startup: cannot add the operator: %s\n", qPrintable(error));
                return 1;
            }
        }
        TUnitFieldList fields;
        dc->LoadUnitListFields(QStringLiteral("0000000011"), fields);
        g_wholeSql = literalSql(dc->UnitTreeStatement(fields, root, QStringLiteral("-1")));
    }
    {
        QFile f(QDir(g_folder).filePath(QStringLiteral("config.dat")));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_startup: cannot write config.dat\n");
            return 1;
        }
        f.write((QStringLiteral("[sys]\nIsInited=1\nDataBaseType=0\nConnectionString=") + BenchConnectionText(g_server) + u'\n').toUtf8());
    }
    QFile::setPermissions(QDir(g_folder).filePath(QStringLiteral("config.dat")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // XDG folders of the child's own: its lock and settings stay in the scratch folder.
    qputenv("XDG_RUNTIME_DIR", g_folder.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(g_folder).filePath(QStringLiteral("cfg")).toLocal8Bit());

    // The first start in the scratch folder writes the program's settings
    // there: one start before the benchmarks, so that the first timed one,
    // of either benchmark, finds them as every later one does.
    {
        double seconds = 0;
        if (startChild(seconds).isEmpty())
            return 1;
    }
    RegisterBench("start-up to the painted main window", BM_Startup)
        ->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    RegisterBench("start-up without the login step", BM_Startup)
        ->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    RegisterBench("mariadb client/whole-tree SELECT", BM_WholeTreeSelect)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    PairReporter reporter;
    reporter.AddPair("start-up to the painted main window (limit 1.5)", "start-up to the painted main window",
                     "mariadb client/whole-tree SELECT", "whole-tree SELECT");
    reporter.AddPair("start-up without the login's password check (limit 1.5)", "start-up without the login step",
                     "mariadb client/whole-tree SELECT", "whole-tree SELECT");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The operator added for the run goes: the database is left as it was found.
    if (auto dc = ConnectBenchDataCenter(g_server, error))
        dc->ExecSql(QStringLiteral("delete from managers where Managers_LoginName = ?"), {Operator});
    return reporter.Failed() ? 1 : 0;
}
