#include "TCompressClass.h"

#include "GbkCodec.h"
#include "FullFileSystem.h"
#include "PackTestKit.h"
#include "TestDb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace packkit;

namespace {

using Files = std::vector<std::pair<QString, QByteArray>>;

QString u8(const char *s) { return QString::fromUtf8(s); }

std::string describe(const QMap<QString, QByteArray> &files)
{
    std::string out = "{";
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        out += " " + it.key().toStdString() + "(" + std::to_string(it.value().size()) + ")";
    return out + " }";
}

QMap<QString, QByteArray> asMap(const Files &files)
{
    QMap<QString, QByteArray> m;
    for (const auto &f : files)
        m.insert(f.first, f.second);
    return m;
}

struct ChunkShape
{
    int sign;          // +1 compressed, -1 stored
    qsizetype plain;   // bytes of the block
};

struct WriterCase
{
    const char *name;
    Files files;                              // packed, in the order the writer lists them
    std::vector<std::vector<ChunkShape>> chunks; // per entry
    qsizetype archiveSize;                    // -1: not checked
    Files unpacked;                           // what the unpack leaves in the folder
};

} // namespace

// The writer's side of the format, each case packed, inspected and unpacked.
TEST(PackFormat, WriterCasesRoundTrip)
{
    const QByteArray fullNoise = noise(16384, 7);
    const QByteArray shortNoise = noise(300, 8);
    const QByteArray photo = noise(2 * 16384 + 300, 9);
    const QByteArray page = text(16384, 3);
    const QByteArray pagePlusOne = text(16385, 4);
    const QString chineseName = u8("人员名单.xml");

    const std::vector<WriterCase> cases = {
        {"empty folder is the header and the end marker", {}, {}, 28, {}},
        {"empty file has only the terminating zero (S = 4)", {{u8("empty.dat"), QByteArray()}}, {{}}, -1,
         {{u8("empty.dat"), QByteArray()}}},
        {"16,384 bytes are one chunk", {{u8("a.xml"), page}}, {{{+1, 16384}}}, -1, {{u8("a.xml"), page}}},
        {"16,385 bytes are two chunks, the second of one byte", {{u8("a.xml"), pagePlusOne}},
         {{{+1, 16384}, {+1, 1}}}, -1, {{u8("a.xml"), pagePlusOne}}},
        {"a full incompressible block is stored raw", {{u8("p.jpg"), fullNoise}}, {{{-1, 16384}}}, -1,
         {{u8("p.jpg"), fullNoise}}},
        // A short block of noise grows under zlib, yet its stream fits a block.
        {"a short incompressible block is still compressed", {{u8("p.jpg"), shortNoise}}, {{{+1, 300}}}, -1,
         {{u8("p.jpg"), shortNoise}}},
        {"a picture: full blocks raw, the short tail compressed", {{u8("p.jpg"), photo}},
         {{{-1, 16384}, {-1, 16384}, {+1, 300}}}, -1, {{u8("p.jpg"), photo}}},
        {"same name in two subfolders: the later entry wins",
         {{u8("a/x.txt"), QByteArray("first")}, {u8("b/x.txt"), QByteArray("second")}},
         {{{+1, 5}}, {{+1, 6}}}, -1, {{u8("x.txt"), QByteArray("second")}}},
        {"GBK names, hidden files and nested folders",
         {{u8(".hidden"), QByteArray("h")}, {u8("d/e/deep.txt"), QByteArray("deep")}, {chineseName, page}},
         {{{+1, 1}}, {{+1, 4}}, {{+1, 16384}}}, -1,
         {{u8(".hidden"), QByteArray("h")}, {u8("deep.txt"), QByteArray("deep")}, {chineseName, page}}},
    };

    for (const WriterCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString folder = tmp.filePath(QStringLiteral("src"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const auto &f : c.files)
            ASSERT_TRUE(writeFile(folder + u'/' + f.first, f.second));
        const QString packPath = tmp.filePath(QStringLiteral("out.pack"));

        TCompressClass packer;
        ASSERT_TRUE(packer.PackFolder(folder, packPath)) << packer.errorString().toStdString();
        const QByteArray pack = readFile(packPath);
        if (c.archiveSize >= 0) {
            EXPECT_EQ(pack.size(), c.archiveSize);
        }
        EXPECT_EQ(pack.left(21), header().left(21));

        const Parsed p = parse(pack);
        ASSERT_TRUE(p.ok);
        EXPECT_TRUE(p.endMarker);
        ASSERT_EQ(p.entries.size(), c.files.size());
        for (size_t i = 0; i < p.entries.size(); ++i) {
            const Entry &e = p.entries[i];
            // The listed path: the folder with "\" separators, then the path below.
            const QString listed = QString(folder).replace(u'/', u'\\') + u'\\'
                                   + QString(c.files[i].first).replace(u'/', u'\\');
            EXPECT_EQ(e.name, GbkCodec::fromUnicode(listed)) << "entry " << i;
            qsizetype s = 4;
            ASSERT_EQ(e.chunks.size(), c.chunks[i].size()) << "entry " << i;
            for (size_t k = 0; k < e.chunks.size(); ++k) {
                EXPECT_EQ(e.chunks[k].n > 0 ? +1 : -1, c.chunks[i][k].sign) << "entry " << i << " chunk " << k;
                EXPECT_EQ(e.chunks[k].plain, c.chunks[i][k].plain) << "entry " << i << " chunk " << k;
                EXPECT_LE(std::abs(e.chunks[k].n), 16384);
                s += 4 + std::abs(e.chunks[k].n);
            }
            EXPECT_EQ(e.s, s) << "entry " << i;
        }

        const QString out = tmp.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        TCompressClass unpacker;
        EXPECT_TRUE(unpacker.UnpackFile(packPath, out)) << unpacker.errorString().toStdString();
        EXPECT_EQ(tree(out), asMap(c.unpacked)) << describe(tree(out));
    }
}

TEST(PackFormat, PackReplacesAnExistingTargetAndKeepsItOnFailure)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("src"));
    const QString packPath = tmp.filePath(QStringLiteral("out.pack"));
    ASSERT_TRUE(writeFile(folder + u8("/a.txt"), "new"));
    ASSERT_TRUE(writeFile(packPath, noise(100000)));

    ASSERT_TRUE(PackFolderToFile(folder, packPath));
    const QByteArray packed = readFile(packPath);
    const Parsed p = parse(packed);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.entries.size(), 1u);

    // A file that cannot be packed under its own name fails the pack before
    // the target is touched; so does a missing folder or an unwritable target.
    ASSERT_TRUE(writeFile(folder + u8("/b:c.txt"), "x"));
    TCompressClass packer;
    EXPECT_FALSE(packer.PackFolder(folder, packPath));
    EXPECT_FALSE(packer.errorString().isEmpty());
    EXPECT_FALSE(PackFolderToFile(tmp.filePath(QStringLiteral("missing")), packPath));
    EXPECT_FALSE(PackFolderToFile(folder, tmp.filePath(QStringLiteral("no/such/dir/out.pack"))));
    EXPECT_EQ(readFile(packPath), packed);
    // Nothing but the target and the packed folder remains (no temporary file).
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({u8("out.pack"), u8("src")}));
}

namespace {

struct ReaderCase
{
    const char *name;
    QByteArray pack;
    Files before;    // already in the target folder
    bool result;
    Files after;     // the target folder afterwards
};

const QByteArray hello("hello");

QByteArray packOf(const QByteArray &name, const QByteArray &chunks = compressedChunk(hello))
{
    return header() + entry(name, chunks) + endMarker();
}

} // namespace

// The reader's side: headers, damage, cut files and hostile names. The target
// folder sits two levels below the temporary root, so that a name escaping it
// would show up in the root's listing.
TEST(PackFormat, ReaderCases)
{
    const QByteArray good = entry("C:\\work\\PersonCurrentTemp\\x.txt", compressedChunk(hello));
    const QByteArray second = entry("y.txt", storedChunk("world"));
    const QByteArray damaged = entry("y.txt", le32(40) + noise(40));
    const QByteArray chunkPastEntry = le32(9) + le32(100) + QByteArray(5, 'z'); // S = 9 + terminator
    const Files x = {{u8("x.txt"), hello}};

    const std::vector<ReaderCase> cases = {
        // Headers.
        {"padding holds any value", header(1, 0, 0, 0, "QRHZ", "\xFF\x01\x7F") + good + endMarker(), {}, true, x},
        {"version 2 is rejected", header(2) + good + endMarker(), {}, false, {}},
        {"non-zero word at 4 is rejected", header(1, 1) + good + endMarker(), {}, false, {}},
        {"non-zero word at 8 is rejected", header(1, 0, -1) + good + endMarker(), {}, false, {}},
        {"non-zero word at 12 is rejected", header(1, 0, 0, 7) + good + endMarker(), {}, false, {}},
        {"magic in lower case is rejected", header(1, 0, 0, 0, "qrhz") + good + endMarker(), {}, false, {}},
        {"magic in mixed case is rejected", header(1, 0, 0, 0, "QRHz") + good + endMarker(), {}, false, {}},
        {"magic of another length is rejected", header(1, 0, 0, 0, "QRH") + good + endMarker(), {}, false, {}},
        {"a file shorter than the header is rejected", header().left(20), {}, false, {}},
        {"a rejected header extracts nothing and keeps the folder", header(2) + good,
         {{u8("x.txt"), "old"}}, false, {{u8("x.txt"), "old"}}},
        // Ends.
        {"header alone is an empty pack", header(), {}, true, {}},
        {"no end marker after a whole entry", header() + good, {}, true, x},
        {"bytes after the end marker are ignored", header() + good + endMarker() + "junk", {}, true, x},
        {"an existing file of the entry's name is replaced", header() + good + endMarker(),
         {{u8("x.txt"), "old content"}}, true, x},
        {"cut inside the name", (header() + good).left(24 + 10), {}, false, {}},
        {"cut inside the chunks", (header() + good).chopped(6), {}, false, {}},
        {"cut after a whole entry inside the next length", header() + good + QByteArray("\x01\x00", 2), {},
         false, x},
        // Damage: the damaged entry writes nothing, not even over an old file;
        // entries before it stay.
        {"a chunk that does not inflate", header() + good + damaged + endMarker(), {{u8("y.txt"), "old"}}, false,
         {{u8("x.txt"), hello}, {u8("y.txt"), "old"}}},
        {"a chunk that inflates past one block",
         header() + entry("y.txt", compressedChunk(QByteArray(20000, 'a'))) + endMarker(), {}, false, {}},
        {"a chunk length past the end of the file", header() + entry("y.txt", le32(5000) + "abc"), {}, false,
         {}},
        {"a chunk length past the end of its entry",
         header() + le32(5) + "y.txt" + chunkPastEntry + good + endMarker(), {}, false, {}},
        {"a chunk length over one block", header() + entry("y.txt", le32(-20000) + QByteArray(20000, 'a')), {},
         false, {}},
        {"the smallest chunk length", header() + entry("y.txt", le32(INT32_MIN)), {}, false, {}},
        {"a sequence length larger than the rest", header() + le32(5) + "y.txt" + le32(1000) + le32(0), {},
         false, {}},
        {"a sequence without its terminating zero",
         header() + le32(5) + "y.txt" + le32(4) + storedChunk("a") + endMarker(), {}, false, {}},
        {"a negative name length other than -1", header() + le32(-2) + good, {}, false, {}},
        {"the smallest name length", header() + le32(INT32_MIN) + good, {}, false, {}},
        {"a name length larger than the rest", header() + le32(1 << 30) + "abc", {}, false, {}},
        // Names: only the last component counts, inside the target folder.
        {"..\\x lands inside the folder", packOf("..\\x"), {}, true, {{u8("x"), hello}}},
        {"a/../../x lands inside the folder", packOf("a/../../x"), {}, true, {{u8("x"), hello}}},
        {"C:x lands inside the folder", packOf("C:x"), {}, true, {{u8("x"), hello}}},
        {"an absolute path lands inside the folder", packOf("/tmp/x"), {}, true, {{u8("x"), hello}}},
        {"a GBK name is decoded", packOf("D:\\temp\\\xC8\xCB\xD4\xB1.xml"), {}, true,
         {{u8("人员.xml"), hello}}},
        {"an empty name is refused", header() + entry("", compressedChunk(hello)) + endMarker(), {}, false, {}},
        {"a name ending in a separator is refused", packOf("C:\\work\\"), {}, false, {}},
        {"a drive alone is refused", packOf("C:"), {}, false, {}},
        {"a name of .. is refused", packOf(".."), {}, false, {}},
        {"a name ending in \\.. is refused", packOf("a\\.."), {}, false, {}},
        {"a name ending in /. is refused", packOf("a/."), {}, false, {}},
        {"a name with a NUL byte is refused", packOf(QByteArray("ab\0cd", 5)), {}, false, {}},
        {"a refused second entry keeps the first", header() + good + entry("..", storedChunk("w")) + second, {},
         false, x},
    };

    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString out = tmp.filePath(QStringLiteral("a/b/out"));
        ASSERT_TRUE(QDir().mkpath(out));
        for (const auto &f : c.before)
            ASSERT_TRUE(writeFile(out + u'/' + f.first, f.second));
        const QString packPath = tmp.filePath(QStringLiteral("in.pack"));
        ASSERT_TRUE(writeFile(packPath, c.pack));

        TCompressClass unpacker;
        EXPECT_EQ(unpacker.UnpackFile(packPath, out), c.result) << unpacker.errorString().toStdString();
        EXPECT_EQ(unpacker.errorString().isEmpty(), c.result);
        EXPECT_EQ(tree(out), asMap(c.after)) << describe(tree(out));
        QMap<QString, QByteArray> outside = tree(tmp.path());
        outside.remove(QStringLiteral("in.pack"));
        for (const auto &f : c.after)
            outside.remove(QStringLiteral("a/b/out/") + f.first);
        EXPECT_TRUE(outside.isEmpty()) << describe(outside);

        // The same bytes through a buffer behave the same.
        QTemporaryDir tmp2;
        for (const auto &f : c.before)
            ASSERT_TRUE(writeFile(tmp2.filePath(f.first), f.second));
        QByteArray bytes = c.pack;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        TCompressClass fromBuffer;
        EXPECT_EQ(fromBuffer.UnpackFile(buffer, tmp2.path()), c.result);
        EXPECT_EQ(tree(tmp2.path()), asMap(c.after)) << describe(tree(tmp2.path()));
    }
}

TEST(PackFormat, UnpackSourcesAndFolders)
{
    QTemporaryDir tmp;
    const QString packPath = tmp.filePath(QStringLiteral("in.pack"));
    ASSERT_TRUE(writeFile(packPath, packOf("x.txt")));
    EXPECT_FALSE(UnpackFileToFolder(packPath, tmp.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(UnpackFileToFolder(tmp.filePath(QStringLiteral("missing.pack")), tmp.path()));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("missing"))));

    // A pack held inside a larger buffer is read from the device's position.
    QByteArray bytes = QByteArray("spool") + packOf("x.txt") + QByteArray("tail");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(buffer.seek(5));
    const QString out = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    TCompressClass reader;
    EXPECT_TRUE(reader.UnpackFile(buffer, out)) << reader.errorString().toStdString();
    EXPECT_EQ(tree(out), asMap({{u8("x.txt"), hello}}));
}

// A pack of a few kilobytes may inflate to far more than its size: past the
// limit of one unpack the reader stops before it writes another byte, and the
// entry being written is dropped (entries before it stay, as after any damage).
TEST(PackFormat, InflatedTotalPastTheLimitIsRefused)
{
    QTemporaryDir tmp;
    // One small entry, then 64 MB of blanks in 4,096 identical chunks.
    const QByteArray blanks = compressedChunk(QByteArray(TCompressClass::BlockSize, ' '));
    QByteArray chunks;
    for (int i = 0; i < 4096; ++i)
        chunks += blanks;
    const QByteArray pack = header() + entry("d\\small.txt", compressedChunk("small")) + entry("d\\big.xml", chunks)
                            + endMarker();
    ASSERT_LT(pack.size(), 200 * 1024);
    const QString packPath = tmp.filePath(QStringLiteral("bomb.pack"));
    ASSERT_TRUE(writeFile(packPath, pack));
    const qint64 mb = 1024 * 1024;
    const struct
    {
        qint64 limit;
        bool ok;
    } cases[] = {{0, true}, {64 * mb + 5, true}, {64 * mb + 4, false}, {32 * mb, false}, {1, false}};
    for (const auto &c : cases) {
        const QString out = tmp.filePath(QStringLiteral("out%1").arg(c.limit));
        ASSERT_TRUE(QDir().mkpath(out));
        TCompressClass reader;
        reader.SetMaxInflated(c.limit);
        EXPECT_EQ(reader.UnpackFile(packPath, out), c.ok) << c.limit;
        QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden);
        if (c.ok) {
            EXPECT_EQ(names, (QStringList{u8("big.xml"), u8("small.txt")})) << c.limit;
            EXPECT_EQ(QFileInfo(out + u8("/big.xml")).size(), 64 * mb);
        } else {
            EXPECT_TRUE(reader.errorString().contains(u8("MaxPackInflatedMB"))) << reader.errorString().toStdString();
            EXPECT_EQ(names, c.limit > 5 ? QStringList{u8("small.txt")} : QStringList()) << c.limit;
        }
        EXPECT_EQ(UnpackFileToFolder(packPath, out, c.limit), c.ok) << c.limit;
        QDir(out).removeRecursively();
    }
}

// Whatever the limit, an unpack never fills the disk it writes to: on a disk
// without room it fails before writing, and leaves nothing there.
TEST(PackFormat, UnpackNeverFillsTheDisk)
{
    qvtest::FullFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    QTemporaryDir tmp;
    const QString packPath = tmp.filePath(QStringLiteral("in.pack"));
    ASSERT_TRUE(writeFile(packPath, packOf("x.txt")));
    TCompressClass reader;
    EXPECT_FALSE(reader.UnpackFile(packPath, disk.path()));
    EXPECT_TRUE(reader.errorString().contains(u8("would fill the disk"))) << reader.errorString().toStdString();
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// The folder behind tests/exchange/data/golden.pack, made afresh each time.
void makeGoldenFolder(const QString &root)
{
    writeFile(root + u8("/readme.txt"), "pack file golden sample\r\n");
    writeFile(root + u8("/empty.dat"), QByteArray());
    writeFile(root + u8("/a01.xml"), text(16385, 11));
    writeFile(root + u8("/photos/照片.jpg"), noise(16384 + 300, 12));
    writeFile(root + u8("/photos/人员.xml"), text(700, 13));
}

} // namespace

// The committed sample fixes the format: a change of the writer's bytes, of
// the header, the names or the chunking fails here. The compressed chunks are
// zlib's default-level output. Set QV_WRITE_GOLDEN=1 to write the sample anew
// after a deliberate change.
TEST(PackFormat, GoldenFileIsReproduced)
{
    const QString goldenPath = qvtest::sourcePath(QStringLiteral("tests/exchange/data/golden.pack"));
    QTemporaryDir tmp;
    makeGoldenFolder(tmp.filePath(QStringLiteral("golden")));
    // Packed by a relative name, so that the entry names do not depend on where
    // the temporary folder happens to be.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    const bool packed = PackFolderToFile(QStringLiteral("golden"), QStringLiteral("golden.pack"));
    QDir::setCurrent(before);
    ASSERT_TRUE(packed);
    QByteArray written = readFile(tmp.filePath(QStringLiteral("golden.pack")));
    if (qEnvironmentVariableIntValue("QV_WRITE_GOLDEN") == 1) {
        ASSERT_TRUE(writeFile(goldenPath, written));
    }

    QByteArray golden = readFile(goldenPath);
    ASSERT_FALSE(golden.isEmpty()) << goldenPath.toStdString();
    ASSERT_GE(golden.size(), 24);
    golden.replace(21, 3, QByteArray(3, '\0')); // padding: any value is valid
    written.replace(21, 3, QByteArray(3, '\0'));
    EXPECT_EQ(written.size(), golden.size());
    EXPECT_TRUE(written == golden) << "the writer no longer reproduces golden.pack";

    const Parsed p = parse(golden);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.entries.size(), 5u);
    EXPECT_EQ(p.entries[0].name, QByteArray("golden\\a01.xml"));
    EXPECT_EQ(p.entries[2].name, GbkCodec::fromUnicode(u8("golden\\photos\\人员.xml")));

    const QString out = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(UnpackFileToFolder(goldenPath, out));
    QMap<QString, QByteArray> expected;
    for (auto [name, bytes] : tree(tmp.filePath(QStringLiteral("golden"))).asKeyValueRange())
        expected.insert(QFileInfo(name).fileName(), bytes);
    EXPECT_EQ(tree(out), expected) << describe(tree(out));
}

// Files written through the packed writer (deflated on its threads, in
// pieces of any size) pack to exactly the bytes of the same files written
// plainly: blocks cut at the same places, stored where deflating does not
// pay, a file written twice under one name replaced, a large file streamed
// (across the writer's hand-offs of many blocks, stored blocks too).
TEST(PackFormat, PackedWriterGivesTheSamePackAsPlainFiles)
{
    const Files files = {
        {u8("empty.dat"), QByteArray()},
        {u8("one.txt"), QByteArray("x")},
        {u8("block.xml"), text(16384, 3)},
        {u8("block1.xml"), text(16385, 4)},
        {u8("noise.jpg"), noise(3 * 16384 + 7, 5)},
        {u8("照片.jpg"), noise(900, 6)},
        {u8("large.xml"), text(2 * 1024 * 1024 + 123, 7)},
        {u8("large.jpg"), noise(64 * 16384 + 3, 8)},
    };
    QTemporaryDir tmp;
    const QString plain = tmp.filePath(QStringLiteral("plain")) + u'/';
    const QString packed = tmp.filePath(QStringLiteral("packed")) + u'/';
    ASSERT_TRUE(QDir().mkpath(plain));
    ASSERT_TRUE(QDir().mkpath(packed));
    for (const auto &[name, bytes] : files)
        ASSERT_TRUE(writeFile(plain + name, bytes));

    QSet<QString> written;
    for (int threads : {1, 3}) {
        TPackedFileWriter writer(threads);
        // A first version of one file, replaced by the real one below.
        TPackedFileWriter::File *first = writer.Open(packed + u8("one.txt"));
        writer.Write(first, "older and longer", 16);
        for (const auto &[name, bytes] : files) {
            TPackedFileWriter::File *f = writer.Open(packed + name);
            // Pieces of uneven sizes, across the block boundaries.
            qsizetype at = 0;
            for (qsizetype step = 1; at < bytes.size(); step = step * 3 + 1) {
                const qsizetype n = std::min<qsizetype>(step % 40000 + 1, bytes.size() - at);
                writer.Write(f, bytes.constData() + at, n);
                at += n;
            }
            writer.Close(f);
        }
        ASSERT_TRUE(writer.Finish()) << writer.errorString().toStdString();
        written = writer.Files();
        EXPECT_EQ(written.size(), qsizetype(files.size()));

        const QString a = tmp.filePath(QStringLiteral("a.pack")), b = tmp.filePath(QStringLiteral("b.pack"));
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        // The same entry names: each folder is packed under the name "f".
        ASSERT_TRUE(QFile::rename(tmp.filePath(QStringLiteral("plain")), tmp.filePath(QStringLiteral("f"))));
        const bool okA = PackFolderToFile(QStringLiteral("f"), a);
        ASSERT_TRUE(QFile::rename(tmp.filePath(QStringLiteral("f")), tmp.filePath(QStringLiteral("plain"))));
        ASSERT_TRUE(QFile::rename(tmp.filePath(QStringLiteral("packed")), tmp.filePath(QStringLiteral("f"))));
        QSet<QString> relative;
        for (const QString &w : std::as_const(written))
            relative.insert(QStringLiteral("f/") + QFileInfo(w).fileName());
        const bool okB = PackFolderToFile(QStringLiteral("f"), b, relative);
        ASSERT_TRUE(QFile::rename(tmp.filePath(QStringLiteral("f")), tmp.filePath(QStringLiteral("packed"))));
        QDir::setCurrent(before);
        ASSERT_TRUE(okA && okB);
        QByteArray pa = readFile(a), pb = readFile(b);
        ASSERT_GE(pa.size(), 24);
        pa.replace(21, 3, QByteArray(3, '\0'));
        pb.replace(21, 3, QByteArray(3, '\0'));
        EXPECT_TRUE(pa == pb) << "threads " << threads << ": " << pa.size() << " vs " << pb.size();

        const QString out = tmp.filePath(QStringLiteral("out%1").arg(threads));
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(UnpackFileToFolder(b, out));
        EXPECT_EQ(tree(out), asMap(files)) << describe(tree(out));
    }
}

// A file that cannot be written fails Finish with its reason, a small one
// (written whole when closed) and a large one (streamed); nothing is left
// behind.
TEST(PackFormat, PackedWriterReportsAFileItCannotWrite)
{
    for (const qsizetype size : {qsizetype(3), qsizetype(3 * 1024 * 1024 + 5)}) {
        QTemporaryDir tmp;
        TPackedFileWriter writer;
        TPackedFileWriter::File *f = writer.Open(tmp.filePath(QStringLiteral("missing/folder/x.jpg")));
        const QByteArray bytes = noise(size, 9);
        writer.Write(f, bytes.constData(), bytes.size());
        writer.Close(f);
        EXPECT_FALSE(writer.Finish()) << size;
        EXPECT_TRUE(writer.errorString().contains(QStringLiteral("x.jpg"))) << writer.errorString().toStdString();
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}
