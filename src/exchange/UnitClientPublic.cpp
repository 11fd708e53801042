/*
 * Converts the reporting server's packets between raw bytes and a TClientCommand, and turns them
 * into log text and display names. EncodePacket checks the code and every id and sizes the whole
 * packet before it writes anything, so a failure leaves the packet empty. DecodePacket and
 * PacketToText walk the items with the same bounds checks against both the announced total and the
 * bytes actually present. Item data decoded from a packet shares the packet's buffer through
 * sharedSlice. ShowClientMessage goes through a replaceable routine held in one function-local
 * static, which SetClientMessageBox swaps.
 */
#include "UnitClientPublic.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

#include <cstring>

namespace {

constexpr qsizetype kHeaderSize = PacketHeaderSize;
constexpr qsizetype kItemHeaderSize = PacketItemHeaderSize;

// Reads the two bytes at Position low byte first; the caller makes sure Position + 1 lies inside
// Packet.
quint16 getLE16(const QByteArray &Packet, qsizetype Position)
{
    const auto *p = reinterpret_cast<const uchar *>(Packet.constData()) + Position;
    return quint16(p[0] | (p[1] << 8));
}

// "$5c", "5C" or "$005c" -> 0x5C; false when the text is no 16-bit hex number.
bool parseItemId(const QString &IdText, quint16 *Id)
{
    // Example: "$005c" is trimmed, loses its "$", and "005c" read as hex gives 92 (0x5C). "$"
    // alone, a sign or any non-hex text fails toUInt, and so does a value above 0xFFFF.
    QString text = IdText.trimmed();
    if (text.startsWith(u'$'))
        text.remove(0, 1);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return false;
    *Id = quint16(value);
    return true;
}

// Length bytes of Packet from Position that share Packet's buffer instead of
// copying it: the slice holds a reference to the whole buffer, and writing to
// either side first makes that side a copy of its own, as with any shared
// byte array. Like raw data, a slice that ends before the buffer does has no
// terminating zero after its last byte.
QByteArray sharedSlice(const QByteArray &Packet, qsizetype Position, qsizetype Length)
{
    // An empty slice is taken through mid, so no data pointer is moved for it.
    if (Length == 0)
        return Packet.mid(Position, 0);
    // Copying the data pointer adds a reference to Packet's buffer; the const_cast is needed
    // because data_ptr is only offered on a non-const array. Example: Position 12 and Length 4
    // give a view of bytes 12 to 15 that keeps the whole buffer alive.
    QByteArray::DataPointer data = const_cast<QByteArray &>(Packet).data_ptr();
    data.setBegin(data.data() + Position);
    data.size = Length;
    return QByteArray(std::move(data));
}

struct CodeName
{
    const char *code;
    const char *name;
};

// Commands as decimal text, items as "$" + two lower-case hex digits.
const CodeName kCodeNames[] = {
    {"-10000", "错误信息"},
    {"-100", "服务器返回信息"},
    {"65535", "测试命令字C->S"},
    {"65534", "测试命令字S->C"},
    {"27", "向server取处理服务器的ip地址及端口"},
    {"28", "返回ip地址及端口"},
    {"100", "查询测试C->S"},
    {"101", "查询测试S->C"},
    {"102", "上报数据C->S"},
    {"103", "上报数据S->C"},
    {"$01", "返回结果"},
    {"$20", "用户手机号码"},
    {"$21", "用户密码"},
    {"$25", "短信命令字"},
    {"$55", "ip地址"},
    {"$56", "端口"},
    {"$5b", "手机的序列号"},
    {"$5c", "服务器需要显示的文本内容"},
    {"$60", "数据集"},
    {"$61", "参数"},
    {"$62", "指令标识"},
    {"$63", "参数1"},
    {"$64", "数据集个数"},
};

// Constructed empty on first use; while it stays empty, ShowClientMessage opens the standard
// message boxes.
TClientMessageBox &messageBox()
{
    static TClientMessageBox box;
    return box;
}

} // namespace

// Writes the low byte first, so 0x1234 becomes 0x34, 0x12. Packet must already reach Position + 1,
// because writing through operator[] does not grow it.
void PutLE16(QByteArray &Packet, qsizetype Position, quint16 Value)
{
    Packet[Position] = char(Value & 0xFF);
    Packet[Position + 1] = char(Value >> 8);
}

// Example: 0x01020304 is written as 04 03 02 01.
void PutLE32(QByteArray &Packet, qsizetype Position, quint32 Value)
{
    for (int i = 0; i < 4; ++i)
        Packet[Position + i] = char((Value >> (8 * i)) & 0xFF);
}

quint32 GetLE32(const QByteArray &Packet, qsizetype Position)
{
    const auto *p = reinterpret_cast<const uchar *>(Packet.constData()) + Position;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Entries between the old size and Index become empty arrays, and entries past Index are dropped.
void AddTextItem(QList<QByteArray> &Data, int Index, const QByteArray &Bytes)
{
    Data.resize(Index + 1);
    Data[Index] = Bytes;
}

bool EncodePacket(const TClientCommand &Command, QByteArray &Packet)
{
    // Cleared first, so every false return leaves the packet empty.
    Packet.clear();
    const qsizetype count = Command.ItemData.size();
    if (Command.ItemIds.size() != count)
        return false;
    quint16 code = 0;
    bool codeOk = false;
    // The code is decimal text, for example "102" (0x66), and must fit 16 bits.
    const uint codeValue = Command.Code.toUInt(&codeOk);
    if (!codeOk || codeValue > 0xFFFF)
        return false;
    code = quint16(codeValue);
    // Summed in 64 bits, so even many large items cannot wrap around before the 32-bit check.
    // Example: code "102" with one item "$5c" of 3 bytes gives 6 + 6 + 3 = 15.
    quint64 total = kHeaderSize;
    QList<quint16> ids(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (!parseItemId(Command.ItemIds.at(i), &ids[i]))
            return false;
        total += kItemHeaderSize + quint64(Command.ItemData.at(i).size());
    }
    if (total > 0xFFFFFFFFull)
        return false;

    // Sized before writing, because the Put routines only overwrite existing bytes. For the
    // example above this produces 66 00 0F 00 00 00, 5C 00 03 00 00 00 and then the 3 data bytes.
    Packet.resize(qsizetype(total));
    PutLE16(Packet, 0, code);
    PutLE32(Packet, 2, quint32(total));
    qsizetype position = kHeaderSize;
    char *out = Packet.data();
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray &data = Command.ItemData.at(i);
        PutLE16(Packet, position, ids.at(i));
        PutLE32(Packet, position + 2, quint32(data.size()));
        position += kItemHeaderSize;
        if (!data.isEmpty())
            std::memcpy(out + position, data.constData(), size_t(data.size()));
        position += data.size();
    }
    return true;
}

bool DecodePacket(const QByteArray &Packet, TClientCommand &Command)
{
    Command.Status = QStringLiteral("ok");
    const qsizetype size = Packet.size();
    if (size == 0) {
        Command.Status = QStringLiteral("CommandLen=0");
        return false;
    }
    if (size < kHeaderSize) {
        Command.Status = QStringLiteral("CommandLen=") + QString::number(size) + QStringLiteral("<6");
        return false;
    }
    // Cleared only after the header check, so a short packet leaves the previous items in place.
    Command.ItemIds.clear();
    Command.ItemLengths.clear();
    Command.ItemTexts.clear();
    Command.ItemData.clear();
    Command.Code = QString::number(getLE16(Packet, 0));
    // The announced total is not compared with the received size here; the loop below bounds every
    // read by both.
    const quint64 total = GetLE32(Packet, 2);
    Command.TotalLength = QString::number(total);

    // Every length is unsigned and compared in 64 bits with what is really there.
    quint64 position = kHeaderSize;
    // An item that starts before total is read whole, even if it runs past total, as long as its
    // bytes are present. A truncated item ends the walk silently, and the call still returns true.
    // Example: total 15 with only 12 bytes received means the header at 6 fits, but 6 + 6 + 3 >
    // 12, so ItemCount is 0.
    while (position < total) {
        if (position + kItemHeaderSize > quint64(size))
            break;
        const quint16 id = getLE16(Packet, qsizetype(position));
        const quint64 length = GetLE32(Packet, qsizetype(position) + 2);
        if (position + kItemHeaderSize + length > quint64(size))
            break;
        const QByteArray data = sharedSlice(Packet, qsizetype(position + kItemHeaderSize), qsizetype(length));
        // A width of 2 is only a minimum: id 0x5c becomes "$5C" and id 0x1234 becomes "$1234".
        Command.ItemIds.append(QStringLiteral("$") + QStringLiteral("%1").arg(id, 2, 16, QLatin1Char('0')).toUpper());
        Command.ItemLengths.append(QString::number(length));
        Command.ItemTexts.append(QString::fromUtf8(data));
        Command.ItemData.append(data);
        position += kItemHeaderSize + length;
    }
    Command.ItemCount = int(Command.ItemIds.size());
    return true;
}

// Both ids are compared as numbers, so "$5c", "$5C" and "$005C" all match the same item.
QString FindItemText(const QString &IdText, const TClientCommand &Command, bool *Found)
{
    if (Found)
        *Found = false;
    quint16 wanted = 0;
    if (!parseItemId(IdText, &wanted))
        return QString();
    for (qsizetype i = 0; i < Command.ItemIds.size(); ++i) {
        quint16 id = 0;
        if (parseItemId(Command.ItemIds.at(i), &id) && id == wanted) {
            if (Found)
                *Found = true;
            // If ItemTexts is shorter than ItemIds, the id still counts as found but the text is
            // empty.
            return i < Command.ItemTexts.size() ? Command.ItemTexts.at(i) : QString();
        }
    }
    return QString();
}

// The header bytes are written in decimal. For each item, its id's low byte is "$" plus hex, its
// high byte is "0" or "$" plus hex, then come the four length bytes in decimal and the quoted
// data. The example packet reads "102,0,15,0,0,0,$5C,0,3,0,0,0,'abc'". An empty item has no quoted
// part.
QString PacketToText(const QByteArray &Packet)
{
    const qsizetype size = Packet.size();
    if (size < kHeaderSize)
        return QString();
    const quint64 total = GetLE32(Packet, 2);
    if (total == 0)
        return QString();
    const auto *bytes = reinterpret_cast<const uchar *>(Packet.constData());
    QString text;
    for (int i = 0; i < kHeaderSize; ++i) {
        if (i > 0)
            text += u',';
        text += QString::number(bytes[i]);
    }
    const auto hex2 = [](uchar b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); };
    quint64 position = kHeaderSize;
    while (position < total) {
        if (position + kItemHeaderSize > quint64(size))
            break;
        const quint64 length = GetLE32(Packet, qsizetype(position) + 2);
        if (position + kItemHeaderSize + length > quint64(size))
            break;
        const uchar low = bytes[position];
        const uchar high = bytes[position + 1];
        text += QStringLiteral(",$") + hex2(low);
        text += high == 0 ? QStringLiteral(",0") : QStringLiteral(",$") + hex2(high);
        for (int i = 2; i < kItemHeaderSize; ++i)
            text += u',' + QString::number(bytes[position + i]);
        if (length > 0)
            text += QStringLiteral(",'")
                    + QString::fromUtf8(Packet.constData() + position + kItemHeaderSize, qsizetype(length))
                    + u'\'';
        position += kItemHeaderSize + length;
    }
    return text;
}

QString PacketCodeName(const QString &CodeText)
{
    // A linear scan ignoring case, so "$5C" from DecodePacket finds "$5c". Command codes must
    // match as exact text: "0102" does not find "102".
    for (const CodeName &row : kCodeNames) {
        if (CodeText.compare(QString::fromUtf8(row.code), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(row.name);
    }
    return QStringLiteral("未知项");
}

TClientMessageBox SetClientMessageBox(TClientMessageBox Box)
{
    // The current routine is moved out before the new one is installed. An empty routine makes
    // ShowClientMessage fall back to the standard boxes.
    TClientMessageBox previous = std::move(messageBox());
    messageBox() = std::move(Box);
    return previous;
}

bool ShowClientMessage(const QString &Text, int Kind)
{
    // A set routine takes every call, and its answer is returned as it is.
    if (messageBox())
        return messageBox()(Text, Kind);
    const QString caption = QStringLiteral("系统提示");
    QWidget *owner = QApplication::activeWindow();
    switch (Kind) {
    case 1:
        ShowMessageBox(owner, QMessageBox::Critical, caption, Text);
        return false;
    case 3:
        return ShowMessageBox(owner, QMessageBox::Question, caption, Text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    default:
        ShowMessageBox(owner, QMessageBox::Information, caption, Text);
        return false;
    }
}
