#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpSocket;

namespace qvtest {

// A scripted reporting-server peer (dispatcher or processing server) on
// 127.0.0.1, on a thread of its own. Each connection takes the next action of
// the script: the request is read (up to the length its header announces),
// recorded, and the action's bytes are sent back, whole or in pieces, before
// the connection is closed; a client that goes away meanwhile ends the
// sending. Without an action left a connection is closed at
// once after its request.
class FakeReportingServer : public QThread
{
public:
    struct Action
    {
        QByteArray reply;      // sent after the request
        int pieceSize = 0;     // > 0: sent in pieces of this size
        int pieceDelayMs = 0;  // pause after each piece
        int silentMs = 0;      // before closing, stay connected without a word this long
        // > 0: the request is taken this many bytes at a time, a pause after
        // each, through a small socket buffer (a peer that reads slowly).
        int requestPieceSize = 0;
        int requestPieceDelayMs = 0;
    };

    FakeReportingServer();
    ~FakeReportingServer() override;

    quint16 port() const { return m_port; }
    void script(const QList<Action> &Actions);
    // false: only the sizes of requests are kept (large benchmarks).
    void setKeepRequests(bool Keep) { m_keepRequests = Keep; }

    int connectionCount() const;
    // Connections that the client closed before the whole reply was sent.
    int repliesCutShort() const;
    QList<QByteArray> requests() const; // one per connection, in order
    QList<qint64> requestSizes() const;

    // A packet built independently of the program's encoder.
    static QByteArray packet(quint16 Code, const QList<QPair<quint16, QByteArray>> &Items);
    static QByteArray dispatcherReply(const QString &Host, const QString &Port);
    // A port on 127.0.0.1 on which nothing listens (just released).
    static quint16 unusedPort();

protected:
    void run() override;

private:
    QByteArray readRequest(QTcpSocket &Socket, const Action &Pace);

    mutable QMutex m_mutex;
    QList<Action> m_actions;
    QList<QByteArray> m_requests;
    QList<qint64> m_sizes;
    int m_connections = 0;
    int m_cutShort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_keepRequests{true};
    quint16 m_port = 0;
    QSemaphore m_ready;
};

} // namespace qvtest
