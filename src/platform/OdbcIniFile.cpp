/*
 * Reads and writes the SERVER key of one data source's section, matched without regard to case, in
 * a UTF-8 INI file.
 */
#include "OdbcIniFile.h"

#include "IniFile.h"

#include <QDir>

namespace {
const QString kServer = QStringLiteral("SERVER");
}

QString OdbcIniFile::defaultFileName()
{
    // An empty $ODBCINI counts as unset.
    const QString env = qEnvironmentVariable("ODBCINI");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.odbc.ini");
}

QString OdbcIniFile::readServer(const QString &dsnName, const QString &fileName)
{
    return IniFile::ReadString(fileName, dsnName, kServer, QString(), IniFile::Encoding::Utf8);
}

bool OdbcIniFile::writeServer(const QString &dsnName, const QString &server, const QString &fileName,
                              QString *error)
{
    return IniFile::WriteString(fileName, dsnName, kServer, server, IniFile::Encoding::Utf8, error);
}
