#include "TCompressClass.h"

#include "CheckedSaveFile.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <zlib.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qint32 PackVersion = 1;
constexpr qint32 EndMarker = -1;
constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();

bool writeInt32(QIODevice &dest, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return dest.write(bytes, 4) == 4;
}

bool writeAll(QIODevice &dest, const char *data, qint64 size)
{
    return dest.write(data, size) == size;
}

// QIODevice::read may return less than asked on some devices: loop.
qint64 readUpTo(QIODevice &source, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = source.read(data + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool readExact(QIODevice &source, char *data, qint64 size)
{
    return readUpTo(source, data, size) == size;
}

bool readInt32(QIODevice &source, qint32 &value)
{
    char bytes[4];
    if (!readExact(source, bytes, 4))
        return false;
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

// The name an entry lands under: its last component after "\", "/" or ":".
// Empty when the entry must be refused.
QString leafOf(const QString &name)
{
    const qsizetype cut = std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'),
                                    name.lastIndexOf(u':')});
    const QString leaf = name.mid(cut + 1);
    if (leaf == QLatin1String(".") || leaf == QLatin1String("..") || leaf.contains(QChar(0)))
        return QString();
    return leaf;
}

struct Deflater
{
    Deflater() { ok = deflateInit(&zs, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater()
    {
        if (ok)
            deflateEnd(&zs);
    }
    z_stream zs{};
    bool ok = false;
};

// One block as a chunk: its length word (> 0: deflated into Out, which holds
// a block's size; < 0: stored, the block itself). Every block is a stream of
// its own; a reset is a fresh stream without the cost of allocating the
// compressor again. Data that does not fit back into one block is stored.
qint32 packBlock(Deflater &D, const char *In, qint64 N, unsigned char *Out)
{
    if (D.ok) {
        deflateReset(&D.zs);
        D.zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In));
        D.zs.avail_in = uInt(N);
        D.zs.next_out = Out;
        D.zs.avail_out = TCompressClass::BlockSize;
        if (deflate(&D.zs, Z_FINISH) == Z_STREAM_END)
            return qint32(D.zs.total_out);
    }
    return -qint32(N);
}

struct Inflater
{
    Inflater() { ok = inflateInit(&zs) == Z_OK; }
    ~Inflater()
    {
        if (ok)
            inflateEnd(&zs);
    }
    z_stream zs{};
    bool ok = false;
};

} // namespace

TCompressClass::TCompressClass(QObject *Owner) : QObject(Owner), FMagic("QRHZ") {}

TCompressClass::~TCompressClass() = default;

bool TCompressClass::fail(const QString &why)
{
    if (FError.isEmpty())
        FError = why;
    return false;
}

QString TCompressClass::AddBackslash(const QString &Path)
{
    if (Path.endsWith(u'\\'))
        return Path;
    return Path + u'\\';
}

bool TCompressClass::ListFiles(const QString &Folder, QStringList &List)
{
    QDir dir(Folder);
    if (!QFileInfo(Folder).isReadable())
        return fail(QStringLiteral("cannot read folder %1").arg(Folder));
    // Sorted by name so that the same folder always gives the same archive.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    const QString base = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    for (const QFileInfo &entry : entries) {
        const QString path = base + entry.fileName();
        if (entry.isDir()) {
            // A linked folder could lead back into this one: not followed.
            if (!entry.isSymLink() && !ListFiles(path, List))
                return false;
        } else if (entry.isFile()) {
            List.append(path);
        }
        // Sockets, pipes, devices and dangling links hold no file data.
    }
    return true;
}

bool TCompressClass::WriteHeader(QIODevice &Dest)
{
    char header[HeaderSize] = {};
    qToLittleEndian(PackVersion, header);
    header[16] = char(FMagic.size());
    memcpy(header + 17, FMagic.constData(), size_t(FMagic.size()));
    return writeAll(Dest, header, HeaderSize) || fail(QStringLiteral("cannot write the header"));
}

bool TCompressClass::CompressStream(QIODevice &Source, QIODevice &Dest, qint64 &Written)
{
    Written = 0;
    Deflater deflater;
    std::unique_ptr<char[]> in(new char[BlockSize]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[BlockSize]);
    for (;;) {
        const qint64 n = readUpTo(Source, in.get(), BlockSize);
        if (n < 0)
            return fail(QStringLiteral("cannot read a file being packed"));
        if (n == 0)
            break;
        const qint32 length = packBlock(deflater, in.get(), n, out.get());
        const char *bytes = length > 0 ? reinterpret_cast<const char *>(out.get()) : in.get();
        const qint64 size = length > 0 ? length : n;
        if (!writeInt32(Dest, length) || !writeAll(Dest, bytes, size))
            return fail(QStringLiteral("cannot write the archive"));
        Written += 4 + size;
        if (Written > Int32Max - 4)
            return fail(QStringLiteral("file too large for the pack format"));
    }
    if (!writeInt32(Dest, 0))
        return fail(QStringLiteral("cannot write the archive"));
    Written += 4;
    return true;
}

bool TCompressClass::AddFile(QIODevice &Dest, const QString &FileName, const QString &EntryName, bool Packed)
{
    const QString leaf = QFileInfo(FileName).fileName();
    // Readers keep only what follows the last "\", "/" or ":" of a name, in
    // GBK: a file that cannot be named that way would arrive under another name.
    if (leaf.contains(u'\\') || leaf.contains(u':') || !GbkCodec::canEncode(leaf))
        return fail(QStringLiteral("file name cannot be packed: %1").arg(FileName));
    QFile source(FileName);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(FileName, source.errorString()));
    if (source.size() > Int32Max - 4 - 4 * (source.size() / BlockSize + 1))
        return fail(QStringLiteral("file too large for the pack format: %1").arg(FileName));

    const QByteArray name = GbkCodec::fromUnicode(EntryName);
    if (name.isEmpty() || name.size() > MaxNameLength)
        return fail(QStringLiteral("path too long to pack: %1").arg(FileName));
    if (!writeInt32(Dest, qint32(name.size())) || !writeAll(Dest, name.constData(), name.size()))
        return fail(QStringLiteral("cannot write the archive"));
    if (Packed) {
        // The chunk sequence as TPackedFileWriter made it, copied as it is.
        const qint64 size = source.size();
        if (size > Int32Max)
            return fail(QStringLiteral("file too large for the pack format: %1").arg(FileName));
        if (!writeInt32(Dest, qint32(size)))
            return fail(QStringLiteral("cannot write the archive"));
        std::unique_ptr<char[]> buffer(new char[64 * 1024]);
        qint64 copied = 0;
        while (copied < size) {
            const qint64 n = readUpTo(source, buffer.get(), std::min<qint64>(64 * 1024, size - copied));
            if (n <= 0)
                return fail(QStringLiteral("cannot read a file being packed"));
            if (!writeAll(Dest, buffer.get(), n))
                return fail(QStringLiteral("cannot write the archive"));
            copied += n;
        }
        return true;
    }
    // The chunk sequence's length is known only once it is written: leave room
    // for it and fill it in afterwards.
    const qint64 sizeAt = Dest.pos();
    if (!writeInt32(Dest, 0))
        return fail(QStringLiteral("cannot write the archive"));
    qint64 written = 0;
    if (!CompressStream(source, Dest, written))
        return false;
    const qint64 endAt = Dest.pos();
    if (!Dest.seek(sizeAt) || !writeInt32(Dest, qint32(written)) || !Dest.seek(endAt))
        return fail(QStringLiteral("cannot write the archive"));
    return true;
}

bool TCompressClass::WriteEndAndSave(CheckedSaveFile &Dest)
{
    if (!writeInt32(Dest.device(), EndMarker))
        return fail(QStringLiteral("cannot write the archive"));
    if (!Dest.commit())
        return fail(QStringLiteral("cannot save the archive %1: %2").arg(Dest.fileName(), Dest.errorString()));
    return true;
}

bool TCompressClass::PackFolder(const QString &Folder, const QString &FileName, const QSet<QString> &Packed)
{
    FError.clear();
    // A missing folder would silently give an empty archive.
    if (!QFileInfo(Folder).isDir())
        return fail(QStringLiteral("no such folder: %1").arg(Folder));
    QStringList files;
    if (!ListFiles(Folder, files))
        return false;

    CheckedSaveFile out(FileName);
    if (!out.open())
        return fail(QStringLiteral("cannot create %1: %2").arg(FileName, out.errorString()));
    // The save is cancelled and an existing FileName stays as it was; a failed
    // write is reported with the system's reason.
    const auto abandon = [this, &out, &FileName] {
        const QString reason = out.writeFailure();
        if (!reason.isEmpty())
            FError = QStringLiteral("cannot save the archive %1: %2").arg(FileName, reason);
        out.cancel();
        return false;
    };
    if (!WriteHeader(out.device()))
        return abandon();
    // Names as other installations write them: the folder as given with a
    // trailing "\", then the path below it, "\" between the parts.
    const QString prefix = AddBackslash(QString(Folder).replace(u'/', u'\\'));
    const qsizetype below = Folder.endsWith(u'/') ? Folder.size() : Folder.size() + 1;
    for (const QString &file : files) {
        const QString entryName = prefix + file.mid(below).replace(u'/', u'\\');
        if (!AddFile(out.device(), file, entryName, Packed.contains(file)))
            return abandon();
    }
    return WriteEndAndSave(out);
}

bool TCompressClass::charge(qint64 Bytes)
{
    FInflated += Bytes;
    if (FMaxInflated > 0 && FInflated > FMaxInflated)
        return fail(QStringLiteral("the pack inflates to more than %1 MB, the limit for one pack (setting "
                                   "MaxPackInflatedMB); nothing more is written")
                        .arg(FMaxInflated / (1024 * 1024)));
    // The disk is asked again after every eighth of what it had free, so that
    // a pack never fills it, at the cost of a few questions per unpack.
    FSinceFreeDisk += Bytes;
    if (FFreeDisk < 0 || FSinceFreeDisk > FFreeDisk / 8) {
        QStorageInfo disk(FFolder);
        disk.refresh();
        FFreeDisk = disk.isValid() ? disk.bytesAvailable() : std::numeric_limits<qint64>::max();
        FSinceFreeDisk = Bytes;
    }
    if (FFreeDisk - FSinceFreeDisk < MinFreeDiskBytes)
        return fail(QStringLiteral("the pack would fill the disk of %1: %2 MB free, nothing more is written")
                        .arg(FFolder)
                        .arg(FFreeDisk / (1024 * 1024)));
    return true;
}

bool TCompressClass::DecompressStream(QIODevice &Source, qint64 Length, QIODevice &Dest)
{
    Inflater inflater;
    if (!inflater.ok)
        return fail(QStringLiteral("cannot start the decompressor"));
    std::unique_ptr<char[]> in(new char[BlockSize]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[BlockSize]);
    qint64 left = Length;
    for (;;) {
        qint32 n = 0;
        if (left < 4 || !readInt32(Source, n))
            return fail(QStringLiteral("chunk sequence cut"));
        left -= 4;
        if (n == 0)
            break;
        const qint64 size = n < 0 ? -qint64(n) : qint64(n);
        if (size > BlockSize)
            return fail(QStringLiteral("chunk longer than a block"));
        if (size > left)
            return fail(QStringLiteral("chunk runs past its entry"));
        if (!readExact(Source, in.get(), size))
            return fail(QStringLiteral("pack file cut"));
        left -= size;
        if (n < 0) {
            if (!charge(size))
                return false;
            if (!writeAll(Dest, in.get(), size))
                return fail(QStringLiteral("cannot write an extracted file: %1").arg(Dest.errorString()));
            continue;
        }
        inflateReset(&inflater.zs);
        inflater.zs.next_in = reinterpret_cast<Bytef *>(in.get());
        inflater.zs.avail_in = uInt(size);
        inflater.zs.next_out = out.get();
        inflater.zs.avail_out = BlockSize;
        // The stream must end inside one block's room: anything else is damage
        // (or more than a block, which the format never holds).
        if (inflate(&inflater.zs, Z_NO_FLUSH) != Z_STREAM_END)
            return fail(QStringLiteral("damaged chunk"));
        if (!charge(qint64(inflater.zs.total_out)))
            return false;
        if (!writeAll(Dest, reinterpret_cast<const char *>(out.get()), qint64(inflater.zs.total_out)))
            return fail(QStringLiteral("cannot write an extracted file: %1").arg(Dest.errorString()));
    }
    // Bytes after the terminating zero belong to no chunk and are passed over.
    if (left > 0 && !Source.seek(Source.pos() + left))
        return fail(QStringLiteral("pack file cut"));
    return true;
}

bool TCompressClass::ExtractAll(QIODevice &Source, const QString &Folder)
{
    char header[HeaderSize];
    if (!readExact(Source, header, HeaderSize))
        return fail(QStringLiteral("not a pack file: too short"));
    const qint32 version = qFromLittleEndian<qint32>(header);
    const bool zeros = qFromLittleEndian<qint32>(header + 4) == 0
                       && qFromLittleEndian<qint32>(header + 8) == 0
                       && qFromLittleEndian<qint32>(header + 12) == 0;
    const bool magic = uchar(header[16]) == FMagic.size()
                       && QByteArray::fromRawData(header + 17, FMagic.size()) == FMagic;
    if (version != PackVersion || !zeros || !magic)
        return fail(QStringLiteral("not a pack file: header rejected"));

    qint64 left = Source.size() - Source.pos();
    QByteArray name;
    while (left > 0) {
        // A pack may end right after a whole entry without its end marker.
        qint32 n = 0;
        if (left < 4 || !readInt32(Source, n))
            return fail(QStringLiteral("pack file cut"));
        left -= 4;
        if (n == EndMarker)
            break;
        if (n < 0)
            return fail(QStringLiteral("bad entry name length %1").arg(n));
        if (n == 0)
            return fail(QStringLiteral("entry without a name"));
        if (n > MaxNameLength)
            return fail(QStringLiteral("entry name too long"));
        if (n > left)
            return fail(QStringLiteral("pack file cut"));
        name.resize(n);
        if (!readExact(Source, name.data(), n))
            return fail(QStringLiteral("pack file cut"));
        left -= n;
        qint32 s = 0;
        if (left < 4 || !readInt32(Source, s))
            return fail(QStringLiteral("pack file cut"));
        left -= 4;
        if (s < 4 || s > left)
            return fail(QStringLiteral("pack file cut"));

        const QString leaf = leafOf(GbkCodec::toUnicode(name));
        if (leaf.isEmpty())
            return fail(QStringLiteral("entry name refused: %1").arg(GbkCodec::toUnicode(name)));
        const QString target = QDir(Folder).filePath(leaf);

        QTemporaryFile part(QDir(Folder).filePath(QStringLiteral(".qvpack-XXXXXX")));
        if (!part.open())
            return fail(QStringLiteral("cannot write into %1: %2").arg(Folder, part.errorString()));
        if (!DecompressStream(Source, s, part))
            return false;
        if (!part.flush())
            return fail(QStringLiteral("cannot write %1: %2").arg(target, part.errorString()));
        part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The rename replaces an existing file (or a link: never what it points to).
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(part.fileName()).toStdString(),
                                QFile::encodeName(target).toStdString(), ec);
        if (ec)
            return fail(QStringLiteral("cannot write %1: %2").arg(target, QString::fromStdString(ec.message())));
        part.setAutoRemove(false);
        left -= s;
    }
    return true;
}

bool TCompressClass::UnpackFile(QIODevice &Source, const QString &Folder)
{
    FError.clear();
    if (!Source.isOpen() || Source.isSequential())
        return fail(QStringLiteral("pack source is not a readable file"));
    if (!QFileInfo(Folder).isDir())
        return fail(QStringLiteral("no such folder: %1").arg(Folder));
    FInflated = 0;
    FFreeDisk = -1;
    FSinceFreeDisk = 0;
    FFolder = Folder;
    return ExtractAll(Source, Folder);
}

bool TCompressClass::UnpackFile(const QString &FileName, const QString &Folder)
{
    FError.clear();
    QFile source(FileName);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(FileName, source.errorString()));
    return UnpackFile(source, Folder);
}

bool PackFolderToFile(const QString &Folder, const QString &FileName, const QSet<QString> &Packed)
{
    try {
        TCompressClass packer;
        return packer.PackFolder(Folder, FileName, Packed);
    } catch (...) {
        return false;
    }
}

bool UnpackFileToFolder(const QString &FileName, const QString &Folder, qint64 MaxInflated)
{
    try {
        TCompressClass unpacker;
        unpacker.SetMaxInflated(MaxInflated);
        return unpacker.UnpackFile(FileName, Folder);
    } catch (...) {
        return false;
    }
}

// ---- files written in their packed form ------------------------------------------

namespace {
// A file's chunks are kept in memory up to this size and then streamed.
constexpr qsizetype StreamFrom = 1024 * 1024;
// The bytes handed to a thread at once: many blocks, so that the threads are
// woken and the chunks put in order once per hand-off rather than per block,
// and enough of them wait that a producer which comes in bursts (rows as the
// server sends them) keeps the threads busy.
constexpr qsizetype HandOff = 64 * TCompressClass::BlockSize;
} // namespace

class TPackedFileWriter::File
{
public:
    QString Name;
    // The owner's: the block being filled, the jobs handed out (the close
    // included), whether it is closed.
    QByteArray Pending;
    qint64 Submitted = 0;
    bool Closed = false;
    // Under the pool's lock: chunks deflated and waiting for their turn, the
    // next to write, whether a thread is writing, whether the file is done.
    struct Chunk
    {
        QByteArray Bytes;
        bool Close = false;
    };
    std::map<qint64, Chunk> Ready;
    qint64 NextWrite = 0;
    bool Writing = false;
    bool Done = false;
    // The writing thread's.
    QByteArray Buffer;
    std::unique_ptr<CheckedSaveFile> Out;
    qint64 Size = 0;
    QString Error;

    // Writes one chunk out (or, for the close, the end word and the file).
    void apply(Chunk &C)
    {
        if (!Error.isEmpty())
            return;
        if (C.Close)
            C.Bytes = QByteArray(4, '\0');
        Size += C.Bytes.size();
        if (Size > Int32Max) {
            Error = QStringLiteral("file too large for the pack format");
            return;
        }
        Buffer += C.Bytes;
        if (!C.Close && Buffer.size() < StreamFrom)
            return;
        if (!Out && !C.Close) {
            // A scratch file of the work folder, read once by the pack and
            // deleted with the folder: nothing to keep across a crash, so it
            // is neither synced nor renamed (the pack is).
            Out = std::make_unique<CheckedSaveFile>(Name);
            if (!Out->openScratch()) {
                Error = Out->errorString();
                return;
            }
        }
        if (Out) {
            if (!Out->write(Buffer) || (C.Close && !Out->commit()))
                Error = Out->errorString();
            Buffer.resize(0);
            if (C.Close)
                Out.reset();
            return;
        }
        QString error;
        if (!CheckedSaveFile::saveScratch(Name, Buffer, &error))
            Error = error;
        Buffer = QByteArray();
    }
};

struct TPackedFileWriter::Pool
{
    struct Job
    {
        File *F = nullptr;
        qint64 Seq = 0;
        QByteArray Block;
        bool Close = false;
    };

    std::mutex Lock;
    std::condition_variable Work; // a job is queued, or the threads stop
    std::condition_variable Room; // a job is written out
    std::deque<Job> Jobs;
    qint64 Outstanding = 0; // jobs queued or not yet written out
    qint64 Limit = 0;
    bool Stop = false;
    QString Error; // the first failure
    std::vector<std::thread> Threads;
    std::vector<std::unique_ptr<File>> Files;
    QHash<QString, File *> ByName;

    void run()
    {
        Deflater deflater;
        std::unique_ptr<unsigned char[]> out(new unsigned char[TCompressClass::BlockSize]);
        for (;;) {
            Job job;
            {
                std::unique_lock l(Lock);
                Work.wait(l, [this] { return Stop || !Jobs.empty(); });
                if (Stop)
                    return;
                job = std::move(Jobs.front());
                Jobs.pop_front();
            }
            File::Chunk chunk;
            chunk.Close = job.Close;
            if (!job.Close) {
                // Each block of the hand-off is a chunk of its own, as if
                // it had come alone.
                chunk.Bytes.reserve(job.Block.size() + 4 * (job.Block.size() / TCompressClass::BlockSize + 1));
                for (qsizetype at = 0; at < job.Block.size(); at += TCompressClass::BlockSize) {
                    const char *in = job.Block.constData() + at;
                    const qsizetype n = std::min<qsizetype>(TCompressClass::BlockSize, job.Block.size() - at);
                    const qint32 length = packBlock(deflater, in, n, out.get());
                    char word[4];
                    qToLittleEndian(length, word);
                    chunk.Bytes.append(word, 4);
                    if (length > 0)
                        chunk.Bytes.append(reinterpret_cast<const char *>(out.get()), length);
                    else
                        chunk.Bytes.append(in, n);
                }
            }
            put(job.F, job.Seq, std::move(chunk));
        }
    }

    // Hands the chunk in; the thread that finds the file free writes every
    // chunk whose turn has come.
    void put(File *F, qint64 Seq, File::Chunk Chunk)
    {
        std::unique_lock l(Lock);
        F->Ready.emplace(Seq, std::move(Chunk));
        if (F->Writing)
            return;
        F->Writing = true;
        for (auto it = F->Ready.find(F->NextWrite); it != F->Ready.end(); it = F->Ready.find(F->NextWrite)) {
            File::Chunk c = std::move(it->second);
            F->Ready.erase(it);
            l.unlock();
            F->apply(c);
            l.lock();
            ++F->NextWrite;
            --Outstanding;
            if (c.Close) {
                F->Done = true;
                if (!F->Error.isEmpty() && Error.isEmpty())
                    Error = F->Name + QStringLiteral(": ") + F->Error;
            }
            Room.notify_all();
        }
        F->Writing = false;
    }

    void submit(File *F, QByteArray Block, bool Close)
    {
        std::unique_lock l(Lock);
        Room.wait(l, [this] { return Outstanding < Limit; });
        Jobs.push_back({F, F->Submitted++, std::move(Block), Close});
        ++Outstanding;
        Work.notify_one();
    }
};

TPackedFileWriter::TPackedFileWriter(int Threads) : m_pool(std::make_unique<Pool>())
{
    const int n = std::max(1, Threads);
    m_pool->Limit = 2 * n + 2; // hand-offs in flight: a few MiB in all
    for (int i = 0; i < n; ++i)
        m_pool->Threads.emplace_back([p = m_pool.get()] { p->run(); });
}

TPackedFileWriter::~TPackedFileWriter()
{
    {
        std::lock_guard l(m_pool->Lock);
        m_pool->Stop = true;
    }
    m_pool->Work.notify_all();
    for (std::thread &t : m_pool->Threads)
        t.join();
}

TPackedFileWriter::File *TPackedFileWriter::Open(const QString &FileName)
{
    if (File *old = m_pool->ByName.value(FileName)) {
        // The file of the same name is written out first, then replaced.
        Close(old);
        std::unique_lock l(m_pool->Lock);
        m_pool->Room.wait(l, [old] { return old->Done; });
    }
    auto f = std::make_unique<File>();
    f->Name = FileName;
    File *out = f.get();
    m_pool->ByName.insert(FileName, out);
    m_pool->Files.push_back(std::move(f));
    return out;
}

void TPackedFileWriter::Write(File *F, const char *Data, qsizetype Size)
{
    while (Size > 0) {
        if (F->Pending.isEmpty())
            F->Pending.reserve(std::min<qsizetype>(HandOff, std::max<qsizetype>(Size, TCompressClass::BlockSize)));
        const qsizetype take = std::min<qsizetype>(Size, HandOff - F->Pending.size());
        F->Pending.append(Data, take);
        Data += take;
        Size -= take;
        if (F->Pending.size() == HandOff)
            m_pool->submit(F, std::exchange(F->Pending, QByteArray()), false);
    }
}

void TPackedFileWriter::Close(File *F)
{
    if (F->Closed)
        return;
    F->Closed = true;
    if (!F->Pending.isEmpty())
        m_pool->submit(F, std::exchange(F->Pending, QByteArray()), false);
    m_pool->submit(F, QByteArray(), true);
}

bool TPackedFileWriter::Finish()
{
    for (const auto &f : m_pool->Files)
        Close(f.get());
    std::unique_lock l(m_pool->Lock);
    m_pool->Room.wait(l, [p = m_pool.get()] { return p->Outstanding == 0; });
    return m_pool->Error.isEmpty();
}

QSet<QString> TPackedFileWriter::Files() const
{
    QSet<QString> out;
    for (auto it = m_pool->ByName.constBegin(); it != m_pool->ByName.constEnd(); ++it)
        out.insert(it.key());
    return out;
}

QString TPackedFileWriter::errorString() const
{
    std::lock_guard l(m_pool->Lock);
    return m_pool->Error;
}
