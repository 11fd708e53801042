// Packing and unpacking 200 MB of mixed data (text like the exchanged XML, and
// incompressible bytes like JPEG photos) through TCompressClass, beside the
// raw work of the same: reading the files and deflating the same 16 KiB blocks
// into one file, and inflating the blocks and writing the same files, with
// plain system calls (open, read, write, close).
//
//   build/bench/bench_pack            (the data is made once, under /tmp)

#include "BenchReport.h"
#include "TCompressClass.h"
#include "TimeZoneSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

constexpr int Block = 16384;
constexpr qsizetype TextFileSize = 4 * 1024 * 1024;  // 25 files: 100 MB of text
constexpr int TextFiles = 25;
constexpr qsizetype PhotoSize = 100 * 1024;          // 1,024 photos: 100 MB
constexpr int Photos = 1024;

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
            files.push_back({path, blocks.size(), 0});
            for (qsizetype at = 0; at < bytes.size(); at += Block)
                blocks.push_back(bytes.mid(at, Block));
            files.back().blockCount = blocks.size() - files.back().firstBlock;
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
    struct File
    {
        QString path;
        size_t firstBlock, blockCount;
    };
    std::vector<File> files;
    std::vector<QByteArray> blocks;
    std::vector<QByteArray> chunks; // the baseline's output, for its inflate loop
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

void BM_ZlibDeflateBlocks(benchmark::State &state)
{
    Data &d = data();
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    std::unique_ptr<unsigned char[]> out(new unsigned char[Block]);
    for (auto _ : state) {
        d.chunks.clear();
        for (const QByteArray &b : d.blocks) {
            deflateReset(&zs);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(b.constData()));
            zs.avail_in = uInt(b.size());
            zs.next_out = out.get();
            zs.avail_out = Block;
            if (deflate(&zs, Z_FINISH) == Z_STREAM_END)
                d.chunks.emplace_back(reinterpret_cast<const char *>(out.get()), qsizetype(zs.total_out));
            else
                d.chunks.emplace_back(); // stored raw: nothing to inflate
        }
        benchmark::DoNotOptimize(d.chunks.data());
    }
    deflateEnd(&zs);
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

void BM_ZlibInflateBlocks(benchmark::State &state)
{
    Data &d = data();
    if (d.chunks.empty())
        BM_ZlibDeflateBlocks(state); // never: the deflate loop runs first
    z_stream zs{};
    inflateInit(&zs);
    std::unique_ptr<unsigned char[]> out(new unsigned char[Block]);
    for (auto _ : state) {
        qint64 produced = 0;
        for (size_t i = 0; i < d.chunks.size(); ++i) {
            const QByteArray &c = d.chunks[i];
            if (c.isEmpty()) {
                memcpy(out.get(), d.blocks[i].constData(), size_t(d.blocks[i].size()));
                produced += d.blocks[i].size();
                continue;
            }
            inflateReset(&zs);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(c.constData()));
            zs.avail_in = uInt(c.size());
            zs.next_out = out.get();
            zs.avail_out = Block;
            inflate(&zs, Z_NO_FLUSH);
            produced += qint64(zs.total_out);
        }
        benchmark::DoNotOptimize(produced);
    }
    inflateEnd(&zs);
    setBytes(state);
}

// The raw side of the pack: each file read with read(), its blocks deflated,
// the output written with write() into one file.
void BM_RawReadDeflateWrite(benchmark::State &state)
{
    Data &d = data();
    const QByteArray target = d.root->filePath(QStringLiteral("raw.pack")).toLocal8Bit();
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    std::unique_ptr<unsigned char[]> in(new unsigned char[Block]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[Block + 64]);
    for (auto _ : state) {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const Data::File &f : d.files) {
            const int src = ::open(f.path.toLocal8Bit().constData(), O_RDONLY);
            ssize_t n;
            while ((n = ::read(src, in.get(), Block)) > 0) {
                deflateReset(&zs);
                zs.next_in = in.get();
                zs.avail_in = uInt(n);
                zs.next_out = out.get();
                zs.avail_out = Block + 64;
                deflate(&zs, Z_FINISH);
                if (::write(fd, out.get(), zs.total_out) < 0)
                    state.SkipWithError("write failed");
            }
            ::close(src);
        }
        ::close(fd);
    }
    deflateEnd(&zs);
    setBytes(state);
}

// The raw side of the unpack: each file's blocks inflated and written with
// write() into the same files.
void BM_RawInflateWrite(benchmark::State &state)
{
    Data &d = data();
    if (d.chunks.empty())
        BM_ZlibDeflateBlocks(state); // never: the deflate loop runs first
    const QString outDir = d.root->filePath(QStringLiteral("rawout"));
    QDir().mkpath(outDir + QStringLiteral("/photos"));
    z_stream zs{};
    inflateInit(&zs);
    std::unique_ptr<unsigned char[]> out(new unsigned char[Block]);
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(outDir);
        state.ResumeTiming();
        for (const Data::File &f : d.files) {
            const QByteArray path = (outDir + f.path.mid(d.folder.size())).toLocal8Bit();
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (size_t i = f.firstBlock; i < f.firstBlock + f.blockCount; ++i) {
                const QByteArray &c = d.chunks[i];
                const unsigned char *bytes = out.get();
                size_t n = 0;
                if (c.isEmpty()) {
                    bytes = reinterpret_cast<const unsigned char *>(d.blocks[i].constData());
                    n = size_t(d.blocks[i].size());
                } else {
                    inflateReset(&zs);
                    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(c.constData()));
                    zs.avail_in = uInt(c.size());
                    zs.next_out = out.get();
                    zs.avail_out = Block;
                    inflate(&zs, Z_NO_FLUSH);
                    n = zs.total_out;
                }
                if (::write(fd, bytes, n) < 0)
                    state.SkipWithError("write failed");
            }
            ::close(fd);
        }
    }
    inflateEnd(&zs);
    setBytes(state);
}

} // namespace

BENCHMARK(BM_ZlibDeflateBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZlibInflateBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnpackFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawReadDeflateWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawInflateWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    PairReporter reporter;
    reporter.AddPair("PackFolder, 200 MB", "BM_PackFolder", "BM_RawReadDeflateWrite", "read, deflate, write");
    reporter.AddPair("UnpackFile, 200 MB", "BM_UnpackFile", "BM_RawInflateWrite", "inflate, write");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
