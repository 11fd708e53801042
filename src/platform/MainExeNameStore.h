#pragma once

#include <QString>

// Where the program leaves its own path for other tools to find: the value
// "MainExeName" in a small INI file in the user's configuration folder.
class MainExeNameStore
{
public:
    // <configuration folder>/Qorvel/Qorvel_c.ini
    static QString fileName();
    // Writes the value (creating folder and file when missing). False when it
    // could not be written (the file is then as it was); *error says why.
    static bool write(const QString &exeName, QString *error = nullptr);
    static QString read();
};
