#pragma once

#include <QByteArray>
#include <QString>

// Pinyin initials of GBK text, for the spell codes of dictionary items.
// Pure functions on constant tables.

// The pinyin of one character given as one or two GBK bytes: the syllable of
// an ideograph, a letter, digit or sign for the one-byte and full-width forms
// that have one, the number of a numbered symbol, the Latin name of a Greek
// letter; empty for anything else.
QString GbkCharToPinyin(const char *Bytes, int Length);
// The first character of GbkCharToPinyin (empty when that is empty).
QString GbkCharInitial(const char *Bytes, int Length);
// True for a byte above 128.
bool IsLeadByte(quint8 Byte);

// The initials of a whole text: each character adds the first letter of its
// pinyin (case kept; the caller upper-cases), characters without pinyin add
// nothing. The text form adds nothing for characters GBK cannot hold.
QString PinyinInitials(const QString &Text);
QString PinyinInitials(const QByteArray &Gbk);
