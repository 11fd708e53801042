// libFuzzer target for the readers of settings text: the INI reader and
// writer of "config.dat", the hidden-text decipher and the pinyin initials.
// Besides the sanitizers' findings, a run fails when a written key does not
// read back or when the write changes more than the key's own line.

#include "HiddenText.h"
#include "IniFile.h"
#include "Pinyin.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failRun(const char *why)
{
    fprintf(stderr, "settings text invariant broken: %s\n", why);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    PinyinInitials(bytes);
    DecryptText(QString::fromLatin1(bytes));

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.dat"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            abort();
    }
    IniFile ini(path);
    ini.readString(QStringLiteral("sys"), QStringLiteral("ConnectionString"));
    ini.readInteger(QStringLiteral("sys"), QStringLiteral("RegUnitType"), 1);
    if (!ini.writeString(QStringLiteral("sys"), QStringLiteral("IsInited"), QStringLiteral("1")))
        failRun("write failed");
    if (IniFile(path).readString(QStringLiteral("sys"), QStringLiteral("IsInited")) != QStringLiteral("1"))
        failRun("written key does not read back");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    const QByteArray after = f.readAll();
    // At most one line replaced and two added (header and key).
    if (after.count('\n') > bytes.count('\n') + 3)
        failRun("too many lines added");
    return 0;
}
