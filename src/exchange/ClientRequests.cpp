/*
 * Runs the two online-report requests. Each Run function starts from wrapperParam, joins its lists
 * into the parameter texts and passes them to runServerSteps. That function resolves the server
 * address, offering the settings dialog when it is missing or does not resolve, then runs one
 * TClientManager until it ends. The dialog is reached only through an opener the shell installs;
 * the opener is kept in a function-local static that is shared by SetServerConfigOpener and
 * OpenServerConfig.
 */
#include "ClientRequests.h"

#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TClientManager.h"
#include "TSysVar.h"

namespace {

TServerConfigOpener &serverConfigOpener()
{
    // The static is built on first use, so an opener can be installed before or after any request.
    static TServerConfigOpener opener;
    return opener;
}

void openServerConfig()
{
    OpenServerConfig(0);
}

// Steps 1-2: the resolved address of the reporting server, or empty with the
// message shown and set as the error text (an address that was never found is
// a failed request, not a successful one).
QString resolvedServerAddress(QString &ErrorText)
{
    const QString noAddress = QStringLiteral("没有IP地址，请设置");
    QString host = SysVar.ServerIP;
    // An empty address opens the settings dialog once. If the address is still empty afterwards,
    // the message is shown a second time and the request fails with that text.
    if (host.isEmpty()) {
        ShowMsg(noAddress, 2);
        openServerConfig();
        host = SysVar.ServerIP;
        if (host.isEmpty()) {
            ShowMsg(noAddress, 2);
            ErrorText = noAddress;
            return QString();
        }
    }
    QString address = ResolveServerAddress(host, QStringLiteral("ServerIP"));
    if (!address.isEmpty())
        return address;
    // A host that does not resolve gets one more attempt after the dialog. A second failure sets
    // the error text, and the address returned is empty.
    ShowMsg(QStringLiteral("域名") + host + QStringLiteral("解析不成功，请重试或重新配置"), 2);
    openServerConfig();
    host = SysVar.ServerIP;
    if (host.isEmpty()) {
        ShowMsg(noAddress, 2);
        ErrorText = noAddress;
        return QString();
    }
    address = ResolveServerAddress(host, QStringLiteral("ServerIP"));
    if (address.isEmpty()) {
        const QString text = QStringLiteral("域名") + host + QStringLiteral("解析不成功，请重试或重新配置");
        ShowMsg(text, 2);
        ErrorText = text;
    }
    return address;
}

void runServerSteps(const QString &CommandName, const TMInParam &Param, QString &ErrorText,
                    const QList<const DataPacket *> &UploadDataSets, const QList<DataPacket *> &ReplyDataSets)
{
    ErrorText.clear();
    const QString address = resolvedServerAddress(ErrorText);
    if (address.isEmpty())
        return;
    bool ok = false;
    // The port text is trimmed, so "8080 " reads as 8080. Text that is not a number, or a value
    // above 65535, is passed as port 0.
    const uint port = SysVar.ServerPort.trimmed().toUInt(&ok);
    TClientManager client(address, CommandName, Param, ok && port <= 65535 ? quint16(port) : 0);
    client.UploadDataSets = UploadDataSets;
    client.ReplyDataSets = ReplyDataSets;
    // Whatever RunAndWait returns becomes the error text, so an empty return means success.
    ErrorText = client.RunAndWait();
}

TMInParam wrapperParam()
{
    TMInParam param;
    param.UseDispatcher = 1;
    param.DumpPackets = 1;
    return param;
}

} // namespace

QString JoinRequestList(const QStringList &Items, const QString &Separator)
{
    QString text;
    for (const QString &item : Items) {
        if (!text.isEmpty())
            text += Separator;
        text += item;
    }
    return text;
}

TServerConfigOpener SetServerConfigOpener(TServerConfigOpener Opener)
{
    // The current opener is moved out first, so the caller gets it back even if Opener is empty.
    TServerConfigOpener previous = std::move(serverConfigOpener());
    serverConfigOpener() = std::move(Opener);
    return previous;
}

bool OpenServerConfig(int Mode)
{
    // With no opener installed this returns false, and the caller then re-reads SysVar.ServerIP
    // unchanged.
    return serverConfigOpener() ? serverConfigOpener()(Mode) : false;
}

void RunSelectRequest(const QString &CommandName, const QStringList &ParamList, const QStringList &Param1List,
                      QString &ErrorText, const QList<DataPacket *> &ReplyDataSets)
{
    TMInParam param = wrapperParam();
    param.ParamText = JoinRequestList(ParamList, QStringLiteral(";"));
    param.Param1Text = JoinRequestList(Param1List, QStringLiteral(";"));
    runServerSteps(CommandName, param, ErrorText, {}, ReplyDataSets);
}

void RunReportRequest(const QString &CommandName, const QStringList &EntryList, const QStringList &ParamList,
                      QString &ErrorText, const QList<const DataPacket *> &UploadDataSets,
                      const QStringList &TableNames)
{
    TMInParam param = wrapperParam();
    // For EntryList {"a","b"} and ParamList {"x","y"} this gives "a;b;x&y". An empty EntryList
    // still leaves the ";", giving ";x&y".
    param.ParamText = JoinRequestList(EntryList, QStringLiteral(";")) + u';'
                      + JoinRequestList(ParamList, QStringLiteral("&"));
    param.Param1Text = JoinRequestList(TableNames, QStringLiteral(";"));
    runServerSteps(CommandName, param, ErrorText, UploadDataSets, {});
}
