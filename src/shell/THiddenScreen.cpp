/*
 * Decides whether the screen is hidden from the platform name and the environment; the form
 * without arguments reads both from the running application.
 */
#include "THiddenScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcessEnvironment>

bool THiddenScreen::IsHidden()
{
    return IsHidden(QGuiApplication::platformName(), QProcessEnvironment::systemEnvironment());
}

bool THiddenScreen::IsHidden(const QString &PlatformName, const QProcessEnvironment &Environment)
{
    const QString platform = PlatformName.toLower();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return true;
    if (!Environment.value(QStringLiteral("QV_NO_DISPLAY")).isEmpty())
        return true;
    // Only an X display can be one that xvfb-run made; other platforms with a screen count as
    // shown.
    if (platform != QLatin1String("xcb"))
        return false;
    const QString authority = Environment.value(QStringLiteral("XAUTHORITY"));
    if (authority.isEmpty())
        return false;
    // For example "/tmp/xvfb-run.abc123/Xauthority" gives folder "xvfb-run.abc123" and file
    // "Xauthority", so the screen is hidden.
    const QString folder = QFileInfo(authority).dir().dirName();
    return folder.startsWith(QLatin1String("xvfb-run.")) && QFileInfo(authority).fileName() == QLatin1String("Xauthority");
}
