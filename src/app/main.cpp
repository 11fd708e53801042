#include "TProgramStart.h"
#include "TimeZoneSetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    SetTimeZoneOnce();
    QApplication app(argc, argv);
    return TProgramStart::Run(app);
}
