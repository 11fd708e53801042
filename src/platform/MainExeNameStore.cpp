/*
 * Stores and reads one UTF-8 value in a fixed section of an INI file under the user's generic
 * configuration folder; write makes that folder before saving into it.
 */
#include "MainExeNameStore.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kSection = QStringLiteral("Qorvel_c");
const QString kValue = QStringLiteral("MainExeName");
} // namespace

QString MainExeNameStore::fileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Qorvel/Qorvel_c.ini");
}

bool MainExeNameStore::write(const QString &exeName, QString *error)
{
    const QString path = fileName();
    const QString folder = QFileInfo(path).absolutePath();
    // When the folder cannot be made nothing is written, and *error names the folder.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    return IniFile::WriteString(path, kSection, kValue, exeName, IniFile::Encoding::Utf8, error);
}

// Empty when the file or the value is missing.
QString MainExeNameStore::read()
{
    return IniFile::ReadString(fileName(), kSection, kValue, QString(), IniFile::Encoding::Utf8);
}
