#pragma once

// Small inputs that declare far more than they hold, for the tests and the
// benchmark of the readers' budgets: a few kilobytes to a few megabytes each that,
// read naively, grow to hundreds of megabytes or take many seconds.

#include "Workbook.h"
#include "WorkbookCodec.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace hostile {

// The byte form of a workbook of one sheet of cols × rows whose merges and cells
// are given; the rest (colours, styles, images) as our encoder writes it.
struct SheetContent
{
    int cols = 1;
    int rows = 1;
    QList<WorkbookRange> merges;
    QList<QPair<int, int>> numberCells;   // (col, row), each holding the number 1
};

inline QByteArray workbookBytes(const SheetContent &content)
{
    // The payload up to the sheet count, from an encoded empty workbook.
    Workbook empty;
    const QByteArray encoded = WorkbookCodec::encode(empty);
    const quint32 size = qFromBigEndian<quint32>(encoded.constData() + 8);
    QByteArray payload(qsizetype(size), '\0');
    uLongf length = size;
    uncompress(reinterpret_cast<Bytef *>(payload.data()), &length, reinterpret_cast<const Bytef *>(encoded.constData() + 16),
               uLong(encoded.size() - 16));
    const WorkbookSheet &s = *empty.sheet(0);
    QByteArray emptySheet;
    {
        QDataStream out(&emptySheet, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(1) << s.label << qint32(s.columnCount()) << qint32(s.rowCount()) << s.showGridLines << qint32(1)
            << qint32(1) << quint32(0) << quint32(0) << quint32(0) << quint32(0);
    }
    Q_ASSERT(payload.endsWith(emptySheet));
    payload.chop(emptySheet.size());
    {
        QDataStream out(&payload, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(1) << QStringLiteral("Sheet1") << qint32(content.cols) << qint32(content.rows) << true << qint32(1)
            << qint32(1) << quint32(0) << quint32(0);
        out << quint32(content.merges.size());
        for (const WorkbookRange &m : content.merges)
            out << qint32(m.col1) << qint32(m.row1) << qint32(m.col2) << qint32(m.row2);
        out << quint32(content.numberCells.size());
        for (const auto &[col, row] : content.numberCells)
            out << qint32(col) << qint32(row) << quint8(WorkbookCell::Number) << quint8(0) << quint16(0) << qint32(-1)
                << double(1);
    }
    QByteArray bytes("QVWB\0\1\0\0", 8);
    char be[4];
    qToBigEndian(quint32(payload.size()), be);
    bytes.append(be, 4);
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size()))), be);
    bytes.append(be, 4);
    QByteArray packed(qsizetype(compressBound(uLong(payload.size()))), '\0');
    uLongf packedLength = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedLength, reinterpret_cast<const Bytef *>(payload.constData()),
              uLong(payload.size()), 6);
    packed.resize(qsizetype(packedLength));
    return bytes + packed;
}

inline QString textForm(const QByteArray &workbookBytes)
{
    return QStringLiteral("QVWB1:") + QString::fromLatin1(workbookBytes.toBase64());
}

// A sheet of the largest size with one number in the last column of every
// thousandth row: each cell makes its row 16,384 cells wide.
inline SheetContent wideRows(int cells)
{
    SheetContent c{WorkbookSheet::MaxColumns, WorkbookSheet::MaxRows, {}, {}};
    for (int i = 1; i <= cells; ++i)
        c.numberCells.append({WorkbookSheet::MaxColumns, i * (WorkbookSheet::MaxRows / (cells + 1))});
    return c;
}

// One merge over all of column A, and merges of two cells beside it: naively every
// merge looks at all the others because of the tall one.
inline SheetContent manyMerges(int merges)
{
    SheetContent c{3, WorkbookSheet::MaxRows, {{1, 1, 1, WorkbookSheet::MaxRows}}, {}};
    for (int i = 1; i < merges; ++i)
        c.merges.append({2, i, 3, i});
    return c;
}

inline std::string cellName(int col, int row)
{
    std::string letters;
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

// The .xlsx forms of the same: a worksheet part with the sheet's XML.
inline std::string xlsxWideRows(int cells)
{
    std::string xml = "<worksheet><sheetData>";
    for (const auto &[col, row] : wideRows(cells).numberCells)
        xml += "<row r=\"" + std::to_string(row) + "\"><c r=\"" + cellName(col, row) + "\"><v>1</v></c></row>";
    return xml + "</sheetData></worksheet>";
}

inline std::string xlsxMerges(int merges)
{
    std::string xml = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells>";
    for (const WorkbookRange &m : manyMerges(merges).merges)
        xml += "<mergeCell ref=\"" + cellName(m.col1, m.row1) + ":" + cellName(m.col2, m.row2) + "\"/>";
    return xml + "</mergeCells></worksheet>";
}

// A cell in the last column and spans of column widths over the whole sheet.
inline std::string xlsxWideColumns(int spans)
{
    std::string xml = "<worksheet><cols>";
    for (int i = 0; i < spans; ++i)
        xml += "<col min=\"1\" max=\"16384\" width=\"" + std::to_string(8 + i % 5) + "\" customWidth=\"1\"/>";
    return xml + "</cols><sheetData><row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row></sheetData></worksheet>";
}

// Writes an .xlsx of one worksheet with the given XML; false when it cannot.
inline bool writeXlsx(const QString &path, const std::string &sheetXml)
{
    const std::string workbook =
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    const std::pair<const char *, const std::string *> entries[] = {
        {"xl/workbook.xml", &workbook}, {"xl/_rels/workbook.xml.rels", &rels}, {"xl/worksheets/sheet1.xml", &sheetXml}};
    for (const auto &[name, content] : entries) {
        zip_source_t *src = zip_source_buffer(z, content->data(), content->size(), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(zip_name_locate(z, name, 0)), ZIP_CM_DEFLATE, 9);
    }
    return zip_close(z) == 0;
}

// A worksheet part of head, then unit count times, then tail, made as it is
// compressed: a part of a gigabyte never stands in memory.
struct RepeatedPart
{
    std::string head;
    std::string unit;
    qint64 count = 0;
    std::string tail;

    qint64 size() const { return qint64(head.size()) + qint64(unit.size()) * count + qint64(tail.size()); }
    // Copies up to n bytes from offset at; the bytes copied.
    qint64 copy(qint64 at, char *out, qint64 n) const
    {
        const qint64 unitsEnd = qint64(head.size()) + qint64(unit.size()) * count;
        qint64 done = 0;
        while (done < n) {
            const qint64 pos = at + done;
            const std::string *piece = &tail;
            qint64 off = pos - unitsEnd;
            if (pos < qint64(head.size())) {
                piece = &head;
                off = pos;
            } else if (pos < unitsEnd) {
                piece = &unit;
                off = (pos - qint64(head.size())) % qint64(unit.size());
            } else if (off >= qint64(tail.size())) {
                break;
            }
            const qint64 k = std::min<qint64>(n - done, qint64(piece->size()) - off);
            memcpy(out + done, piece->data() + off, size_t(k));
            done += k;
        }
        return done;
    }
};

// Writes an .xlsx of one worksheet made of part, deflated at level (9 packs a
// gigabyte of blanks into a megabyte, 1 is quicker); false when it cannot.
// With a partName other than the sheet's, part is that part (the shared
// strings, say) and the sheet is one cell showing the first shared string.
inline bool writeRepeatedXlsx(const QString &path, const RepeatedPart &part, int level = 1,
                              const char *partName = "xl/worksheets/sheet1.xml")
{
    const std::string workbook =
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const std::string sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    std::vector<std::pair<const char *, const std::string *>> small{{"xl/workbook.xml", &workbook},
                                                                    {"xl/_rels/workbook.xml.rels", &rels}};
    if (strcmp(partName, "xl/worksheets/sheet1.xml") != 0)
        small.push_back({"xl/worksheets/sheet1.xml", &sheet});
    for (const auto &[name, content] : small) {
        zip_source_t *src = zip_source_buffer(z, content->data(), content->size(), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    struct Reading
    {
        const RepeatedPart *part;
        qint64 at = 0;
    };
    static Reading reading;
    reading = Reading{&part, 0};
    const auto callback = [](void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto *r = static_cast<Reading *>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN: r->at = 0; return 0;
        case ZIP_SOURCE_READ: {
            const qint64 n = r->part->copy(r->at, static_cast<char *>(data), qint64(len));
            r->at += n;
            return n;
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(r->part->size());
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
        }
    };
    zip_source_t *src = zip_source_function(z, callback, &reading);
    if (!src || zip_file_add(z, partName, src, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);
        zip_discard(z);
        return false;
    }
    zip_set_file_compression(z, zip_uint64_t(zip_name_locate(z, partName, 0)), ZIP_CM_DEFLATE, zip_uint32_t(level));
    return zip_close(z) == 0;
}

// A binary data packet of `fields` integer fields and `records` records in which
// every field is NULL: two bits a field on the wire, a whole value in memory.
inline QByteArray nullFieldsPacket(int fields, int records)
{
    QByteArray p;
    auto u8 = [&](quint8 v) { p.append(char(v)); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); p.append(b, 2); };
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); p.append(b, 4); };
    u32(0xBDE01996u);
    u32(1);
    u32(24);
    u16(quint16(fields));
    u32(quint32(records));
    u32(1);
    u16(0);
    for (int f = 0; f < fields; ++f) {
        u8(0);       // empty name
        u16(4);      // size
        u16(1);      // signed integer
        u16(0);      // attributes
        u16(0);      // properties
    }
    u16(0);
    const QByteArray status((fields + 3) / 4, char(0x55));   // every field NULL
    for (int r = 0; r < records; ++r) {
        u8(0);
        p.append(status);
    }
    return p;
}

// One element carrying count attributes ("a0" to "a<count-1>", each empty).
inline std::string manyAttributes(const std::string &element, int count)
{
    std::string out = "<" + element;
    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string(i) + "=\"\"";
    return out + "/>";
}

} // namespace hostile
