/*
 * Converts the MaxReceiveHeldMB setting to bytes, using the default when it is not positive and
 * saturating at the qint64 maximum.
 */
#include "ReceiveHeldLimit.h"

#include "TSysVar.h"

#include <limits>

qint64 ReceiveHeldLimit()
{
    const qint64 mb = SysVar.MaxReceiveHeldMB > 0 ? SysVar.MaxReceiveHeldMB : TSysVar::DefaultMaxReceiveHeldMB;
    return mb >= std::numeric_limits<qint64>::max() / (1024 * 1024) ? std::numeric_limits<qint64>::max()
                                                                     : mb * 1024 * 1024;
}
