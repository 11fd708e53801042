#pragma once

#include <QByteArray>
#include <QString>

// GBK (and its GB2312 subset) at the file and wire boundaries. Qt 6 has no GBK
// codec, so this wraps glibc's iconv. Inside the program every text is a QString.
class GbkCodec
{
public:
    // Bytes that are not valid GBK become U+FFFD; conversion never fails.
    static QString toUnicode(const QByteArray &gbk);
    static QString toUnicode(const char *data, qsizetype size);

    // A character GBK cannot hold becomes "?" unless ok is given, in which case
    // *ok tells whether every character was representable.
    static QByteArray fromUnicode(const QString &text, bool *ok = nullptr);

    // True when every character of text has a GBK form.
    static bool canEncode(const QString &text);
};
