#pragma once

#include <QByteArray>
#include <QString>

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
    virtual QByteArray GetData(const QString &AStr) = 0;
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
// runs on this machine) and is refused once its reply grows past
// MaxReplyBytes. The caller waits in a local loop that takes no user input,
// so nothing else is started while a call runs.
class THTTPRIO : public IMyHello
{
public:
    static constexpr int DefaultTransferTimeoutMs = 30000;
    static constexpr int DefaultCallLimitMs = 120000;
    // Well above any system table's packet.
    static constexpr qint64 MaxReplyBytes = 256LL * 1024 * 1024;

    QString URL;
    QString WSDLLocation;
    QString Service;
    QString Port;
    int TransferTimeoutMs = DefaultTransferTimeoutMs;
    int CallLimitMs = DefaultCallLimitMs;
    qint64 ReplyLimit = MaxReplyBytes;

    QString Welcome(const QString &name) override;
    QByteArray GetData(const QString &AStr) override;

    // The SOAP envelope of one call with one text parameter (for tests too).
    static QByteArray RequestEnvelope(const QString &Operation, const QString &Parameter, const QString &Value);
    // The result of a reply to Operation: the text of the response's child
    // element; a Fault raises its faultstring. Nil or empty gives an empty text.
    static QString ParseResponse(const QByteArray &Reply, const QString &Operation);
    // The data packet that a GetData result for table AStr carries (base64,
    // blanks and line breaks allowed); a text that is not base64 raises.
    static QByteArray PacketOfResult(const QString &Text, const QString &AStr);
    // The soap:address of Port of Service in a service description.
    static QString EndpointFromDescription(const QByteArray &Description, const QString &Service, const QString &Port);

private:
    QString call(const QString &Operation, const QString &Parameter, const QString &Value);
    QString endpoint();
    // One request, waited for; GET when Body is null. The HTTP status and the
    // reply's bytes come back; a transport failure raises.
    QByteArray transfer(const QString &Url, const QByteArray *Body, const QString &SoapAction, int &Status);

    QString m_endpoint; // from the description, read once
};

// The interface on RemoteObject (a new transport when none is given). An
// empty Address is the default endpoint of the mode: the local machine, port
// 5678, "/wsdl/IMyHello" with description, "/soap/IMyHello" without.
std::shared_ptr<IMyHello> CreateMyHelloClient(bool UseDescription, const QString &Address,
                                              std::shared_ptr<THTTPRIO> RemoteObject = {});
