/*
 * Runs a start, stop or status command for a named service. KindOf sorts the name into a project
 * server (an absolute folder path, driven by the server script) or a system service (driven by
 * systemctl), and each public call builds the argument list for that kind. The calls then hand the
 * list to run, which turns a failure to start, an overrun, a crash or a nonzero exit into false
 * with a message. The script path is a process-wide setting: SetServerScript changes it for every
 * later call, from any instance or thread of control.
 */
#include "ServiceController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A function-local static, created on first use and shared by every caller; an empty value means
// no override.
QString &scriptOverride()
{
    static QString path;
    return path;
}

// Refuses anything systemctl could read as an option or as a path, and any control character such
// as a line end.
bool validSystemName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c == u'/' || c == u'\\')
            return false;
    return true;
}

bool run(const QString &program, const QStringList &args, int timeoutMs, QString *error, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that an overrun ends the process and its children.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(qMin(timeoutMs, 10000))) {
        if (error)
            *error = QStringLiteral("%1 could not be started: %2").arg(program, p.errorString());
        return false;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // The negative pid addresses the whole group made by setpgid, so children the command
        // started die with it. p.kill then reaches the process itself, and the short wait reaps it
        // before the QProcess goes away.
        if (p.processId() > 0)
            ::kill(-pid_t(p.processId()), SIGKILL);
        p.kill();
        p.waitForFinished(2000);
        if (error)
            *error = QStringLiteral("%1 %2 did not finish within %3 ms").arg(program, args.join(u' ')).arg(timeoutMs);
        return false;
    }
    const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (exitCode)
        *exitCode = p.exitCode();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 %2 failed (exit code %3): %4").arg(program, args.join(u' ')).arg(p.exitCode()).arg(output);
        return false;
    }
    return true;
}

// Reads the port the folder's server last used. A missing file, text that is no number, or a
// number outside 1..65535 yields "auto"; for example "3307\n" gives "3307" and "70000" gives
// "auto".
QString portOf(const QString &folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("port")));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("auto");
    bool ok = false;
    const int port = QString::fromLatin1(f.readAll()).trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? QString::number(port) : QStringLiteral("auto");
}

bool refuse(const QString &name, QString *error)
{
    if (error)
        *error = QStringLiteral("\"%1\" is not a usable service name").arg(name);
    return false;
}

} // namespace

ServiceController::Kind ServiceController::KindOf(const QString &name)
{
    // Tested before validSystemName, which would refuse any name with "/", so every absolute path
    // without a line break counts as a project server.
    if (QDir::isAbsolutePath(name) && !name.contains(u'\n') && !name.contains(u'\r'))
        return ProjectServer;
    return validSystemName(name) ? SystemService : Invalid;
}

QString ServiceController::ServerScript()
{
    if (!scriptOverride().isEmpty())
        return scriptOverride();
    const QString env = qEnvironmentVariable("QV_DB_SERVER_SCRIPT");
    if (!env.isEmpty())
        return env;
    return QStringLiteral(QV_DB_SERVER_SCRIPT);
}

void ServiceController::SetServerScript(const QString &path)
{
    scriptOverride() = path;
}

bool ServiceController::Start(const QString &name, int timeoutMs, QString *error)
{
    switch (KindOf(name)) {
    case ProjectServer:
        return run(ServerScript(), {QStringLiteral("start"), name, portOf(name)}, timeoutMs, error);
    case SystemService:
        return run(QStringLiteral("systemctl"), {QStringLiteral("start"), QStringLiteral("--"), name}, timeoutMs, error);
    case Invalid:
        break;
    }
    return refuse(name, error);
}

bool ServiceController::Stop(const QString &name, int timeoutMs, QString *error)
{
    switch (KindOf(name)) {
    case ProjectServer:
        return run(ServerScript(), {QStringLiteral("stop"), name}, timeoutMs, error);
    case SystemService:
        return run(QStringLiteral("systemctl"), {QStringLiteral("stop"), QStringLiteral("--"), name}, timeoutMs, error);
    case Invalid:
        break;
    }
    return refuse(name, error);
}

bool ServiceController::IsRunning(const QString &name, int timeoutMs, QString *error)
{
    switch (KindOf(name)) {
    case ProjectServer:
        return run(ServerScript(), {QStringLiteral("status"), name}, timeoutMs, error);
    case SystemService:
        // is-active --quiet exits nonzero for a service that is not active, so a stopped service
        // returns false with error filled in, like any other failure.
        return run(QStringLiteral("systemctl"), {QStringLiteral("is-active"), QStringLiteral("--quiet"), QStringLiteral("--"), name},
                   timeoutMs, error);
    case Invalid:
        break;
    }
    return refuse(name, error);
}
