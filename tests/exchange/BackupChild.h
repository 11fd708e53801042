#pragma once

// A folder backup or restore run in a second process of the test binary
// (BackupCrashChild.DISABLED_RunsUntilKilled), which stops at one of the
// run's checkpoints and says so: killed there, or held there until the test
// lets it go on.

#include "TSysVar.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace qvtest {

inline const char *const BackupChildVariable = "QV_BACKUP_CHILD";

// Mode 0 backup, 1 restore of Archive; mode 2: the child only connects as
// the program does at every start (Point is then one of the put-back's).
// Copy: every move of the child copies as across file systems. Hold: the
// child waits at Point for a line on its input, then goes on to its end.
class BackupChild
{
public:
    BackupChild(int Mode, const QString &Archive, const QString &Point, bool Copy = false, bool Hold = false)
        : m_point(Point)
    {
        QJsonObject spec;
        spec.insert(QStringLiteral("mode"), Mode);
        spec.insert(QStringLiteral("copy"), Copy);
        spec.insert(QStringLiteral("hold"), Hold);
        spec.insert(QStringLiteral("archive"), Archive);
        spec.insert(QStringLiteral("point"), Point);
        spec.insert(QStringLiteral("connection"), SysVar.ConnectionString);
        spec.insert(QStringLiteral("service"), SysVar.DataBaseServiceName);
        spec.insert(QStringLiteral("program"), SysVar.SysPath);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(BackupChildVariable),
                   QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact)));
        m_child.setProcessEnvironment(env);
        m_child.setProcessChannelMode(QProcess::MergedChannels);
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=BackupCrashChild.DISABLED_RunsUntilKilled"),
                       QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    ~BackupChild()
    {
        if (m_child.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_child.processId()), SIGKILL);
            m_child.waitForFinished(120000);
        }
    }
    BackupChild(const BackupChild &) = delete;
    BackupChild &operator=(const BackupChild &) = delete;

    // Waits until the child says it stands at its point; false when it ended first.
    bool reached() { return waitFor("REACHED " + m_point.toUtf8() + '\n'); }
    // Kills it where it stands.
    void kill()
    {
        ::kill(pid_t(m_child.processId()), SIGKILL);
        m_child.waitForFinished(120000);
        m_out += m_child.readAll();
    }
    // Lets a held child go on and waits for its end: whether its run succeeded.
    bool goOn()
    {
        m_child.write("go\n");
        m_child.waitForBytesWritten(10000);
        const bool finished = waitFor("FINISHED ");
        m_child.waitForFinished(120000);
        m_out += m_child.readAll();
        return finished && m_out.contains("FINISHED ok");
    }
    QString output() const { return QString::fromUtf8(m_out); }

private:
    bool waitFor(const QByteArray &Wanted)
    {
        if (!m_child.waitForStarted(120000))
            return false;
        while (!m_out.contains(Wanted) && m_child.state() == QProcess::Running && m_child.waitForReadyRead(120000))
            m_out += m_child.readAll();
        m_out += m_child.readAll();
        return m_out.contains(Wanted);
    }

    QString m_point;
    QProcess m_child;
    QByteArray m_out;
};

// Runs a child that is killed at Point; false when it never reached the point.
inline bool killChildAt(int Mode, const QString &Archive, const QString &Point, QString *Output, bool Copy = false)
{
    BackupChild child(Mode, Archive, Point, Copy);
    const bool reached = child.reached();
    child.kill();
    *Output = child.output();
    return reached;
}

} // namespace qvtest
