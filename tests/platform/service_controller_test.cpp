/*
 * Checks ServiceController in two ways: how KindOf sorts names into project servers, system
 * services and invalid names, and how Start, IsRunning and Stop run a server script set by
 * SetServerScript. The script gets the verb, the server folder and the port from that folder's
 * port file. A non-zero exit or a timeout comes back as false with an error text. The second test
 * resets the script to an empty path at its end.
 */
#include "ServiceController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ServiceController, KindFollowsTheName)
{
    // In these cases a path to a folder is a ProjectServer and a bare name, with or without a
    // .service suffix, is a SystemService. An empty name, one starting with a dash, or one holding
    // either slash or a line break is Invalid.
    const struct { const char *name; ServiceController::Kind kind; } cases[] = {
        {"/work/var/mariadb", ServiceController::ProjectServer}, {"mariadb", ServiceController::SystemService},
        {"mysql.service", ServiceController::SystemService}, {"", ServiceController::Invalid},
        {"-mariadb", ServiceController::Invalid}, {"a/b", ServiceController::Invalid},
        {"a\\b", ServiceController::Invalid}, {"a\nb", ServiceController::Invalid},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServiceController::KindOf(QString::fromLatin1(c.name)), c.kind) << c.name;
    QString error;
    // "--now" starts with a dash, so it is Invalid and Start fails with the quoted error text.
    EXPECT_FALSE(ServiceController::Start(QStringLiteral("--now"), 1000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a usable service name")));
}

TEST(ServiceController, ScriptArgumentsExitCodesAndTimeouts)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("fake.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Records its arguments; "stop" hangs, "status" fails.
    f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n"
            "case \"$1\" in stop) sleep 20;; status) exit 3;; esac\nexit 0\n");
    f.close();
    // The owner must be able to execute the script, or the script cannot be run.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ServiceController::SetServerScript(script);
    const QString server = dir.filePath(QStringLiteral("srv dir"));
    QDir().mkpath(server);
    QFile port(server + QStringLiteral("/port"));
    ASSERT_TRUE(port.open(QIODevice::WriteOnly));
    port.write("34567\n");
    port.close();

    QString error;
    EXPECT_TRUE(ServiceController::Start(server, 10000, &error)) << error.toStdString();
    QFile args(dir.filePath(QStringLiteral("args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The space in "srv dir" stays inside one argument, and the port file's line break is dropped.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("start|") + server + QStringLiteral("|34567|"));
    EXPECT_FALSE(ServiceController::IsRunning(server, 10000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("exit code 3")));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ServiceController::Stop(server, 500, &error));
    // Stop allows 500 ms while the script sleeps 20 s, so ending well under 5 s shows that the
    // timeout ends the wait.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(error.contains(QStringLiteral("did not finish")));
    ServiceController::SetServerScript(QString());
}
