#pragma once

#include "TClientCommand.h"
#include "TMInParam.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <memory>

class DataPacket;
class QTableWidget;
class QTcpSocket;
class TClientLogTarget;

// One request to the reporting server on a thread of its own: the dispatcher
// names the processing server (when UseDispatcher is set), the request packet
// goes there and its reply is parsed; a select reply's data sets are stored in
// the caller's data sets. The only result is ErrorText (empty on success).
//
// The user-interface thread creates it, calls RunAndWait and frees it. The
// worker never touches widgets, the settings record or "config.dat": log lines,
// messages, the result grid and the host resolution run as blocking calls on
// the thread that created the object, which RunAndWait keeps serving.
class TClientManager : public QThread
{
    Q_OBJECT
public:
    // A failure that ends the request ("出错信息：" + Message).
    struct EClientError
    {
        QString Message;
    };

    TClientManager(const QString &Host, const QString &CommandName, const TMInParam &Param, quint16 Port,
                   QObject *Parent = nullptr);
    ~TClientManager() override;

    // Starts the thread and waits for its end in a local event loop that serves
    // its calls (user input excluded); returns ErrorText.
    QString RunAndWait();

    // Request builders; each returns the encoded packet and raises EClientError
    // when it cannot be built.
    QByteArray BuildDispatchRequest();
    QByteArray BuildTestRequest();
    QByteArray BuildSelectRequest();
    QByteArray BuildReportRequest();

    void StoreReplyDataSets(const TClientCommand &Reply);
    // The failure of the connection, its code with what it means and the socket's own text
    // (the client's present error text unless one is given), into ErrorText and the error log.
    void OnClientSocketError(int Code);
    void OnClientSocketError(int Code, const QString &Detail);
    void WriteLogLine();
    void WriteErrorLine();
    void WriteThreadLine();
    void DumpSent();
    void DumpReceived();
    void DumpPacket(TClientLogTarget *Target, const QByteArray &Packet, const QString &Direction);

    // The dump lines of a packet (empty for a packet whose total length is 0).
    QStringList PacketDumpLines(const QByteArray &Packet, const QString &Direction) const;

    static bool IsSelectCommand(const QString &Name);
    static bool IsReportCommand(const QString &Name);

    // Identifies this installation to the server in every packet that carries it.
    static QString DeviceSerial();
    static QString TestPhoneNumber();

    // A reply announcing more bytes than this is refused before anything is kept.
    static constexpr quint32 MaxReplyLength = 256u * 1024u * 1024u;

    // Timeouts of new objects (tests shorten them).
    static void SetDefaultTimeouts(int ConnectMs, int ReadMs);

    QString ParamText;
    QString Param1Text;
    int ThreadIndex = 0;
    TClientLogTarget *LogForm = nullptr;
    TClientLogTarget *ErrorLogForm = nullptr;
    TClientLogTarget *ThreadLogForm = nullptr;
    QString LogLine;
    QString ErrorText;
    QString ThreadLogLine;
    QTableWidget *ResultGrid = nullptr;
    bool UseDispatcher = false;
    bool DumpPackets = false;
    QList<const DataPacket *> UploadDataSets; // owned by the caller
    QList<DataPacket *> ReplyDataSets;        // owned by the caller
    QString CommandName;
    QByteArray ReceivedPacket;
    QByteArray SentPacket;

    int ConnectTimeoutMs;
    int ReadTimeoutMs;
    // One reply as a whole, however its bytes trickle in: taken from the
    // settings record (ReplyDeadlineSeconds) when the object is made. Past it
    // the connection is closed and the request fails as a lost connection.
    int ReplyDeadlineMs;
    // One request as a whole, however slowly the peer takes its bytes: the
    // same setting (made from ReplyDeadlineSeconds). Past it the connection
    // is closed and the request fails as a lost connection.
    int RequestDeadlineMs;

protected:
    void run() override;

private:
    void Execute();
    bool OpenConnection();
    void CloseConnection();
    bool SendPacket(const QByteArray &Packet);
    QByteArray ReceivePacket();
    QString IndexText() const;
    template <typename F> void Synchronize(F &&Call);

    QString RemoteHost;
    quint16 RemotePort = 0;
    // Made and freed inside the worker thread.
    std::unique_ptr<QTcpSocket> Client;
};
