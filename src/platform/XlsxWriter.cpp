/*
 * Exports a Workbook to an .xlsx file through libxlsxwriter. write first makes sheet names Excel
 * accepts. For each sheet it then sets view options, writes columns and validations through the
 * shared sheet-part helpers, adds merges, and writes the stored cells with their formats and
 * pictures. Defined names come next, and the workbook is closed into a private temporary folder.
 * FormatCache creates one library format per style index on first use and hands back the same
 * pointer afterwards. A library error ends the export with a message from errorText. Only a file
 * the library finished is copied to the target through CheckedSaveFile.
 */
#include "XlsxWriter.h"

#include "CheckedSaveFile.h"
#include "Workbook.h"
#include "XlsxSheetParts.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QStringEncoder>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

// Border codes 1 to 5 map onto library styles. Any other code, 0 included, gives no border.
uint8_t borderStyle(int style)
{
    switch (style) {
    case 1: return LXW_BORDER_HAIR;
    case 2: return LXW_BORDER_THIN;
    case 3: return LXW_BORDER_MEDIUM;
    case 4: return LXW_BORDER_THICK;
    case 5: return LXW_BORDER_DOUBLE;
    default: return LXW_BORDER_NONE;
    }
}

// A palette entry becomes 0xRRGGBB by packing its red, green and blue bytes.
lxw_color_t rgbOf(const Workbook &book, int index)
{
    const QRgb c = book.palette().value(index);
    return lxw_color_t((qRed(c) << 16) | (qGreen(c) << 8) | qBlue(c));
}

// Index 0 and indexes outside styles() give nullptr, the library's default format. Any other index
// is built once and reused for every cell that has it. The formats are created in m_wb, so the
// cache must not outlive that workbook.
class FormatCache
{
public:
    FormatCache(lxw_workbook *wb, const Workbook &book) : m_wb(wb), m_book(book) {}

    lxw_format *format(int styleIndex)
    {
        if (styleIndex <= 0 || styleIndex >= m_book.styles().size())
            return nullptr;
        auto it = m_formats.constFind(styleIndex);
        if (it != m_formats.constEnd())
            return it.value();
        const WorkbookStyle &s = m_book.styles()[styleIndex];
        lxw_format *f = workbook_add_format(m_wb);
        // When several flags on one axis are set, the later call wins, so centre overrides left
        // and right.
        if (s.alignment & WorkbookStyle::AlignLeft) format_set_align(f, LXW_ALIGN_LEFT);
        if (s.alignment & WorkbookStyle::AlignRight) format_set_align(f, LXW_ALIGN_RIGHT);
        if (s.alignment & WorkbookStyle::AlignHCenter) format_set_align(f, LXW_ALIGN_CENTER);
        if (s.alignment & WorkbookStyle::AlignTop) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (s.alignment & WorkbookStyle::AlignBottom) format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        if (s.alignment & WorkbookStyle::AlignVCenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (s.fontFlags & WorkbookStyle::FontBold) format_set_bold(f);
        if (s.fontFlags & WorkbookStyle::FontItalic) format_set_italic(f);
        if (s.fontFlags & WorkbookStyle::FontUnderline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (s.fontSize > 0) format_set_font_size(f, s.fontSize);
        // The temporary from toUtf8 lives to the end of the statement, which covers the call.
        if (!s.fontName.isEmpty()) format_set_font_name(f, s.fontName.toUtf8().constData());
        if (s.textColor >= 0) format_set_font_color(f, rgbOf(m_book, s.textColor));
        if (s.backColor >= 0) {
            // The colour is set together with a solid pattern so that it shows as a fill.
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgbOf(m_book, s.backColor));
        }
        if (s.border[WorkbookStyle::Left]) format_set_left(f, borderStyle(s.border[WorkbookStyle::Left]));
        if (s.border[WorkbookStyle::Top]) format_set_top(f, borderStyle(s.border[WorkbookStyle::Top]));
        if (s.border[WorkbookStyle::Right]) format_set_right(f, borderStyle(s.border[WorkbookStyle::Right]));
        if (s.border[WorkbookStyle::Bottom]) format_set_bottom(f, borderStyle(s.border[WorkbookStyle::Bottom]));
        if (s.borderColor[WorkbookStyle::Left] >= 0) format_set_left_color(f, rgbOf(m_book, s.borderColor[0]));
        if (s.borderColor[WorkbookStyle::Top] >= 0) format_set_top_color(f, rgbOf(m_book, s.borderColor[1]));
        if (s.borderColor[WorkbookStyle::Right] >= 0) format_set_right_color(f, rgbOf(m_book, s.borderColor[2]));
        if (s.borderColor[WorkbookStyle::Bottom] >= 0) format_set_bottom_color(f, rgbOf(m_book, s.borderColor[3]));
        if (!s.numberFormat.isEmpty()) format_set_num_format(f, s.numberFormat.toUtf8().constData());
        m_formats.insert(styleIndex, f);
        return f;
    }

private:
    lxw_workbook *m_wb;
    const Workbook &m_book;
    QHash<int, lxw_format *> m_formats;
};

// The picture as libxlsxwriter takes it (PNG, JPEG or BMP); other kinds become PNG.
QByteArray insertableImage(const QByteArray &data, QSize &size)
{
    // size comes from the header before any decoding. A picture already in an accepted kind is
    // handed back unchanged with that size.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    size = reader.size();
    if (data.startsWith("\xFF\xD8") || data.startsWith("\x89PNG") || data.startsWith("BM"))
        return data;
    // The first reader has already used the buffer, so it is rewound and read again with a fresh
    // reader.
    buffer.seek(0);
    QImageReader decoder(&buffer);
    const QImage image = decoder.read();
    // Data that cannot be decoded gives an empty array, which insertImage treats as nothing to
    // place.
    if (image.isNull())
        return QByteArray();
    // The size is taken from the decoded image, since the header size may be empty for this kind.
    size = image.size();
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return png;
}

// Places a cell's picture over its cell (or merged area), scaled or centred as its mode says.
lxw_error insertImage(lxw_worksheet *ws, const Workbook &book, const WorkbookSheet &s, int col, int row,
                      const WorkbookCell &cell)
{
    QSize size;
    const QByteArray data = insertableImage(book.images().value(cell.image).data, size);
    if (data.isEmpty() || size.isEmpty())
        return LXW_NO_ERROR;   // nothing we could place; the cell's text still goes out
    // If mergeAt finds a merge for the cell, the picture covers that whole area instead of the
    // single cell.
    WorkbookRange area{col, row, col, row};
    if (const WorkbookRange *m = s.mergeAt(col, row))
        area = *m;
    int width = 0;
    // Columns without a width count as 64 pixels and each row as 20. For example, a merge of two
    // default columns and three rows gives a 128x60 box.
    for (int c = area.col1; c <= area.col2; ++c)
        width += s.columnWidths.value(c, 64);
    const int height = 20 * (area.row2 - area.row1 + 1);
    lxw_image_options options{};
    options.x_scale = options.y_scale = 1.0;
    // Mode 2 fits the picture in the box, keeping its shape, and centres it. For example, a 256x60
    // picture in a 128x60 box gets scale 0.5 and offsets 0 and 15.
    if (cell.imageMode == 2) {
        const double scale = std::min(double(width) / size.width(), double(height) / size.height());
        options.x_scale = options.y_scale = scale;
        options.x_offset = int32_t((width - size.width() * scale) / 2);
        options.y_offset = int32_t((height - size.height() * scale) / 2);
    } else if (cell.imageMode == 1) {
        options.x_offset = std::max(0, (width - size.width()) / 2);
        options.y_offset = std::max(0, (height - size.height()) / 2);
    }
    return worksheet_insert_image_buffer_opt(ws, lxw_row_t(area.row1 - 1), lxw_col_t(area.col1 - 1),
                                             reinterpret_cast<const unsigned char *>(data.constData()),
                                             size_t(data.size()), &options);
}

// Common codes get their own message. All zip failures share one message, and all sheet-name
// failures share another.
QString errorText(lxw_error e)
{
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("内存不足");
    case LXW_ERROR_CREATING_XLSX_FILE: return QStringLiteral("不能创建文件(通常是没有写入的权限)");
    case LXW_ERROR_CREATING_TMPFILE: return QStringLiteral("不能创建临时文件");
    case LXW_ERROR_READING_TMPFILE: return QStringLiteral("不能读取临时文件");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return QStringLiteral("压缩文件出错(磁盘可能已满)");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED: return QStringLiteral("工作表名称无效");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return QStringLiteral("单元格文字太长");
    default:
        // The library's own wording, behind our code for it.
        return QStringLiteral("写入错误%1(%2)").arg(int(e)).arg(QString::fromUtf8(lxw_strerror(e)));
    }
}

} // namespace

QStringList XlsxWriter::excelSheetNames(const Workbook &book)
{
    QStringList names;
    for (int i = 0; i < book.GetTotalSheets(); ++i) {
        QString name = book.GetSheetLabel(i);
        // Characters Excel forbids in sheet names, and control characters, become underscores.
        for (QChar &ch : name)
            if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 32)
                ch = u'_';
        name = name.left(31);
        // A blank name, or one starting or ending with an apostrophe, falls back to SheetN, where
        // N counts from 1.
        if (name.trimmed().isEmpty() || name.startsWith(u'\'') || name.endsWith(u'\''))
            name = QStringLiteral("Sheet%1").arg(i + 1);
        QString unique = name;
        // Names compare without regard to case. A clash adds (2), (3) and so on, shortening the
        // base so the result stays within 31 characters; for example, a second "Data" becomes
        // "Data(2)".
        for (int n = 2; names.contains(unique, Qt::CaseInsensitive); ++n) {
            const QString suffix = QStringLiteral("(%1)").arg(n);
            unique = name.left(31 - suffix.size()) + suffix;
        }
        names << unique;
    }
    return names;
}

bool XlsxWriter::write(const Workbook &book, const QString &fileName, QString *error)
{
    // fail stores the message only when error is non-null, and it always returns false.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(fileName);
    // An empty name or a missing folder is refused before anything is built.
    if (fileName.isEmpty() || !target.absoluteDir().exists())
        return fail(QStringLiteral("文件夹不存在: %1").arg(fileName));
    // The library writes by path only: it builds the workbook in a private
    // temporary folder, and the finished file is copied to the target through
    // the checked save, which replaces an existing file only when all of it
    // was written.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(QStringLiteral("不能写入%1: 不能创建临时文件夹: %2").arg(fileName, work.errorString()));
    const QString temp = work.filePath(QStringLiteral("book.xlsx"));
    const QByteArray tempPath = QFile::encodeName(temp);

    bool hasMerges = false;
    // A single merge in any sheet turns constant memory off for the whole workbook.
    for (int i = 0; i < book.GetTotalSheets(); ++i)
        hasMerges = hasMerges || !book.sheet(i)->merges().isEmpty();
    lxw_workbook_options options{};
    // Without merges the rows go out as they are written, so big results need little memory.
    options.constant_memory = hasMerges ? LXW_FALSE : LXW_TRUE;
    QByteArray tmpdir = QFile::encodeName(work.path());
    // tmpdir points into the QByteArray, so the array lives until write returns, past
    // workbook_close. The library's own temporary files go into the same private folder.
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(tempPath.constData(), &options);
    if (!wb)
        return fail(QStringLiteral("不能创建%1").arg(fileName));

    FormatCache formats(wb, book);
    // Cell texts go to the library through one buffer, not a new one per cell.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray text;
    auto utf8 = [&encoder, &text](const QString &s) {
        // requiredSpace gives an upper bound, and one more byte holds the terminator. The returned
        // pointer is valid only until the next call, and each write call uses it at once.
        text.resize(encoder.requiredSpace(s.size()) + 1);
        char *end = encoder.appendToBuffer(text.data(), s);
        *end = '\0';
        return text.constData();
    };
    const QStringList names = excelSheetNames(book);
    lxw_error failure = LXW_NO_ERROR;
    for (int si = 0; si < book.GetTotalSheets() && failure == LXW_NO_ERROR; ++si) {
        const WorkbookSheet &s = *book.sheet(si);
        // The names are already unique, so a null sheet is reported as a name clash.
        lxw_worksheet *ws = workbook_add_worksheet(wb, names[si].toUtf8().constData());
        if (!ws) {
            failure = LXW_ERROR_SHEETNAME_ALREADY_USED;
            break;
        }
        if (!s.showGridLines)
            worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        if (si == book.GetCurSheet())
            worksheet_activate(ws);
        if (s.frozenRows > 0 || s.frozenColumns > 0)
            worksheet_freeze_panes(ws, lxw_row_t(s.frozenRows), lxw_col_t(s.frozenColumns));
        // The selection is written for the active sheet and for any sheet whose cursor has left
        // A1. Cursor positions are 1-based, hence the -1.
        if (si == book.GetCurSheet() || s.cursorCol != 1 || s.cursorRow != 1)
            worksheet_set_selection(ws, lxw_row_t(s.cursorRow - 1), lxw_col_t(s.cursorCol - 1),
                                    lxw_row_t(s.cursorRow - 1), lxw_col_t(s.cursorCol - 1));
        // Column formats come from the same cache as cell formats, so one style always gives one
        // library format.
        failure = writeColumns(ws, s, [&formats](int style) { return formats.format(style); });
        if (failure == LXW_NO_ERROR)
            failure = writeValidations(ws, s);
        for (const WorkbookRange &m : s.merges()) {
            // The merge gets the format of its top-left cell, or the default when that cell is not
            // stored. Its text is empty, and the top-left cell's own value is written by the cell
            // loop below.
            const WorkbookCell *first = s.cell(m.col1, m.row1);
            worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                                  lxw_col_t(m.col2 - 1), "", formats.format(first ? first->style : 0));
        }
        // Only stored rows and cells are visited. A library error ends both this loop and the
        // sheet loop.
        for (int r = 1; r <= s.storedRowCount() && failure == LXW_NO_ERROR; ++r) {
            const auto &row = s.storedRow(r);
            for (int c = 1; c <= int(row.size()); ++c) {
                const WorkbookCell &cell = row[size_t(c - 1)];
                lxw_format *f = formats.format(cell.style);
                lxw_error e = LXW_NO_ERROR;
                if (cell.kind == WorkbookCell::Text)
                    e = worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), utf8(cell.text), f);
                else if (cell.kind == WorkbookCell::Number)
                    e = worksheet_write_number(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), cell.number, f);
                else if (f)   // inside a merge too: each cell keeps its own borders
                    e = worksheet_write_blank(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), f);
                // A picture is placed only after the cell's value was written without error.
                if (e == LXW_NO_ERROR && cell.image >= 0)
                    e = insertImage(ws, book, s, c, r, cell);
                if (e != LXW_NO_ERROR) {
                    failure = e;
                    break;
                }
            }
        }
    }
    // Names are defined after all sheets exist, and only while no error has occurred.
    for (const WorkbookName &n : book.definedNames()) {
        if (failure != LXW_NO_ERROR)
            break;
        failure = workbook_define_name(wb, n.name.toUtf8().constData(), n.reference.toUtf8().constData());
    }
    // workbook_close runs even after a failure so the library frees the workbook. An earlier
    // failure is reported ahead of the close result.
    const lxw_error closed = workbook_close(wb);
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR)
        return fail(QStringLiteral("不能写入%1: %2").arg(fileName, errorText(failure)));
    // The built file is copied in 64 KiB chunks. Any read or write error returns before commit.
    QFile built(temp);
    if (!built.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("不能写入%1: %2").arg(fileName, built.errorString()));
    CheckedSaveFile out(fileName);
    if (!out.open())
        return fail(QStringLiteral("不能写入%1: %2").arg(fileName, out.errorString()));
    QByteArray chunk;
    while (!(chunk = built.read(1 << 16)).isEmpty())
        if (!out.write(chunk))
            return fail(QStringLiteral("不能写入%1: %2").arg(fileName, out.errorString()));
    // read returns an empty array both at the end and on an error, so the device error is checked
    // after the loop.
    if (built.error() != QFileDevice::NoError)
        return fail(QStringLiteral("不能写入%1: %2").arg(fileName, built.errorString()));
    // Only commit puts the copy in place of the target.
    if (!out.commit())
        return fail(QStringLiteral("不能写入%1: %2").arg(fileName, out.errorString()));
    return true;
}
