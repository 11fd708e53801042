#pragma once

#include <QString>

// Where the program leaves its own path for other tools to find: the value
// "MainExeName" in a small INI file in the user's configuration folder.
class MainExeNameStore
{
public:
    // <configuration folder>/Qorvel/Qorvel_c.ini
    static QString fileName();
    // Writes the value (creating folder and file when missing); failures are
    // not reported, as nobody could act on them.
    static void write(const QString &exeName);
    static QString read();
};
