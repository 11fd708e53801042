/*
 * Tests the text-hiding layer, whose hidden form is an 8-byte length field followed by
 * AES-enciphered, zero-filled 16-byte blocks, all written as hexadecimal. HideBytes and
 * UnhideBytes work on raw bytes. EncryptText and DecryptText use the build's key text.
 * EncryptWithKey, DecryptWithKey and KeyBytesOf take a key text and a key kind. A helper runs the
 * build's text-hiding tool, which writes a header of #define lines, and the tests check that each
 * form it writes deciphers under its own key. DecryptText hands back unchanged any text that is
 * not in the hidden form.
 */
#include "HiddenText.h"
#include "TBuildSettings.h"
#include "TMessageBoxSink.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Builds a QString from UTF-8 bytes so the Chinese literals below stay byte-exact.
QString u8(const char *s) { return QString::fromUtf8(s); }
}

TEST(HiddenText, PublishedAes128VectorThroughTheWrapper)
{
    // NIST SP 800-38A, F.1.1 ECB-AES128, block 1.
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
    bool ok = false;
    const QByteArray hidden = HideBytes(plain, key, &ok);
    ASSERT_TRUE(ok);
    // The first 16 hex digits are the 8-byte length field: first byte 0x10 for the 16 plain bytes,
    // the rest zero. The 32 digits after it are the one enciphered block, matching the published
    // ciphertext for this block.
    EXPECT_EQ(BytesToHex(hidden), QStringLiteral("1000000000000000" "3AD77BB40D7A3660A89ECAF32466EF97"));
    EXPECT_EQ(UnhideBytes(hidden, key, &ok), plain);
    EXPECT_TRUE(ok);
    // A last partial block is zero-filled before enciphering.
    EXPECT_EQ(HideBytes(plain.left(15), key).mid(8), HideBytes(plain.left(15) + '\0', key).mid(8));
}

TEST(HiddenText, StoredFormUnderTheDefaultKeyText)
{
    // The hex values below are fixed outputs for one key text, and a build with any other key text
    // gives other forms, so the test is skipped rather than failed.
    if (TBuildSettings::HiddenKeyText() != QStringLiteral("7B41F2A9-3E5D-4C08-96AF-5D2E71B0C6E8"))
        GTEST_SKIP() << "the expected values below were prepared under the default key text";
    // Prepared independently with the openssl command line (key = the first
    // 16 bytes of the key text).
    EXPECT_EQ(EncryptText(QStringLiteral("mysql")), QStringLiteral("0500000000000000D9CE168BE7BC42BA4FECD06EC9C344A7"));
    // Exactly 16 bytes fill one block and add no padding block: length byte 0x10, then 32 cipher
    // digits.
    EXPECT_EQ(EncryptText(QStringLiteral("0123456789abcdef")),
              QStringLiteral("1000000000000000F72913038966683D7A29D2E4F97956CC"));
    // DecryptText accepts lower-case hex as well.
    EXPECT_EQ(DecryptText(QStringLiteral("0500000000000000d9ce168be7bc42ba4fecd06ec9c344a7")), QStringLiteral("mysql"));
    // An empty text is only the length field, 16 zero digits with no block after it.
    EXPECT_EQ(EncryptText(QString()), QStringLiteral("0000000000000000"));
}

namespace {

// Runs the build's text-hiding tool; the header it wrote, or empty on failure.
QString hideTexts(const QStringList &Arguments, int *ExitCode, const QString &Header)
{
    // Arguments are the key text, the header path, then name/text pairs; QV_HIDE_TEXTS_TOOL
    // expands to the tool's path as a string literal.
    QProcess p;
    p.start(QStringLiteral(QV_HIDE_TEXTS_TOOL), Arguments);
    // A hang past 30 seconds or a crash reports exit code -1 and no header text.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        *ExitCode = -1;
        return QString();
    }
    *ExitCode = p.exitCode();
    // The header is read after any normal exit, a failing one too, so callers that expect failure
    // look only at the code.
    QFile f(Header);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString defined(const QString &Header, const QString &Name)
{
    // Captures the quoted value of a #define of that name. Only upper-case hex digits match, and
    // with no match captured(1) is empty, which then fails the size check in the caller.
    const QRegularExpression re(QStringLiteral("#define ") + Name + QStringLiteral(" \"([0-9A-F]*)\""));
    return re.match(Header).captured(1);
}

} // namespace

TEST(HiddenText, TheMessageCaptionIsMadeUnderTheKeyTextOfTheBuild)
{
    const QString caption = u8("\xE7\xB3\xBB\xE7\xBB\x9F\xE6\x8F\x90\xE7\xA4\xBA"); // 系统提示
    // Whatever key text this program was built with.
    EXPECT_EQ(TMessageBoxSink::MessageCaption(), caption);

    // What the build does under other key texts: each hidden form deciphers to
    // the caption under its own key, and only there.
    QTemporaryDir dir;
    const QString header = dir.filePath(QStringLiteral("texts.h"));
    // The third key text is shorter than 16 characters, so the tool must also turn a short key
    // text into a full 16-byte key.
    const QString keys[] = {QStringLiteral("7B41F2A9-3E5D-4C08-96AF-5D2E71B0C6E8"),
                            QStringLiteral("0D6C35E2-94B1-4F7A-8C23-61E9B04A7D15"), QStringLiteral("short")};
    QStringList forms;
    for (const QString &key : keys) {
        int code = 0;
        // Two name/text pairs in one run check that every pair is written, not only the first.
        const QString text = hideTexts({key, header, QStringLiteral("QV_HIDDEN_MESSAGE_CAPTION"), caption,
                                        QStringLiteral("QV_OTHER"), QStringLiteral("mysql")},
                                       &code, header);
        ASSERT_EQ(code, 0) << qPrintable(key);
        const QString hidden = defined(text, QStringLiteral("QV_HIDDEN_MESSAGE_CAPTION"));
        // The caption is 8 bytes in GBK (the first form starts with length byte 08), so it takes
        // one block: 16 length digits plus 32 cipher digits.
        ASSERT_EQ(hidden.size(), 16 + 32) << qPrintable(text);
        bool ok = false;
        // Kind 0 is the 16-byte key. DecryptWithKey keeps the zero fill, so only the first
        // caption.size() characters are compared.
        EXPECT_EQ(DecryptWithKey(hidden, key, 0, &ok).left(caption.size()), caption) << qPrintable(key);
        EXPECT_TRUE(ok);
        // Deciphers under another key of the list, keys[1] for the first key and keys[0] for the
        // rest; the result must not be the caption.
        EXPECT_NE(DecryptWithKey(hidden, keys[0] == key ? keys[1] : keys[0], 0).left(caption.size()), caption);
        EXPECT_EQ(DecryptWithKey(defined(text, QStringLiteral("QV_OTHER")), key, 0).left(5), QStringLiteral("mysql"));
        forms << hidden;
    }
    // The form under the first key is a fixed value, and a different key must give a different
    // form.
    EXPECT_EQ(forms.at(0), QStringLiteral("0800000000000000B9F3664152CEC6A56E2A4913A7294EB7"));
    EXPECT_NE(forms.at(0), forms.at(1));

    // A text that would not read back as given, or a bad name, fails the build step.
    int code = 0;
    // Blanks at the ends are dropped on deciphering, so this text could not come back as given and
    // the tool must refuse it.
    hideTexts({keys[1], header, QStringLiteral("QV_X"), QStringLiteral(" padded ")}, &code, header);
    EXPECT_NE(code, 0);
    // A name containing a space cannot be a macro name.
    hideTexts({keys[1], header, QStringLiteral("bad name"), caption}, &code, header);
    EXPECT_NE(code, 0);
    // A name with no text after it leaves the pair incomplete.
    hideTexts({keys[1], header, QStringLiteral("QV_X")}, &code, header);
    EXPECT_NE(code, 0);
}

TEST(HiddenText, RoundTripsOfChineseAndAsciiTexts)
{
    // gbkBytes is each text's length in GBK, one byte per ASCII character and two per Chinese one:
    // seven Chinese characters and an A give 15.
    struct Case { const char *text; int gbkBytes; } cases[] = {
        {"", 0},
        {"abcdefghijklmno", 15},
        {"abcdefghijklmnop", 16},
        {"abcdefghijklmnopq", 17},
        {"\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\xBA\xE5\x8A\x9B\xE8\xB5\x84\xE6\xBA\x90\xE7\xBB\x9F" "A", 15}, // 中国人力资源统A
        {"\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\xBA\xE5\x8A\x9B\xE8\xB5\x84\xE6\xBA\x90\xE7\xBB\x9F\xE8\xAE\xA1", 16},
        {"\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\xBA\xE5\x8A\x9B\xE8\xB5\x84\xE6\xBA\x90\xE7\xBB\x9F\xE8\xAE\xA1" "1", 17},
        {"Provider=SQLOLEDB.1;Password=x;Data Source=", 43},
    };
    for (const Case &c : cases) {
        const QString plain = u8(c.text);
        const QString hidden = EncryptText(plain);
        // Rounds the GBK length up to whole blocks: 0 gives none, 15 and 16 give 1, 17 gives 2, 43
        // gives 3.
        const int blocks = (c.gbkBytes + 15) / 16;
        EXPECT_EQ(hidden.size(), 16 + 32 * blocks) << c.text;
        // The hex is always written in upper case.
        EXPECT_EQ(hidden, hidden.toUpper());
        // The first byte of the length field holds the GBK byte count, and every case here fits in
        // that byte.
        const quint8 len = quint8(HexToBytes(hidden.left(2)).at(0));
        EXPECT_EQ(len, c.gbkBytes) << c.text;
        EXPECT_EQ(DecryptText(hidden), plain) << c.text;
    }
    // Blanks and control characters at the ends do not survive; inside they do.
    EXPECT_EQ(DecryptText(EncryptText(QStringLiteral(" a b \t"))), QStringLiteral("a b"));
}

TEST(HiddenText, TextsNotInTheHiddenFormComeBackUnchanged)
{
    const QString good = EncryptText(QStringLiteral("velmdb_c"));
    const char *cases[] = {
        "", "mysql", "1", "0000000",                 // not hex / fewer than 8 bytes
        "00000000000000000G", "0800000000000000 B9F3664152CEC6A56E2A4913A7294EB7",
    };
    // A text is outside the hidden form when it is not all hex, holds under 8 bytes, or its bytes
    // after the length field are not whole blocks. DecryptText then returns it unchanged.
    for (const char *c : cases)
        EXPECT_EQ(DecryptText(u8(c)), u8(c)) << c;
    const QString cut = good.left(good.size() - 2);   // 15 bytes after the length
    EXPECT_EQ(DecryptText(cut), cut);
    const QString longer = good + QStringLiteral("00"); // 17 bytes after the length
    EXPECT_EQ(DecryptText(longer), longer);
    // Exactly 16 hexadecimal digits are a hidden empty text.
    EXPECT_EQ(DecryptText(QStringLiteral("ABCDEF0123456789")), QString());
}

TEST(HiddenText, KeyKindsAndHexConversion)
{
    const QString text = u8("\xE5\xAF\x86\xE7\xA0\x81 key");
    // From one key text, kinds 0, 1 and 2 give keys of 16, 24 and 32 bytes.
    for (int kind : {0, 1, 2}) {
        bool ok = false;
        const QString hidden = EncryptWithKey(text, QStringLiteral("short"), kind, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(KeyBytesOf(QStringLiteral("short"), kind).size(), kind == 0 ? 16 : kind == 1 ? 24 : 32);
        QString back = DecryptWithKey(hidden, QStringLiteral("short"), kind, &ok);
        EXPECT_TRUE(ok);
        // DecryptWithKey keeps the zero fill.
        EXPECT_TRUE(back.startsWith(text));
        // Strips the zero fill that pads the text out to whole blocks.
        while (back.endsWith(QChar(0)))
            back.chop(1);
        EXPECT_EQ(back, text);
        // A wrong key of the same kind deciphers to other characters.
        EXPECT_NE(DecryptWithKey(hidden, QStringLiteral("other"), kind), back);
    }
    // Kind 0 takes the first 16 characters of the key text as its bytes.
    EXPECT_EQ(KeyBytesOf(QStringLiteral("7B41F2A9-3E5D-4C08-96AF-5D2E71B0C6E8"), 0), QByteArray("7B41F2A9-3E5D-4C"));
    // Hex digits are read in pairs regardless of case, and a lone last digit becomes a byte of its
    // own, so aBc gives AB then 0C.
    EXPECT_EQ(HexToBytes(QStringLiteral("aBc")), QByteArray("\xAB\x0C", 2));
    bool ok = true;
    // A non-hex digit makes the whole result empty and clears ok.
    EXPECT_TRUE(HexToBytes(QStringLiteral("0x"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    // Two upper-case digits are written per byte, zero bytes included.
    EXPECT_EQ(BytesToHex(QByteArray("\x00\xff\x10", 3)), QStringLiteral("00FF10"));
}
