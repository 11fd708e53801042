#pragma once

#include <QByteArray>
#include <QString>

class ReaderBudget;

#include <memory>
#include <stdexcept>

// The first-run web service: a SOAP 1.1 interface (rpc style, utf-8) in the
// namespace "urn:MyHelloIntf-IMyHello". Every call is a synchronous HTTP POST
// on the user-interface thread; a failed call raises EMyHelloError with a
// text for the operator.
class IMyHello
{
public:
    virtual ~IMyHello() = default;
    virtual QString Welcome(const QString &name) = 0;
    // The rows of table AStr as one data packet; empty when there is nothing.
    // The reply is read within what Held has left, and the packet returned
    // is charged to it.
    virtual QByteArray GetData(const QString &AStr, ReaderBudget &Held) = 0;
};

class EMyHelloError : public std::runtime_error
{
public:
    explicit EMyHelloError(const QString &Message) : std::runtime_error(Message.toStdString()), m_message(Message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// The HTTP transport of the interface. In the plain mode it posts to URL; in
// the description mode it reads the service description at WSDLLocation on
// its first call and posts to the address of port Port of service Service.
//
// Every request has a transfer time-out (no data for that long ends it) and a
// limit on the whole call, goes to the service directly (no proxy: the service
// runs on this machine) and is refused as its reply arrives, never after it:
// by its declared length (Content-Length) as soon as the headers are in, then
// by each piece read, once it would pass its limit (MaxReplyBytes, and for
// GetData what the download's budget has left divided by ReplyHeldPerByte).
// Qt is never let hold more than a piece of it besides. The reply is read
// through GuardedXmlSource (UTF-8 only, no document type, a few levels of
// nesting, bounded tags and attributes). The caller waits in a local loop
// that takes no user input, so nothing else is started while a call runs.
// Every refusal is in Chinese, as the first-run message shows it.
class THTTPRIO : public IMyHello
{
public:
    static constexpr int DefaultTransferTimeoutMs = 30000;
    static constexpr int DefaultCallLimitMs = 120000;
    // Well above any system table's packet.
    static constexpr qint64 MaxReplyBytes = 256LL * 1024 * 1024;
    // What a GetData reply holds at its peak for each of its bytes: the reply,
    // the XML reader's copy of the result and the result (two bytes a
    // character each), the packet's base64 text and the packet (measured:
    // bench_hostile_files, "first-run reply").
    static constexpr qint64 ReplyHeldPerByte = 6;
    // The most a service description may take (its own are a few kilobytes).
    static constexpr qint64 MaxDescriptionBytes = 4LL * 1024 * 1024;
    // How deep a reply's elements may nest (a SOAP reply nests five levels).
    static constexpr int MaxReplyDepth = 32;

    QString URL;
    QString WSDLLocation;
    QString Service;
    QString Port;
    int TransferTimeoutMs = DefaultTransferTimeoutMs;
    int CallLimitMs = DefaultCallLimitMs;
    qint64 ReplyLimit = MaxReplyBytes;

    QString Welcome(const QString &name) override;
    QByteArray GetData(const QString &AStr, ReaderBudget &Held) override;

    // The SOAP envelope of one call with one text parameter (for tests too).
    static QByteArray RequestEnvelope(const QString &Operation, const QString &Parameter, const QString &Value);
    // The result of a reply to Operation: the text of the response's child
    // element; a Fault raises its faultstring. Nil or empty gives an empty text.
    // Read through GuardedXmlSource; a reply it refuses raises its reason.
    static QString ParseResponse(const QByteArray &Reply, const QString &Operation);
    // The data packet that a GetData result for table AStr carries (base64,
    // blanks and line breaks allowed); a text that is not base64 raises.
    static QByteArray PacketOfResult(const QString &Text, const QString &AStr);
    // The soap:address of Port of Service in a service description.
    static QString EndpointFromDescription(const QByteArray &Description, const QString &Service, const QString &Port);

private:
    // Limit: the most bytes its reply may have; Budgeted: the limit is what
    // the download's budget has left (said so in the refusal).
    QString call(const QString &Operation, const QString &Parameter, const QString &Value, qint64 Limit,
                 bool Budgeted = false);
    QString endpoint();
    // One request, waited for; GET when Body is null. The HTTP status and the
    // reply's bytes come back; a transport failure raises, and so does a reply
    // that declares or reaches more than Limit bytes, as it arrives.
    QByteArray transfer(const QString &Url, const QByteArray *Body, const QString &SoapAction, int &Status,
                        qint64 Limit, bool Budgeted);

    QString m_endpoint; // from the description, read once
};

// The interface on RemoteObject (a new transport when none is given). An
// empty Address is the default endpoint of the mode: the local machine, port
// 5678, "/wsdl/IMyHello" with description, "/soap/IMyHello" without.
std::shared_ptr<IMyHello> CreateMyHelloClient(bool UseDescription, const QString &Address,
                                              std::shared_ptr<THTTPRIO> RemoteObject = {});
