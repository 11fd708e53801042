/*
 * Runs one reporting-server request on a worker thread. run creates the socket. Execute may first
 * ask a dispatcher for the processing server's host and port. It then builds the packet the
 * command name calls for, sends it, reads the reply and stores any data sets the reply carries. A
 * packet holds a 16-bit code at offset 0 and a 32-bit total length at offset 2, then items that
 * each hold a 16-bit id and a 32-bit data length. Every touch of log targets, the result grid,
 * messages and the address resolver goes through Synchronize, which blocks the worker until the
 * object's own thread has run the call; RunAndWait keeps that thread's event loop turning so those
 * calls are served, and ErrorText is the result it returns.
 */
#include "TClientManager.h"

#include "CommonHelpers.h"
#include "DataPacket.h"
#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TClientLogTarget.h"
#include "TPackageWorkFolder.h"
#include "TSysVar.h"
#include "UnitClientPublic.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableWidget>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>

namespace {

// Defaults that the constructor copies into each new object's ConnectTimeoutMs and ReadTimeoutMs;
// they are atomic because SetDefaultTimeouts may run on a thread other than the one constructing.
std::atomic<int> g_connectTimeoutMs{10000};
std::atomic<int> g_readTimeoutMs{30000};

// Each read asks for at most this much: while the total is unknown the buffer grows by this amount
// per read, and afterwards no read asks for more.
constexpr qint64 kReadChunk = 1024;
// Caps the socket's internal read buffer, set in run before any connection is made.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;

// One request item: with set non-null the data set is encoded by appendEncoded and bytes is
// ignored; otherwise bytes is copied as it is.
struct RequestItem
{
    quint16 id;
    QByteArray bytes;
    const DataPacket *set = nullptr; // encoded straight into the packet in place of bytes
};

// The request packet written once into its final buffer: a data set is
// encoded where it travels, so a large upload is neither copied nor regrown.
QByteArray buildPacket(quint16 Code, const QList<RequestItem> &Items)
{
    // Counts the headers and each item's plain bytes; a data set item has empty bytes, so only its
    // header is counted here.
    qsizetype room = PacketHeaderSize;
    for (const RequestItem &item : Items)
        room += PacketItemHeaderSize + item.bytes.size();
    QByteArray packet;
    packet.reserve(room);
    // Header room is laid down first; the code goes in now and the total at offset 2 only after
    // every item is in.
    packet.resize(PacketHeaderSize);
    PutLE16(packet, 0, Code);
    for (const RequestItem &item : Items) {
        const qsizetype at = packet.size();
        // Item header room: the id goes at at, and the length at at+2 once the item's data has
        // been appended.
        packet.resize(at + PacketItemHeaderSize);
        PutLE16(packet, at, item.id);
        if (item.set) {
            QString error;
            if (!item.set->appendEncoded(&packet, &error))
                throw TClientManager::EClientError{error};
            // An encoding that appended nothing is refused, so no data set item goes out with zero
            // data.
            if (packet.size() == at + PacketItemHeaderSize)
                throw TClientManager::EClientError{QStringLiteral("上传数据包为空")};
        } else {
            packet.append(item.bytes);
        }
        // Checked after every item and before its 32-bit length word is written, so no truncated
        // length or total is ever put into the packet.
        if (quint64(packet.size()) > 0xFFFFFFFFull)
            throw TClientManager::EClientError{QStringLiteral("请求数据包长度") + QString::number(packet.size())
                                               + QStringLiteral("字节超过4GB，未发出")};
        // Data length only: an item starting at byte 10 with the packet at 10 +
        // PacketItemHeaderSize + 20 bytes after the append gets 20.
        PutLE32(packet, at + 2, quint32(packet.size() - at - PacketItemHeaderSize));
    }
    PutLE32(packet, 2, quint32(packet.size()));
    return packet;
}

// Text items travel as UTF-8; an empty QString gives an item of zero length, which the plain-bytes
// branch accepts.
RequestItem textItem(quint16 Id, const QString &Text)
{
    return {Id, Text.toUtf8()};
}

// Shows a data set with one extra row for field names and one extra column for row numbers: 3 rows
// and 2 fields give a 4 by 3 grid.
void fillResultGrid(QTableWidget *Grid, const DataPacket &Set)
{
    const int rows = int(Set.rows.size()) + 1;
    const int columns = int(Set.fields.size()) + 1;
    Grid->clear();
    Grid->setRowCount(rows);
    Grid->setColumnCount(columns);
    // Row 0 and column 0 are the fixed header cells of the grid.
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    for (int c = 1; c < columns; ++c)
        Grid->setColumnWidth(c, c == 1 ? 290 : 120);
    Grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("[行]")));
    for (int c = 1; c < columns; ++c)
        Grid->setItem(0, c, new QTableWidgetItem(Set.fields.at(c - 1).name));
    for (int r = 1; r < rows; ++r) {
        Grid->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        const QVariantList &row = Set.rows.at(r - 1);
        for (int c = 1; c < columns; ++c) {
            // A row shorter than the field list shows its missing cells as the text of an empty
            // QVariant.
            const QVariant value = c - 1 < row.size() ? row.at(c - 1) : QVariant();
            Grid->setItem(r, c, new QTableWidgetItem(DataPacket::valueText(value, Set.fields.at(c - 1).type).trimmed()));
        }
    }
}

} // namespace

// Only objects constructed afterwards see the new values; existing ones keep what they copied.
void TClientManager::SetDefaultTimeouts(int ConnectMs, int ReadMs)
{
    g_connectTimeoutMs = ConnectMs;
    g_readTimeoutMs = ReadMs;
}

QString TClientManager::DeviceSerial()
{
    return QStringLiteral("QV2013000000001");
}

QString TClientManager::TestPhoneNumber()
{
    return QStringLiteral("13900000000");
}

// The commands sent with BuildSelectRequest, and the only ones whose replies StoreReplyDataSets
// reads.
bool TClientManager::IsSelectCommand(const QString &Name)
{
    return Name == QLatin1String("ctSelectTest") || Name == QLatin1String("ctSelectReportData")
           || Name == QLatin1String("ctSelectNextsUnit") || Name == QLatin1String("ctSelectNextsUnitByUserPW");
}

bool TClientManager::IsReportCommand(const QString &Name)
{
    return Name == QLatin1String("ctReportData") || Name == QLatin1String("ctReportDataPerson");
}

// The reply deadline is read from the settings record here: at least one second, converted to
// milliseconds in 64 bits and clamped to INT_MAX, so 0 seconds gives 1000 ms; the request deadline
// takes the same value.
TClientManager::TClientManager(const QString &Host, const QString &CommandName, const TMInParam &Param,
                               quint16 Port, QObject *Parent)
    : QThread(Parent), ParamText(Param.ParamText), Param1Text(Param.Param1Text), LogForm(Param.LogForm),
      ErrorLogForm(Param.ErrorLogForm), ThreadLogForm(Param.ThreadLogForm), ResultGrid(Param.ResultGrid),
      UseDispatcher(Param.UseDispatcher != 0), DumpPackets(Param.DumpPackets != 0), CommandName(CommandName),
      ConnectTimeoutMs(g_connectTimeoutMs), ReadTimeoutMs(g_readTimeoutMs),
      ReplyDeadlineMs(int(std::min<qint64>(qint64(std::max(1, SysVar.ReplyDeadlineSeconds)) * 1000, INT_MAX))),
      RequestDeadlineMs(ReplyDeadlineMs),
      RemoteHost(Host), RemotePort(Port)
{
    ThreadIndex = 0;
    LogLine.clear();
    ErrorText.clear();
}

TClientManager::~TClientManager()
{
    // Blocks until run has returned, so the worker never runs on after the members it uses are
    // gone.
    wait();
}

QString TClientManager::RunAndWait()
{
    // A plain wait() would deadlock: the worker's blocking calls run here.
    QEventLoop loop;
    // Queued because finished is emitted on the worker thread, while quit must run on the loop's
    // own thread.
    connect(this, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    start();
    // Runs the worker's blocking Synchronize calls as they arrive; user input events are not
    // processed while the request lasts.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted just before the thread ends; wait makes sure it has ended before
    // ErrorText is read.
    wait();
    return ErrorText;
}

template <typename F> void TClientManager::Synchronize(F &&Call)
{
    // On the object's own thread the call runs at once, because a blocking queued call to the
    // current thread would deadlock.
    if (QThread::currentThread() == thread()) {
        Call();
        return;
    }
    // The worker stays blocked until the owning thread has run the call, so locals captured by
    // reference in the lambda are still alive while it runs.
    QMetaObject::invokeMethod(this, std::forward<F>(Call), Qt::BlockingQueuedConnection);
}

// Thread numbers in log lines start at 1.
QString TClientManager::IndexText() const
{
    return QString::number(ThreadIndex + 1);
}

QByteArray TClientManager::BuildDispatchRequest()
{
    // The dispatch request carries only the device serial, as item 0x5B under code 27.
    return buildPacket(27, {textItem(0x5B, DeviceSerial())});
}

QByteArray TClientManager::BuildTestRequest()
{
    // Code 65535 with the serial, the phone number, an empty item and a fixed text that mixes
    // ASCII and Chinese characters, sent as UTF-8.
    return buildPacket(65535, {textItem(0x5B, DeviceSerial()), textItem(0x20, TestPhoneNumber()),
                               textItem(0x21, QString()), textItem(0x25, QStringLiteral("a你b好"))});
}

QByteArray TClientManager::BuildSelectRequest()
{
    // Items in the order command name, ParamText, Param1Text; the report request starts with the
    // same three.
    return buildPacket(100, {textItem(0x62, CommandName), textItem(0x61, ParamText), textItem(0x63, Param1Text)});
}

QByteArray TClientManager::BuildReportRequest()
{
    QList<RequestItem> items{textItem(0x62, CommandName), textItem(0x61, ParamText), textItem(0x63, Param1Text)};
    // Each upload set becomes one 0x60 item that buildPacket encodes in place; a null entry ends
    // the request before anything is sent.
    for (const DataPacket *set : std::as_const(UploadDataSets)) {
        if (!set)
            throw EClientError{QStringLiteral("上传数据包为空")};
        items.append({0x60, QByteArray(), set});
    }
    return buildPacket(102, items);
}

void TClientManager::StoreReplyDataSets(const TClientCommand &Reply)
{
    // Only select commands bring data sets back, and a reply without items leaves the caller's
    // sets as they were.
    if (!IsSelectCommand(CommandName) || Reply.ItemCount == 0)
        return;
    // The id and data lists are only read as far as both reach.
    const qsizetype count = std::min(Reply.ItemIds.size(), Reply.ItemData.size());
    // The data sets are held together beside the reply, within the budget of
    // a received file: each decoded within what the reply and those before
    // it leave.
    qint64 left = ReceiveHeldLimit();
    // The raw reply items count against the budget first: a limit of 100 MB with 30 MB of items
    // leaves 70 MB for decoding.
    for (const QByteArray &item : Reply.ItemData)
        left -= item.size();
    if (ResultGrid) {
        // With a grid only the third item is shown, and only when its id is $60 in any letter
        // case; ReplyDataSets is left untouched in that case.
        if (count > 2 && Reply.ItemIds.at(2).compare(QLatin1String("$60"), Qt::CaseInsensitive) == 0
            && !Reply.ItemData.at(2).isEmpty()) {
            DataPacket set;
            // A budget already used up is passed as 0 rather than as a negative number.
            if (DataPacket::decode(Reply.ItemData.at(2), &set, nullptr, std::max<qint64>(left, 0)) && !set.isEmpty())
                Synchronize([this, &set] { fillResultGrid(ResultGrid, set); });
        }
        return;
    }
    // Items from the third on fill ReplyDataSets in order, item 2 into entry 0 and item 3 into
    // entry 1; empty items, items past the list's end and null entries are skipped.
    for (qsizetype i = 2; i < count; ++i) {
        const qsizetype target = i - 2;
        if (Reply.ItemData.at(i).isEmpty() || target >= ReplyDataSets.size() || !ReplyDataSets.at(target))
            continue;
        DataPacket set;
        qint64 held = 0;
        // A set that fails to decode is skipped and its entry keeps its old contents; held is what
        // this set used, which is taken off the budget of the later sets.
        if (!DataPacket::decode(Reply.ItemData.at(i), &set, nullptr, std::max<qint64>(left, 0), &held))
            continue;
        left -= held;
        *ReplyDataSets.at(target) = std::move(set);
    }
}

void TClientManager::OnClientSocketError(int Code)
{
    // Without a socket the detail is empty, so only the code is reported.
    OnClientSocketError(Code, Client ? Client->errorString() : QString());
}

void TClientManager::OnClientSocketError(int Code, const QString &Detail)
{
    // The code alone says little (a refused connection is 0): what failed is named with it,
    // in words and in the socket's own text.
    QString what;
    // Any code other than these five keeps only its number and the socket's text.
    switch (QAbstractSocket::SocketError(Code)) {
    case QAbstractSocket::ConnectionRefusedError: what = QStringLiteral("服务器拒绝连接"); break;
    case QAbstractSocket::RemoteHostClosedError: what = QStringLiteral("服务器关闭了连接"); break;
    case QAbstractSocket::HostNotFoundError: what = QStringLiteral("找不到服务器"); break;
    case QAbstractSocket::SocketTimeoutError: what = QStringLiteral("等待服务器超时"); break;
    case QAbstractSocket::NetworkError: what = QStringLiteral("网络出错"); break;
    default: break;
    }
    const QString detail = Detail.trimmed();
    QString named = what;
    if (!detail.isEmpty())
        named += (named.isEmpty() ? QString() : QStringLiteral("：")) + detail;
    // The number always appears; the bracketed part only when there are words or detail, e.g. code
    // 0 with the socket text "Connection refused" gives the refusal words, a full-width colon and
    // that text inside full-width brackets.
    ErrorText = QStringLiteral("[") + NowText() + QStringLiteral("]出错编号：") + QString::number(Code)
                + (named.isEmpty() ? QString() : QStringLiteral("（") + named + QStringLiteral("）"))
                + QStringLiteral(", 请检查服务器是否打开");
    WriteErrorLine();
}

void TClientManager::WriteLogLine()
{
    if (!LogForm)
        return;
    // The copy can be captured by reference because Synchronize does not return before the append
    // has run.
    const QString line = LogLine;
    Synchronize([this, &line] { LogForm->AppendLine(line); });
}

void TClientManager::WriteErrorLine()
{
    if (!ErrorLogForm)
        return;
    const QString line = ErrorText;
    Synchronize([this, &line] { ErrorLogForm->AppendLine(line); });
}

void TClientManager::WriteThreadLine()
{
    if (!ThreadLogForm)
        return;
    const QString line = ThreadLogLine;
    Synchronize([this, &line] { ThreadLogForm->AppendLine(line); });
}

void TClientManager::DumpSent()
{
    DumpPacket(LogForm, SentPacket, QStringLiteral("发送"));
}

void TClientManager::DumpReceived()
{
    DumpPacket(LogForm, ReceivedPacket, QStringLiteral("接收"));
}

QStringList TClientManager::PacketDumpLines(const QByteArray &Packet, const QString &Direction) const
{
    TClientCommand command;
    // A packet that does not decode, or whose total reads 0, gives no lines and so no dump.
    if (!DecodePacket(Packet, command) || command.TotalLength == QLatin1String("0"))
        return {};
    const QString index = IndexText();
    QStringList lines;
    lines << QStringLiteral("<Index:") + index + QStringLiteral(">--") + Direction
                 + QStringLiteral("包分解start-------------------------");
    lines << QStringLiteral("包头命令字ID:       ") + command.Code + QStringLiteral(" [") + PacketCodeName(command.Code)
                 + QStringLiteral("]");
    lines << QStringLiteral("包总长度:           ") + command.TotalLength;
    for (int i = 0; i < command.ItemCount; ++i) {
        const QString &id = command.ItemIds.at(i);
        lines << QStringLiteral("  第") + QString::number(i + 1) + QStringLiteral("组:");
        lines << QStringLiteral("    包体命令字ID:   ") + id + QStringLiteral(" [") + PacketCodeName(id)
                     + QStringLiteral("]");
        lines << QStringLiteral("    包体值长度:     ") + command.ItemLengths.at(i);
        lines << QStringLiteral("    包体值:         ") + command.ItemTexts.at(i);
    }
    lines << QStringLiteral("<Index:") + index + QStringLiteral(">==") + Direction
                 + QStringLiteral("包分解end===========================");
    return lines;
}

void TClientManager::DumpPacket(TClientLogTarget *Target, const QByteArray &Packet, const QString &Direction)
{
    // Nothing is dumped unless DumpPackets was set in the parameters; DumpSent and DumpReceived
    // both write to LogForm.
    if (!DumpPackets || !Target)
        return;
    const QStringList lines = PacketDumpLines(Packet, Direction);
    if (lines.isEmpty())
        return;
    // All lines go in one blocking call rather than one call per line.
    Synchronize([Target, &lines] {
        for (const QString &line : lines)
            Target->AppendLine(line);
    });
}

bool TClientManager::OpenConnection()
{
    // connectToHost starts the attempt, and waitForConnected blocks this worker for up to
    // ConnectTimeoutMs.
    Client->connectToHost(RemoteHost, RemotePort);
    if (Client->waitForConnected(ConnectTimeoutMs))
        return true;
    // The code and text the failed attempt left are what the report shows.
    const int code = int(Client->error());
    const QString detail = Client->errorString();
    Client->abort();
    OnClientSocketError(code, detail);
    return false;
}

void TClientManager::CloseConnection()
{
    if (Client)
        Client->abort();
}

bool TClientManager::SendPacket(const QByteArray &Packet)
{
    // Returns false without a report of its own; a failed OpenConnection has already written one.
    if (Client->state() != QAbstractSocket::ConnectedState)
        return false;
    // Handed over whole: the socket keeps a reference to the packet's bytes,
    // not a copy of them (written in pieces, each piece would be copied).
    const qint64 written = Client->write(Packet);
    // A short write is reported with the socket's present error.
    if (written != Packet.size()) {
        OnClientSocketError(int(Client->error()));
        return false;
    }
    // Each write has its limit, and the request as a whole its deadline: a
    // peer that takes a byte now and then never holds the request for longer.
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (Client->bytesToWrite() > 0) {
        const qint64 left = qint64(RequestDeadlineMs) - sinceStart.elapsed();
        // Each wait lasts the read timeout or what remains of the deadline, whichever is less: a
        // 30000 ms timeout with 12000 ms left waits 12000 ms.
        if (left <= 0 || !Client->waitForBytesWritten(int(std::min<qint64>(ReadTimeoutMs, left)))) {
            // A wait that ends past the deadline is reported as a timeout and closes the
            // connection; any other failure keeps the socket's own code.
            const bool late = sinceStart.elapsed() >= RequestDeadlineMs;
            const int code = late ? int(QAbstractSocket::SocketTimeoutError) : int(Client->error());
            if (late)
                CloseConnection();
            OnClientSocketError(code);
            return false;
        }
    }
    return true;
}

QByteArray TClientManager::ReceivePacket()
{
    QByteArray buffer;
    if (Client->state() != QAbstractSocket::ConnectedState)
        return buffer;
    // Every read goes straight into the buffer at the position reached. Once
    // the header is in, the buffer is sized once to the announced total: what
    // the peer announces but never sends is address space that no page backs.
    qsizetype received = 0;
    // total is read from offset 2 as a 32-bit word and compared in 64 bits with what has arrived.
    quint64 total = 0;
    bool haveTotal = false;
    // Each read has its limit, and the reply as a whole its deadline: a peer
    // that sends a byte now and then never holds the request for longer.
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    const auto deadlinePassed = [this] {
        CloseConnection();
        OnClientSocketError(int(QAbstractSocket::SocketTimeoutError),
                            QStringLiteral("%1 秒内没有收到完整的回复").arg(ReplyDeadlineMs / 1000.0));
    };
    for (;;) {
        // Before the total is known a read may fill a whole chunk of new room; afterwards it asks
        // for no more than what remains of the total.
        qint64 wanted = kReadChunk;
        if (haveTotal) {
            if (quint64(received) >= total)
                break;
            wanted = qint64(std::min<quint64>(quint64(kReadChunk), total - quint64(received)));
        } else {
            // The buffer grows to one chunk past what has arrived, so each read has kReadChunk
            // bytes to land in.
            buffer.resize(received + kReadChunk);
        }
        const qint64 left = qint64(ReplyDeadlineMs) - sinceRequest.elapsed();
        if (left <= 0) {
            deadlinePassed();
            break;
        }
        // The worker waits only when nothing is buffered; a failed wait is either a timeout past
        // the deadline or a socket failure, and either one ends the loop with what has arrived.
        if (Client->bytesAvailable() == 0 && !Client->waitForReadyRead(int(std::min<qint64>(ReadTimeoutMs, left)))) {
            if (Client->error() == QAbstractSocket::SocketTimeoutError && sinceRequest.elapsed() >= ReplyDeadlineMs)
                deadlinePassed();
            else
                OnClientSocketError(int(Client->error()));
            break;
        }
        const qint64 got = Client->read(buffer.data() + received, wanted);
        // A read of 0 bytes or an error ends the loop without a report.
        if (got <= 0)
            break;
        received += qsizetype(got);
        // The total becomes known once PacketHeaderSize bytes are in; a reply that stops before
        // that never gets one and keeps what came.
        if (!haveTotal && received >= PacketHeaderSize) {
            total = GetLE32(buffer, 2);
            haveTotal = true;
            // Refused before the buffer is sized to the announced total, so no more than
            // MaxReplyLength is ever reserved.
            if (total > MaxReplyLength)
                throw EClientError{QStringLiteral("服务器返回的数据包长度") + QString::number(total)
                                   + QStringLiteral("字节超过上限") + QString::number(MaxReplyLength)
                                   + QStringLiteral("字节")};
            if (total > quint64(received)) {
                // The buffer is cut back to what arrived so the reserve copies only those bytes,
                // then sized to the total so later reads land in place: 1024 bytes received of a
                // 5000-byte total leaves 3976 to read.
                buffer.resize(received);
                buffer.reserve(qsizetype(total));
                buffer.resize(qsizetype(total));
            }
        }
    }
    // A reply cut short keeps only what came, not the room for the rest.
    buffer.resize(received);
    // Releases the capacity a reply that stopped short had reserved for its missing bytes.
    if (haveTotal && quint64(received) < total)
        buffer.squeeze();
    return buffer;
}

void TClientManager::run()
{
    // Created here so the socket belongs to the worker thread, where all its blocking calls run.
    Client = std::make_unique<QTcpSocket>();
    Client->setReadBufferSize(kSocketReadBuffer);
    Execute();
    CloseConnection();
    // Freed on the worker thread before run returns.
    Client.reset();
}

void TClientManager::Execute()
{
    try {
        const QString index = IndexText();
        // The configured host is asked first; its answer names the processing server's host in
        // item $55 and its port in $56.
        if (UseDispatcher) {
            CloseConnection();
            OpenConnection();
            SendPacket(BuildDispatchRequest());
            TClientCommand answer;
            DecodePacket(ReceivePacket(), answer);
            const QString hostText = FindItemText(QStringLiteral("$55"), answer);
            QString host;
            // The resolver may remember the address in the settings: that is the
            // user-interface thread's business.
            Synchronize([&host, &hostText] { host = ResolveServerAddress(hostText, QStringLiteral("ServerIP")); });
            const QString port = FindItemText(QStringLiteral("$56"), answer);
            if (host.isEmpty()) {
                const QString text = QStringLiteral("域名") + hostText + QStringLiteral("解析不成功2");
                Synchronize([&text] { ShowMsg(text, 2); });
                // An earlier error, such as a socket failure, stays the result in place of this
                // text.
                if (ErrorText.isEmpty())
                    ErrorText = text;
                return;
            }
            const QString address = QStringLiteral("IP: '") + host + QStringLiteral("',Port:'") + port + u'\'';
            if (host.isEmpty() || port.isEmpty()) {
                ThreadLogLine = u'[' + NowText() + QStringLiteral("]<TheadIndex:") + index + QStringLiteral(">[错误]")
                                + address;
                WriteThreadLine();
                if (ErrorText.isEmpty())
                    ErrorText = ThreadLogLine;
                return;
            }
            ThreadLogLine = u'[' + NowText() + QStringLiteral("]<TheadIndex:") + index + u'>' + address;
            WriteThreadLine();
            // A dispatcher step that failed never leads to the processing server.
            if (!ErrorText.isEmpty())
                return;
            bool portOk = false;
            const uint portNumber = port.trimmed().toUInt(&portOk);
            // The port must read as a number from 1 to 65535 after trimming: " 8080 " passes,
            // while "0" or "70000" end the request with EClientError.
            if (!portOk || portNumber < 1 || portNumber > 65535)
                throw EClientError{QStringLiteral("处理服务器的端口'") + port + QStringLiteral("'无效")};
            RemoteHost = host;
            RemotePort = quint16(portNumber);
        }

        // Connects to the host and port given at construction, or to those the dispatcher named.
        CloseConnection();
        OpenConnection();

        QByteArray packet;
        // The command name picks the packet; an unknown name ends the request before anything is
        // sent.
        if (CommandName == QLatin1String("ctTestStr")) {
            packet = BuildTestRequest();
        } else if (IsSelectCommand(CommandName)) {
            packet = BuildSelectRequest();
        } else if (IsReportCommand(CommandName)) {
            packet = BuildReportRequest();
        } else {
            CloseConnection();
            LogLine = u'[' + NowText() + QStringLiteral("]未定义类型或相关编码");
            ErrorText = LogLine;
            WriteLogLine();
            return;
        }

        // The request text is built only when there is a log target to show it.
        if (LogForm) {
            const QString text = PacketToText(packet);
            LogLine = u'[' + NowText() + QStringLiteral("]<Index:") + index + QStringLiteral(">[发出请求: ]")
                      + (text.isEmpty() ? QStringLiteral("未发出任何信息") : text);
        }
        SendPacket(packet);
        // Kept in SentPacket for the dump; the local copy is cleared so that only SentPacket still
        // refers to the bytes.
        SentPacket = packet;
        packet.clear();
        WriteLogLine();
        DumpSent();

        // Read whether or not the send succeeded; a socket that is not connected gives an empty
        // reply.
        const QByteArray reply = ReceivePacket();
        if (LogForm) {
            const QString text = PacketToText(reply);
            LogLine = u'[' + NowText() + QStringLiteral("]<Index:") + index + QStringLiteral(">[服务器返回: ]")
                      + (text.isEmpty() ? QStringLiteral("未返回任何信息") : text);
        }
        WriteLogLine();
        ReceivedPacket = reply;
        DumpReceived();

        // A fresh record: nothing of an earlier packet can pass for this reply.
        TClientCommand answer;
        DecodePacket(reply, answer);
        StoreReplyDataSets(answer);

        // Only "1" is success, also for an empty reply or a bare header.
        const QString result = FindItemText(QStringLiteral("$01"), answer);
        // -1 and -100 have messages of their own, and for -100 item $5c carries the text; any
        // result other than 1 with no earlier error gets the generic retry text below.
        if (result == QLatin1String("-1")) {
            LogLine = QStringLiteral("此手机未注册或IMEI") + DeviceSerial() + QStringLiteral("和注册的IMEI不同，请重新注册!");
            ErrorText = LogLine;
            WriteLogLine();
        } else if (result == QLatin1String("-100")) {
            LogLine = FindItemText(QStringLiteral("$5c"), answer);
            ErrorText = LogLine;
            WriteLogLine();
        }
        if (result != QLatin1String("1") && ErrorText.isEmpty()) {
            LogLine = QStringLiteral("返回结果为空，请重试");
            ErrorText = LogLine;
            WriteLogLine();
        }
    } catch (const EClientError &error) {
        // The connection is dropped on any thrown error; without an error log target the message
        // is shown on the owning thread instead.
        CloseConnection();
        ErrorText = QStringLiteral("出错信息：") + error.Message;
        if (ErrorLogForm)
            WriteErrorLine();
        else
            Synchronize([this] { ShowClientMessage(ErrorText, 2); });
    } catch (const std::exception &error) {
        // Standard exceptions such as std::bad_alloc are handled the same way, using their what()
        // text in the local 8-bit encoding.
        CloseConnection();
        ErrorText = QStringLiteral("出错信息：") + QString::fromLocal8Bit(error.what());
        if (ErrorLogForm)
            WriteErrorLine();
        else
            Synchronize([this] { ShowClientMessage(ErrorText, 2); });
    }
}
