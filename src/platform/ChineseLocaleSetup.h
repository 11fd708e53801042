#pragma once

// The program speaks Simplified Chinese whatever the machine's language. Qt's
// file dialog writes dates in the system locale, which Qt reads from the
// environment once, when it is first asked: so the categories that decide
// formats and messages are set to Chinese before the application object
// exists. The character type keeps the machine's value (UTF-8 when it has
// none), so file names are read as before. Called at the start of the
// program, before any thread starts; programs started from it inherit these.
void SetChineseSystemLocaleOnce();  // a second call changes nothing
