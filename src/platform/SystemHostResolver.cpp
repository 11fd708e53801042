/*
 * Resolves a host name to its IPv4 addresses as dotted text through getaddrinfo. A blank name or a
 * failed lookup gives an empty list.
 */
#include "SystemHostResolver.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

QStringList SystemHostResolver::lookupIPv4(const QString &host)
{
    QStringList out;
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return out;
    // Internationalised names go to the name service in their ASCII form.
    QByteArray name = QUrl::toAce(trimmed);
    // toAce returns empty for a name it cannot convert; the UTF-8 bytes are then tried as they
    // are.
    if (name.isEmpty())
        name = trimmed.toUtf8();

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address
    addrinfo *list = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &list) != 0 || !list)
        return out;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        // Entries of another family or without an address are skipped rather than ending the walk.
        if (ai->ai_family != AF_INET || !ai->ai_addr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(ai->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
            out.append(QString::fromLatin1(text));
    }
    freeaddrinfo(list);
    return out;
}
