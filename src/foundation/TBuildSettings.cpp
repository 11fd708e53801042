/*
 * Turns three build-time macros into QStrings read as UTF-8; the #error checks stop compilation
 * when any of them is undefined, so no build can lack these values.
 */
#include "TBuildSettings.h"

#ifndef QV_HIDDEN_KEY_TEXT
#error "QV_HIDDEN_KEY_TEXT must be set by the build"
#endif
#ifndef QV_INITIAL_PASSWORD
#error "QV_INITIAL_PASSWORD must be set by the build"
#endif
#ifndef QV_PROVIDER_REDIRECT_ADDRESS
#error "QV_PROVIDER_REDIRECT_ADDRESS must be set by the build"
#endif

QString TBuildSettings::HiddenKeyText()
{
    return QString::fromUtf8(QV_HIDDEN_KEY_TEXT);
}

QString TBuildSettings::InitialOperatorPassword()
{
    return QString::fromUtf8(QV_INITIAL_PASSWORD);
}

QString TBuildSettings::ProviderRedirectAddress()
{
    return QString::fromUtf8(QV_PROVIDER_REDIRECT_ADDRESS);
}
