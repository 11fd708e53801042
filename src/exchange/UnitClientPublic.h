#pragma once

#include "TClientCommand.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The packet format of the reporting server, used in both directions: a
// 2-byte command code and a 4-byte total length (header included), then items
// of a 2-byte id, a 4-byte data length and the data, back to back. Integers
// are little-endian and unsigned; texts travel as UTF-8.

// Builds the packet of Command from its ids and raw data. False (and an empty
// packet) when an id is not a 16-bit hex number or the packet would not fit
// the 32-bit total length.
bool EncodePacket(const TClientCommand &Command, QByteArray &Packet);

// Parses Packet into Command (see TClientCommand). A packet shorter than the
// header sets Status and returns false, leaving the other fields as they were.
// Items are read while they start before the announced total length and fit
// in the bytes received. Each item's raw data shares Packet's buffer rather
// than copying it (no terminating zero after it unless it ends the buffer).
bool DecodePacket(const QByteArray &Packet, TClientCommand &Command);

// The text of the first item whose id equals IdText ("$55"), both read as hex
// numbers; empty when there is none.
QString FindItemText(const QString &IdText, const TClientCommand &Command, bool *Found = nullptr);

// The one-line form of a packet for the request log; empty for a packet
// shorter than the header or whose total length is 0.
QString PacketToText(const QByteArray &Packet);

// The name of a command code ("102") or item id ("$5c") for the packet dump,
// compared ignoring case; "未知项" when unknown.
QString PacketCodeName(const QString &CodeText);

// The packet's header (code and total length) and each item's header (id and
// data length) are 6 bytes.
constexpr qsizetype PacketHeaderSize = 6;
constexpr qsizetype PacketItemHeaderSize = 6;

void PutLE16(QByteArray &Packet, qsizetype Position, quint16 Value);
void PutLE32(QByteArray &Packet, qsizetype Position, quint32 Value);
quint32 GetLE32(const QByteArray &Packet, qsizetype Position);

// Sets the size of Data to Index + 1 and stores Bytes as entry Index.
void AddTextItem(QList<QByteArray> &Data, int Index, const QByteArray &Bytes);

// The client's own message box, caption "系统提示", owned by the active
// window: Kind 1 error (false), 2 information (false), 3 Yes/No question (true
// on Yes), any other information (false). User-interface thread only.
bool ShowClientMessage(const QString &Text, int Kind);

// Replaces the box that ShowClientMessage opens (tests); an empty routine
// restores the message box. Returns the previous routine.
using TClientMessageBox = std::function<bool(const QString &Text, int Kind)>;
TClientMessageBox SetClientMessageBox(TClientMessageBox Box);
