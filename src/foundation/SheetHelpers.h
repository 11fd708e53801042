#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class QWidget;
class Workbook;

// Workbook templates as stored text, the cell highlight, the template
// designer, pictures as hexadecimal text and the fitting of photos into their
// boxes. User-interface thread only.

// The workbook as its stored text form. False (with the reason) only when the
// workbook cannot be encoded.
bool CellToText(const Workbook &Cell, QString &Text, QString *Error = nullptr);
// The workbook bytes held by a stored text; false with the reason for a damaged text.
bool TextToCellBytes(const QString &Text, QByteArray &Bytes, QString *Error = nullptr);
// Loads a stored text into the workbook. A damaged text returns false with the
// reason and leaves the workbook as it was; the caller shows its own message.
bool CellFromText(const QString &Text, Workbook &Cell, QString *Error = nullptr);
// Gives the cell the highlight colour (red 255, green 208, blue 0) as back colour.
void HighlightCell(Workbook &Cell, int Col, int Row, int Sheet);
// Opens the template designer modally.
void ShowReportDesigner(QWidget *Parent = nullptr);

// Two upper-case hexadecimal digits per byte of the whole stream, read from its start.
QString StreamToHex(QIODevice &Stream);
QString StreamToHex(const QByteArray &Bytes);
// Writes the bytes of a hexadecimal text (either case) at the stream's position; a last
// single character is ignored. The whole text is checked first: a pair that is not
// hexadecimal writes nothing and returns 0 with the reason; success returns 1.
int HexToStream(const QString &Text, QIODevice &Stream, QString *Error = nullptr);

// Small box (person photo) 97 × 137, large box (picture fields) 298 × 238.
constexpr int SmallPictureWidth = 97;
constexpr int SmallPictureHeight = 137;
constexpr int LargePictureWidth = 298;
constexpr int LargePictureHeight = 238;
constexpr int StoredJpegQuality = 75;

// Loads a ".jpg"/".jpeg" (as JPEG) or ".bmp" (as bitmap) file, scales it into
// the small or large box keeping its ratio and never enlarging it, and sets
// Image to the JPEG (quality 75) of the result. A name without extension shows
// "图片无扩展名", a load or conversion error "图片转换错误:" with the reason
// (both as information); those and any other extension return false and leave
// Image unchanged.
bool LoadFittedPicture(const QString &FileName, QByteArray &Image, bool Small);
// The size LoadFittedPicture gives a picture of w × h in the box.
void FitPictureSize(int w, int h, bool Small, int &W, int &H);
