/*
 * Implements a SOAP client for operations that take one string parameter. call writes a request
 * envelope and posts it with transfer to the endpoint, which is either URL or an address read once
 * from the service description and then cached. ParseResponse then takes the result text out of
 * the reply. transfer caps each reply's size and time. Replies and descriptions are read through
 * GuardedReply, so a document that is too deep or too long stops the reader. GetData lowers the
 * size cap to what a ReaderBudget has left, decodes the base64 result and charges the decoded
 * bytes to that budget.
 */
#include "IMyHello.h"

#include "GuardedXmlSource.h"
#include "ReaderBudget.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The service's own namespace: the operation element is written in it, and it is the prefix of
// every SOAPAction header.
const QString Namespace = QStringLiteral("urn:MyHelloIntf-IMyHello");
const QString EnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString EncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString SchemaNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString InstanceNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Base64 as a SOAP byte array carries it: the alphabet, padding and blanks.
bool isBase64Text(const QString &Text)
{
    // Every character is tested, so an empty text passes and later decodes to an empty packet.
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                        || u == '/' || u == '=' || u == ' ' || u == '\t' || u == '\r' || u == '\n';
        if (!ok)
            return false;
    }
    return true;
}

// A reply or description read through the guard: UTF-8, a few levels deep,
// no tag or attribute of more than a megabyte; one run of text as long as
// the input (a GetData result is one run of base64).
class GuardedReply
{
public:
    GuardedReply(const QByteArray &Bytes, const QString &What)
        : m_source(m_buffer, GuardedXmlSource::Encoding::Utf8,
                   {1024 * 1024, 1024 * 1024, qMax<qint64>(Bytes.size(), 1), THTTPRIO::MaxReplyDepth}, What)
    {
        // The buffer is filled and opened before the guard opens on it, and the reader is given
        // the guard rather than the buffer, so every byte it reads passes the guard's limits.
        m_buffer.setData(Bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_source.openReadOnly();
        xml.setDevice(&m_source);
    }
    // Why the reader stopped: the guard's refusal first.
    QString errorText() const { return m_source.refused() ? m_source.refusal() : xml.errorString(); }
    bool refused() const { return m_source.refused(); }

    QXmlStreamReader xml;

private:
    // Declared before m_source, so the buffer is already constructed when the constructor builds
    // m_source on it.
    QBuffer m_buffer;
    GuardedXmlSource m_source;
};

QString sizeText(qint64 Bytes)
{
    // 2097152 gives "2 MB"; 1500000 is not a whole number of megabytes, so it is shown as a byte
    // count.
    return Bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(Bytes / (1024 * 1024))
                                      : QStringLiteral("%1字节").arg(Bytes);
}

} // namespace

// The four namespaces are declared on Envelope and NS1 on Body. Parameter is written without a
// namespace, typed as xsd:string, and holds Value.
QByteArray THTTPRIO::RequestEnvelope(const QString &Operation, const QString &Parameter, const QString &Value)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(EnvelopeNs, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(SchemaNs, QStringLiteral("xsd"));
    w.writeNamespace(InstanceNs, QStringLiteral("xsi"));
    w.writeNamespace(EncodingNs, QStringLiteral("SOAP-ENC"));
    w.writeStartElement(EnvelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(EnvelopeNs, QStringLiteral("Body"));
    w.writeAttribute(EnvelopeNs, QStringLiteral("encodingStyle"), EncodingNs);
    w.writeNamespace(Namespace, QStringLiteral("NS1"));
    w.writeStartElement(Namespace, Operation);
    w.writeStartElement(Parameter);
    w.writeAttribute(InstanceNs, QStringLiteral("type"), QStringLiteral("xsd:string"));
    w.writeCharacters(Value); // escaped by the writer
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Only local names are compared, so Body and Fault match under any prefix. The first element
// inside Body must be a Fault or the operation's response; for Welcome that is "WelcomeResponse".
QString THTTPRIO::ParseResponse(const QByteArray &Reply, const QString &Operation)
{
    GuardedReply guarded(Reply, QStringLiteral("service's reply"));
    QXmlStreamReader &r = guarded.xml;
    const QString response = Operation + QStringLiteral("Response");
    bool inBody = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const QStringView name = r.name();
        if (!inBody) {
            if (name == QLatin1String("Body"))
                inBody = true;
            continue;
        }
        // Reads up to the end of the Fault and takes the faultstring text. A refusal by the guard
        // takes precedence over that text, and an empty text gives a generic fault message.
        if (name == QLatin1String("Fault")) {
            QString fault;
            while (!r.atEnd()) {
                r.readNext();
                if (r.isStartElement() && r.name() == QLatin1String("faultstring"))
                    fault = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                if (r.isEndElement() && r.name() == QLatin1String("Fault"))
                    break;
            }
            if (guarded.refused())
                throw EMyHelloError(QStringLiteral("服务的回复不能读取: ") + guarded.errorText());
            throw EMyHelloError(fault.isEmpty() ? QStringLiteral("服务回复了一个错误 (SOAP fault)") : fault);
        }
        if (name != response)
            throw EMyHelloError(QStringLiteral("服务的回复中没有%1").arg(response));
        // The response's first child is the result ("return" for this service;
        // any name, any prefix).
        while (!r.atEnd()) {
            r.readNext();
            // An end tag before any start tag means the response has no child. Both loops then
            // stop, and the "no result" error below is thrown because inBody is set.
            if (r.isEndElement())
                break; // a response without a result
            if (!r.isStartElement())
                continue;
            // An xsi:nil of "true" or "1" gives an empty result. The element is still read so the
            // reader stays in step.
            const bool nil = r.attributes().value(InstanceNs, QStringLiteral("nil")) == QLatin1String("true")
                             || r.attributes().value(InstanceNs, QStringLiteral("nil")) == QLatin1String("1");
            // ErrorOnUnexpectedElement makes a result that contains child elements an error
            // instead of joined text.
            const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (r.hasError())
                throw EMyHelloError((guarded.refused() ? QStringLiteral("服务的回复不能读取: ")
                                                       : QStringLiteral("服务的回复已损坏: "))
                                    + guarded.errorText());
            return nil ? QString() : text;
        }
        break;
    }
    // A reader error, which includes a refusal by the guard, is reported ahead of the missing-body
    // and missing-result messages.
    if (r.hasError())
        throw EMyHelloError((guarded.refused() ? QStringLiteral("服务的回复不能读取: ")
                                               : QStringLiteral("服务的回复不是XML: "))
                            + guarded.errorText());
    if (inBody)
        throw EMyHelloError(QStringLiteral("服务的回复中没有结果"));
    throw EMyHelloError(QStringLiteral("服务的回复中没有SOAP主体"));
}

// Tracks the service and port by their name attributes and returns the first non-empty location of
// an address inside the matching port of the matching service. Since local names are compared,
// prefixed description elements match too.
QString THTTPRIO::EndpointFromDescription(const QByteArray &Description, const QString &ServiceName,
                                          const QString &PortName)
{
    GuardedReply guarded(Description, QStringLiteral("service description"));
    QXmlStreamReader &r = guarded.xml;
    bool inService = false;
    bool inPort = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.attributes().value(QStringLiteral("name")).toString();
            if (r.name() == QLatin1String("service"))
                inService = name == ServiceName;
            else if (inService && r.name() == QLatin1String("port"))
                inPort = name == PortName;
            else if (inPort && r.name() == QLatin1String("address")) {
                const QString location = r.attributes().value(QStringLiteral("location")).toString();
                if (!location.isEmpty())
                    return location;
            }
        } else if (r.isEndElement()) {
            // Leaving a service or a port clears its flag, so an address under a port with another
            // name is never taken.
            if (r.name() == QLatin1String("service"))
                inService = false;
            else if (r.name() == QLatin1String("port"))
                inPort = false;
        }
    }
    if (r.hasError())
        throw EMyHelloError((guarded.refused() ? QStringLiteral("服务描述不能读取: ") : QStringLiteral("服务描述不是XML: "))
                            + guarded.errorText());
    // %1 is the port and %2 the service, so the arguments are in that order.
    throw EMyHelloError(QStringLiteral("服务描述中没有服务%2的端口%1的地址").arg(PortName, ServiceName));
}

// Runs one GET when Body is null and otherwise one POST, inside a local event loop that ignores
// user input. The loop stops when the call time limit runs out, when a declared length is above
// Limit, or when the next piece would pass Limit.
QByteArray THTTPRIO::transfer(const QString &Url, const QByteArray *Body, const QString &SoapAction, int &Status,
                              qint64 Limit, bool Budgeted)
{
    // Qt's own buffer of the reply holds at most this much besides what is read.
    constexpr qint64 PieceBytes = 1024 * 1024;
    QNetworkAccessManager manager;
    // No proxy is used, and redirects are not followed: a redirect comes back with its own status,
    // which endpoint rejects as not 200.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(Url)};
    request.setTransferTimeout(TransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (Body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
        request.setRawHeader("SOAPAction", '"' + SoapAction.toUtf8() + '"');
        reply = manager.post(request, *Body);
    } else {
        reply = manager.get(request);
    }
    // The owner is declared after the manager, so the reply is deleted before the manager that
    // made it.
    std::unique_ptr<QNetworkReply> owner(reply);
    reply->setReadBufferSize(PieceBytes);

    QByteArray data;
    qint64 tooLarge = -1; // the size that passed the limit (declared or read so far)
    bool outOfTime = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        outOfTime = true;
        reply->abort();
    });
    // The declared length is judged before any of the body is kept; a reply
    // within it is kept in one block of its size.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // Only the first valid declared length is judged, and none is judged once a size has
        // already been refused.
        if (!declared.isValid() || tooLarge >= 0)
            return;
        const qint64 length = declared.toLongLong();
        if (length > Limit) {
            tooLarge = length;
            reply->abort();
        } else if (length > data.size()) {
            // A declared 300000 within the limit reserves 300000 bytes once, so the pieces that
            // follow do not reallocate.
            data.reserve(length);
        }
    });
    // Each piece is judged before it is taken.
    const auto take = [&] {
        // The check comes before growing the array. With Limit 2 MB and 1.5 MB already held, a 1
        // MB piece makes 2.5 MB, so tooLarge becomes 2.5 MB and the reply is aborted without that
        // piece being read.
        while (tooLarge < 0 && reply->bytesAvailable() > 0) {
            const qint64 piece = std::min(reply->bytesAvailable(), PieceBytes);
            if (data.size() + piece > Limit) {
                tooLarge = data.size() + piece;
                reply->abort();
                return;
            }
            const qsizetype at = data.size();
            data.resize(at + piece);
            const qint64 got = reply->read(data.data() + at, piece);
            // A short read, or a failed one returning -1, shrinks the array back to the bytes
            // actually received.
            data.resize(at + std::max<qint64>(got, 0));
            if (got <= 0)
                return;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(CallLimitMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Takes what is still buffered after finished, including the whole body of a reply that
    // finished before the loop began.
    take();

    if (tooLarge >= 0)
        throw EMyHelloError(
            Budgeted ? QStringLiteral("服务的回复超过%1, 超过了首次下载的数据同时能占用的内存 (MaxReceiveHeldMB) 所允许的大小")
                           .arg(sizeText(Limit))
                     : QStringLiteral("服务的回复超过了%1的上限").arg(sizeText(Limit)));
    if (outOfTime)
        throw EMyHelloError(QStringLiteral("服务在%1秒内没有回复完").arg(CallLimitMs / 1000.0));
    Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // A SOAP fault comes with an HTTP error status and a body: that body says more.
    if (error == QNetworkReply::OperationCanceledError)
        throw EMyHelloError(QStringLiteral("服务%1秒没有发送任何数据").arg(TransferTimeoutMs / 1000.0));
    // An error status that comes with a body returns that body, so ParseResponse can report a SOAP
    // fault. Only an error with no status or no body throws the network's own text.
    if (error != QNetworkReply::NoError && (Status == 0 || data.isEmpty()))
        throw EMyHelloError(reply->errorString());
    return data;
}

QString THTTPRIO::endpoint()
{
    // Without a description location, URL is used as it stands. Otherwise the description is read
    // once, capped by MaxDescriptionBytes and not by the budget, and must come with status 200. A
    // failure throws and leaves m_endpoint empty, so the next call reads the description again.
    if (WSDLLocation.isEmpty())
        return URL;
    if (m_endpoint.isEmpty()) {
        int status = 0;
        const QByteArray description =
            transfer(WSDLLocation, nullptr, QString(), status, std::min(ReplyLimit, MaxDescriptionBytes), false);
        if (status != 200)
            throw EMyHelloError(QStringLiteral("服务描述不能读取 (HTTP %1)").arg(status));
        m_endpoint = EndpointFromDescription(description, Service, Port);
    }
    return m_endpoint;
}

QString THTTPRIO::call(const QString &Operation, const QString &Parameter, const QString &Value, qint64 Limit,
                       bool Budgeted)
{
    const QString url = endpoint();
    const QByteArray body = RequestEnvelope(Operation, Parameter, Value);
    int status = 0;
    const QByteArray reply =
        transfer(url, &body, Namespace + QLatin1Char('#') + Operation, status, Limit, Budgeted);
    if (reply.isEmpty())
        throw EMyHelloError(QStringLiteral("服务回复了HTTP %1, 没有内容").arg(status));
    QString text;
    try {
        text = ParseResponse(reply, Operation);
    } catch (const EMyHelloError &e) {
        // A parse error on a non-200 reply that does not concern a fault, such as an HTML page
        // with status 500, is rethrown with "HTTP 500: " in front. Faults are rethrown unchanged.
        if (status != 200 && !e.Message().contains(QLatin1String("fault")) && !reply.contains("Fault"))
            throw EMyHelloError(QStringLiteral("HTTP %1: %2").arg(status).arg(e.Message()));
        throw;
    }
    return text;
}

QString THTTPRIO::Welcome(const QString &name)
{
    return call(QStringLiteral("Welcome"), QStringLiteral("name"), name, ReplyLimit);
}

QByteArray THTTPRIO::GetData(const QString &AStr, ReaderBudget &Held)
{
    // The reply is held several times over while it is read and decoded:
    // it may have only what the budget has left for that.
    const qint64 left = Held.exhausted() ? 0 : Held.limit() - Held.spent();
    // If ReplyHeldPerByte were 4 and 40 MB were left, the cap would be 10 MB. Budgeted is true
    // only when the budget, rather than ReplyLimit, set the cap, so only then does the message
    // name MaxReceiveHeldMB.
    const qint64 limit = std::min(ReplyLimit, left / ReplyHeldPerByte);
    QByteArray packet =
        PacketOfResult(call(QStringLiteral("GetData"), QStringLiteral("AStr"), AStr, limit, limit < ReplyLimit), AStr);
    // The decoded packet stays charged to Held. A charge that fails throws with the budget's own
    // error text.
    if (!Held.charge(ReaderBudget::ArrayBytes(packet.size(), 1, 1)))
        throw EMyHelloError(Held.error());
    return packet;
}

QByteArray THTTPRIO::PacketOfResult(const QString &Text, const QString &AStr)
{
    if (!isBase64Text(Text))
        throw EMyHelloError(QStringLiteral("服务的回复已损坏: 表%1的数据不是base64").arg(AStr));
    // After the check every character is ASCII, so toLatin1 keeps each one unchanged. The blanks
    // are removed because AbortOnBase64DecodingErrors rejects them.
    QByteArray compact = Text.toLatin1();
    compact.replace(' ', "").replace('\t', "").replace('\r', "").replace('\n', "");
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EMyHelloError(QStringLiteral("服务的回复已损坏: 表%1的数据不是base64").arg(AStr));
    return *decoded;
}

std::shared_ptr<IMyHello> CreateMyHelloClient(bool UseDescription, const QString &Address,
                                              std::shared_ptr<THTTPRIO> RemoteObject)
{
    // An empty Address takes a built-in local address for the chosen mode. A given RemoteObject is
    // reused; only WSDLLocation, Service and Port, or only URL, are set on it, and the other
    // fields keep their values.
    QString address = Address;
    if (address.isEmpty())
        address = UseDescription ? QStringLiteral("http://localhost:5678/wsdl/IMyHello")
                                 : QStringLiteral("http://localhost:5678/soap/IMyHello");
    if (!RemoteObject)
        RemoteObject = std::make_shared<THTTPRIO>();
    if (UseDescription) {
        RemoteObject->WSDLLocation = address;
        RemoteObject->Service = QStringLiteral("IMyHelloservice");
        RemoteObject->Port = QStringLiteral("IMyHelloPort");
    } else {
        RemoteObject->URL = address;
    }
    return RemoteObject;
}
