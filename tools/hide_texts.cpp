// Writes a C++ header that defines the hidden form of plain texts under a key
// text, so that the program's built-in hidden texts always match the key text
// it is built with:
//
//   qv_hide_texts KEYTEXT OUTPUT.h NAME PLAIN [NAME PLAIN ...]
//
// Each NAME becomes "#define NAME \"<hidden text>\"". Arguments are UTF-8.
// The header is rewritten only when its content changes.

#include "CheckedSaveFile.h"
#include "HiddenText.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdio>

namespace {

QString lowTrimmed(const QString &Text)
{
    qsizetype begin = 0, end = Text.size();
    while (begin < end && Text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && Text.at(end - 1).unicode() <= 0x20)
        --end;
    return Text.mid(begin, end - begin);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: %s KEYTEXT OUTPUT.h NAME PLAIN [NAME PLAIN ...]\n", argv[0]);
        return 2;
    }
    const QString key = QString::fromUtf8(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QRegularExpression identifier(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    QByteArray header = "#pragma once\n// Generated when the program is built: hidden texts under its key text.\n";
    for (int i = 3; i + 1 < argc; i += 2) {
        const QString name = QString::fromUtf8(argv[i]);
        if (!identifier.match(name).hasMatch()) {
            std::fprintf(stderr, "%s: \"%s\" is no macro name\n", argv[0], argv[i]);
            return 2;
        }
        const QString plain = QString::fromUtf8(argv[i + 1]);
        bool ok = false;
        const QString hidden = EncryptWithKey(plain, key, 0, &ok);
        // The program drops blanks and control characters (the zero fill among
        // them) at the ends of what it deciphers: a text that would not come
        // back unchanged is refused here rather than shown wrongly.
        bool back = false;
        if (!ok || lowTrimmed(DecryptWithKey(hidden, key, 0, &back)) != plain || !back || lowTrimmed(plain) != plain) {
            std::fprintf(stderr, "%s: the text of %s cannot be hidden and read back\n", argv[0], argv[i]);
            return 1;
        }
        header += "#define " + name.toLatin1() + " \"" + hidden.toLatin1() + "\"\n";
    }
    {
        QFile old(output);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == header)
            return 0;
    }
    QString error;
    if (!CheckedSaveFile::save(output, header, &error)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
