/*
 * A pack is a 24-byte header followed by entries. Each entry holds a name length, the name, a
 * sequence size, and chunks with signed lengths: positive for zlib data, negative for raw bytes. A
 * zero length ends the chunks, and a length of -1 where a name length would be ends the pack. The
 * builders here write each of these pieces byte by byte. parse reads them back and reports where
 * it stops, and tree, writeFile and readFile compare folders before and after.
 */
#pragma once

// Small tools for the pack tests: deterministic data, a raw pack builder for
// hostile input, and a parser that shows the structure the writer produced.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace packkit {

// Bytes that do not compress, such as the body of a JPEG picture.
inline QByteArray noise(qsizetype size, quint64 seed = 1)
{
    QByteArray out(size, Qt::Uninitialized);
    // Seed 0 gives state 1, not 0, which the shift steps would keep at zero forever. The same seed
    // always gives the same bytes.
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Bits 24 to 31 of the state become each byte.
        out[i] = char(x >> 24);
    }
    return out;
}

// Text that compresses well, as the exchanged XML does.
inline QByteArray text(qsizetype size, quint64 seed = 1)
{
    static const char *const words[] = {"<row ", "personID=\"", "0001", "\" name=\"", "unit", "\"/>\r\n",
                                        "a01", "c02", "1899-12-30", "flag=\"0\" "};
    QByteArray out;
    out.reserve(size + 16);
    quint64 x = seed;
    while (out.size() < size) {
        // Each step's high bits pick one of the ten words, so the output is repetitive text that
        // zlib shrinks well.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        out.append(words[(x >> 33) % 10]);
    }
    // The last word may run past size, so the text is cut back to exactly size bytes.
    out.truncate(size);
    return out;
}

inline QByteArray le32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

inline QByteArray header(qint32 version = 1, qint32 w4 = 0, qint32 w8 = 0, qint32 w12 = 0,
                         const QByteArray &magic = QByteArray("QRHZ"),
                         const QByteArray &padding = QByteArray(3, '\0'))
{
    QByteArray h = le32(version) + le32(w4) + le32(w8) + le32(w12);
    h.append(char(magic.size()));
    h.append(magic);
    h.append(padding);
    // The result is always exactly 24 bytes: a longer magic or padding is cut off, and a shorter
    // one is zero-filled. The defaults give 16 + 1 + 4 + 3 = 24.
    return h.left(24).leftJustified(24, '\0');
}

inline QByteArray zlibStream(const QByteArray &plain)
{
    // The buffer starts at zlib's worst-case bound and is then cut to the size compress2 wrote.
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), Z_DEFAULT_COMPRESSION);
    out.truncate(qsizetype(size));
    return out;
}

inline QByteArray compressedChunk(const QByteArray &plain)
{
    const QByteArray z = zlibStream(plain);
    return le32(qint32(z.size())) + z;
}

inline QByteArray storedChunk(const QByteArray &plain)
{
    // The negative prefix marks raw bytes, so 100 plain bytes get the prefix -100.
    return le32(-qint32(plain.size())) + plain;
}

// An entry with the given raw name and chunk bytes (the terminating zero added).
inline QByteArray entry(const QByteArray &name, const QByteArray &chunks)
{
    // The sequence size counts the chunks plus the 4-byte zero. For example, one raw chunk of 10
    // bytes gives 14 + 4 = 18.
    const QByteArray sequence = chunks + le32(0);
    return le32(qint32(name.size())) + name + le32(qint32(sequence.size())) + sequence;
}

inline QByteArray endMarker() { return le32(-1); }

struct Chunk
{
    qint32 n = 0;        // as stored: > 0 compressed, < 0 raw
    qsizetype plain = 0; // bytes it stands for
};

struct Entry
{
    QByteArray name;
    qint32 s = 0;
    std::vector<Chunk> chunks;
};

struct Parsed
{
    bool ok = false;
    QByteArray header;
    std::vector<Entry> entries;
    bool endMarker = false;
};

// A strict, independent reading of the format, for checking the writer.
inline Parsed parse(const QByteArray &pack)
{
    Parsed p;
    if (pack.size() < 24)
        return p;
    p.header = pack.left(24);
    qsizetype at = 24;
    // Reads one little-endian int32 at the cursor and advances it. It returns false when fewer
    // than 4 bytes remain.
    auto int32 = [&](qint32 &v) {
        if (at + 4 > pack.size())
            return false;
        v = qFromLittleEndian<qint32>(pack.constData() + at);
        at += 4;
        return true;
    };
    while (at < pack.size()) {
        qint32 n = 0;
        if (!int32(n))
            return p;
        if (n == -1) {
            p.endMarker = true;
            break;
        }
        Entry e;
        e.name = pack.mid(at, n);
        at += n;
        if (!int32(e.s))
            return p;
        // The chunks must end exactly here; this is checked once the zero chunk is read.
        const qsizetype end = at + e.s;
        for (;;) {
            qint32 c = 0;
            if (!int32(c))
                return p;
            if (c == 0)
                break;
            const qsizetype len = c < 0 ? -qsizetype(c) : c;
            const QByteArray body = pack.mid(at, len);
            at += len;
            Chunk chunk{c, len};
            if (c > 0) {
                // Each compressed chunk must inflate to at most 16384 bytes, or uncompress fails
                // and so does the parse. A raw chunk's plain size is its stored length.
                QByteArray plain(16384, '\0');
                uLongf size = 16384;
                if (uncompress(reinterpret_cast<Bytef *>(plain.data()), &size,
                               reinterpret_cast<const Bytef *>(body.constData()), uLong(body.size())) != Z_OK)
                    return p;
                chunk.plain = qsizetype(size);
            }
            e.chunks.push_back(chunk);
        }
        if (at != end)
            return p;
        p.entries.push_back(e);
    }
    // Every early return leaves ok false, with the entries read so far. Bytes after an end marker
    // are never read.
    p.ok = at == pack.size() || p.endMarker;
    return p;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so nested paths work in an empty root.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below root (hidden ones too), by path relative to root.
inline QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to root, so trees under two different roots compare equal with ==.
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

} // namespace packkit
