#pragma once

#include <QByteArray>
#include <QString>

// Hidden texts: upper-case hexadecimal of an eight-byte little-endian plain
// length followed by the AES-ECB ciphertext of the plain text (GBK), the last
// block filled with zero bytes. The key is the first 16, 24 or 32 bytes of a
// key text (key kind 0, 1, 2), zero-padded when the text is shorter. The
// program's key text is a build setting and the program always uses kind 0.
// Pure functions, safe from any thread.

// The plain text of a hidden text, trimmed (which drops the zero fill and any
// blanks or control characters at the ends). An empty text, or one that is
// not in the hidden form, comes back unchanged.
QString DecryptText(const QString &Text);
// The hidden form of a plain text under the program's key text; the input
// itself on failure.
QString EncryptText(const QString &Text);

// With an explicit key text and kind. DecryptWithKey returns every deciphered
// byte (zero fill included); *ok tells whether the text was in the hidden form.
QString DecryptWithKey(const QString &HiddenText, const QString &KeyText, int KeyKind, bool *ok = nullptr);
QString EncryptWithKey(const QString &Text, const QString &KeyText, int KeyKind, bool *ok = nullptr);

// The byte-level forms behind the above: the stored byte sequence of plain
// bytes under raw key bytes (16, 24 or 32 of them), and back. Empty on failure.
QByteArray HideBytes(const QByteArray &plain, const QByteArray &key, bool *ok = nullptr);
QByteArray UnhideBytes(const QByteArray &hidden, const QByteArray &key, bool *ok = nullptr);

// Two upper-case hexadecimal digits per byte.
QString BytesToHex(const QByteArray &Bytes);
// Pairs of hexadecimal digits (either case); a last single digit is one byte.
// *ok false (and empty result) when a character is no hexadecimal digit.
QByteArray HexToBytes(const QString &Text, bool *ok = nullptr);

// The key bytes of a key text for a key kind (0: 16, 1: 24, 2: 32 bytes).
QByteArray KeyBytesOf(const QString &KeyText, int KeyKind);
