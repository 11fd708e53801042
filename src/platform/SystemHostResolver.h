#pragma once

#include "HostResolver.h"

// The system's name service through getaddrinfo (IPv4 only). Safe from any thread.
class SystemHostResolver : public HostResolver
{
public:
    QStringList lookupIPv4(const QString &host) override;
};
