/*
 * Connects workbooks and pictures to their stored forms. Templates pass through WorkbookTextForm
 * to and from text. Pictures pass to and from upper-case hexadecimal text. Photo files are loaded,
 * scaled into a fixed box and re-encoded as JPEG. CellFromText goes through TextToCellBytes, so a
 * damaged text fails before the workbook is touched. HexToStream's digit table is built from
 * hexValue, and LoadFittedPicture takes its target size from FitPictureSize.
 */
#include "SheetHelpers.h"

#include "MessageRoutine.h"
#include "Workbook.h"
#include "WorkbookDesigner.h"
#include "WorkbookTextForm.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

constexpr quint32 HighlightColour = 53503;   // 0x00D0FF in blue-green-red order

int hexValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// The extension with its dot, as the file-name part after the last dot of the last path element.
QString extensionOf(const QString &fileName)
{
    // lastIndexOf gives -1 when a character is missing, so a name with no separator keeps any dot.
    // In "dir.v1/photo", the dot (3) lies before the slash (6), so there is no extension.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > slash ? fileName.mid(dot) : QString();
}

} // namespace

bool CellToText(const Workbook &Cell, QString &Text, QString *Error)
{
    WorkbookTextForm web;
    if (!web.LoadBytes(Cell.SaveToBuffer())) {
        if (Error)
            *Error = web.errorString();
        return false;
    }
    Text = web.GetText();
    return true;
}

bool TextToCellBytes(const QString &Text, QByteArray &Bytes, QString *Error)
{
    WorkbookTextForm web;
    if (!web.SetText(Text)) {
        if (Error)
            *Error = web.errorString();
        return false;
    }
    Bytes = web.GetBytes();
    return true;
}

bool CellFromText(const QString &Text, Workbook &Cell, QString *Error)
{
    QByteArray bytes;
    if (!TextToCellBytes(Text, bytes, Error))
        return false;
    if (!Cell.ReadFromBuffer(bytes)) {
        if (Error)
            *Error = Cell.errorString();
        return false;
    }
    return true;
}

void HighlightCell(Workbook &Cell, int Col, int Row, int Sheet)
{
    const int index = Cell.FindColorIndex(HighlightColour, 1);
    Cell.SetCellBackColor(Col, Row, Sheet, index);
}

void ShowReportDesigner(QWidget *Parent)
{
    WorkbookDesigner designer(Parent);
    designer.exec();
}

QString StreamToHex(const QByteArray &Bytes)
{
    // Straight into the text: a photo is hundreds of kilobytes, and every
    // pass over it (hex, upper case, widening) showed in the batch print.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // Every slot of the uninitialised text is written by the loop below, two per byte.
    QString out(Bytes.size() * 2, Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (const char c : Bytes) {
        const uchar b = uchar(c);
        *to++ = digits[b >> 4];
        *to++ = digits[b & 0x0F];
    }
    return out;
}

QString StreamToHex(QIODevice &Stream)
{
    // A sequential device cannot seek, so it is read from wherever it stands.
    if (!Stream.isSequential())
        Stream.seek(0);
    return StreamToHex(Stream.readAll());
}

int HexToStream(const QString &Text, QIODevice &Stream, QString *Error)
{
    // An odd last character is dropped: "ABC" gives the single byte 0xAB.
    const qsizetype count = Text.size() / 2;
    QByteArray bytes(count, Qt::Uninitialized);
    // A photo is hundreds of kilobytes of digits: looked up in a table.
    static const std::array<signed char, 128> values = [] {
        std::array<signed char, 128> t;
        t.fill(-1);
        for (int c = 0; c < 128; ++c)
            t[size_t(c)] = static_cast<signed char>(hexValue(QChar(c)));
        return t;
    }();
    const char16_t *from = reinterpret_cast<const char16_t *>(Text.constData());
    char *to = bytes.data();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t a = from[2 * i], b = from[2 * i + 1];
        // Characters of 128 and above lie outside the table and count as invalid.
        const int hi = a < 128 ? values[a] : -1;
        const int lo = b < 128 ? values[b] : -1;
        // Valid digit values are 0 to 15, so the OR is negative exactly when either digit is
        // invalid.
        if ((hi | lo) < 0) {
            if (Error)
                *Error = QStringLiteral("'%1' is not a valid hexadecimal byte").arg(Text.mid(2 * i, 2));
            // Nothing has been written yet, so a bad pair leaves the stream untouched.
            return 0;
        }
        to[i] = char((hi << 4) | lo);
    }
    if (Stream.write(bytes) != bytes.size()) {
        if (Error)
            *Error = Stream.errorString();
        return 0;
    }
    return 1;
}

void FitPictureSize(int w, int h, bool Small, int &W, int &H)
{
    const int boxW = Small ? SmallPictureWidth : LargePictureWidth;
    const int boxH = Small ? SmallPictureHeight : LargePictureHeight;
    const double r = double(w) / double(h);
    // The ratios compared exactly: w / h against boxW / boxH.
    const qint64 lhs = qint64(w) * boxH, rhs = qint64(h) * boxW;
    if (lhs == rhs) {
        W = boxW < w ? boxW : w;
        H = boxW < w ? boxH : h;
    } else if (lhs < rhs) {
        H = boxH < h ? boxH : h;
        W = int(std::trunc(H * r + 0.5));
    } else {
        W = boxW < w ? boxW : w;
        H = int(std::trunc(W / r + 0.5));
    }
    // Extreme ratios could round a side to 0; each side is kept at least one pixel.
    W = std::max(W, 1);
    H = std::max(H, 1);
}

bool LoadFittedPicture(const QString &FileName, QByteArray &Image, bool Small)
{
    const QString ext = extensionOf(FileName).toLower();
    if (ext.isEmpty()) {
        ShowMsg(QString::fromUtf8("图片无扩展名"), 2);
        return false;
    }
    QByteArray format;
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        format = "jpeg";
    else if (ext == QLatin1String(".bmp"))
        format = "bmp";
    else
        return false;   // the file dialogs offer only these kinds

    const auto conversionError = [](const QString &reason) {
        ShowMsg(QString::fromUtf8("图片转换错误:") + reason, 2);
        return false;
    };
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return conversionError(file.errorString());
    const QByteArray data = file.readAll();
    // Loaded as the extension says: a file of another kind is an error, not a guess.
    const bool signatureOk = format == "jpeg" ? data.startsWith("\xFF\xD8") : data.startsWith("BM");
    if (!signatureOk)
        return conversionError(QStringLiteral("the file is not a %1 picture").arg(QString::fromLatin1(format).toUpper()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Content sniffing is off, so the reader decodes only the format the extension chose.
    reader.setDecideFormatFromContent(false);
    QImage picture = reader.read();
    if (picture.isNull())
        return conversionError(reader.errorString());

    int W = 0, H = 0;
    FitPictureSize(picture.width(), picture.height(), Small, W, H);
    QImage bitmap(W, H, QImage::Format_RGB32);
    // The stored JPEG has no alpha, so a picture with transparency is drawn over white.
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, W, H), picture);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(StoredJpegQuality);
    if (!writer.write(bitmap))
        return conversionError(writer.errorString());
    // Image is assigned only here, so every failure path leaves it as it was.
    Image = jpeg;
    return true;
}
