#include "XlsxReader.h"

#include "ReaderBudget.h"
#include "Workbook.h"
#include "WorkbookNumberFormat.h"
#include "XlsxSheetParts.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <tuple>
#include <cmath>
#include <memory>

namespace {

constexpr zip_uint64_t kMaxEntry = 1024ull * 1024ull * 1024ull;

struct ZipCloser
{
    void operator()(zip_t *z) const { zip_discard(z); }
};

class Archive
{
public:
    bool open(const QString &fileName, QString *error)
    {
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &err);
        if (!z) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            *error = QStringLiteral("不是工作簿(应为zip压缩文件): %1").arg(QString::fromUtf8(zip_error_strerror(&ze)));
            zip_error_fini(&ze);
            return false;
        }
        m_zip.reset(z);
        return true;
    }

    bool has(const QString &name) const
    {
        return zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0) >= 0;
    }

    bool read(const QString &name, QByteArray &out, QString *error) const
    {
        zip_stat_t st;
        const QByteArray n = name.toUtf8();
        if (zip_stat(m_zip.get(), n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            *error = QStringLiteral("工作簿缺少部件: %1").arg(name);
            return false;
        }
        // Deflate never expands more than about 1,032 times: a larger size is a lie that
        // must not be allocated before the data disproves it.
        if (st.size > kMaxEntry || ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > st.comp_size * 1032 + 1024)) {
            *error = QStringLiteral("工作簿部件太大: %1").arg(name);
            return false;
        }
        zip_file_t *f = zip_fopen(m_zip.get(), n.constData(), 0);
        if (!f) {
            *error = QStringLiteral("不能打开工作簿部件%1").arg(name);
            return false;
        }
        out.resize(qsizetype(st.size));
        const zip_int64_t got = st.size ? zip_fread(f, out.data(), st.size) : 0;
        zip_fclose(f);
        if (got < 0 || zip_uint64_t(got) != st.size) {
            *error = QStringLiteral("工作簿部件已损坏: %1").arg(name);
            return false;
        }
        return true;
    }

    // The sum of the declared sizes of every entry (each checked by read() before use).
    qint64 totalSize() const
    {
        qint64 total = 0;
        const zip_int64_t n = zip_get_num_entries(m_zip.get(), 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(m_zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                continue;
            zip_uint64_t size = std::min<zip_uint64_t>(st.size, kMaxEntry);
            if (st.valid & ZIP_STAT_COMP_SIZE)
                size = std::min<zip_uint64_t>(size, st.comp_size * 1032 + 1024);
            total += qint64(size);
        }
        return total;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

// Parses in place: the document points into data, which must outlive it.
bool parse(QByteArray &data, pugi::xml_document &doc, const QString &name, QString *error)
{
    const pugi::xml_parse_result r = doc.load_buffer_inplace(data.data(), size_t(data.size()), pugi::parse_default);
    if (!r) {
        *error = QStringLiteral("工作簿部件%1不是有效的XML: %2").arg(name, QString::fromUtf8(r.description()));
        return false;
    }
    return true;
}

QString text(const pugi::xml_node &n)
{
    return QString::fromUtf8(n.text().get());
}

QString attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// A string item's text with the file format's escapes "_xHHHH_" turned back
// into their characters (writers put control characters such as a carriage
// return that way; "_x005F_" is an underscore).
QString unescapeXstring(QString t)
{
    if (!t.contains(QLatin1String("_x")))
        return t;
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == u'_' && i + 6 < t.size() && t.at(i + 1) == u'x' && t.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = t.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += t.at(i);
    }
    return out;
}

// Every <t> below the node, except the phonetic runs.
QString richText(const pugi::xml_node &si)
{
    const pugi::xml_node first = si.first_child();
    if (first && !first.next_sibling() && !strcmp(first.name(), "t"))
        return unescapeXstring(text(first));
    QString out;
    for (pugi::xml_node child : si.children()) {
        const char *name = child.name();
        if (!strcmp(name, "t"))
            out += text(child);
        else if (!strcmp(name, "r"))
            out += text(child.child("t"));
    }
    return unescapeXstring(out);
}

// "AB12" → column 28, row 12.
bool parseRef(const char *ref, int &col, int &row)
{
    col = 0;
    row = 0;
    const char *p = ref;
    while (*p == '$') ++p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        col = col * 26 + ((*p & 0xDF) - 'A' + 1);
        if (col > WorkbookSheet::MaxColumns) return false;
        ++p;
    }
    while (*p == '$') ++p;
    while (*p >= '0' && *p <= '9') {
        row = row * 10 + (*p - '0');
        if (row > WorkbookSheet::MaxRows) return false;
        ++p;
    }
    return *p == 0 && col >= 1 && row >= 1;
}

int colorOf(const pugi::xml_node &color, Workbook &book)
{
    if (!color)
        return -1;
    const QString rgb = attr(color, "rgb");
    if (rgb.size() == 8 || rgb.size() == 6) {
        bool ok = false;
        const uint v = rgb.right(6).toUInt(&ok, 16);
        if (ok)
            return book.colorIndexOf(QRgb(0xFF000000u | v), true);
    }
    if (color.attribute("indexed")) {
        static const QRgb indexed[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
        const int i = color.attribute("indexed").as_int(-1);
        const int k = i >= 8 ? i - 8 : i;
        if (k >= 0 && k < 8)
            return book.colorIndexOf(0xFF000000u | indexed[k], true);
    }
    return -1;   // theme and automatic colours show as automatic
}

int borderStyle(const QString &s)
{
    if (s == QLatin1String("hair") || s == QLatin1String("dotted")) return 1;
    if (s == QLatin1String("thin") || s == QLatin1String("dashed") || s == QLatin1String("dashDot")
        || s == QLatin1String("dashDotDot")) return 2;
    if (s == QLatin1String("medium") || s.startsWith(QLatin1String("medium"))) return 3;
    if (s == QLatin1String("thick")) return 4;
    if (s == QLatin1String("double")) return 5;
    return 0;
}

struct Font
{
    int flags = 0;
    double size = 0;
    QString name;
    int color = -1;
};

struct Styles
{
    QList<quint16> xfStyle;   // cellXfs index → our style index
};

Styles readStyles(const pugi::xml_document &doc, Workbook &book)
{
    Styles out;
    const pugi::xml_node root = doc.child("styleSheet");
    QHash<int, QString> numFmts;
    for (pugi::xml_node f : root.child("numFmts").children("numFmt"))
        numFmts.insert(f.attribute("numFmtId").as_int(), attr(f, "formatCode"));
    QList<Font> fonts;
    for (pugi::xml_node f : root.child("fonts").children("font")) {
        Font font;
        if (f.child("b") && f.child("b").attribute("val").as_bool(true)) font.flags |= WorkbookStyle::FontBold;
        if (f.child("i") && f.child("i").attribute("val").as_bool(true)) font.flags |= WorkbookStyle::FontItalic;
        if (f.child("u") && attr(f.child("u"), "val") != QLatin1String("none")) font.flags |= WorkbookStyle::FontUnderline;
        font.size = f.child("sz").attribute("val").as_double(0);
        font.name = attr(f.child("name"), "val");
        font.color = colorOf(f.child("color"), book);
        fonts.append(font);
    }
    QList<int> fills;
    for (pugi::xml_node f : root.child("fills").children("fill")) {
        const pugi::xml_node p = f.child("patternFill");
        fills.append(attr(p, "patternType") == QLatin1String("solid") ? colorOf(p.child("fgColor"), book) : -1);
    }
    struct Border { int style[4]; int color[4]; };
    QList<Border> borders;
    for (pugi::xml_node b : root.child("borders").children("border")) {
        Border border{};
        const char *sides[4] = {"left", "top", "right", "bottom"};
        for (int i = 0; i < 4; ++i) {
            const pugi::xml_node side = b.child(sides[i]);
            border.style[i] = borderStyle(attr(side, "style"));
            border.color[i] = border.style[i] ? colorOf(side.child("color"), book) : -1;
        }
        borders.append(border);
    }
    for (pugi::xml_node xf : root.child("cellXfs").children("xf")) {
        WorkbookStyle s;
        const int fontId = xf.attribute("fontId").as_int(0);
        // Font 0 is the workbook's default font: it stays "default" in our style.
        if (fontId > 0 && fontId < fonts.size()) {
            const Font &f = fonts[fontId];
            const Font &base = fonts[0];
            s.fontFlags = f.flags;
            s.fontSize = f.size != base.size ? f.size : 0;
            s.fontName = f.name != base.name ? f.name : QString();
            s.textColor = f.color;
        } else if (!fonts.isEmpty()) {
            s.fontFlags = fonts[0].flags;
        }
        const int fillId = xf.attribute("fillId").as_int(0);
        if (fillId >= 0 && fillId < fills.size())
            s.backColor = fills[fillId];
        const int borderId = xf.attribute("borderId").as_int(0);
        if (borderId >= 0 && borderId < borders.size()) {
            for (int i = 0; i < 4; ++i) {
                s.border[i] = borders[borderId].style[i];
                s.borderColor[i] = borders[borderId].color[i];
            }
        }
        const int numFmtId = xf.attribute("numFmtId").as_int(0);
        s.numberFormat = numFmts.contains(numFmtId) ? numFmts.value(numFmtId) : WorkbookNumberFormat::builtinCode(numFmtId);
        if (s.numberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            s.numberFormat.clear();
        const pugi::xml_node al = xf.child("alignment");
        const QString h = attr(al, "horizontal"), v = attr(al, "vertical");
        if (h == QLatin1String("left")) s.alignment |= WorkbookStyle::AlignLeft;
        else if (h == QLatin1String("right")) s.alignment |= WorkbookStyle::AlignRight;
        else if (h == QLatin1String("center") || h == QLatin1String("centerContinuous")) s.alignment |= WorkbookStyle::AlignHCenter;
        if (v == QLatin1String("top")) s.alignment |= WorkbookStyle::AlignTop;
        else if (v == QLatin1String("center")) s.alignment |= WorkbookStyle::AlignVCenter;
        else if (v == QLatin1String("bottom")) s.alignment |= WorkbookStyle::AlignBottom;
        out.xfStyle.append(quint16(std::max(book.styleIndex(s), 0)));
    }
    return out;
}

QString resolveTarget(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString t = target;
    QString base = QStringLiteral("xl/");
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        base.clear();
    }
    return base + t;
}

QString refName(int col, int row)
{
    QString letters;
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

QString rangeName(const WorkbookRange &r)
{
    return refName(r.col1, r.row1) + u':' + refName(r.col2, r.row2);
}

bool readSheet(const pugi::xml_document &doc, const Styles &styles, const QStringList &shared, WorkbookSheet &sheet,
               ReaderBudget &budget, QString *error)
{
    const pugi::xml_node ws = doc.child("worksheet");
    if (!ws) {
        *error = QStringLiteral("工作表部件中没有工作表");
        return false;
    }
    // Cells go straight into the sheet at its largest size; the size is cut to
    // the used range at the end.
    sheet.setColumnCount(WorkbookSheet::MaxColumns);
    sheet.setRowCount(WorkbookSheet::MaxRows);
    int maxCol = 1, maxRow = 1;
    int rowNumber = 0;
    for (pugi::xml_node row : ws.child("sheetData").children("row")) {
        rowNumber = row.attribute("r").as_int(rowNumber + 1);
        if (rowNumber < 1 || rowNumber > WorkbookSheet::MaxRows) {
            *error = QStringLiteral("行号超出范围");
            return false;
        }
        int colNumber = 0;
        for (pugi::xml_node c : row.children("c")) {
            int col = colNumber + 1, r = rowNumber;
            const pugi::xml_attribute ref = c.attribute("r");
            if (ref && !parseRef(ref.value(), col, r)) {
                *error = QStringLiteral("无效的单元格引用%1").arg(QString::fromUtf8(ref.value()));
                return false;
            }
            if (!ref && col > WorkbookSheet::MaxColumns) {
                *error = QStringLiteral("列数太多");
                return false;
            }
            colNumber = col;
            WorkbookCell cell;
            const int xf = c.attribute("s").as_int(0);
            if (xf > 0 && xf < styles.xfStyle.size())
                cell.style = styles.xfStyle[xf];
            const std::string_view type = c.attribute("t").value();
            const pugi::xml_node v = c.child("v");
            if (type == "s") {
                const int index = v.text().as_int(-1);
                if (index < 0 || index >= shared.size()) {
                    *error = QStringLiteral("共享字符串%1超出范围").arg(index);
                    return false;
                }
                cell.text = shared[index];
            } else if (type == "inlineStr") {
                cell.text = richText(c.child("is"));
            } else if (type == "str" || type == "e" || type == "d") {
                cell.text = text(v);
            } else if (type == "b") {
                cell.text = v.text().as_int() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (v) {
                // Locale-independent: the file always writes a '.'.
                const char *raw = v.text().get();
                const char *rawEnd = raw + strlen(raw);
                double number = 0;
                const auto parsed = std::from_chars(raw, rawEnd, number);
                if (parsed.ec == std::errc() && parsed.ptr == rawEnd && parsed.ptr != raw) {
                    cell.kind = WorkbookCell::Number;
                    cell.number = number;
                } else {
                    cell.text = QString::fromUtf8(raw);
                }
            }
            if (cell.kind != WorkbookCell::Number)
                cell.kind = cell.text.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
            if (cell.isBlank())
                continue;
            maxCol = std::max(maxCol, col);
            maxRow = std::max(maxRow, r);
            // A shared string is shared, not copied: only the cell's own text costs.
            if (!budget.charge(sheet.growthOf(col, r)) || (type != "s" && !budget.charge(cell.text.size() * 2))) {
                *error = budget.error();
                return false;
            }
            sheet.cellRef(col, r) = std::move(cell);
        }
    }
    QList<WorkbookRange> merges;
    for (pugi::xml_node m : ws.child("mergeCells").children("mergeCell")) {
        const QString ref = attr(m, "ref");
        const QStringList corners = ref.split(u':');
        WorkbookRange range;
        if (corners.size() != 2 || !parseRef(corners[0].toLatin1().constData(), range.col1, range.row1)
            || !parseRef(corners[1].toLatin1().constData(), range.col2, range.row2)) {
            *error = QStringLiteral("无效的合并区域%1").arg(ref);
            return false;
        }
        if (range.col1 > range.col2) std::swap(range.col1, range.col2);
        if (range.row1 > range.row2) std::swap(range.row1, range.row2);
        maxCol = std::max(maxCol, range.col2);
        maxRow = std::max(maxRow, range.row2);
        if (range.isSingleCell())
            continue;
        // The list, the sheet's index and the sweep's maps.
        if (!budget.charge(3 * 64)) {
            *error = budget.error();
            return false;
        }
        merges.append(range);
    }
    sheet.setColumnCount(maxCol);
    sheet.setRowCount(maxRow);
    // A merge given twice is one merge; any other overlap is a damaged file (the
    // spreadsheet programs refuse it too).
    std::sort(merges.begin(), merges.end(), [](const WorkbookRange &a, const WorkbookRange &b) {
        return std::tie(a.row1, a.col1, a.row2, a.col2) < std::tie(b.row1, b.col1, b.row2, b.col2);
    });
    merges.erase(std::unique(merges.begin(), merges.end()), merges.end());
    int first = 0, second = 0;
    if (WorkbookSheet::findOverlap(merges, &first, &second)) {
        *error = QStringLiteral("合并区域%1与%2重叠").arg(rangeName(merges[first]), rangeName(merges[second]));
        return false;
    }
    sheet.setMerges(std::move(merges));
    for (pugi::xml_node col : ws.child("cols").children("col")) {
        const int first = std::max(col.attribute("min").as_int(0), 1);
        const int last = std::min(col.attribute("max").as_int(0), maxCol);
        const double width = col.attribute("width").as_double(-1);
        if (width < 0 || !col.attribute("customWidth").as_bool(true))
            continue;
        if (!budget.charge(64)) {
            *error = budget.error();
            return false;
        }
        sheet.columnWidths.insertRange(first, last, int(std::lround(width * 7.0)));
    }
    const auto xfStyle = [&styles](int xf) { return xf > 0 && xf < styles.xfStyle.size() ? int(styles.xfStyle[xf]) : 0; };
    if (!readSheetParts(ws, xfStyle, sheet, error))
        return false;
    const pugi::xml_node view = ws.child("sheetViews").child("sheetView");
    sheet.showGridLines = view.attribute("showGridLines").as_bool(true);
    int cc = 1, cr = 1;
    if (parseRef(view.child("selection").attribute("activeCell").value(), cc, cr) && sheet.inside(cc, cr)) {
        sheet.cursorCol = cc;
        sheet.cursorRow = cr;
    }
    return true;
}

} // namespace

bool XlsxReader::read(const QString &fileName, Workbook &book, QString *errorOut)
{
    QString scratch;
    QString *error = errorOut ? errorOut : &scratch;
    if (!QFile::exists(fileName)) {
        *error = QStringLiteral("文件不存在: %1").arg(fileName);
        return false;
    }
    Archive zip;
    if (!zip.open(fileName, error))
        return false;
    ReaderBudget budget(zip.totalSize(), QStringLiteral("工作簿"));
    // Each document is parsed in place and keeps its own buffer.
    QByteArray wbData, relData;
    pugi::xml_document wbDoc, relDoc;
    if (!zip.read(QStringLiteral("xl/workbook.xml"), wbData, error) || !parse(wbData, wbDoc, QStringLiteral("xl/workbook.xml"), error))
        return false;
    QHash<QString, QString> targets;
    if (zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), relData, error) && parse(relData, relDoc, QStringLiteral("xl/_rels/workbook.xml.rels"), error))
        for (pugi::xml_node rel : relDoc.child("Relationships").children("Relationship"))
            targets.insert(attr(rel, "Id"), resolveTarget(attr(rel, "Target")));

    QStringList shared;
    if (zip.has(QStringLiteral("xl/sharedStrings.xml"))) {
        QByteArray data;
        pugi::xml_document doc;
        if (!zip.read(QStringLiteral("xl/sharedStrings.xml"), data, error) || !parse(data, doc, QStringLiteral("xl/sharedStrings.xml"), error))
            return false;
        for (pugi::xml_node si : doc.child("sst").children("si"))
            shared.append(richText(si));
    }

    Workbook loaded;
    Styles styles;
    if (zip.has(QStringLiteral("xl/styles.xml"))) {
        QByteArray data;
        pugi::xml_document doc;
        if (!zip.read(QStringLiteral("xl/styles.xml"), data, error) || !parse(data, doc, QStringLiteral("xl/styles.xml"), error))
            return false;
        styles = readStyles(doc, loaded);
    }

    QList<WorkbookSheet> sheets;
    for (pugi::xml_node s : wbDoc.child("workbook").child("sheets").children("sheet")) {
        const QString name = attr(s, "name");
        const QString rid = QString::fromUtf8(s.attribute("r:id").value());
        const QString part = targets.value(rid);
        if (part.isEmpty() || !zip.has(part)) {
            *error = QStringLiteral("工作表\"%1\"没有工作表部件").arg(name);
            return false;
        }
        QByteArray data;
        pugi::xml_document doc;
        if (!zip.read(part, data, error) || !parse(data, doc, name, error))
            return false;
        WorkbookSheet sheet(name, 0, 0);
        if (!readSheet(doc, styles, shared, sheet, budget, error)) {
            *error = QStringLiteral("工作表\"%1\": %2").arg(name, *error);
            return false;
        }
        sheets.append(std::move(sheet));
        if (sheets.size() > Workbook::MaxSheets) {
            *error = QStringLiteral("工作表太多");
            return false;
        }
    }
    if (sheets.isEmpty()) {
        *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    const int active = wbDoc.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").as_int(0);
    for (int i = 0; i < sheets.size(); ++i) {
        if (i == 0)
            *loaded.sheetForWriting(0) = std::move(sheets[0]);
        else
            loaded.InsertSheet(QString());
        if (i > 0)
            *loaded.sheetForWriting(i) = std::move(sheets[i]);
    }
    loaded.SetCurSheet(active >= 0 && active < sheets.size() ? active : 0);
    readDefinedNames(wbDoc.child("workbook"), loaded);
    book.takeContents(std::move(loaded));
    return true;
}
