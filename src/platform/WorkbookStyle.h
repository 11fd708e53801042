#pragma once

#include <QHashFunctions>
#include <QString>

// The look of one cell. Styles are kept once per workbook in a table and cells
// refer to them by index, so that formatting a long result costs one small
// number per cell. Index 0 of every table is the default style.
struct WorkbookStyle
{
    // Alignment flags of the cell-format call: horizontal 1 left, 2 right,
    // 4 centre; vertical 8 top, 16 bottom, 32 centre. 0 is "general"
    // (numbers right, text left, bottom).
    enum Align { AlignLeft = 1, AlignRight = 2, AlignHCenter = 4, AlignTop = 8, AlignBottom = 16, AlignVCenter = 32 };
    // Font style flags: 2 bold, 4 italic, 8 underline (1 is plain and ignored).
    enum FontFlag { FontBold = 2, FontItalic = 4, FontUnderline = 8 };
    // Border line styles: 0 none, 1 hair, 2 thin, 3 medium, 4 thick, 5 double.
    enum Side { Left = 0, Top = 1, Right = 2, Bottom = 3 };

    int alignment = 0;
    int fontFlags = 0;
    double fontSize = 0;     // points; 0 = the workbook's default size
    QString fontName;        // empty = the default font
    int textColor = -1;      // colour index, -1 = automatic
    int backColor = -1;      // colour index, -1 = none
    int border[4] = {0, 0, 0, 0};
    int borderColor[4] = {-1, -1, -1, -1};
    QString numberFormat;    // Excel format code; empty = General

    bool operator==(const WorkbookStyle &o) const
    {
        return alignment == o.alignment && fontFlags == o.fontFlags && fontSize == o.fontSize
            && fontName == o.fontName && textColor == o.textColor && backColor == o.backColor
            && border[0] == o.border[0] && border[1] == o.border[1] && border[2] == o.border[2]
            && border[3] == o.border[3] && borderColor[0] == o.borderColor[0]
            && borderColor[1] == o.borderColor[1] && borderColor[2] == o.borderColor[2]
            && borderColor[3] == o.borderColor[3] && numberFormat == o.numberFormat;
    }
    bool operator!=(const WorkbookStyle &o) const { return !(*this == o); }
};

inline size_t qHash(const WorkbookStyle &s, size_t seed = 0)
{
    return qHashMulti(seed, s.alignment, s.fontFlags, s.fontSize, s.fontName, s.textColor, s.backColor,
                      s.border[0], s.border[1], s.border[2], s.border[3], s.numberFormat);
}
