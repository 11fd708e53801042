#pragma once

#include <QString>

// Values of the start-up and the login window fixed when the program is built
// (CMake cache settings QV_DEBUG_ACCESS_CODE and QV_LOGIN_KEY_SEQUENCE).
class TShellSettings
{
public:
    // The first command-line argument that switches debug mode on for the run;
    // compared exactly, never deciphered.
    static QString DebugAccessCode();
    // The hidden form of the key sequence that switches debug mode on when typed
    // on the login window's Cancel button; deciphered for each comparison.
    static QString LoginKeySequence();
};
