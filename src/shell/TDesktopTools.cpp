/*
 * Finds the desktop helper programs and starts them. Each getter passes a config.dat key and a
 * list of candidate programs to setting. setting uses the configured value when it is not blank,
 * and otherwise calls FindProgram. Start then launches whatever was found and reports any failure
 * itself.
 */
#include "TDesktopTools.h"

#include "MessageRoutine.h"
#include "SysConfig.h"

#include <QProcess>
#include <QStandardPaths>

QString TDesktopTools::FindProgram(const QStringList &Candidates)
{
    // Candidates are tried in their listed order, so earlier entries take priority.
    for (const auto &c : Candidates) {
        const QString path = QStandardPaths::findExecutable(c);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QString TDesktopTools::setting(const QString &Key, const QStringList &Candidates)
{
    // A configured value is used as it stands, even when it is not on the search path, and takes
    // priority over every candidate. A value of only spaces counts as unset.
    const QString configured = ReadConfigString(QStringLiteral("sys"), Key, QString()).trimmed();
    return configured.isEmpty() ? FindProgram(Candidates) : configured;
}

QString TDesktopTools::Calculator()
{
    return setting(QStringLiteral("Calculator"),
                   {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("mate-calc"),
                    QStringLiteral("galculator"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")});
}

QString TDesktopTools::TextEditor()
{
    return setting(QStringLiteral("TextEditor"),
                   {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kate"),
                    QStringLiteral("kwrite"), QStringLiteral("mousepad"), QStringLiteral("pluma"),
                    QStringLiteral("xed"), QStringLiteral("featherpad"), QStringLiteral("leafpad")});
}

QString TDesktopTools::Browser()
{
    return setting(QStringLiteral("Browser"),
                   {QStringLiteral("xdg-open"), QStringLiteral("firefox"), QStringLiteral("chromium"),
                    QStringLiteral("google-chrome")});
}

QString TDesktopTools::HomePage()
{
    // The home page has no fallback, so an unset value stays empty.
    return ReadConfigString(QStringLiteral("sys"), QStringLiteral("HomePage"), QString()).trimmed();
}

bool TDesktopTools::Start(const QString &Program, const QStringList &Arguments, const QString &What)
{
    // An empty Program means neither the setting nor the search found one, so the message points
    // the user to config.dat.
    if (Program.isEmpty()) {
        ShowMsg(QStringLiteral("没有找到%1程序，请在 config.dat 中设置。").arg(What), 2);
        return false;
    }
    // A detached process outlives this one; false here means it could not be started at all.
    if (!QProcess::startDetached(Program, Arguments)) {
        ShowMsg(QStringLiteral("不能启动%1程序: ").arg(What) + Program, 1);
        return false;
    }
    return true;
}
