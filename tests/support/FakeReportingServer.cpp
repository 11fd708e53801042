/*
 * A local TCP server on its own QThread that plays back scripted replies to length-prefixed
 * packets. A packet is a 2-byte code, a 4-byte total length that counts the 6-byte header, then
 * items of a 2-byte id, a 4-byte length and the data, all little-endian. run() handles one
 * connection at a time: it reads one whole request, then writes the next scripted Action's reply
 * in timed pieces, optionally stays silent, and disconnects. Connections beyond the script are
 * read and closed without a reply. The test thread reads counters and recorded requests under
 * m_mutex.
 */
#include "FakeReportingServer.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>
#include <QTcpServer>
#include <QTcpSocket>

namespace qvtest {

namespace {

// Writes the low byte first. A Width of 4 drops any bits above 32; for example, 0x0102 at width 2
// appends 02 01.
void putLE(QByteArray &Out, quint64 Value, int Width)
{
    for (int i = 0; i < Width; ++i)
        Out.append(char((Value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray FakeReportingServer::packet(quint16 Code, const QList<QPair<quint16, QByteArray>> &Items)
{
    // The total counts the 6-byte header, plus 6 bytes of header per item, plus the data. One
    // 3-byte item gives 6 + 6 + 3 = 15.
    quint64 total = 6;
    for (const auto &item : Items)
        total += 6 + quint64(item.second.size());
    QByteArray out;
    putLE(out, Code, 2);
    putLE(out, total, 4);
    for (const auto &item : Items) {
        putLE(out, item.first, 2);
        putLE(out, quint64(item.second.size()), 4);
        out.append(item.second);
    }
    return out;
}

QByteArray FakeReportingServer::dispatcherReply(const QString &Host, const QString &Port)
{
    return packet(28, {{0x01, QByteArrayLiteral("1")}, {0x55, Host.toUtf8()}, {0x56, Port.toUtf8()}});
}

quint16 FakeReportingServer::unusedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. The port is released on close, so it is only likely
    // to stay unused for a connection that should find no listener.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

FakeReportingServer::FakeReportingServer()
{
    // The port is known once the server listens inside its thread.
    start();
    // Blocks until run() has listened and set m_port, so the port can be read as soon as
    // construction ends.
    m_ready.acquire();
}

FakeReportingServer::~FakeReportingServer()
{
    // The loops in run() and readRequest poll every 20 to 50 ms, so they see m_stop soon after it
    // is set. wait() then joins the thread.
    m_stop = true;
    wait();
}

void FakeReportingServer::script(const QList<Action> &Actions)
{
    QMutexLocker lock(&m_mutex);
    // Replaces the whole queue. Each new connection takes the first action.
    m_actions = Actions;
}

int FakeReportingServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

int FakeReportingServer::repliesCutShort() const
{
    QMutexLocker lock(&m_mutex);
    return m_cutShort;
}

QList<QByteArray> FakeReportingServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<qint64> FakeReportingServer::requestSizes() const
{
    QMutexLocker lock(&m_mutex);
    return m_sizes;
}

QByteArray FakeReportingServer::readRequest(QTcpSocket &Socket, const Action &Pace)
{
    // In slow mode the receive buffers are shrunk so that unread data backs up at the sender. Each
    // read then takes at most requestPieceSize bytes, after a pause of requestPieceDelayMs.
    const bool slow = Pace.requestPieceSize > 0;
    if (slow) {
        // Small buffers in the kernel and in the socket: what is not read
        // stays with the sender.
        const int small = 4096;
        ::setsockopt(int(Socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        Socket.setReadBufferSize(Pace.requestPieceSize);
    }
    QByteArray request;
    quint64 total = 0;
    bool haveTotal = false;
    qint64 size = 0;
    const bool keep = m_keepRequests;
    QElapsedTimer idle;
    idle.start();
    // Reading ends once the declared total has arrived, the client disconnects, nothing arrives
    // for 10 s, or the server stops.
    while (!m_stop) {
        if (haveTotal && quint64(size) >= total)
            break;
        if (Socket.bytesAvailable() == 0 && !Socket.waitForReadyRead(50)) {
            if (Socket.state() != QAbstractSocket::ConnectedState || idle.elapsed() > 10000)
                break;
            continue;
        }
        idle.restart();
        // Before the header is complete, the read stops at byte 6: at size 4 it asks for 2. After
        // that it reads up to 1 MiB at a time.
        qint64 want = haveTotal ? qint64(std::min<quint64>(total - quint64(size), 1u << 20)) : 6 - size;
        if (slow) {
            want = std::min<qint64>(want, Pace.requestPieceSize);
            QThread::msleep(ulong(Pace.requestPieceDelayMs));
        }
        const QByteArray piece = Socket.read(want);
        if (piece.isEmpty())
            continue;
        // The header is always kept because the total is decoded from it. The body is kept only
        // when m_keepRequests is set.
        if (keep || !haveTotal)
            request.append(piece);
        size += piece.size();
        if (!haveTotal && size >= 6) {
            const auto *p = reinterpret_cast<const uchar *>(request.constData());
            // Decodes the total from bytes 2 to 5 in the same little-endian layout that packet()
            // writes.
            total = quint64(p[2]) | (quint64(p[3]) << 8) | (quint64(p[4]) << 16) | (quint64(p[5]) << 24);
            haveTotal = true;
            if (keep)
                request.reserve(qsizetype(std::min<quint64>(total, 1ull << 30)));
        }
    }
    QMutexLocker lock(&m_mutex);
    // An empty entry stands in when requests are not kept, so m_requests and m_sizes stay aligned
    // by connection.
    m_requests.append(keep ? request : QByteArray());
    m_sizes.append(size);
    return request;
}

void FakeReportingServer::run()
{
    QTcpServer server;
    // Listening happens on this thread because the server socket belongs to it. m_port must be set
    // before m_ready is released.
    server.listen(QHostAddress::LocalHost, 0);
    m_port = server.serverPort();
    m_ready.release();
    while (!m_stop) {
        if (!server.waitForNewConnection(20))
            continue;
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            continue;
        Action action;
        bool haveAction = false;
        {
            // The connection is counted and its action is taken in one locked step.
            QMutexLocker lock(&m_mutex);
            ++m_connections;
            if (!m_actions.isEmpty()) {
                action = m_actions.takeFirst();
                haveAction = true;
            }
        }
        // The request is read whether or not an action is scripted.
        readRequest(*socket, action);
        if (haveAction && socket->state() == QAbstractSocket::ConnectedState) {
            const QByteArray &reply = action.reply;
            // A pieceSize of 0 sends the whole reply in one write.
            const qsizetype piece = action.pieceSize > 0 ? action.pieceSize : reply.size();
            for (qsizetype at = 0; at < reply.size() && !m_stop; at += piece) {
                socket->write(reply.constData() + at, std::min(piece, reply.size() - at));
                while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
                }
                // The pause watches the connection: a client that closed it
                // ends the reply.
                QElapsedTimer pause;
                pause.start();
                // The pause between pieces watches the connection. A client that closes it ends
                // the reply.
                while (pause.elapsed() < action.pieceDelayMs && socket->state() == QAbstractSocket::ConnectedState)
                    socket->waitForDisconnected(int(std::max<qint64>(1, action.pieceDelayMs - pause.elapsed())));
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    // Counts the reply as cut short only when bytes remained unsent.
                    if (at + piece < reply.size()) {
                        QMutexLocker lock(&m_mutex);
                        ++m_cutShort;
                    }
                    break;
                }
            }
            // After the reply, the connection is held open without data for silentMs, or until the
            // client closes it.
            if (action.silentMs > 0) {
                QElapsedTimer silent;
                silent.start();
                while (!m_stop && silent.elapsed() < action.silentMs
                       && socket->state() == QAbstractSocket::ConnectedState)
                    socket->waitForDisconnected(20);
            }
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(1000);
        delete socket;
    }
}

} // namespace qvtest
