// Packing and unpacking 200 MB of mixed data (text like the exchanged XML, and
// incompressible bytes like JPEG photos) through TCompressClass, beside a plain
// loop of zlib deflate and inflate over the very same 16 KiB blocks in memory.
//
//   build/bench/bench_pack            (the data is made once, under /tmp)

#include "TCompressClass.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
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
            for (qsizetype at = 0; at < bytes.size(); at += Block)
                blocks.push_back(bytes.mid(at, Block));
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

void BM_UnpackFile(benchmark::State &state)
{
    Data &d = data();
    for (auto _ : state) {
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

} // namespace

BENCHMARK(BM_ZlibDeflateBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZlibInflateBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnpackFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
