/*
 * Checks the sheet helpers through their public calls. LoadFittedPicture turns a picture file into
 * JPEG bytes fitted into a box, and StreamToHex and HexToStream turn bytes into hex text and back.
 * CellToText and CellFromText carry a whole Workbook through text, and HighlightCell colours one
 * cell. Pictures are first written into a QTemporaryDir by writePicture. A MessageRecorder made
 * before each call captures any messages for the test to count and read. Failing calls must leave
 * their output argument exactly as it was.
 */
#include "MessageRecorder.h"
#include "SheetHelpers.h"
#include "Workbook.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Saves a solid-coloured w by h picture under dir in the given Qt format and returns its path. A
// failed save is reported as a test failure, but the path is still returned.
QString writePicture(const QTemporaryDir &dir, const QString &name, int w, int h, const char *format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// The first value of the first quantisation table of a JPEG: 8 for the
// standard tables scaled to quality 75 (16 at 50, 1 at 100).
int firstQuantValue(const QByteArray &jpeg)
{
    // Looks for the DQT marker 0xFF 0xDB. The first table value sits five bytes on, after the two
    // marker bytes, the two length bytes and the precision and table-id byte. Returns -1 when
    // there is no marker or the data ends too soon.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    return at < 0 || at + 5 >= jpeg.size() ? -1 : quint8(jpeg[at + 5]);
}

} // namespace

TEST(SheetHelpers, FittedPicturesTakeThePartsSizes)
{
    QTemporaryDir dir;
    // Each row holds the source size, whether the small box is used, the extension, and the
    // expected size. The rows imply a 298 by 238 box, or 97 by 137 when small. The limiting side
    // takes the box size and the other side is scaled, 0.5 added, then truncated: 400x250 is
    // width-limited and gives 298 by 186.
    const struct { int w, h; bool small; const char *ext; int W, H; } cases[] = {
        {400, 250, false, "jpg", 298, 186},    // wider than the box: 298 / 1.6 + 0.5
        {50, 70, true, "bmp", 50, 70},         // relatively wider but smaller: kept
        {100, 300, true, "jpeg", 46, 137},     // taller: 137 × (1/3) + 0.5
        {298, 238, false, "jpg", 298, 238},    // exact fit
        {596, 476, false, "jpg", 298, 238},    // same ratio, larger: the box
        {149, 119, false, "bmp", 149, 119},    // same ratio, smaller: kept
        {97, 400, true, "jpg", 33, 137},       // taller: 137 × 0.2425 + 0.5 = 33.7
        {1000, 100, true, "jpg", 97, 10},      // wider: 97 / 10 + 0.5 = 10.2
        {60, 40, false, "bmp", 60, 40},        // smaller than the box
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.ext);
        // The extension picks the format written: bmp gives BMP and every other one JPEG, so both
        // jpg and jpeg names are exercised.
        const QString path = writePicture(dir, QStringLiteral("p%1x%2.%3").arg(c.w).arg(c.h).arg(QString::fromLatin1(c.ext)),
                                          c.w, c.h, QByteArray(c.ext) == "bmp" ? "BMP" : "JPEG");
        qvtest::MessageRecorder rec;
        QByteArray jpeg;
        ASSERT_TRUE(LoadFittedPicture(path, jpeg, c.small));
        EXPECT_TRUE(rec.messages.isEmpty());
        QImage result;
        ASSERT_TRUE(result.loadFromData(jpeg, "JPEG"));
        EXPECT_EQ(result.width(), c.W);
        EXPECT_EQ(result.height(), c.H);
        // This is checked in every row, including those kept at their own size, so a picture that
        // needs no scaling is still encoded at the same quality.
        EXPECT_EQ(firstQuantValue(jpeg), 8);
    }
}

TEST(SheetHelpers, FittedPictureRefusesAndKeepsTheImage)
{
    QTemporaryDir dir;
    // A non-empty marker value lets each case show that a refusal neither clears nor changes the
    // output array.
    const QByteArray before("previous picture");
    const QString png = writePicture(dir, QStringLiteral("pic.png"), 20, 20, "PNG");
    const QString noExt = writePicture(dir, QStringLiteral("photo"), 20, 20, "JPEG");
    const QString pngAsJpg = dir.filePath(QStringLiteral("renamed.jpg"));
    QFile::copy(png, pngAsJpg);
    const QString text = dir.filePath(QStringLiteral("text.jpg"));
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("this is not a picture at all");
    }
    const QString cut = dir.filePath(QStringLiteral("cut.bmp"));
    {
        // Only the first 30 bytes of a valid BMP are copied, so cut.bmp is a picture file cut
        // short.
        QFile src(writePicture(dir, QStringLiteral("whole.bmp"), 40, 40, "BMP"));
        src.open(QIODevice::ReadOnly);
        QFile f(cut);
        f.open(QIODevice::WriteOnly);
        f.write(src.read(30));
    }
    // A null message means a refusal with no message at all, as for a genuine .png file. The same
    // PNG bytes named .jpg, plain text, the cut BMP and a missing file each give the conversion
    // error instead.
    const struct { QString file; const char *message; } cases[] = {
        {noExt, "图片无扩展名"},
        {png, nullptr},
        {text, "图片转换错误:"},
        {pngAsJpg, "图片转换错误:"},
        {cut, "图片转换错误:"},
        {dir.filePath(QStringLiteral("missing.jpg")), "图片转换错误:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        qvtest::MessageRecorder rec;
        QByteArray image = before;
        EXPECT_FALSE(LoadFittedPicture(c.file, image, false));
        EXPECT_EQ(image, before);
        if (!c.message) {
            EXPECT_TRUE(rec.messages.isEmpty());
            continue;
        }
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.messages[0].kind, 2);
        const QString expected = QString::fromUtf8(c.message);
        EXPECT_TRUE(rec.messages[0].text.startsWith(expected)) << rec.messages[0].text.toStdString();
        // Only the colon-ended prefixes are followed by variable text, so they are matched by
        // prefix and length rather than exactly.
        if (expected.endsWith(u':')) {
            EXPECT_GT(rec.messages[0].text.size(), expected.size());   // the reason follows
        }
    }
}

TEST(SheetHelpers, HexTextOfStreams)
{
    // Each byte becomes two upper-case hex digits, high half first: 0x0A then 0xFF gives 0AFF.
    EXPECT_EQ(StreamToHex(QByteArray("\x0A\xFF", 2)), QStringLiteral("0AFF"));
    EXPECT_EQ(StreamToHex(QByteArray()), QString());
    QBuffer source;
    source.setData(QByteArray("\x00\x10\xAB", 3));
    source.open(QIODevice::ReadOnly);
    source.seek(2);
    EXPECT_EQ(StreamToHex(source), QStringLiteral("0010AB"));   // from the start, whatever the position

    // HexToStream returns 1 on success. Both letter cases decode alike, and an empty string
    // succeeds with nothing written.
    const struct { const char *text; QByteArray bytes; } good[] = {
        {"0aff", QByteArray("\x0A\xFF", 2)},
        {"0AFF", QByteArray("\x0A\xFF", 2)},
        {"0AF", QByteArray("\x0A", 1)},       // a last single character is ignored
        {"", QByteArray()},
    };
    for (const auto &c : good) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_EQ(HexToStream(QString::fromLatin1(c.text), out), 1) << c.text;
        EXPECT_EQ(out.data(), c.bytes) << c.text;
    }
    // Written at the stream's position.
    QBuffer placed;
    placed.setData(QByteArray("xyz"));
    placed.open(QIODevice::ReadWrite);
    // Starting at offset 1 of xyz, the decoded bytes 0x41 and 0x42 overwrite y and z to give xAB,
    // rather than being appended.
    placed.seek(1);
    EXPECT_EQ(HexToStream(QStringLiteral("4142"), placed), 1);
    EXPECT_EQ(placed.data(), QByteArray("xAB"));

    // Each string holds a space, a dash or a letter past F somewhere. The call must return 0 and
    // fill error.
    for (const char *bad : {"0AFG", "zz00", "0A F", "0A-1"}) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_EQ(HexToStream(QString::fromLatin1(bad), out, &error), 0) << bad;
        EXPECT_TRUE(out.data().isEmpty()) << bad;   // nothing written before the bad pair either
        EXPECT_FALSE(error.isEmpty());
    }
    // A photo's bytes survive the round trip.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_EQ(HexToStream(StreamToHex(all), out), 1);
    EXPECT_EQ(out.data(), all);
}

TEST(SheetHelpers, TemplateTextTurnsBackIntoTheWorkbook)
{
    // The book gets a renamed first sheet, a second sheet, a string cell, a double cell, one merge
    // and one highlight. The text form therefore has to carry labels, values, merges and colours.
    Workbook book;
    book.SetSheetLabel(0, QString::fromUtf8("人员登记表"));
    book.InsertSheet(QString::fromUtf8("家庭成员"));
    book.SetCellString(1, 1, 0, QString::fromUtf8("姓名"));
    book.SetCellDouble(2, 2, 1, 3.5);
    book.MergeCells(1, 2, 3, 3);
    HighlightCell(book, 4, 5, 1);
    QString text;
    ASSERT_TRUE(CellToText(book, text));

    Workbook loaded;
    ASSERT_TRUE(CellFromText(text, loaded));
    QString diff;
    // sameContents reports what differs through diff, which is printed when the check fails.
    EXPECT_TRUE(loaded.sameContents(book, &diff)) << diff.toStdString();
    EXPECT_EQ(loaded.GetSheetIndex(QString::fromUtf8("家庭成员")), 1);
    // The background is stored as an index into the palette. It is checked to be non-negative
    // before it is used to look up the expected colour 255, 208, 0.
    const int colour = loaded.styleAt(4, 5, 1).backColor;
    ASSERT_GE(colour, 0);
    EXPECT_EQ(loaded.palette()[colour], qRgb(255, 208, 0));

    // Damaged text: false, a reason, the workbook untouched.
    Workbook target;
    target.SetCellString(1, 1, 0, QStringLiteral("mine"));
    // The bad texts are a truncated copy, unrelated text, an empty string, and a copy with two
    // characters replaced at offset 20. Each must fail with a reason and leave target's existing
    // cell in place.
    for (const QString &bad : {text.left(text.size() / 3), QStringLiteral("garbage"), QString(),
                               text.left(20) + QStringLiteral("!!") + text.mid(22)}) {
        QString error;
        EXPECT_FALSE(CellFromText(bad, target, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(target.GetCellString(1, 1, 0), QStringLiteral("mine"));
    }
}

TEST(SheetHelpers, HighlightUsesOneColourIndex)
{
    Workbook book;
    const int before = int(book.palette().size());
    // Two highlights add only one palette entry, so the highlight colour is registered once and
    // then reused.
    HighlightCell(book, 1, 1, 0);
    HighlightCell(book, 2, 3, 0);
    EXPECT_EQ(book.palette().size(), before + 1);
    EXPECT_EQ(book.styleAt(1, 1, 0).backColor, book.styleAt(2, 3, 0).backColor);
    HighlightCell(book, 99, 1, 0);   // outside the sheet: nothing happens
    // Reading that cell back gives an empty string, so the out-of-range call created no value.
    EXPECT_EQ(book.GetCellString(99, 1, 0), QString());
}
