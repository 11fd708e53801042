/*
 * Returns the build-time values from the generated settings header as QStrings, read as UTF-8.
 */
#include "TShellSettings.h"

#include "QvShellSettings.h" // generated from the build settings

QString TShellSettings::DebugAccessCode()
{
    return QString::fromUtf8(QV_DEBUG_ACCESS_CODE);
}

QString TShellSettings::LoginKeySequence()
{
    return QString::fromUtf8(QV_LOGIN_KEY_SEQUENCE);
}
