#pragma once

#include <QByteArray>
#include <QString>

// GBK (and its GB2312 subset) at the file and wire boundaries. Qt 6 has no GBK
// codec, so this takes glibc's iconv conversion, as tables made once from iconv's
// answers for every character. Inside the program every text is a QString.
class GbkCodec
{
public:
    // Bytes that are not valid GBK become U+FFFD; conversion never fails.
    static QString toUnicode(const QByteArray &gbk);
    static QString toUnicode(const char *data, qsizetype size);
    // The same decoding, as UTF-8 bytes.
    static QByteArray toUtf8(const char *data, qsizetype size);

    // A character GBK cannot hold becomes "?" unless ok is given, in which case
    // *ok tells whether every character was representable.
    static QByteArray fromUnicode(const QString &text, bool *ok = nullptr);

    // True when every character of text has a GBK form.
    static bool canEncode(const QString &text);

    // For writers that encode as they go, the table fromUnicode reads: per
    // UTF-16 unit from 0x80 up its GBK form, one or two bytes (the lead byte
    // of two in the high byte), 0 where GBK has none (surrogates too). Units
    // below 0x80 are their own byte; their entries are 0.
    static const quint16 *encodeTable();
};
