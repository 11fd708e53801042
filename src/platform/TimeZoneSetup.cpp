/*
 * Leaves an existing TZ alone; otherwise sets it and makes the C library reload it.
 */
#include "TimeZoneSetup.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

void SetTimeZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}
