// Packing and unpacking 200 MB of mixed data (text like the exchanged XML, and
// incompressible bytes like JPEG photos) through TCompressClass, beside the
// raw work of the same with plain system calls: the pack lists the folder,
// reads the files and deflates the same 16 KiB blocks into a temporary file
// in the same format, syncs it and renames it over the archive; the unpack
// reads the archive, inflates its chunks and writes the same files (open,
// write, close; no temporary file per file, no chmod, no rename).
//
//   build/bench/bench_pack            (the data is made once, under /tmp)

#include "BenchSize.h"
#include "BenchReport.h"
#include "TCompressClass.h"
#include "TimeZoneSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

constexpr int Block = 16384;
const qsizetype TextFileSize = BenchSize<qsizetype>(4 * 1024 * 1024, 64 * 1024);  // 25 files: 100 MB of text
const int TextFiles = BenchSize(25, 3);
const qsizetype PhotoSize = BenchSize<qsizetype>(100 * 1024, 10 * 1024);          // 1,024 photos: 100 MB
const int Photos = BenchSize(1024, 20);

QByteArray textLike(qsizetype size, quint64 seed)
{
    static const char *const words[] = {
        "<row ", "personID=\"", "0001", "\" name=\"", "unit", "\"/>\r\n", "a01", "c02",
        "1899-12-30", "flag=\"0\" ", "\xD5\xC5\xC8\xFD", "\xC0\xEE\xCB\xC4", "320102", "19850101"};
    QByteArray out;
    out.reserve(size + 32);
    quint64 x = seed;
    while (out.size() < size) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        out.append(words[(x >> 33) % (sizeof(words) / sizeof(words[0]))]);
        if ((x >> 20) % 7 == 0)
            out.append(QByteArray::number(qulonglong(x >> 44)));
    }
    out.truncate(size);
    return out;
}

QByteArray jpegLike(qsizetype size, quint64 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // A JPEG's start, then entropy-coded data: as good as noise to deflate.
    static const unsigned char soi[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(out.data() + i, &x, 8);
    }
    memcpy(out.data(), soi, sizeof(soi));
    return out;
}

struct Data
{
    Data()
    {
        root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/bench_pack-XXXXXX"));
        folder = root->filePath(QStringLiteral("src"));
        QDir().mkpath(folder + QStringLiteral("/photos"));
        auto add = [&](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write the benchmark data");
            total += bytes.size();
        };
        for (int i = 0; i < TextFiles; ++i)
            add(folder + QStringLiteral("/c%1.xml").arg(i, 2, 10, QLatin1Char('0')), textLike(TextFileSize, i + 1));
        for (int i = 0; i < Photos; ++i)
            add(folder + QStringLiteral("/photos/%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                jpegLike(PhotoSize, i + 1000));
        pack = root->filePath(QStringLiteral("data.pack"));
        if (!PackFolderToFile(folder, pack))
            qFatal("cannot pack the benchmark data");
        out = root->filePath(QStringLiteral("out"));
        QDir().mkpath(out);
    }
    std::unique_ptr<QTemporaryDir> root;
    QString folder, pack, out;
    qint64 total = 0;
};

Data &data()
{
    static Data d;
    return d;
}

void setBytes(benchmark::State &state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * data().total);
}

void BM_PackFolder(benchmark::State &state)
{
    Data &d = data();
    const QString target = d.root->filePath(QStringLiteral("again.pack"));
    for (auto _ : state) {
        if (!PackFolderToFile(d.folder, target))
            state.SkipWithError("pack failed");
    }
    state.counters["archive_MB"] = double(QFile(target).size()) / 1e6;
    setBytes(state);
}

// The package operations unpack into a work folder they have emptied: each
// run starts with an empty folder (emptied outside the timing), on both sides.
void emptyFolder(const QString &Folder)
{
    QDir(Folder).removeRecursively();
    QDir().mkpath(Folder + QStringLiteral("/photos"));
}

void BM_UnpackFile(benchmark::State &state)
{
    Data &d = data();
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(d.out);
        state.ResumeTiming();
        if (!UnpackFileToFolder(d.pack, d.out))
            state.SkipWithError("unpack failed");
    }
    setBytes(state);
}

// Output through one buffer of 64 KiB, as a buffered file device writes.
struct RawWriter
{
    explicit RawWriter(int Fd) : fd(Fd), buffer(new char[Size]) {}
    bool put(const void *Data, size_t N) // N at most Size
    {
        if (used + N > Size && !flush())
            return false;
        memcpy(buffer.get() + used, Data, N);
        used += N;
        at += qint64(N);
        return true;
    }
    bool putInt32(qint32 V)
    {
        char b[4];
        memcpy(b, &V, 4); // little-endian machine, as the format
        return put(b, 4);
    }
    bool flush()
    {
        const bool ok = used == 0 || ::write(fd, buffer.get(), used) == ssize_t(used);
        used = 0;
        return ok;
    }
    static constexpr size_t Size = 64 * 1024;
    int fd;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    qint64 at = 0; // the file offset of the next byte
};

// The folder's files, below it, in name order: what the packer lists.
void listFolder(const std::string &Folder, std::vector<std::string> &Out)
{
    DIR *dir = ::opendir(Folder.c_str());
    if (!dir)
        return;
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent *e = ::readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        entries.emplace_back(e->d_name, e->d_type == DT_DIR);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const auto &[name, isDir] : entries) {
        if (isDir)
            listFolder(Folder + '/' + name, Out);
        else
            Out.push_back(Folder + '/' + name);
    }
}

// The raw side of the pack, the same work as ours: the folder listed, a
// temporary file beside the archive, the header, then for each file its name,
// its size word (filled in afterwards) and its blocks read with read(),
// deflated and written as length word and bytes through a 64 KiB buffer; the
// end word, fsync and rename over the archive.
void BM_RawReadDeflateWrite(benchmark::State &state)
{
    Data &d = data();
    const std::string target = d.root->filePath(QStringLiteral("raw.pack")).toStdString();
    const std::string part = target + ".part";
    const std::string folder = d.folder.toStdString();
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    std::unique_ptr<unsigned char[]> in(new unsigned char[Block]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[Block]);
    for (auto _ : state) {
        std::vector<std::string> files;
        listFolder(folder, files);
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        RawWriter w(fd);
        char header[TCompressClass::HeaderSize] = {1, 0, 0, 0};
        header[16] = 4;
        memcpy(header + 17, "QRHZ", 4);
        bool ok = w.put(header, sizeof(header));
        for (const std::string &f : files) {
            std::string entry = f;
            std::replace(entry.begin(), entry.end(), '/', '\\');
            ok = ok && w.putInt32(qint32(entry.size())) && w.put(entry.data(), entry.size());
            const qint64 sizeAt = w.at;
            ok = ok && w.putInt32(0);
            qint32 written = 0;
            const int src = ::open(f.c_str(), O_RDONLY);
            ssize_t n;
            while (ok && (n = ::read(src, in.get(), Block)) > 0) {
                deflateReset(&zs);
                zs.next_in = in.get();
                zs.avail_in = uInt(n);
                zs.next_out = out.get();
                zs.avail_out = Block;
                const bool packed = deflate(&zs, Z_FINISH) == Z_STREAM_END;
                const qint32 length = packed ? qint32(zs.total_out) : -qint32(n);
                ok = w.putInt32(length) && w.put(packed ? out.get() : in.get(), packed ? zs.total_out : size_t(n));
                written += 4 + (packed ? qint32(zs.total_out) : qint32(n));
            }
            ::close(src);
            ok = ok && w.putInt32(0);
            written += 4;
            // The size word, in the buffer still or written out already.
            const qint64 buffered = w.at - qint64(w.used);
            if (sizeAt >= buffered)
                memcpy(w.buffer.get() + (sizeAt - buffered), &written, 4);
            else
                ok = ok && ::pwrite(fd, &written, 4, sizeAt) == 4;
        }
        ok = ok && w.putInt32(-1) && w.flush() && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok && ::rename(part.c_str(), target.c_str()) == 0;
        if (!ok)
            state.SkipWithError("raw pack failed");
    }
    deflateEnd(&zs);
    setBytes(state);
}

// Input through one buffer of 64 KiB, as a buffered file device reads.
struct RawReader
{
    explicit RawReader(int Fd) : fd(Fd), buffer(new char[Size]) {}
    bool get(void *Data, size_t N)
    {
        char *to = static_cast<char *>(Data);
        while (N > 0) {
            if (at == end) {
                const ssize_t n = ::read(fd, buffer.get(), Size);
                if (n <= 0)
                    return false;
                at = 0;
                end = size_t(n);
            }
            const size_t take = std::min(N, end - at);
            memcpy(to, buffer.get() + at, take);
            at += take;
            to += take;
            N -= take;
        }
        return true;
    }
    bool getInt32(qint32 &V) { return get(&V, 4); }
    static constexpr size_t Size = 64 * 1024;
    int fd;
    std::unique_ptr<char[]> buffer;
    size_t at = 0, end = 0;
};

// The raw side of the unpack, the same work as ours: the archive read
// through a 64 KiB buffer, its header and each entry's name, size and chunk
// words read, each chunk inflated (or copied when stored) and written with
// write() into the entry's file in the folder.
void BM_RawInflateWrite(benchmark::State &state)
{
    Data &d = data();
    const QString outDir = d.root->filePath(QStringLiteral("rawout"));
    const std::string archive = d.pack.toStdString();
    z_stream zs{};
    inflateInit(&zs);
    std::unique_ptr<char[]> in(new char[Block]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[Block]);
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(outDir);
        state.ResumeTiming();
        const std::string folder = outDir.toStdString() + '/';
        const int src = ::open(archive.c_str(), O_RDONLY);
        RawReader r(src);
        char header[TCompressClass::HeaderSize];
        bool ok = r.get(header, sizeof(header));
        std::string name;
        qint32 n = 0;
        while (ok && r.getInt32(n) && n != -1) {
            name.resize(size_t(n));
            qint32 size = 0;
            ok = r.get(name.data(), name.size()) && r.getInt32(size);
            const std::string path = folder + name.substr(name.find_last_of('\\') + 1);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            qint32 length = 0;
            while (ok && (ok = r.getInt32(length)) && length != 0) {
                const size_t bytes = size_t(length < 0 ? -length : length);
                ok = r.get(in.get(), bytes);
                const void *what = in.get();
                size_t count = bytes;
                if (length > 0) {
                    inflateReset(&zs);
                    zs.next_in = reinterpret_cast<Bytef *>(in.get());
                    zs.avail_in = uInt(bytes);
                    zs.next_out = out.get();
                    zs.avail_out = Block;
                    ok = ok && inflate(&zs, Z_NO_FLUSH) == Z_STREAM_END;
                    what = out.get();
                    count = zs.total_out;
                }
                ok = ok && ::write(fd, what, count) == ssize_t(count);
            }
            ok = ::close(fd) == 0 && ok;
        }
        ::close(src);
        if (!ok)
            state.SkipWithError("raw unpack failed");
    }
    inflateEnd(&zs);
    setBytes(state);
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    QCoreApplication app(argc, argv);
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    RegisterBench("BM_PackFolder", BM_PackFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    RegisterBench("BM_UnpackFile", BM_UnpackFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    RegisterBench("BM_RawReadDeflateWrite", BM_RawReadDeflateWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    RegisterBench("BM_RawInflateWrite", BM_RawInflateWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    PairReporter reporter;
    reporter.AddPair("PackFolder, 200 MB", "BM_PackFolder", "BM_RawReadDeflateWrite", "list, read, deflate, write, fsync, rename");
    reporter.AddPair("UnpackFile, 200 MB", "BM_UnpackFile", "BM_RawInflateWrite", "read, inflate, write");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
