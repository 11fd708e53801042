/*
 * Static helpers that draw one workbook cell the same way for any QPainter. The font, alignment
 * and backColor helpers each read the cell's style through styleAt and resolve palette indices.
 * paintCell combines them, layering the back fill, then the image, then the text, then the
 * borders. The painter's state is saved and restored around each cell, so a caller's pen, font and
 * clip carry over unchanged from one cell to the next.
 */
#include "WorkbookPainter.h"

#include "Workbook.h"

#include <QImage>
#include <QPainter>
#include <QPen>

// Starts from base and overrides the family and size only when the style gives them. Bold, italic
// and underline are always taken from the style's flags, so the base font's own settings for these
// are dropped. A 10 pt size with pointScale 0.25 becomes 2.5 pt.
QFont WorkbookPainter::font(const Workbook &book, int sheet, int col, int row, const QFont &base, qreal pointScale)
{
    const WorkbookStyle &s = book.styleAt(col, row, sheet);
    QFont f = base;
    if (!s.fontName.isEmpty())
        f.setFamily(s.fontName);
    if (s.fontSize > 0)
        f.setPointSizeF(s.fontSize);
    f.setBold(s.fontFlags & WorkbookStyle::FontBold);
    f.setItalic(s.fontFlags & WorkbookStyle::FontItalic);
    f.setUnderline(s.fontFlags & WorkbookStyle::FontUnderline);
    // A font given in pixels already measures in the layout's units.
    if (pointScale != 1.0 && f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * pointScale);
    return f;
}

// The first horizontal flag found wins, in the order left, right, centre. Without any of them,
// number cells go right, and text, empty or missing cells go left. Vertically, only an explicit
// top flag differs; anything else is centred.
int WorkbookPainter::alignment(const Workbook &book, int sheet, int col, int row)
{
    const WorkbookStyle &s = book.styleAt(col, row, sheet);
    int a = 0;
    if (s.alignment & WorkbookStyle::AlignLeft) a |= Qt::AlignLeft;
    else if (s.alignment & WorkbookStyle::AlignRight) a |= Qt::AlignRight;
    else if (s.alignment & WorkbookStyle::AlignHCenter) a |= Qt::AlignHCenter;
    else {
        const WorkbookCell *c = book.cellAt(col, row, sheet);
        a |= c && c->kind == WorkbookCell::Number ? Qt::AlignRight : Qt::AlignLeft;
    }
    if (s.alignment & WorkbookStyle::AlignTop) a |= Qt::AlignTop;
    else if (s.alignment & WorkbookStyle::AlignVCenter) a |= Qt::AlignVCenter;
    else a |= Qt::AlignVCenter;   // rows are low; bottom and centre look alike
    return a;
}

// A palette index out of range, including a negative one, gives an invalid colour, which paintCell
// treats as no fill.
QColor WorkbookPainter::backColor(const Workbook &book, int sheet, int col, int row)
{
    const int index = book.styleAt(col, row, sheet).backColor;
    return index >= 0 && index < book.palette().size() ? QColor::fromRgb(book.palette()[index]) : QColor();
}

int WorkbookPainter::columnWidth(const Workbook &book, int sheet, int col)
{
    const WorkbookSheet *s = book.sheet(sheet);
    // A missing sheet, or a column with no stored width, gets DefaultColumnWidth.
    return s ? s->columnWidths.value(col, DefaultColumnWidth) : DefaultColumnWidth;
}

void WorkbookPainter::paintCell(QPainter *p, const QRect &rect, const Workbook &book, int sheet, int col, int row,
                                bool drawContent, qreal pointScale)
{
    const WorkbookCell *cell = book.cellAt(col, row, sheet);
    const WorkbookStyle &style = book.styleAt(col, row, sheet);
    // Save and restore keep the pen, font and clip set here from leaking into the caller or the
    // next cell.
    p->save();
    const QColor back = backColor(book, sheet, col, row);
    if (back.isValid())
        p->fillRect(rect, back);
    // A bad image index is skipped, and so is data that fails to decode, with no error.
    if (drawContent && cell && cell->image >= 0 && cell->image < book.images().size()) {
        QImage image;
        if (image.loadFromData(book.images()[cell->image].data)) {
            QRect target(rect.topLeft(), image.size());
            // Mode 2 scales the image to fit while keeping its aspect ratio, then centres it:
            // 200x100 in a 72x20 cell becomes 40x20. Mode 1 centres it at its natural size. Any
            // other mode puts it at the top left at natural size.
            if (cell->imageMode == 2) {
                QSize fitted = image.size().scaled(rect.size(), Qt::KeepAspectRatio);
                target = QRect(QPoint(0, 0), fitted);
                target.moveCenter(rect.center());
            } else if (cell->imageMode == 1) {
                target.moveCenter(rect.center());
            }
            // The clip stops a large image spilling into neighbours; it is switched off again
            // before the text and borders are drawn.
            p->setClipRect(rect);
            p->drawImage(target, image);
            p->setClipping(false);
        }
    }
    if (drawContent) {
        const QString text = book.GetCellString(col, row, sheet);
        if (!text.isEmpty()) {
            p->setFont(font(book, sheet, col, row, p->font(), pointScale));
            const int tc = style.textColor;
            // The text colour comes from the palette when the index is valid, otherwise black.
            p->setPen(tc >= 0 && tc < book.palette().size() ? QColor::fromRgb(book.palette()[tc]) : QColor(Qt::black));
            // The text is inset 3 px at the sides and 1 px at the top and bottom, so it clears the
            // grid and border lines.
            p->drawText(rect.adjusted(3, 1, -3, -1), alignment(book, sheet, col, row), text);
        }
    }
    for (int side = 0; side < 4; ++side) {
        const int b = style.border[side];
        if (!b)
            continue;
        const int ci = style.borderColor[side];
        QPen pen(ci >= 0 && ci < book.palette().size() ? QColor::fromRgb(book.palette()[ci]) : QColor(Qt::black));
        // Border codes: 0 is none, 1 is a dotted 1 px line, 3 is 2 px, 4 is 3 px, and any other
        // nonzero code is solid 1 px. The colour falls back to black.
        pen.setWidth(b == 3 ? 2 : b == 4 ? 3 : 1);
        if (b == 1)
            pen.setStyle(Qt::DotLine);
        p->setPen(pen);
        switch (side) {
        case WorkbookStyle::Left: p->drawLine(rect.topLeft(), rect.bottomLeft()); break;
        case WorkbookStyle::Top: p->drawLine(rect.topLeft(), rect.topRight()); break;
        case WorkbookStyle::Right: p->drawLine(rect.topRight(), rect.bottomRight()); break;
        case WorkbookStyle::Bottom: p->drawLine(rect.bottomLeft(), rect.bottomRight()); break;
        }
    }
    p->restore();
}
