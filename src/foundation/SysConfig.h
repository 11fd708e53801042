#pragma once

#include <QString>

// Reading and writing "config.dat" (sections "sys" and "srvconfig") in the
// program folder, and the host-name resolution of the settings.

// Fills SysVar at start-up: empty on success, "-1" when the SQL Server
// database address is missing, "-2" when it does not resolve (each after an
// information message; the remaining keys are then not read).
QString LoadSysConfig();

// The settings file: SysVar.SysPath + "config.dat".
QString ConfigFileName();

// Write one key at once: the file is opened, changed and closed by each call.
// False when the file could not be written (it is then as it was); *Error
// gets the system's reason.
bool WriteConfigString(const QString &Section, const QString &Key, const QString &Value,
                       QString *Error = nullptr);
bool WriteConfigInteger(const QString &Section, const QString &Key, int Value, QString *Error = nullptr);
QString ReadConfigString(const QString &Section, const QString &Key, const QString &Default);

// The dotted IPv4 text of the host (the last address the name service lists),
// empty on failure.
QString ResolveHost(const QString &Host);

// ResolveHost with a fallback: a good answer (not empty and not the provider's
// redirect address) is stored as the last good address, LastServerIP for the
// key name "ServerIP" and LastDataBaseIP for any other, in SysVar and in
// [srvconfig], and returned; otherwise the stored last good address is returned.
// User-interface thread only (it writes SysVar and the file).
QString ResolveServerAddress(const QString &Host, const QString &KeyName);

// Takes the program path from the given file instead of the running program
// (for tests and tools); an empty text restores the running program's path.
void SetProgramPathOverride(const QString &ExePath);
