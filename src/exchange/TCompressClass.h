#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class CheckedSaveFile;
class QIODevice;

// Reads and writes pack files, the container of every exchange file and of the
// backup archive: the files of one folder, each cut into 16,384-byte blocks that
// are compressed one by one with zlib.
//
// Layout (all integers 32-bit signed little-endian):
//   header (24 bytes): version 1, three zero words, a length byte 4, "QRHZ",
//                      3 padding bytes (written as zeros, ignored when read)
//   entry, per file:   N, N bytes of name (GBK, "\"-separated, the packed folder
//                      with a trailing "\" then the path below it), S, then S
//                      bytes of chunks: n > 0 and a whole zlib stream of one
//                      block, or n < 0 and -n stored bytes; 0 ends the chunks
//   end marker:        -1 in place of N
//
// Both directions stream: no file and no archive is ever held whole in memory.
// An archive is built in a temporary file beside its target and renamed over it,
// so a failed pack leaves an existing file as it was. Unpacking writes each
// entry to a temporary file in the target folder and renames it into place, so
// a damaged entry never leaves a partial file behind. Every failure is reported
// through the false result only (errorString() says why); nothing is shown.
//
// One instance per operation; the owner is kept for symmetry with the other
// components and is none in every use.
class TCompressClass : public QObject
{
public:
    static constexpr int BlockSize = 16384;
    static constexpr int HeaderSize = 24;
    // Longer names cannot come from a real folder; a hostile pack could ask the
    // reader to buffer gigabytes for one name.
    static constexpr int MaxNameLength = 65536;

    explicit TCompressClass(QObject *Owner = nullptr);
    ~TCompressClass() override;

    // Packs every regular file of Folder and its subfolders (names sorted, each
    // subfolder where it is met) into FileName, replacing an existing file.
    // The files of Packed (their paths as Folder + name) hold their chunk
    // sequence already (TPackedFileWriter wrote them) and go in as they are.
    bool PackFolder(const QString &Folder, const QString &FileName, const QSet<QString> &Packed = {});

    // Extracts every entry of FileName into Folder, which must exist. Each entry
    // lands in Folder under the last component of its name; a later entry of the
    // same name replaces an earlier one. False when the header is rejected
    // (nothing extracted) or on any damage; entries extracted before stay.
    bool UnpackFile(const QString &FileName, const QString &Folder);
    // The same for a pack held by a random-access device (a buffer, a socket's
    // spool file); the device must be open for reading at the pack's start.
    bool UnpackFile(QIODevice &Source, const QString &Folder);

    // Why the last PackFolder or UnpackFile failed; empty after a success.
    QString errorString() const { return FError; }

    // The most bytes one UnpackFile may write in all (the sum of the inflated
    // entries); 0, the default, sets no limit. A pack of a few megabytes may
    // inflate to a thousand times its size: past the limit the unpack fails
    // (errorString() says so) before another byte is written, and the entry
    // being written is dropped. Whatever the limit, an unpack that would leave
    // the target's disk with less than MinFreeDiskBytes fails the same way.
    void SetMaxInflated(qint64 Bytes) { FMaxInflated = Bytes > 0 ? Bytes : 0; }
    qint64 MaxInflated() const { return FMaxInflated; }
    static constexpr qint64 MinFreeDiskBytes = 16ll * 1024 * 1024;

private:
    bool WriteHeader(QIODevice &Dest);
    bool AddFile(QIODevice &Dest, const QString &FileName, const QString &EntryName, bool Packed);
    bool WriteEndAndSave(CheckedSaveFile &Dest);
    bool CompressStream(QIODevice &Source, QIODevice &Dest, qint64 &Written);
    bool DecompressStream(QIODevice &Source, qint64 Length, QIODevice &Dest);
    bool ExtractAll(QIODevice &Source, const QString &Folder);
    static QString AddBackslash(const QString &Path);
    bool ListFiles(const QString &Folder, QStringList &List);

    bool fail(const QString &why);

    bool charge(qint64 Bytes);

    QByteArray FMagic;
    QString FError;
    qint64 FMaxInflated = 0;
    // Of the unpack under way: bytes written, and the disk's free bytes when
    // last asked with the bytes written since.
    qint64 FInflated = 0;
    qint64 FFreeDisk = -1;
    qint64 FSinceFreeDisk = 0;
    QString FFolder;
};

// The files of a folder about to be packed, written straight in the form an
// entry of a pack holds them (the chunk sequence above), so that the deflating
// runs on worker threads while the caller goes on producing the data, and
// PackFolder (given Files()) copies them as they are. The pack is byte for
// byte the one made from the plain files. The bytes go to the threads 1 MiB
// (64 blocks) at a time, each block still a chunk of its own; the threads
// write a file's chunks in order; at most a few hand-offs per thread wait in
// memory (Write waits for room).
// Only the thread that made the writer calls its members.
class TPackedFileWriter
{
public:
    class File;

    explicit TPackedFileWriter(int Threads = 2);
    // Stops the threads; files not finished are dropped.
    ~TPackedFileWriter();
    TPackedFileWriter(const TPackedFileWriter &) = delete;
    TPackedFileWriter &operator=(const TPackedFileWriter &) = delete;

    // Begins the file FileName, which replaces one written earlier under that
    // name. The files are scratch files of a work folder (see
    // CheckedSaveFile::saveScratch): small ones are written whole when
    // closed, a large one streamed; neither is synced.
    File *Open(const QString &FileName);
    void Write(File *F, const char *Data, qsizetype Size);
    // The file is complete (its last chunks are written in the background).
    void Close(File *F);
    // Waits until every file is written; false when any failed (errorString).
    bool Finish();
    // The paths of the files written (for PackFolder).
    QSet<QString> Files() const;
    QString errorString() const;

private:
    struct Pool;
    std::unique_ptr<Pool> m_pool;
};

// One-call forms: a fresh instance per call; false also when anything throws.
bool PackFolderToFile(const QString &Folder, const QString &FileName, const QSet<QString> &Packed = {});
// MaxInflated as in SetMaxInflated (0: no limit).
bool UnpackFileToFolder(const QString &FileName, const QString &Folder, qint64 MaxInflated = 0);
