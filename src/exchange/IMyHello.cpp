#include "IMyHello.h"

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

const QString Namespace = QStringLiteral("urn:MyHelloIntf-IMyHello");
const QString EnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString EncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString SchemaNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString InstanceNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Base64 as a SOAP byte array carries it: the alphabet, padding and blanks.
bool isBase64Text(const QString &Text)
{
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                        || u == '/' || u == '=' || u == ' ' || u == '\t' || u == '\r' || u == '\n';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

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

QString THTTPRIO::ParseResponse(const QByteArray &Reply, const QString &Operation)
{
    QXmlStreamReader r(Reply);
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
        if (name == QLatin1String("Fault")) {
            QString fault;
            while (!r.atEnd()) {
                r.readNext();
                if (r.isStartElement() && r.name() == QLatin1String("faultstring"))
                    fault = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                if (r.isEndElement() && r.name() == QLatin1String("Fault"))
                    break;
            }
            throw EMyHelloError(fault.isEmpty() ? QStringLiteral("the service answered with a fault") : fault);
        }
        if (name != response)
            throw EMyHelloError(QStringLiteral("the service's reply holds no %1").arg(response));
        // The response's first child is the result ("return" for this service;
        // any name, any prefix).
        while (!r.atEnd()) {
            r.readNext();
            if (r.isEndElement())
                break; // a response without a result
            if (!r.isStartElement())
                continue;
            const bool nil = r.attributes().value(InstanceNs, QStringLiteral("nil")) == QLatin1String("true")
                             || r.attributes().value(InstanceNs, QStringLiteral("nil")) == QLatin1String("1");
            const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (r.hasError())
                throw EMyHelloError(QStringLiteral("the service's reply is damaged: ") + r.errorString());
            return nil ? QString() : text;
        }
        throw EMyHelloError(QStringLiteral("the service's reply holds no result"));
    }
    if (r.hasError())
        throw EMyHelloError(QStringLiteral("the service's reply is not XML: ") + r.errorString());
    throw EMyHelloError(QStringLiteral("the service's reply holds no SOAP body"));
}

QString THTTPRIO::EndpointFromDescription(const QByteArray &Description, const QString &ServiceName,
                                          const QString &PortName)
{
    QXmlStreamReader r(Description);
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
            if (r.name() == QLatin1String("service"))
                inService = false;
            else if (r.name() == QLatin1String("port"))
                inPort = false;
        }
    }
    if (r.hasError())
        throw EMyHelloError(QStringLiteral("the service description is not XML: ") + r.errorString());
    throw EMyHelloError(QStringLiteral("the service description has no address for port %1 of service %2")
                            .arg(PortName, ServiceName));
}

QByteArray THTTPRIO::transfer(const QString &Url, const QByteArray *Body, const QString &SoapAction, int &Status)
{
    QNetworkAccessManager manager;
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
    std::unique_ptr<QNetworkReply> owner(reply);

    QByteArray data;
    bool tooLarge = false;
    bool outOfTime = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        outOfTime = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        data += reply->readAll();
        if (data.size() > ReplyLimit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(CallLimitMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!tooLarge)
        data += reply->readAll();

    if (tooLarge || data.size() > ReplyLimit)
        throw EMyHelloError(QStringLiteral("the service's reply is larger than %1 bytes").arg(ReplyLimit));
    if (outOfTime)
        throw EMyHelloError(QStringLiteral("the service did not answer within %1 s").arg(CallLimitMs / 1000.0));
    Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // A SOAP fault comes with an HTTP error status and a body: that body says more.
    if (error == QNetworkReply::OperationCanceledError)
        throw EMyHelloError(QStringLiteral("the service sent nothing for %1 s").arg(TransferTimeoutMs / 1000.0));
    if (error != QNetworkReply::NoError && (Status == 0 || data.isEmpty()))
        throw EMyHelloError(reply->errorString());
    return data;
}

QString THTTPRIO::endpoint()
{
    if (WSDLLocation.isEmpty())
        return URL;
    if (m_endpoint.isEmpty()) {
        int status = 0;
        const QByteArray description = transfer(WSDLLocation, nullptr, QString(), status);
        if (status != 200)
            throw EMyHelloError(QStringLiteral("the service description could not be read (HTTP %1)").arg(status));
        m_endpoint = EndpointFromDescription(description, Service, Port);
    }
    return m_endpoint;
}

QString THTTPRIO::call(const QString &Operation, const QString &Parameter, const QString &Value)
{
    const QString url = endpoint();
    const QByteArray body = RequestEnvelope(Operation, Parameter, Value);
    int status = 0;
    const QByteArray reply =
        transfer(url, &body, Namespace + QLatin1Char('#') + Operation, status);
    if (reply.isEmpty())
        throw EMyHelloError(QStringLiteral("the service answered HTTP %1 without a reply").arg(status));
    QString text;
    try {
        text = ParseResponse(reply, Operation);
    } catch (const EMyHelloError &e) {
        if (status != 200 && !e.Message().contains(QLatin1String("fault")) && !reply.contains("Fault"))
            throw EMyHelloError(QStringLiteral("HTTP %1: %2").arg(status).arg(e.Message()));
        throw;
    }
    return text;
}

QString THTTPRIO::Welcome(const QString &name)
{
    return call(QStringLiteral("Welcome"), QStringLiteral("name"), name);
}

QByteArray THTTPRIO::GetData(const QString &AStr)
{
    return PacketOfResult(call(QStringLiteral("GetData"), QStringLiteral("AStr"), AStr), AStr);
}

QByteArray THTTPRIO::PacketOfResult(const QString &Text, const QString &AStr)
{
    if (!isBase64Text(Text))
        throw EMyHelloError(QStringLiteral("the service's reply is damaged: the data of %1 is not base64").arg(AStr));
    QByteArray compact = Text.toLatin1();
    compact.replace(' ', "").replace('\t', "").replace('\r', "").replace('\n', "");
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EMyHelloError(QStringLiteral("the service's reply is damaged: the data of %1 is not base64").arg(AStr));
    return *decoded;
}

std::shared_ptr<IMyHello> CreateMyHelloClient(bool UseDescription, const QString &Address,
                                              std::shared_ptr<THTTPRIO> RemoteObject)
{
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
