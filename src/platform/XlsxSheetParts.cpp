/*
 * Moves the details of a sheet beyond its cell values between the in-memory WorkbookSheet and
 * .xlsx. The writers turn column widths and column-style runs into libxlsxwriter column calls, and
 * validations into data-validation calls. The readers walk the pugixml nodes of a worksheet and a
 * workbook to rebuild column styles, frozen panes, validations and defined names. A small range
 * parser turns A1-style text into 1-based columns and rows, and the writers shift these to the
 * library's 0-based indexes. A bad validation range ends reading with an error text, and
 * validation kinds other than list and any-value are skipped.
 */
#include "XlsxSheetParts.h"

#include "Workbook.h"

#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace {

// "AB12" or "$AB$12" → column 28, row 12; a whole column "A:A" or row "2:2"
// side gives the sheet's edge for the missing part.
bool parseCorner(const QString &text, int &col, int &row, bool first)
{
    // Both outputs start at zero because the loops below build them up one character at a time.
    col = 0;
    row = 0;
    int i = 0;
    const int n = int(text.size());
    // One optional $ before the letters and one before the digits are accepted and ignored, so
    // absolute and relative references parse alike.
    if (i < n && text[i] == u'$') ++i;
    bool letters = false, digits = false;
    // Letters count in base 26 with no zero digit: A is 1, Z is 26, AA is 27. The below-128 test
    // keeps non-ASCII letters out of the arithmetic.
    while (i < n && text[i].isLetter() && text[i].unicode() < 128) {
        col = col * 26 + (text[i].toUpper().unicode() - 'A' + 1);
        // Checking inside the loop stops a long run of letters before the count can overflow int;
        // the digit loop does the same for rows.
        if (col > WorkbookSheet::MaxColumns) return false;
        letters = true;
        ++i;
    }
    if (i < n && text[i] == u'$') ++i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        row = row * 10 + (text[i].unicode() - '0');
        if (row > WorkbookSheet::MaxRows) return false;
        digits = true;
        ++i;
    }
    // Text left over after the digits, or a side with neither letters nor digits (an empty side or
    // a lone $), is rejected.
    if (i != n || (!letters && !digits))
        return false;
    // A digits-only side is a whole row and a letters-only side is a whole column. The first
    // corner takes 1 for the missing part and the second takes the sheet's maximum, so "2:2" spans
    // every column of row 2.
    if (!letters) col = first ? 1 : WorkbookSheet::MaxColumns;
    if (!digits) row = first ? 1 : WorkbookSheet::MaxRows;
    // This refuses a zero row such as "A0", which parses to row 0.
    return row >= 1 && col >= 1;
}

bool parseRange(const QString &text, WorkbookRange &r)
{
    // A single reference is parsed as both a first and a second corner. The two agree only when
    // letters and digits are both present, so "A" (column 1, rows 1 to max) and "5" are refused as
    // single cells.
    const QStringList corners = text.split(u':');
    if (corners.size() == 1)
        return parseCorner(corners[0], r.col1, r.row1, true) && parseCorner(corners[0], r.col2, r.row2, false)
            && r.col1 == r.col2 && r.row1 == r.row2;
    // More than one colon, or a side that does not parse, refuses the range.
    if (corners.size() != 2 || !parseCorner(corners[0], r.col1, r.row1, true)
        || !parseCorner(corners[1], r.col2, r.row2, false))
        return false;
    // Reversed corners such as "C5:A1" are swapped, so col1 <= col2 and row1 <= row2 hold for
    // callers.
    if (r.col1 > r.col2) std::swap(r.col1, r.col2);
    if (r.row1 > r.row2) std::swap(r.row1, r.row2);
    return true;
}

// A missing attribute gives pugixml's empty value, so the result is an empty string.
QString attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

uint8_t onOff(bool on)
{
    return on ? LXW_VALIDATION_ON : LXW_VALIDATION_OFF;
}

} // namespace

// Each width key k adds the cuts k and k+1, and each style run first..last adds first and last+1.
// After sorting and removing duplicates, neighbouring cuts bound pieces in which the width and the
// style are constant.
lxw_error writeColumns(lxw_worksheet *ws, const WorkbookSheet &sheet, const std::function<lxw_format *(int)> &format)
{
    // Cut the columns where a width or a format changes; each piece is one <col>.
    QList<int> cuts;
    for (auto it = sheet.columnWidths.cbegin(); it != sheet.columnWidths.cend(); ++it)
        cuts << it.key() << it.key() + 1;
    for (const WorkbookColumnStyles::Run &r : sheet.columnStyles.runs())
        cuts << r.first << r.last + 1;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Example: a width on column 3 and a style run 2..5 give cuts 2, 3, 4, 6. That makes the
    // pieces 2..2, 3..3 and 4..5.
    for (int i = 0; i + 1 < cuts.size(); ++i) {
        const int first = cuts[i], last = cuts[i + 1] - 1;
        // Pieces reaching outside 1..MaxColumns come from out-of-range keys and are not passed to
        // the library.
        if (first < 1 || last > WorkbookSheet::MaxColumns)
            continue;
        // A width key always makes a one-column piece, so looking up only the first column finds
        // every width. The run edges are cuts, so the first column's style holds for the whole
        // piece.
        const auto width = sheet.columnWidths.constFind(first);
        const int style = sheet.columnStyles.styleOf(first);
        lxw_format *f = style ? format(style) : nullptr;
        lxw_error e = LXW_NO_ERROR;
        // Widths go out in pixels, with negatives raised to 0. A piece with a format but no width
        // keeps the default width. A piece with neither, such as a gap between runs, writes
        // nothing.
        if (width != sheet.columnWidths.cend())
            e = worksheet_set_column_pixels(ws, lxw_col_t(first - 1), lxw_col_t(last - 1), uint32_t(std::max(0, width.value())), f);
        else if (f)
            e = worksheet_set_column(ws, lxw_col_t(first - 1), lxw_col_t(last - 1), LXW_DEF_COL_WIDTH, f);
        // The first library error stops the loop and is handed back to the caller.
        if (e != LXW_NO_ERROR)
            return e;
    }
    return LXW_NO_ERROR;
}

lxw_error writeValidations(lxw_worksheet *ws, const WorkbookSheet &sheet)
{
    // dv holds only pointers into these arrays, so they are declared per iteration and stay alive
    // up to the library call.
    for (const WorkbookValidation &v : sheet.validations) {
        // Zero-initialised, so every field not set below stays zero and each text pointer stays
        // null unless its text is set.
        lxw_data_validation dv{};
        const QByteArray formula = v.formula1.toUtf8();
        const QByteArray inputTitle = v.inputTitle.toUtf8(), inputMessage = v.inputMessage.toUtf8();
        const QByteArray errorTitle = v.errorTitle.toUtf8(), errorMessage = v.errorMessage.toUtf8();
        switch (v.type) {
        case WorkbookValidation::List:
            dv.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
            dv.value_formula = const_cast<char *>(formula.constData());
            break;
        case WorkbookValidation::AnyValue:
            dv.validate = LXW_VALIDATION_TYPE_ANY;
            break;
        // Any other kind ends the whole write with a parameter error. readSheetParts keeps only
        // the list and any-value kinds.
        default:
            return LXW_ERROR_PARAMETER_VALIDATION;
        }
        dv.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
        dv.error_type = v.alertStyle == WorkbookValidation::Warning ? LXW_VALIDATION_ERROR_TYPE_WARNING
            : v.alertStyle == WorkbookValidation::Information    ? LXW_VALIDATION_ERROR_TYPE_INFORMATION
                                                                 : LXW_VALIDATION_ERROR_TYPE_STOP;
        dv.ignore_blank = onOff(v.ignoreBlank);
        dv.dropdown = onOff(v.inCellDropdown);
        dv.show_input = onOff(v.showInput);
        dv.show_error = onOff(v.showError);
        // An empty text leaves its pointer null rather than pointing at an empty string.
        if (!v.inputTitle.isEmpty()) dv.input_title = const_cast<char *>(inputTitle.constData());
        if (!v.inputMessage.isEmpty()) dv.input_message = const_cast<char *>(inputMessage.constData());
        if (!v.errorTitle.isEmpty()) dv.error_title = const_cast<char *>(errorTitle.constData());
        if (!v.errorMessage.isEmpty()) dv.error_message = const_cast<char *>(errorMessage.constData());
        // The sheet's 1-based corners become the library's 0-based ones, hence the -1 on each.
        const lxw_error e = worksheet_data_validation_range(ws, lxw_row_t(v.range.row1 - 1), lxw_col_t(v.range.col1 - 1),
                                                            lxw_row_t(v.range.row2 - 1), lxw_col_t(v.range.col2 - 1), &dv);
        if (e != LXW_NO_ERROR)
            return e;
    }
    return LXW_NO_ERROR;
}

bool readSheetParts(const pugi::xml_node &ws, const std::function<int(int)> &xfStyle, WorkbookSheet &sheet, QString *error)
{
    // min and max are clamped into 1..MaxColumns. A missing max reads as 0, so that <col> fails
    // the first <= last test and is skipped.
    for (pugi::xml_node col : ws.child("cols").children("col")) {
        const int first = std::max(col.attribute("min").as_int(0), 1);
        const int last = std::min(col.attribute("max").as_int(0), WorkbookSheet::MaxColumns);
        // xfStyle maps the file's cellXfs index to a style index. Only positive results are
        // stored, so a mapping to 0 adds nothing.
        const int style = xfStyle(col.attribute("style").as_int(0));
        if (style > 0 && first <= last)
            sheet.columnStyles.set(first, last, style);
    }
    // Only the first sheetView's pane is read. A missing pane gives an empty state, and the frozen
    // counts are then left untouched.
    const pugi::xml_node pane = ws.child("sheetViews").child("sheetView").child("pane");
    const QString state = attr(pane, "state");
    if (state == QLatin1String("frozen") || state == QLatin1String("frozenSplit")) {
        // Split counts are read as doubles, truncated, and clamped to the sheet's limits.
        sheet.frozenRows = std::clamp(int(pane.attribute("ySplit").as_double(0)), 0, WorkbookSheet::MaxRows);
        sheet.frozenColumns = std::clamp(int(pane.attribute("xSplit").as_double(0)), 0, WorkbookSheet::MaxColumns);
    }
    for (pugi::xml_node dv : ws.child("dataValidations").children("dataValidation")) {
        WorkbookValidation v;
        const QString type = attr(dv, "type");
        if (type == QLatin1String("list"))
            v.type = WorkbookValidation::List;
        else if (type.isEmpty() || type == QLatin1String("none"))
            v.type = WorkbookValidation::AnyValue;
        else
            continue;   // kinds the program never makes are not kept
        const QString style = attr(dv, "errorStyle");
        v.alertStyle = style == QLatin1String("warning") ? WorkbookValidation::Warning
            : style == QLatin1String("information")      ? WorkbookValidation::Information
                                                         : WorkbookValidation::Stop;
        v.op = WorkbookValidation::Between;
        // Each flag missing from the file reads as false.
        v.ignoreBlank = dv.attribute("allowBlank").as_bool(false);
        // The file's flag is the other way round: set, it hides the drop-down.
        v.inCellDropdown = !dv.attribute("showDropDown").as_bool(false);
        v.showInput = dv.attribute("showInputMessage").as_bool(false);
        v.showError = dv.attribute("showErrorMessage").as_bool(false);
        v.inputTitle = attr(dv, "promptTitle");
        v.inputMessage = attr(dv, "prompt");
        v.errorTitle = attr(dv, "errorTitle");
        v.errorMessage = attr(dv, "error");
        const QString ime = attr(dv, "imeMode");
        v.imeMode = ime == QLatin1String("on") ? WorkbookValidation::ImeOn
            : ime == QLatin1String("off")      ? WorkbookValidation::ImeOff
                                               : WorkbookValidation::ImeNoControl;
        // An empty formula leaves formula1 untouched; otherwise the stored text starts with '='.
        const QString formula = QString::fromUtf8(dv.child("formula1").text().get());
        if (!formula.isEmpty())
            v.formula1 = u'=' + formula;
        // sqref may list several ranges separated by spaces, and each one gets its own copy of the
        // rule. For example, "A1:A5 C1" yields two validations with the same settings.
        const QStringList refs = attr(dv, "sqref").split(u' ', Qt::SkipEmptyParts);
        for (const QString &ref : refs) {
            // One bad range ends the read and sets *error. Validations appended before it stay in
            // the sheet.
            if (!parseRange(ref, v.range)) {
                *error = QStringLiteral("无效的数据有效性区域%1").arg(ref);
                return false;
            }
            // Files never hold two over one cell; they are taken as they come.
            sheet.validations.append(v);
        }
    }
    return true;
}

// Sheet names are collected in file order, so localSheetId, an index into that order, can be
// turned into a name.
void readDefinedNames(const pugi::xml_node &workbook, Workbook &book)
{
    QStringList sheetNames;
    for (pugi::xml_node s : workbook.child("sheets").children("sheet"))
        sheetNames << attr(s, "name");
    for (pugi::xml_node n : workbook.child("definedNames").children("definedName")) {
        QString name = attr(n, "name");
        if (name.isEmpty() || name.startsWith(QLatin1String("_xlnm.")))
            continue;   // print areas and filters are not names the program adds
        const pugi::xml_attribute local = n.attribute("localSheetId");
        if (local) {
            const int i = local.as_int(-1);
            // An index outside the list drops the name rather than attaching it to some sheet.
            if (i < 0 || i >= sheetNames.size())
                continue;
            // For example, Total local to sheet 0 named Data becomes Data!Total.
            name = sheetNames[i] + u'!' + name;
        }
        // The reference is kept with a leading '='.
        book.definedNamesForWriting().append({name, u'=' + QString::fromUtf8(n.text().get())});
    }
}
