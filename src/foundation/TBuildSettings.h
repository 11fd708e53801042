#pragma once

#include <QString>

// Values fixed when the program is built (CMake cache settings), the same in
// every installation.
class TBuildSettings
{
public:
    // The key text of the hidden texts (QV_HIDDEN_KEY_TEXT).
    static QString HiddenKeyText();
    // The password the first operator gets and a password reset sets
    // (QV_INITIAL_PASSWORD).
    static QString InitialOperatorPassword();
    // The address an internet provider's name service answers unknown names
    // with (QV_PROVIDER_REDIRECT_ADDRESS); such an answer counts as no answer.
    static QString ProviderRedirectAddress();
};
