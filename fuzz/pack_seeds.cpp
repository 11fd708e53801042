// Writes a handful of small packs, made by the writer itself, into the folder
// given as argument: the starting corpus of fuzz_pack_reader.

#include "TCompressClass.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

bool put(const QString &path, const QByteArray &bytes)
{
    // Makes the parent folders first, so that paths with subfolders, as in "same-name", can be
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray noise(int size)
{
    QByteArray out(size, '\0');
    // A fixed nonzero start for the xorshift steps below, so the noise bytes are the same on every
    // run.
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low 8 bits of the state as each byte.
        out[i] = char(x);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString corpus = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(corpus);
    struct Seed
    {
        const char *name;
        std::function<void(const QString &)> fill;
    };
    // Each name becomes the file name of its pack in the corpus folder.
    const Seed seeds[] = {
        {"empty", [](const QString &) {}},
        {"empty-file", [](const QString &d) { put(d + QStringLiteral("/e.dat"), QByteArray()); }},
        {"text", [](const QString &d) { put(d + QStringLiteral("/a01.xml"), QByteArray("<a01 personID=\"1\"/>\r\n")); }},
        {"two-blocks", [](const QString &d) { put(d + QStringLiteral("/b.xml"), QByteArray(16385, 'x')); }},
        {"noise", [](const QString &d) { put(d + QStringLiteral("/p.jpg"), noise(16384 + 40)); }},
        {"same-name", [](const QString &d) {
             put(d + QStringLiteral("/a/x.txt"), "first");
             put(d + QStringLiteral("/b/x.txt"), "second");
         }},
        {"gbk-name", [](const QString &d) { put(d + QString::fromUtf8("/人员.xml"), "gbk"); }},
    };
    int failures = 0;
    for (const Seed &s : seeds) {
        // Each seed gets a fresh temporary folder, removed at the end of its loop pass, so no seed
        // sees another's files.
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("PersonCurrentTemp"));
        QDir().mkpath(folder);
        s.fill(folder);
        const QString target = corpus + u'/' + QString::fromLatin1(s.name) + QStringLiteral(".pack");
        // A pack that cannot be written is counted, and the rest are still tried.
        if (!PackFolderToFile(folder, target)) {
            fprintf(stderr, "cannot write %s\n", qPrintable(target));
            ++failures;
        }
    }
    // Exits with 1 when any pack failed, else 0.
    return failures == 0 ? 0 : 1;
}
