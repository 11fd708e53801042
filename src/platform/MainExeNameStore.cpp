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

void MainExeNameStore::write(const QString &exeName)
{
    const QString path = fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniFile::WriteString(path, kSection, kValue, exeName, IniFile::Encoding::Utf8);
}

QString MainExeNameStore::read()
{
    return IniFile::ReadString(fileName(), kSection, kValue, QString(), IniFile::Encoding::Utf8);
}
