// libFuzzer target for the pack reader. Each input is unpacked into a scratch
// folder; besides the sanitizers' findings, a run fails when the result and the
// error text disagree, when a temporary file is left behind, or when anything
// appears beside the scratch folder.

#include "TCompressClass.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Scratch
{
    Scratch()
        : root((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
               + QStringLiteral("/fuzz_pack-XXXXXX")),
          out(root.filePath(QStringLiteral("out")))
    {
        if (!root.isValid() || !QDir().mkpath(out))
            abort();
    }
    QTemporaryDir root;
    QString out;
};

[[noreturn]] void failRun(const char *why)
{
    fprintf(stderr, "pack reader invariant broken: %s\n", why);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Scratch scratch;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);

    TCompressClass reader;
    const bool ok = reader.UnpackFile(source, scratch.out);
    if (ok != reader.errorString().isEmpty())
        failRun("result and error text disagree");

    const QStringList beside =
        QDir(scratch.root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (beside != QStringList{QStringLiteral("out")})
        failRun("something was written outside the target folder");
    QDir out(scratch.out);
    const QStringList written = out.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : written) {
        if (name.startsWith(QStringLiteral(".qvpack-")))
            failRun("a temporary file was left behind");
        if (!QFileInfo(out.filePath(name)).isFile())
            failRun("an entry became something other than a file");
        out.remove(name);
    }
    return 0;
}
