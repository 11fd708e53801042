/*
 * Fakes a SOAP web service over plain POSIX sockets on the loopback address. The constructor binds
 * a port the kernel picks and starts a thread that accepts one connection at a time, reads the
 * HTTP head and then the body up to its Content-Length, records the request and answers it. A GET
 * gets a service description that points at soapUrl; every other request gets the Answer scripted
 * for the table named in its AStr element, or an Empty answer when none is set. The script and the
 * request log are shared with the test thread under one mutex.
 */
#pragma once

// A fake of the first-run download's web service on 127.0.0.1: a blocking
// HTTP server on a port of its own, in a thread of its own, that answers each
// GetData by a script of answers per table.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QString>

#include <algorithm>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qvtest {

// What the fake answers for one table.
struct Answer
{
    // Nested: a reply of data.size() nested start tags; Utf16: a packet's
    // reply in UTF-16; Declared: a Content-Length of data.size() and then only
    // a few bytes, the connection held open; Undeclared: data.size() bytes of
    // result without a Content-Length, sent until the client goes.
    enum Kind { Packet, Empty, Nil, Fault, Status500, Cut, Garbage, NotBase64, Silence, Huge, Nested, Utf16, Declared,
                Undeclared } kind = Empty;
    QByteArray data;
};

// One received request; table is the text inside the AStr element of the body, empty when the body
// has none.
struct Request
{
    QByteArray method;
    QByteArray path;
    QByteArray soapAction;
    QByteArray contentType;
    QByteArray body;
    QString table;
};

// A blocking HTTP server on a port of its own, one connection at a time, in
// a thread of its own. It serves the service description on "/wsdl/IMyHello"
// and answers each GetData by the table's entry of its script.
class FakeSoapService
{
public:
    FakeSoapService()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, read back below with getsockname.
        a.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0)
            throw std::runtime_error("the fake service cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        // The thread starts only after port is set, so soapUrl is right in every answer it sends.
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeSoapService()
    {
        // Shutting down the listening socket makes the blocked accept fail, so serve returns and
        // join can finish once any answer in progress ends.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }

    // The same URL goes into the service description, so a client that follows it lands back on
    // this server.
    QString soapUrl() const { return QStringLiteral("http://127.0.0.1:%1/soap/IMyHello").arg(port); }
    QString wsdlUrl() const { return QStringLiteral("http://127.0.0.1:%1/wsdl/IMyHello").arg(port); }

    // Replaces any earlier answer for the table; it applies to requests that arrive afterwards,
    // because answer copies the entry under the lock.
    void set(const QString &table, Answer answer)
    {
        QMutexLocker lock(&m_mutex);
        m_script.insert(table, std::move(answer));
    }
    // A copy, in arrival order, of every request that had a complete head, the GETs included.
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    int port = 0;

private:
    // Name must be given in lower case; the first matching line wins, and trimmed strips the
    // carriage return left by splitting on newline. Returns empty when the header is absent.
    static QByteArray header(const QByteArray &head, const QByteArray &name)
    {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    static QByteArray envelope(const QByteArray &inner)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
               + inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }
    // Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE, and on any error the rest is silently dropped.
    static void send(int fd, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
    }
    // A declared length other than -1 lets Content-Length differ from the bytes actually sent,
    // which Cut and Declared rely on.
    static void reply(int fd, int status, const QByteArray &body, qsizetype declared = -1)
    {
        send(fd, "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Internal Server Error")
                     + "\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(declared < 0 ? body.size() : declared) + "\r\n\r\n" + body);
    }

    void answer(int fd, const Request &r)
    {
        // Any GET, whatever its path, gets the description; a first service named Other points
        // elsewhere, so a client must choose the service by name.
        if (r.method == "GET") {
            reply(fd, 200,
                  "<?xml version=\"1.0\"?><definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
                  "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" name=\"IMyHelloservice\">"
                  "<service name=\"Other\"><port name=\"IMyHelloPort\"><soap:address location=\"http://127.0.0.1:1/x\"/>"
                  "</port></service><service name=\"IMyHelloservice\"><port name=\"IMyHelloPort\" binding=\"b\">"
                  "<soap:address location=\"" + soapUrl().toUtf8() + "\"/></port></service></definitions>");
            return;
        }
        // Copied under the lock and answered without it, so set is never held up by a slow answer.
        Answer a;
        {
            QMutexLocker lock(&m_mutex);
            a = m_script.value(r.table);
        }
        const QByteArray ret = "<NS1:GetDataResponse xmlns:NS1=\"urn:MyHelloIntf-IMyHello\"><return>";
        switch (a.kind) {
        case Answer::Packet: {
            // Base64 in lines, as services write it.
            const QByteArray plain = a.data.toBase64();
            QByteArray b64;
            // Base64 lines of 76 characters joined by CRLF add 2 bytes per 76, hence one extra per
            // 38: 200 characters give lines at 0, 76 and 152, two breaks, 204 bytes.
            b64.reserve(plain.size() + plain.size() / 38);
            for (qsizetype i = 0; i < plain.size(); i += 76)
                b64.append(i ? "\r\n" : "").append(plain.constData() + i, std::min<qsizetype>(76, plain.size() - i));
            reply(fd, 200, envelope(ret + b64 + "</return></NS1:GetDataResponse>"));
            break;
        }
        case Answer::Empty:
            reply(fd, 200, envelope(ret + "</return></NS1:GetDataResponse>"));
            break;
        case Answer::Nil:
            reply(fd, 200, envelope("<NS1:GetDataResponse xmlns:NS1=\"urn:MyHelloIntf-IMyHello\">"
                                    "<return xsi:nil=\"true\"/></NS1:GetDataResponse>"));
            break;
        case Answer::Fault:
            reply(fd, 500, envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                    "<faultstring>表不存在: " + r.table.toUtf8() + "</faultstring></SOAP-ENV:Fault>"));
            break;
        case Answer::Status500:
            reply(fd, 500, QByteArray());
            break;
        case Answer::Cut: {
            // Only the first half goes out while Content-Length announces the whole: a 300-byte
            // envelope sends 150 and declares 300, then the connection closes.
            const QByteArray whole = envelope(ret + a.data.toBase64() + "</return></NS1:GetDataResponse>");
            reply(fd, 200, whole.left(whole.size() / 2), whole.size());
            break;
        }
        case Answer::Garbage:
            reply(fd, 200, "this is no XML <<<");
            break;
        case Answer::NotBase64:
            // The asterisk lies outside the base64 alphabet.
            reply(fd, 200, envelope(ret + "QUJD*REVG</return></NS1:GetDataResponse>"));
            break;
        case Answer::Silence:
            // Up to 100 pauses of 50 ms, about five seconds, with nothing sent; the stop flag is
            // checked each pause so destruction is not held that long.
            for (int i = 0; i < 100 && !m_stop; ++i)
                ::usleep(50 * 1000);
            break;
        case Answer::Huge:
            // Only the size of data counts: that many 'A' characters form the result.
            reply(fd, 200, envelope(ret + QByteArray(a.data.size(), 'A') + "</return></NS1:GetDataResponse>"));
            break;
        case Answer::Nested:
            // data.size() start tags that are never closed.
            reply(fd, 200, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + QByteArray("<x>").repeated(a.data.size()));
            break;
        case Answer::Utf16: {
            const QString text = QString::fromUtf8(envelope(ret + a.data.toBase64() + "</return></NS1:GetDataResponse>"));
            // A little-endian byte order mark followed by the string's UTF-16 code units as they
            // lie in memory, while the header still says utf-8.
            reply(fd, 200, QByteArray("\xFF\xFE", 2)
                               + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
            break;
        }
        case Answer::Declared: {
            // The envelope is complete but the result element inside it is left open.
            const QByteArray whole = envelope(ret);
            reply(fd, 200, whole, a.data.size());
            // Held open until the client closes it (or the fake stops).
            char b[256];
            while (!m_stop && ::recv(fd, b, sizeof b, 0) > 0) {
            }
            break;
        }
        case Answer::Undeclared: {
            // No Content-Length, so only the close of the connection marks the end; the closing
            // Body and Envelope tags are chopped off so the result stays open.
            send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\n\r\n"
                         + envelope(ret).chopped(QByteArray("</SOAP-ENV:Body></SOAP-ENV:Envelope>").size()));
            const QByteArray piece(64 * 1024, 'A');
            // Whole 64 KiB pieces until data.size() is reached or passed: 100 KiB sends two
            // pieces, 128 KiB.
            for (qsizetype sent = 0; sent < a.data.size() && !m_stop; sent += piece.size())
                if (::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) <= 0)
                    break;
            break;
        }
        }
    }

    void serve()
    {
        while (!m_stop) {
            // Fails once the destructor has shut the listening socket, ending the thread.
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            QByteArray in;
            char buf[8192];
            qsizetype end = -1;
            // Reads until the blank line ending the head; bytes received past it are the start of
            // the body.
            while ((end = in.indexOf("\r\n\r\n")) < 0) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, n);
            }
            // A peer that closes before a complete head is dropped unrecorded.
            if (end < 0) {
                ::close(fd);
                continue;
            }
            Request r;
            const QByteArray head = in.left(end);
            const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            r.soapAction = header(head, "soapaction");
            r.contentType = header(head, "content-type");
            // A missing or non-numeric Content-Length gives 0, so the body is just what arrived
            // with the head.
            const qsizetype length = header(head, "content-length").toLongLong();
            r.body = in.mid(end + 4);
            while (r.body.size() < length) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                r.body.append(buf, n);
            }
            const auto m = QRegularExpression(QStringLiteral("<AStr[^>]*>(.*)</AStr>"))
                               .match(QString::fromUtf8(r.body));
            r.table = m.captured(1);
            {
                QMutexLocker lock(&m_mutex);
                // Recorded before answering, so requests() already shows it while its answer is
                // still being sent.
                m_requests << r;
            }
            answer(fd, r);
            ::close(fd);
        }
    }

    int m_listen = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable QMutex m_mutex;
    QHash<QString, Answer> m_script;
    QList<Request> m_requests;
};

} // namespace qvtest
