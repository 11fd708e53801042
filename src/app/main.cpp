/*
 * Runs the time-zone and locale setup before the QApplication is built, then returns
 * TProgramStart::Run's result as the exit code.
 */
#include "ChineseLocaleSetup.h"
#include "TProgramStart.h"
#include "TimeZoneSetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    SetTimeZoneOnce();
    SetChineseSystemLocaleOnce();
    QApplication app(argc, argv);
    return TProgramStart::Run(app);
}
