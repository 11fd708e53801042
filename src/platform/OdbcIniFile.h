#pragma once

#include <QString>

// The "SERVER" value of an ODBC data source in the user's unixODBC file
// (~/.odbc.ini, or the file named by $ODBCINI).
class OdbcIniFile
{
public:
    static QString defaultFileName();

    // Empty when the data source or its value is missing.
    static QString readServer(const QString &dsnName, const QString &fileName = defaultFileName());
    // Writes the value, adding the data source's section when missing. False
    // when the file could not be written (it is then as it was); *error says why.
    static bool writeServer(const QString &dsnName, const QString &server,
                            const QString &fileName = defaultFileName(), QString *error = nullptr);
};
