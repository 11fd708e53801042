/*
 * Tests the binary client packet layout. Each packet is a 2-byte little-endian code and a 4-byte
 * little-endian total length, followed by items that each carry a 2-byte id, a 4-byte length and
 * their bytes. The tests check encoding and golden request bytes, decoding and item lookup, how
 * decoding behaves on damaged input, the two text renderings of a packet, and the replaceable
 * message-box hook. The `request` helper fills every parallel list of a TClientCommand, so encoder
 * input matches what the decoder produces.
 */
#include "DataPacket.h"
#include "TClientManager.h"
#include "UnitClientPublic.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

// Builds a command whose ItemIds, ItemLengths, ItemTexts and ItemData stay index-aligned. Lengths
// are byte counts of the raw data, not character counts, so a 3-byte UTF-8 character gives "3".
TClientCommand request(quint16 Code, const QList<QPair<QString, QByteArray>> &Items)
{
    TClientCommand c;
    c.Code = QString::number(Code);
    for (qsizetype i = 0; i < Items.size(); ++i) {
        c.ItemIds.append(Items.at(i).first);
        c.ItemLengths.append(QString::number(Items.at(i).second.size()));
        c.ItemTexts.append(QString::fromUtf8(Items.at(i).second));
        AddTextItem(c.ItemData, int(i), Items.at(i).second);
    }
    c.ItemCount = int(Items.size());
    return c;
}

// Wraps EncodePacket so that an encoder refusal shows as a test failure, while the possibly
// partial packet is still returned to the caller.
QByteArray encoded(const TClientCommand &c)
{
    QByteArray packet;
    EXPECT_TRUE(EncodePacket(c, packet));
    return packet;
}

} // namespace

// The layout's own edge cases: lengths, little-endian widths, UTF-8 texts.
TEST(ClientPacket, LayoutEdgeCases)
{
    // The serial is expected to be 15 bytes. With one item the size is 6 (header) + 6 (item
    // header) + 15 = 27, and the total field at offset 2 must repeat that 27.
    const QByteArray serial = TClientManager::DeviceSerial().toUtf8();
    ASSERT_EQ(serial.size(), 15);
    const QByteArray one = encoded(request(27, {{u8("$5b"), serial}}));
    EXPECT_EQ(one.size(), 27);
    EXPECT_EQ(GetLE32(one, 2), 27u);

    TClientManager client(QString(), QString(), TMInParam(), 0);
    const QByteArray dispatch = client.BuildDispatchRequest();
    // Golden bytes: code 27 (1b00), total 27 (1b000000), item id $5b (5b00), length 15 (0f000000),
    // then the serial itself.
    EXPECT_EQ(dispatch, QByteArray::fromHex("1b001b0000005b000f000000") + serial);

    // Each value is written at offset 2 of a 6-byte buffer, so the 4 bytes after the offset must
    // read low byte first; 256 becomes 00 01 00 00.
    struct
    {
        quint32 value;
        const char *hex;
    } const widths[] = {{256, "00010000"}, {65536, "00000100"}, {16777216, "00000001"}, {0xFFFFFFFFu, "ffffffff"}};
    for (const auto &w : widths) {
        QByteArray bytes(6, '\0');
        PutLE32(bytes, 2, w.value);
        EXPECT_EQ(bytes.mid(2).toHex(), QByteArray(w.hex)) << w.value;
        EXPECT_EQ(GetLE32(bytes, 2), w.value);
    }

    // "a你b好" is 1+3+1+3 = 8 UTF-8 bytes. Its length sits at offset 8 (6 header + 2 id) and the
    // packet is 20 bytes. Code 65535 is the largest that fits the 2-byte field.
    const QByteArray text = encoded(request(65535, {{u8("$25"), u8("a你b好").toUtf8()}}));
    EXPECT_EQ(GetLE32(text, 8), 8u);
    EXPECT_EQ(text.size(), 6 + 6 + 8);
}

// Golden bytes of the two requests the online report sends.
TEST(ClientPacket, SelectAndReportRequestBytes)
{
    TMInParam param;
    param.ParamText = QStringLiteral("-1");
    param.Param1Text = QStringLiteral("u;p");
    // A select request is code 100 (0x64) with items $62 (the command name), $61 (ParamText) and
    // $63 (Param1Text). Its total is 6 + (6+25) + (6+2) + (6+3) = 54 (0x36).
    TClientManager select(QString(), QStringLiteral("ctSelectNextsUnitByUserPW"), param, 0);
    EXPECT_EQ(select.BuildSelectRequest(),
              QByteArray::fromHex("640036000000" "620019000000") + "ctSelectNextsUnitByUserPW"
                  + QByteArray::fromHex("610002000000") + "-1" + QByteArray::fromHex("630003000000") + "u;p");

    DataPacket set;
    set.fields = {{QStringLiteral("Unit_ID"), DataPacket::Text, 36}, {QStringLiteral("n"), DataPacket::Integer}};
    set.rows = {{QStringLiteral("k1"), 7}};
    QByteArray setBytes;
    ASSERT_TRUE(set.encode(&setBytes));
    // Encodes a set with fields but no rows, so the report carries one data set whose body is only
    // its field description.
    DataPacket noRows;
    noRows.fields = set.fields;
    QByteArray noRowBytes;
    ASSERT_TRUE(noRows.encode(&noRowBytes));

    param.ParamText = u8("a你");
    param.Param1Text.clear();
    // A report is code 102 (0x66). It sends the same three text items and then one $60 item per
    // upload data set, in the order they are listed.
    TClientManager report(QString(), QStringLiteral("ctReportData"), param, 0);
    report.UploadDataSets = {&set, &noRows};
    const QByteArray head = QByteArray::fromHex("6600");
    // The total is the 6-byte header plus five 6-byte item headers, plus 12 for "ctReportData", 4
    // for "a你", 0 for the empty Param1, and both encoded sets.
    const quint32 total = 6 + 6 * 5 + 12 + 4 + 0 + quint32(setBytes.size()) + quint32(noRowBytes.size());
    QByteArray expected = head;
    // The total is written by hand as two low bytes followed by two zero bytes, so this
    // expectation holds only while the report stays under 65536 bytes.
    expected.append(char(total & 0xFF)).append(char((total >> 8) & 0xFF)).append('\0').append('\0');
    expected += QByteArray::fromHex("62000c000000") + "ctReportData" + QByteArray::fromHex("610004000000")
                + u8("a你").toUtf8() + QByteArray::fromHex("630000000000");
    QByteArray len(4, '\0');
    PutLE32(len, 0, quint32(setBytes.size()));
    expected += QByteArray::fromHex("6000") + len + setBytes;
    PutLE32(len, 0, quint32(noRowBytes.size()));
    expected += QByteArray::fromHex("6000") + len + noRowBytes;
    EXPECT_EQ(report.BuildReportRequest(), expected);

    // A data set that gives no bytes stops the request before anything is built.
    report.UploadDataSets = {&set, nullptr};
    // A null entry among the upload sets makes BuildReportRequest throw EClientError instead of
    // returning bytes.
    try {
        report.BuildReportRequest();
        ADD_FAILURE() << "no error";
    } catch (const TClientManager::EClientError &e) {
        EXPECT_EQ(e.Message, u8("上传数据包为空"));
    }
}

// Decoding fills every parallel list, replaces stale contents, and reports the packet's own size
// as TotalLength. Lookups match item ids by their numeric value.
TEST(ClientPacket, DecodeItemsAndLookups)
{
    const QByteArray packet = encoded(request(
        103, {{u8("$01"), "1"}, {u8("$5C"), u8("好").toUtf8()}, {u8("$60"), QByteArray()}, {u8("$1234"), "x"}}));
    // ItemIds starts with a stale entry, so the equality check below proves that DecodePacket
    // replaces the list rather than appending to it.
    TClientCommand c;
    c.ItemIds = QStringList{QStringLiteral("stale")};
    ASSERT_TRUE(DecodePacket(packet, c));
    EXPECT_EQ(c.Status, u8("ok"));
    EXPECT_EQ(c.Code, u8("103"));
    EXPECT_EQ(c.TotalLength, QString::number(packet.size()));
    EXPECT_EQ(c.ItemCount, 4);
    EXPECT_EQ(c.ItemIds, (QStringList{u8("$01"), u8("$5C"), u8("$60"), u8("$1234")}));
    EXPECT_EQ(c.ItemLengths, (QStringList{u8("1"), u8("3"), u8("0"), u8("1")}));
    // An empty item gives an empty text and data; the next one starts 6 bytes on.
    EXPECT_TRUE(c.ItemTexts.at(2).isEmpty());
    EXPECT_TRUE(c.ItemData.at(2).isEmpty());
    EXPECT_EQ(c.ItemTexts.at(3), u8("x"));

    bool found = false;
    // "$5c" finds the item encoded as "$5C", and "$0001" finds "$01", because the hex id is
    // compared as a number and not as text.
    EXPECT_EQ(FindItemText(u8("$5c"), c, &found), u8("好"));
    EXPECT_TRUE(found);
    EXPECT_EQ(FindItemText(u8("$0001"), c), u8("1"));
    // A missing id gives an empty text and sets the optional found flag to false.
    EXPECT_TRUE(FindItemText(u8("$55"), c, &found).isEmpty());
    EXPECT_FALSE(found);

    // Decimal packet codes and $-prefixed item ids share one name table. Anything not in the table
    // gets the same fallback name.
    EXPECT_EQ(PacketCodeName(u8("102")), u8("上报数据C->S"));
    EXPECT_EQ(PacketCodeName(u8("$5C")), u8("服务器需要显示的文本内容"));
    EXPECT_EQ(PacketCodeName(u8("9999")), u8("未知项"));
    EXPECT_EQ(PacketCodeName(u8("$64")), u8("数据集个数"));
}

// The items' bytes are taken from the packet without a copy: each one is still
// exactly its own bytes, writing to one leaves the packet and the other items
// alone, and they outlive the packet they came from.
TEST(ClientPacket, DecodedItemsStandOnTheirOwn)
{
    // The command is declared outside the inner block so its items can be checked after the packet
    // has been destroyed.
    TClientCommand c;
    {
        const QByteArray packet =
            encoded(request(101, {{u8("$01"), "1"}, {u8("$5c"), QByteArray()}, {u8("$60"), QByteArray(3000, 'd')},
                                  {u8("$62"), "last"}}));
        const QByteArray before = packet;
        ASSERT_TRUE(DecodePacket(packet, c));
        ASSERT_EQ(c.ItemCount, 4);
        EXPECT_EQ(c.ItemData.at(0), QByteArray("1"));
        EXPECT_TRUE(c.ItemData.at(1).isEmpty());
        EXPECT_EQ(c.ItemData.at(2), QByteArray(3000, 'd'));
        EXPECT_EQ(c.ItemData.at(3), QByteArray("last"));
        EXPECT_EQ(c.ItemTexts.at(2), QString(3000, u'd'));

        // Each write (appending, indexing through non-const operator[], appending to an empty
        // item) must change only that item, leaving the source packet and its neighbours as they
        // were.
        c.ItemData[0].append("23");
        c.ItemData[2][0] = 'X';
        c.ItemData[1].append("new");
        EXPECT_EQ(packet, before);
        EXPECT_EQ(c.ItemData.at(0), QByteArray("123"));
        EXPECT_EQ(c.ItemData.at(1), QByteArray("new"));
        EXPECT_EQ(c.ItemData.at(2), 'X' + QByteArray(2999, 'd'));
        EXPECT_EQ(c.ItemData.at(3), QByteArray("last"));
    }
    // The packet is gone: the last item, alone on what it shares, still grows
    // without touching anything.
    c.ItemData[3].append(QByteArray(5000, 'e'));
    EXPECT_EQ(c.ItemData.at(3), "last" + QByteArray(5000, 'e'));
    EXPECT_EQ(c.ItemData.at(2), 'X' + QByteArray(2999, 'd'));
    EXPECT_EQ(c.ItemData.at(0), QByteArray("123"));
}

// Damaged packets: never a crash, never more than the bytes that are there.
TEST(ClientPacket, DamagedPacketsParseSafely)
{
    // Each case gives the expected return value, the Status text, and the item count. An item
    // count of -1 means ItemCount is left at the value the loop preset.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool result;
        const char *status;
        int items;
    };
    // A well-formed packet with code 101 and total 20: 6 header bytes, then 6+1 for "$01" = "1",
    // then 6+1 for "$5c" = "z".
    const QByteArray good = QByteArray::fromHex("6500" "14000000" "0100" "01000000") + "1"
                            + QByteArray::fromHex("5c00" "01000000") + "z";
    // The results show that items are read only up to the smaller of the declared total and the
    // real size. A total below 6 yields no items, a huge item length adds nothing, and a cut item
    // or item header ends the list.
    const Case cases[] = {
        {"empty", QByteArray(), false, "CommandLen=0", -1},
        {"five bytes", QByteArray::fromHex("6500140000"), false, "CommandLen=5<6", -1},
        {"bare header", QByteArray::fromHex("650006000000"), true, "ok", 0},
        {"total 0", QByteArray::fromHex("650000000000") + good.mid(6), true, "ok", 0},
        {"total below 6", QByteArray::fromHex("650003000000") + good.mid(6), true, "ok", 0},
        {"total above the bytes", QByteArray::fromHex("6500ff000000") + good.mid(6), true, "ok", 2},
        {"length 0xFFFFFFFF", QByteArray::fromHex("650020000000" "0100" "ffffffff") + "abc", true, "ok", 0},
        {"item past the end", QByteArray::fromHex("650020000000" "0100" "01000000") + "1"
                                   + QByteArray::fromHex("5c00" "09000000") + "zz", true, "ok", 1},
        {"item header cut", good.left(good.size() - 4), true, "ok", 1},
        {"whole", good, true, "ok", 2},
    };
    // Code and ItemCount are preset so the checks can tell when a rejected packet left the command
    // untouched.
    for (const Case &c : cases) {
        TClientCommand command;
        command.Code = QStringLiteral("kept");
        command.ItemCount = -1;
        EXPECT_EQ(DecodePacket(c.bytes, command), c.result) << c.name;
        EXPECT_EQ(command.Status, u8(c.status)) << c.name;
        EXPECT_EQ(command.ItemCount, c.items) << c.name;
        if (!c.result) {
            EXPECT_EQ(command.Code, u8("kept")) << c.name;
        }
        // Summing the item data sizes checks that no case yields more item bytes than the input
        // holds, whatever lengths the headers claim.
        qsizetype held = 0;
        for (const QByteArray &d : std::as_const(command.ItemData))
            held += d.size();
        EXPECT_LE(held, c.bytes.size()) << c.name;
        (void)PacketToText(c.bytes);
    }
    // Bad ids or codes are refused by the encoder.
    QByteArray out("x");
    // An id above 16 bits makes the encoder return false and empty the output buffer, which held
    // "x" before the call.
    EXPECT_FALSE(EncodePacket(request(100, {{u8("$10000"), "a"}}), out));
    EXPECT_TRUE(out.isEmpty());
    // An id that is not hex, or a code of 65536, is refused in the same way.
    EXPECT_FALSE(EncodePacket(request(100, {{u8("$zz"), "a"}}), out));
    TClientCommand badCode = request(100, {});
    badCode.Code = QStringLiteral("65536");
    EXPECT_FALSE(EncodePacket(badCode, out));
}

TEST(ClientPacket, LogTextAndDumpLines)
{
    const QByteArray packet = encoded(request(
        100, {{u8("$62"), "ctSelectTest"}, {u8("$61"), u8("你").toUtf8()}, {u8("$63"), QByteArray()}, {u8("$1a2"), "q"}}));
    // The log text lists the header and each item header as comma-separated byte values, followed
    // by the quoted item text. The total is 6 + 18 + 9 + 6 + 7 = 46, and id $1a2 appears as its
    // two bytes, $A2 then $01.
    EXPECT_EQ(PacketToText(packet),
              u8("100,0,46,0,0,0,$62,0,12,0,0,0,'ctSelectTest',$61,0,3,0,0,0,'你',$63,0,0,0,0,0,$A2,$01,1,0,0,0,'q'"));
    // Both render empty: the first declares total 0 on 8 bytes, the second is shorter than the
    // 6-byte header. A bare 6-byte header renders only its own bytes.
    EXPECT_TRUE(PacketToText(QByteArray::fromHex("6500000000000100")).isEmpty());
    EXPECT_TRUE(PacketToText(QByteArray::fromHex("65000600")).isEmpty());
    EXPECT_EQ(PacketToText(QByteArray::fromHex("650006000000")), u8("101,0,6,0,0,0"));

    TMInParam param;
    param.DumpPackets = 1;
    // With DumpPackets set, PacketDumpLines gives a start line, the code with its name, the total,
    // one block per item, and an end line. The direction argument appears in the start and end
    // lines.
    TClientManager client(QString(), QStringLiteral("ctSelectTest"), param, 0);
    const QStringList expected = {
        u8("<Index:1>--发送包分解start-------------------------"),
        u8("包头命令字ID:       100 [查询测试C->S]"),
        u8("包总长度:           46"),
        u8("  第1组:"),
        u8("    包体命令字ID:   $62 [指令标识]"),
        u8("    包体值长度:     12"),
        u8("    包体值:         ctSelectTest"),
        u8("  第2组:"),
        u8("    包体命令字ID:   $61 [参数]"),
        u8("    包体值长度:     3"),
        u8("    包体值:         你"),
        u8("  第3组:"),
        u8("    包体命令字ID:   $63 [参数1]"),
        u8("    包体值长度:     0"),
        u8("    包体值:         "),
        u8("  第4组:"),
        u8("    包体命令字ID:   $1A2 [未知项]"),
        u8("    包体值长度:     1"),
        u8("    包体值:         q"),
        u8("<Index:1>==发送包分解end==========================="),
    };
    EXPECT_EQ(client.PacketDumpLines(packet, u8("发送")), expected);
    // A packet whose total is 0, and an empty input, both produce no dump lines at all.
    EXPECT_TRUE(client.PacketDumpLines(QByteArray::fromHex("650000000000"), u8("接收")).isEmpty());
    EXPECT_TRUE(client.PacketDumpLines(QByteArray(), u8("接收")).isEmpty());
}

TEST(ClientPacket, ClientMessageBoxRoutine)
{
    QList<QPair<QString, int>> shown;
    // SetClientMessageBox returns the handler it replaces, so the test can restore it at the end.
    // ShowClientMessage passes the text and kind to the handler and returns the handler's result.
    const TClientMessageBox previous = SetClientMessageBox([&shown](const QString &Text, int Kind) {
        shown.append({Text, Kind});
        return Kind == 3;
    });
    EXPECT_TRUE(ShowClientMessage(u8("确定?"), 3));
    EXPECT_FALSE(ShowClientMessage(u8("错"), 1));
    SetClientMessageBox(previous);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).first, u8("确定?"));
    EXPECT_EQ(shown.at(1).second, 1);
}
