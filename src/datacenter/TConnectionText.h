#pragma once

#include <QString>

// The plain form of the setting ConnectionString: "Key=Value" items separated by
// ";". Keys ignore case; a later item wins over an earlier one of the same key.
// A value that holds ";", "{" or "}" or begins or ends with a blank is written in
// braces, with "}" doubled inside: Password={a;b}}c} is the password "a;b}c".
//
//   Driver      QMYSQL (MariaDB/MySQL) or QODBC (SQL Server through ODBC)
//   Host        server address; for SQL Server the configured text ends with
//               "Host=" and the program appends the resolved address at start-up
//   Port        server port (MySQL 3306, SQL Server 1433 when missing)
//   Database    the database (schema); the same name as the setting DBFolder
//   User        account
//   Password    its password
//   Options     driver options joined by ";" (and so in braces), e.g. for MySQL
//               {UNIX_SOCKET=/path/mariadb.sock;MYSQL_OPT_CONNECT_TIMEOUT=5}; for
//               ODBC further connection-string items such as {TDS_Version=7.4}
//   OdbcDriver  ODBC driver name for QODBC (FreeTDS when missing)
//
// MySQL example: Driver=QMYSQL;Host=127.0.0.1;Port=33917;Database=velmdb_c;User=qorvel;Password=secret
// SQL Server:    Driver=QODBC;Port=1433;Database=velmdb_c;User=sa;Password={p;w};Host=
class TConnectionText
{
public:
    QString Driver;
    QString Host;
    int Port = 0;
    QString Database;
    QString User;
    QString Password;
    QString Options;
    QString OdbcDriver;

    // False with a reason for a text that is not of this form (an item without
    // "=", an unclosed brace, a port that is not a number, an unknown driver).
    static bool Parse(const QString &text, TConnectionText *result, QString *error = nullptr);
    QString ToText() const;

    // The same text with the value of its Host items replaced by Host, every
    // other item kept as it is written; a text without a Host item gets one at
    // its end. False with a reason for a text that Parse refuses.
    static bool ReplaceHost(const QString &text, const QString &host, QString *result, QString *error = nullptr);

    // The same text with the password replaced by "***" (for logs and views).
    static QString Masked(const QString &text);

    // Database when it is a name (IsSqlName: no path separator, dot, blank or
    // line end), else empty: what may name a file after the database.
    QString DatabaseName() const;

    // The ODBC connection string for QODBC.
    QString OdbcConnectionString() const;

    static QString Quote(const QString &value);
};
