#pragma once

#include <QByteArray>
#include <QString>

class Workbook;

// Our own byte form of a workbook: the template files, the byte image handed
// to and from the text form, and the byte operations of the workbook.
//
// Layout (all integers big-endian):
//   "QVWB"               magic
//   quint16 version      1
//   quint16 reserved     0
//   quint32 size         length of the payload before compression
//   quint32 crc          CRC-32 of the payload
//   the payload as one zlib stream
// The payload is a QDataStream (Qt 6.4 format) of: current sheet; the colour
// table; the style table (index 0 the default style); the images; then every
// sheet: label, column and row counts, grid lines, cursor, column widths,
// column formats, merges and the cells that hold anything (position, kind,
// image mode, style, image, then the text or the number).
// Every count and index is checked while reading; anything damaged, cut or
// inconsistent fails the whole decode and leaves the target as it was.
class WorkbookCodec
{
public:
    enum Result { Ok, NotOurs, Newer, Damaged };
    static constexpr quint16 Version = 1;
    static constexpr quint32 MaxPayload = 1024u * 1024u * 1024u;

    static QByteArray encode(const Workbook &book);
    static Result decode(const QByteArray &bytes, Workbook &book, QString *error);
};
