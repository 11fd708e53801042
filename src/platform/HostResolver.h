#pragma once

#include <QString>
#include <QStringList>

// Host-name lookup behind an interface, so that tests can give every name the
// addresses they need. The installed resolver is used by the whole program.
class HostResolver
{
public:
    virtual ~HostResolver() = default;

    // The IPv4 addresses of the host as dotted texts, in the order the name
    // service lists them; empty when the name does not resolve.
    virtual QStringList lookupIPv4(const QString &host) = 0;

    // The installed resolver (the system's when none was installed).
    static HostResolver &current();
    // Installs a resolver (not owned; null restores the system's) and returns
    // the previous one.
    static HostResolver *install(HostResolver *resolver);
};
