/*
 * Turns a workbook into our own file form and back. encode writes every table (current sheet,
 * palette, styles, images, then each sheet's size, widths, column formats, merges and non-blank
 * cells) into a QDataStream payload. It then puts a 16-byte header in front: the four-byte
 * signature, a big-endian version, two zero bytes, the payload size and the payload's CRC32,
 * followed by the zlib-compressed payload. decode checks the header, inflates to exactly the
 * stated size and verifies the checksum. It then reads the tables in the same order into a
 * separate Workbook, checking every count, index and range, and hands the result to takeContents
 * only when the whole read succeeded.
 */
#include "WorkbookCodec.h"

#include "ReaderBudget.h"
#include "Workbook.h"

#include <QDataStream>
#include <QIODevice>

#include <zlib.h>

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'W', 'B'};

// Big-endian: 0x01020304 becomes the bytes 01 02 03 04, the order getU32 reads back.
void putU32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// Reads four bytes from `at`; decode calls it only at 8 and 12, after checking that at least 16
// bytes exist.
quint32 getU32(const QByteArray &in, int at)
{
    return (quint32(quint8(in[at])) << 24) | (quint32(quint8(in[at + 1])) << 16)
         | (quint32(quint8(in[at + 2])) << 8) | quint32(quint8(in[at + 3]));
}

// compressBound gives the worst-case size, so a single compress2 call at level 6 always has room.
// The buffer is then cut to the length actually written, and an empty array is returned when zlib
// fails.
QByteArray deflate(const QByteArray &data)
{
    QByteArray out;
    uLongf bound = compressBound(uLong(data.size()));
    out.resize(qsizetype(bound));
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &bound, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), 6) != Z_OK)
        return QByteArray();
    out.resize(qsizetype(bound));
    return out;
}

// Inflates exactly `size` bytes; anything else (short, long, damaged) fails.
bool inflateExact(const char *data, qsizetype length, quint32 size, QByteArray &out)
{
    // The output buffer is exactly `size` bytes, so a stream that would produce more stops with a
    // buffer error instead of Z_STREAM_END.
    out.resize(qsizetype(size));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(length);
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(size);
    const int rc = inflate(&zs, Z_FINISH);
    // Besides the stream ending, every output byte must be filled and every input byte used, so
    // bytes after the stream also count as damage.
    const bool ok = rc == Z_STREAM_END && zs.total_out == size && zs.avail_in == 0;
    inflateEnd(&zs);
    return ok;
}

void writeStyle(QDataStream &out, const WorkbookStyle &s)
{
    // The field order here must match readStyle exactly, because nothing in the stream marks where
    // one field ends.
    out << qint32(s.alignment) << qint32(s.fontFlags) << s.fontSize << s.fontName << qint32(s.textColor)
        << qint32(s.backColor);
    for (int i = 0; i < 4; ++i)
        out << qint32(s.border[i]) << qint32(s.borderColor[i]);
    out << s.numberFormat;
}

// The whole style is read even after a check fails, and the stream status is checked once at the
// end.
bool readStyle(QDataStream &in, WorkbookStyle &s, int paletteSize)
{
    qint32 align, flags, text, back;
    in >> align >> flags >> s.fontSize >> s.fontName >> text >> back;
    s.alignment = align;
    s.fontFlags = flags;
    s.textColor = text;
    s.backColor = back;
    // Colour indexes must name a palette entry or be -1; this is why the palette has to be read
    // before the styles.
    auto colorOk = [paletteSize](int c) { return c >= -1 && c < paletteSize; };
    // Only the low six alignment bits and the font bits 2, 4 and 8 may be set; for example, flags
    // 6 pass and flags 1 fail.
    bool ok = colorOk(text) && colorOk(back) && (align & ~63) == 0 && (flags & ~14) == 0
           && s.fontSize >= 0 && s.fontSize <= 409;
    for (int i = 0; i < 4; ++i) {
        qint32 b, bc;
        in >> b >> bc;
        s.border[i] = b;
        s.borderColor[i] = bc;
        // Border styles are limited to 0 to 5.
        ok = ok && b >= 0 && b <= 5 && colorOk(bc);
    }
    in >> s.numberFormat;
    return ok && in.status() == QDataStream::Ok;
}

} // namespace

QByteArray WorkbookCodec::encode(const Workbook &book)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        // The stream format is pinned so that decode, which pins the same version, reads the bytes
        // back the same way.
        out.setVersion(QDataStream::Qt_6_4);
        out << qint32(book.m_currentSheet);
        out << quint32(book.m_palette.size());
        for (QRgb c : book.m_palette)
            out << quint32(c);
        out << quint32(book.m_styles.size());
        for (const WorkbookStyle &s : book.m_styles)
            writeStyle(out, s);
        out << quint32(book.m_images.size());
        for (const WorkbookImage &img : book.m_images)
            out << img.data;
        out << quint32(book.m_sheets.size());
        for (const WorkbookSheet &s : book.m_sheets) {
            out << s.label << qint32(s.columnCount()) << qint32(s.rowCount()) << s.showGridLines
                << qint32(s.cursorCol) << qint32(s.cursorRow);
            out << quint32(s.columnWidths.size());
            for (auto it = s.columnWidths.cbegin(); it != s.columnWidths.cend(); ++it)
                out << qint32(it.key()) << qint32(it.value());
            out << quint32(s.columnFormats.size());
            for (auto it = s.columnFormats.cbegin(); it != s.columnFormats.cend(); ++it)
                out << qint32(it.key()) << qint32(it.value().first) << qint32(it.value().second);
            out << quint32(s.merges().size());
            for (const WorkbookRange &m : s.merges())
                out << qint32(m.col1) << qint32(m.row1) << qint32(m.col2) << qint32(m.row2);
            // Cells are counted first so that decode knows exactly how many cell records to read;
            // blank cells are left out.
            quint32 count = 0;
            for (int r = 1; r <= s.storedRowCount(); ++r)
                for (const WorkbookCell &c : s.storedRow(r))
                    count += c.isBlank() ? 0 : 1;
            out << count;
            for (int r = 1; r <= s.storedRowCount(); ++r) {
                const auto &row = s.storedRow(r);
                for (int c = 1; c <= int(row.size()); ++c) {
                    const WorkbookCell &cell = row[size_t(c - 1)];
                    if (cell.isBlank())
                        continue;
                    // The style index is written in 16 bits, so only style tables of up to 65536
                    // entries round-trip.
                    out << qint32(c) << qint32(r) << quint8(cell.kind) << quint8(cell.imageMode)
                        << quint16(cell.style) << qint32(cell.image);
                    if (cell.kind == WorkbookCell::Text)
                        out << cell.text;
                    else if (cell.kind == WorkbookCell::Number)
                        out << cell.number;
                }
            }
        }
    }
    QByteArray bytes(kMagic, 4);
    // Bytes 6 and 7 are written as zero; decode skips them.
    bytes.append(char(Version >> 8)).append(char(Version & 0xFF)).append('\0').append('\0');
    putU32(bytes, quint32(payload.size()));
    putU32(bytes, quint32(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size()))));
    bytes.append(deflate(payload));
    return bytes;
}

WorkbookCodec::Result WorkbookCodec::decode(const QByteArray &bytes, Workbook &book, QString *error)
{
    auto fail = [error](Result r, const QString &why) {
        if (error)
            *error = why;
        return r;
    };
    // Shorter than the 16-byte header, or without the signature, means the bytes are not ours at
    // all, not damaged.
    if (bytes.size() < 16 || !bytes.startsWith(QByteArray(kMagic, 4)))
        return fail(NotOurs, QStringLiteral("not a workbook of this program"));
    const quint16 version = quint16((quint8(bytes[4]) << 8) | quint8(bytes[5]));
    if (version > Version)
        return fail(Newer, QStringLiteral("workbook written by a newer version (%1)").arg(version));
    // A version newer than ours is reported as Newer before any other check, so a later file is
    // not called damaged.
    if (version == 0)
        return fail(Damaged, QStringLiteral("workbook version 0"));
    const quint32 size = getU32(bytes, 8);
    const quint32 crc = getU32(bytes, 12);
    // zlib never expands a stream more than about 1,032 times: a larger size is a lie,
    // and must not be allocated before the stream disproves it.
    if (size > MaxPayload || quint64(size) > quint64(bytes.size() - 16) * 1032u + 1024u)
        return fail(Damaged, QStringLiteral("workbook size out of range"));
    QByteArray payload;
    if (!inflateExact(bytes.constData() + 16, bytes.size() - 16, size, payload))
        return fail(Damaged, QStringLiteral("workbook data damaged or cut"));
    if (quint32(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size()))) != crc)
        return fail(Damaged, QStringLiteral("workbook checksum mismatch"));

    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_4);
    // The budget caps memory by charging each table entry and each cell's growth against the
    // payload size, so a small payload cannot grow into huge structures.
    ReaderBudget budget(payload.size(), QStringLiteral("工作簿"));
    const auto tooLarge = [&]() { return fail(Damaged, budget.error()); };
    // The new workbook's tables are emptied so that only what the file holds remains in them;
    // `book` itself is touched only at the end.
    Workbook loaded;
    loaded.m_sheets.clear();
    loaded.m_styles.clear();
    loaded.m_styleLookup.clear();
    loaded.m_palette.clear();
    const auto damaged = [&](const QString &what) { return fail(Damaged, QStringLiteral("workbook damaged: ") + what); };

    qint32 current;
    quint32 n;
    in >> current >> n;
    if (in.status() != QDataStream::Ok || n > 65536)
        return damaged(QStringLiteral("colour table"));
    // The loop stops on a stream error; the status check after the next count read then reports
    // the damage.
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        quint32 c;
        in >> c;
        loaded.m_palette.append(QRgb(c));
    }
    in >> n;
    // At least one style is required, because every cell defaults to style 0.
    if (in.status() != QDataStream::Ok || n < 1 || n > 65536)
        return damaged(QStringLiteral("style table"));
    for (quint32 i = 0; i < n; ++i) {
        WorkbookStyle s;
        if (!readStyle(in, s, int(loaded.m_palette.size())))
            return damaged(QStringLiteral("style %1").arg(i));
        // Style 0 must be the default style, since blank cells and cleared formats rely on it.
        if (i == 0 && s != WorkbookStyle())
            return damaged(QStringLiteral("default style"));
        loaded.m_styles.append(s);
        // When two styles are equal, the lookup keeps the first index, so styleIndex finds the
        // same entry it found before saving.
        if (!loaded.m_styleLookup.contains(s))
            loaded.m_styleLookup.insert(s, int(i));
    }
    in >> n;
    if (in.status() != QDataStream::Ok || n > 100000)
        return damaged(QStringLiteral("image list"));
    for (quint32 i = 0; i < n; ++i) {
        WorkbookImage img;
        in >> img.data;
        if (in.status() != QDataStream::Ok)
            return damaged(QStringLiteral("image %1").arg(i));
        loaded.m_images.append(img);
    }
    quint32 sheetCount;
    in >> sheetCount;
    if (in.status() != QDataStream::Ok || sheetCount < 1 || sheetCount > quint32(Workbook::MaxSheets))
        return damaged(QStringLiteral("sheet count"));
    // The current sheet is checked only now, once the sheet count is known.
    if (current < 0 || quint32(current) >= sheetCount)
        return damaged(QStringLiteral("current sheet"));
    const int styleCount = int(loaded.m_styles.size());
    const int imageCount = int(loaded.m_images.size());
    for (quint32 si = 0; si < sheetCount; ++si) {
        WorkbookSheet s;
        qint32 cols, rows, cc, cr;
        in >> s.label >> cols >> rows >> s.showGridLines >> cc >> cr;
        const QString where = QStringLiteral("sheet %1: ").arg(si);
        if (in.status() != QDataStream::Ok || cols < 0 || cols > WorkbookSheet::MaxColumns || rows < 0
            || rows > WorkbookSheet::MaxRows || cc < 1 || cr < 1 || cc > std::max(cols, 1) || cr > std::max(rows, 1))
            return damaged(where + QStringLiteral("size"));
        s.setColumnCount(cols);
        s.setRowCount(rows);
        s.cursorCol = cc;
        s.cursorRow = cr;
        in >> n;
        // There can be no more width entries than columns, and each column may appear only once.
        if (in.status() != QDataStream::Ok || n > quint32(cols))
            return damaged(where + QStringLiteral("widths"));
        for (quint32 i = 0; i < n; ++i) {
            qint32 col, w;
            in >> col >> w;
            if (in.status() != QDataStream::Ok || col < 1 || col > cols || w < 0 || s.columnWidths.contains(col))
                return damaged(where + QStringLiteral("width"));
            s.columnWidths.insert(col, w);
            if (!budget.charge(64))
                return tooLarge();
        }
        in >> n;
        if (in.status() != QDataStream::Ok || n > quint32(cols))
            return damaged(where + QStringLiteral("column formats"));
        for (quint32 i = 0; i < n; ++i) {
            qint32 col, kind, value;
            in >> col >> kind >> value;
            if (in.status() != QDataStream::Ok || col < 1 || col > cols || s.columnFormats.contains(col))
                return damaged(where + QStringLiteral("column format"));
            s.columnFormats.insert(col, {kind, value});
            if (!budget.charge(64))
                return tooLarge();
        }
        in >> n;
        if (in.status() != QDataStream::Ok || n > 1000000)
            return damaged(where + QStringLiteral("merges"));
        QList<WorkbookRange> merges;
        for (quint32 i = 0; i < n; ++i) {
            qint32 c1, r1, c2, r2;
            in >> c1 >> r1 >> c2 >> r2;
            const WorkbookRange m{c1, r1, c2, r2};
            // Each merge must lie inside the sheet with its corners in order; overlaps between
            // merges are checked as a whole by setMerges.
            if (in.status() != QDataStream::Ok || c1 < 1 || r1 < 1 || c1 > c2 || r1 > r2 || !s.inside(c2, r2))
                return damaged(where + QStringLiteral("merge"));
            // The list, the sheet's index and the sweep's maps.
            if (!budget.charge(3 * 64))
                return tooLarge();
            merges.append(m);
        }
        if (!s.setMerges(std::move(merges)))
            return damaged(where + QStringLiteral("overlapping merges"));
        in >> n;
        if (in.status() != QDataStream::Ok)
            return damaged(where + QStringLiteral("cells"));
        for (quint32 i = 0; i < n; ++i) {
            qint32 col, row, image;
            quint8 kind, mode;
            quint16 style;
            in >> col >> row >> kind >> mode >> style >> image;
            // Cells are checked against the sheet, the style count and the image count read
            // earlier, so a cell can never refer to a table entry that does not exist.
            if (in.status() != QDataStream::Ok || !s.inside(col, row) || kind > WorkbookCell::Number || mode > 2
                || style >= styleCount || image < -1 || image >= imageCount)
                return damaged(where + QStringLiteral("cell %1").arg(i));
            // The growth is charged before cellRef enlarges the row storage, so a far-away cell
            // cannot allocate memory before the budget has refused it.
            if (!budget.charge(s.growthOf(col, row)))
                return tooLarge();
            WorkbookCell &cell = s.cellRef(col, row);
            cell.kind = kind;
            cell.imageMode = mode;
            cell.style = style;
            cell.image = image;
            if (kind == WorkbookCell::Text)
                in >> cell.text;
            else if (kind == WorkbookCell::Number)
                in >> cell.number;
            if (in.status() != QDataStream::Ok)
                return damaged(where + QStringLiteral("cell %1").arg(i));
            // Text is charged at two bytes per UTF-16 unit, once it has been read.
            if (!budget.charge(cell.text.size() * 2))
                return tooLarge();
        }
        loaded.m_sheets.append(std::move(s));
    }
    // A payload that passed the checksum but has bytes left over is still treated as damaged.
    if (!in.atEnd())
        return damaged(QStringLiteral("trailing data"));
    loaded.m_currentSheet = current;
    // Reached only when every check has passed; on any earlier return, `book` keeps its old
    // contents.
    book.takeContents(std::move(loaded));
    return Ok;
}
