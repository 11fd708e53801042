#pragma once

#include <QString>

// Starts and stops the database service. Two kinds, told apart by the service
// name:
//   - an absolute folder path: the project's own MariaDB server whose files live in
//     that folder (var/mariadb of ./run, or a test's private server), driven by
//     scripts/db-server.sh; a restart keeps the port the folder last used;
//   - any other name: a system service, driven by systemctl. A name that is empty,
//     begins with "-", or holds a control character, "/" or "\" is refused.
// Every call runs one process with its arguments as a list and a time limit; a
// process that overruns is killed and the call fails.
class ServiceController
{
public:
    enum Kind { ProjectServer, SystemService, Invalid };

    static Kind KindOf(const QString &name);

    static bool Start(const QString &name, int timeoutMs, QString *error = nullptr);
    static bool Stop(const QString &name, int timeoutMs, QString *error = nullptr);
    static bool IsRunning(const QString &name, int timeoutMs, QString *error = nullptr);

    // Where scripts/db-server.sh is: the one set here, else the environment
    // variable QV_DB_SERVER_SCRIPT, else the one of the source tree the program
    // was built from.
    static QString ServerScript();
    static void SetServerScript(const QString &path); // empty = back to the default
};
