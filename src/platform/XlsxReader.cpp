#include "XlsxReader.h"

#include "GuardedXmlSource.h"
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
#include <functional>
#include <limits>

namespace {

constexpr zip_uint64_t kMaxEntry = 1024ull * 1024ull * 1024ull;
constexpr qsizetype kInflateBytes = 256 * 1024;
// A part parsed as one document holds many times its size (a node for each
// element, attribute and text): such parts (the workbook's list of sheets,
// its styles, and a sheet in a shape the piecewise read leaves) are refused
// above this size, and charge the budget for what parsing them holds.
constexpr qsizetype kMaxWholePart = 16 * 1024 * 1024;
constexpr qint64 kParseBytesPerByte = 20;
// What a spreadsheet program writes stays far below these: a cell holds at
// most 32,767 characters, a formula 8,192.
const GuardedXmlSource::Limits kPartLimits{4 * 1024 * 1024, 16 * 1024 * 1024, 4 * 1024 * 1024};

// One entry of the archive as a device, inflated as it is read and held to the
// size it declares.
class ZipEntryDevice : public QIODevice
{
public:
    ~ZipEntryDevice() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    bool openEntry(zip_t *zip, const QByteArray &name)
    {
        zip_stat_t st;
        if (zip_stat(zip, name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        // Deflate never expands more than about 1,032 times: a larger size is a lie.
        if (st.size > kMaxEntry || ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > st.comp_size * 1032 + 1024))
            return false;
        m_size = st.size;
        m_file = zip_fopen(zip, name.constData(), 0);
        return m_file && QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_done)
            return m_failed ? -1 : 0;
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (got > 0)
            m_read += zip_uint64_t(got);
        if (got < 0 || m_read > m_size || (got == 0 && m_read != m_size))
            m_failed = true;
        if (got <= 0 || m_failed)
            m_done = true;
        return m_failed ? -1 : got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file = nullptr;
    zip_uint64_t m_size = 0;
    zip_uint64_t m_read = 0;
    bool m_done = false;
    bool m_failed = false;
};

// One XML part of the archive, inflated piece by piece through the guard of
// every XML reader of outside files: UTF-8 only, no document type, no value,
// tag or run of text past kPartLimits and no nesting past the depth of
// ReaderBudget, each refused at the piece that passes it.
class EntryStream
{
public:
    bool open(zip_t *zip, const QByteArray &name)
    {
        if (!m_device.openEntry(zip, name))
            return false;
        m_guard = std::make_unique<GuardedXmlSource>(m_device, GuardedXmlSource::Encoding::Utf8, kPartLimits,
                                                     QString::fromUtf8(name));
        return m_guard->openReadOnly();
    }
    // Appends the next piece to buffer; false at the end or on an error (failed() tells).
    bool more(QByteArray &buffer)
    {
        if (m_done)
            return false;
        const qsizetype at = buffer.size();
        buffer.resize(at + kInflateBytes);
        const qint64 got = m_guard->read(buffer.data() + at, kInflateBytes);
        buffer.resize(at + std::max<qint64>(got, 0));
        if (got <= 0) {
            m_done = true;
            m_failed = got < 0 || m_device.failed() || m_guard->refused();
            return false;
        }
        return true;
    }
    bool failed() const { return m_failed; }
    // Why the guard refused the part; empty when it did not.
    QString refusal() const { return m_guard ? m_guard->refusal() : QString(); }

private:
    ZipEntryDevice m_device;
    std::unique_ptr<GuardedXmlSource> m_guard;
    bool m_done = false;
    bool m_failed = false;
};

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
        EntryStream in;
        if (!in.open(m_zip.get(), n)) {
            *error = QStringLiteral("不能打开工作簿部件%1").arg(name);
            return false;
        }
        out.clear();
        while (in.more(out)) {
            if (out.size() > kMaxWholePart) {
                *error = QStringLiteral("工作簿部件%1太大: 整体读入的部件不能超过%2 MB")
                             .arg(name)
                             .arg(kMaxWholePart / (1024 * 1024));
                return false;
            }
        }
        if (in.failed()) {
            *error = in.refusal().isEmpty() ? QStringLiteral("工作簿部件已损坏: %1").arg(name)
                                            : QStringLiteral("工作簿部件%1不能读取: %2").arg(name, in.refusal());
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

    zip_t *handle() const { return m_zip.get(); }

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

// A part read whole (within kMaxWholePart), charged to budget at what
// parsing it holds, then parsed in place into doc (data must outlive it).
bool readWholePart(const Archive &zip, const QString &name, QByteArray &data, pugi::xml_document &doc,
                   ReaderBudget &budget, QString *error)
{
    if (!zip.read(name, data, error))
        return false;
    if (!budget.charge(data.size(), kParseBytesPerByte)) {
        *error = budget.error();
        return false;
    }
    return parse(data, doc, name, error);
}

// What one shared string holds in the whole read: its QString in the list
// (and the list's room to grow, up to as much again) and its text.
qint64 sharedStringBytes(qsizetype Chars)
{
    return ReaderBudget::TextBytes(Chars) + ReaderBudget::TextObjectBytes;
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
        // Sizes outside what a sheet can show (1 to 409 points) are left to
        // the default, as the model and its byte form take no others.
        const double size = f.child("sz").attribute("val").as_double(0);
        font.size = size >= 1 && size <= 409 ? size : 0;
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

// The value of cell c as a sheet holds it: its style, and its text or number.
// Shared(index, text) gives shared string index (false when there is none).
template <typename SharedText>
bool decodeCell(const pugi::xml_node &c, const Styles &styles, const SharedText &Shared, WorkbookCell &cell,
                QString *error)
{
    const int xf = c.attribute("s").as_int(0);
    if (xf > 0 && xf < styles.xfStyle.size())
        cell.style = styles.xfStyle[xf];
    const std::string_view type = c.attribute("t").value();
    const pugi::xml_node v = c.child("v");
    if (type == "s") {
        const int index = v.text().as_int(-1);
        if (!Shared(index, cell.text)) {
            *error = QStringLiteral("共享字符串%1超出范围").arg(index);
            return false;
        }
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
    return true;
}

// Whether cell c is a shared string (its text then costs nothing of its own).
bool isSharedCell(const pugi::xml_node &c)
{
    return std::string_view(c.attribute("t").value()) == "s";
}

// What reading a sheet's rows keeps from one batch of rows to the next.
struct SheetCells
{
    int maxCol = 1, maxRow = 1;
    int rowNumber = 0;
};

// The rows under parent (the <sheetData>, or a batch of its rows) into sheet,
// which stands at its largest size until finishSheet.
bool readRows(const pugi::xml_node &parent, const Styles &styles, const QStringList &shared, WorkbookSheet &sheet,
              SheetCells &at, ReaderBudget &budget, QString *error)
{
    for (pugi::xml_node row : parent.children("row")) {
        at.rowNumber = row.attribute("r").as_int(at.rowNumber + 1);
        if (at.rowNumber < 1 || at.rowNumber > WorkbookSheet::MaxRows) {
            *error = QStringLiteral("行号超出范围");
            return false;
        }
        int colNumber = 0;
        for (pugi::xml_node c : row.children("c")) {
            int col = colNumber + 1, r = at.rowNumber;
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
            const auto sharedText = [&shared](int Index, QString &Text) {
                if (Index < 0 || Index >= shared.size())
                    return false;
                Text = shared[Index];
                return true;
            };
            if (!decodeCell(c, styles, sharedText, cell, error))
                return false;
            if (cell.isBlank())
                continue;
            at.maxCol = std::max(at.maxCol, col);
            at.maxRow = std::max(at.maxRow, r);
            // A shared string is shared, not copied: only the cell's own text costs.
            if (!budget.charge(sheet.growthOf(col, r)) || (!isSharedCell(c) && !budget.charge(cell.text.size() * 2))) {
                *error = budget.error();
                return false;
            }
            sheet.cellRef(col, r) = std::move(cell);
        }
    }
    return true;
}

// Everything of worksheet ws but its rows; the sheet is cut to its used range.
bool finishSheet(const pugi::xml_node &ws, const Styles &styles, WorkbookSheet &sheet, SheetCells &at,
                 ReaderBudget &budget, QString *error)
{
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
        at.maxCol = std::max(at.maxCol, range.col2);
        at.maxRow = std::max(at.maxRow, range.row2);
        if (range.isSingleCell())
            continue;
        // The list, the sheet's index and the sweep's maps.
        if (!budget.charge(3 * 64)) {
            *error = budget.error();
            return false;
        }
        merges.append(range);
    }
    sheet.setColumnCount(at.maxCol);
    sheet.setRowCount(at.maxRow);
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
        const int last = std::min(col.attribute("max").as_int(0), at.maxCol);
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
    SheetCells at;
    return readRows(ws.child("sheetData"), styles, shared, sheet, at, budget, error)
        && finishSheet(ws, styles, sheet, at, budget, error);
}

} // namespace

namespace {

// The largest head or tail of a part, and the largest row (or shared string),
// the row reader holds and parses at once; a part beyond them is left to the
// whole read. A parsed row takes many times its text, so a row stays small:
// a spreadsheet program's rows are a few kilobytes.
constexpr qsizetype kMaxPiece = 4 * 1024 * 1024;
constexpr qsizetype kMaxRow = 1024 * 1024;
// The rows (or shared strings) parsed at once.
constexpr qsizetype kBatchBytes = 64 * 1024;
// What reading an entry holds besides the piece in hand: the guard's chunk
// and its UTF-8 form, and the inflater's window and buffers.
constexpr qint64 kEntryStreamBytes = 768 * 1024;

bool isTagEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

bool startsTag(const QByteArray &b, qsizetype at, const QByteArray &tag)
{
    return b.size() > at + tag.size() && !memcmp(b.constData() + at, tag.constData(), size_t(tag.size()))
        && isTagEnd(b.at(at + tag.size()));
}

// The '>' that ends the tag starting at at (quotes respected), or -1 when it is not in b yet.
qsizetype tagEnd(const QByteArray &b, qsizetype at)
{
    char quote = 0;
    for (qsizetype i = at; i < b.size(); ++i) {
        const char c = b.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

bool hasDeclaration(const char *p, qsizetype n)
{
    const char *end = p + n;
    for (const char *q = p; q + 1 < end; ++q) {
        q = static_cast<const char *>(memchr(q, '<', size_t(end - q - 1)));
        if (!q)
            return false;
        if (q[1] == '!' || q[1] == '?')
            return true;
    }
    return false;
}

// The parts of one XML entry: its head up to and with the start tag of
// container, its container's child elements named element in batches (each
// batch the children of one parsed node), and what follows the container.
// False for anything else between the children, a declaration or comment
// among them, a head or tail above kMaxPiece, a child above kMaxRow or a
// damaged entry.
struct EntryParts
{
    QByteArray head;
    QByteArray tail;
    bool selfClosing = false;
    bool stopped = false; // batch asked to stop
    // Charged with the most the read itself holds at once (the stream, the
    // piece, a batch's copy and its parsed nodes), beside what the batches
    // charge for what they keep; when it is spent the read stops and the
    // budget says why.
    ReaderBudget *budget = nullptr;
    qint64 working = 0;

    bool holdWorking(qint64 bytes)
    {
        if (!budget || bytes <= working)
            return true;
        if (!budget->charge(bytes - working))
            return false;
        working = bytes;
        return true;
    }

    bool read(EntryStream &in, const QByteArray &container, const QByteArray &element,
              const std::function<bool(const pugi::xml_node &Parent, bool &Stop)> &batch)
    {
        const bool ok = readParts(in, container, element, batch);
        // The working buffers are freed by now; what the batches kept stays charged.
        if (budget)
            budget->release(working);
        working = 0;
        return ok;
    }

private:
    bool readParts(EntryStream &in, const QByteArray &container, const QByteArray &element,
                   const std::function<bool(const pugi::xml_node &Parent, bool &Stop)> &batch)
    {
        const QByteArray open = '<' + container, close = "</" + container + '>', child = '<' + element,
                         childClose = "</" + element + '>';
        QByteArray buf;
        qsizetype pos = 0;
        // The head.
        for (;;) {
            const qsizetype at = buf.indexOf(open);
            if (at >= 0 && buf.size() > at + open.size()) {
                if (!isTagEnd(buf.at(at + open.size())))
                    return false;
                const qsizetype end = tagEnd(buf, at);
                if (end >= 0) {
                    selfClosing = buf.at(end - 1) == '/';
                    head = buf.left(end + 1);
                    // A DOCTYPE or comment in the head is left to the whole read.
                    if (head.contains("<!"))
                        return false;
                    pos = end + 1;
                    break;
                }
            }
            if (buf.size() > kMaxPiece || !in.more(buf) || !holdWorking(kEntryStreamBytes + buf.capacity()))
                return false;
        }
        if (!selfClosing) {
            qsizetype batchStart = pos, batchEnd = pos;
            const auto flush = [&]() {
                if (batchEnd == batchStart)
                    return true;
                if (!holdWorking(kEntryStreamBytes + buf.capacity() + (batchEnd - batchStart + 8) * (1 + kParseBytesPerByte)))
                    return false;
                QByteArray doc;
                doc.reserve(batchEnd - batchStart + 8);
                doc.append("<b>").append(buf.constData() + batchStart, batchEnd - batchStart).append("</b>");
                pugi::xml_document d;
                if (!d.load_buffer_inplace(doc.data(), size_t(doc.size()), pugi::parse_default))
                    return false;
                bool stop = false;
                if (!batch(d.child("b"), stop))
                    return false;
                stopped = stop;
                batchStart = batchEnd;
                return true;
            };
            for (;;) {
                while (pos < buf.size() && (buf.at(pos) == ' ' || buf.at(pos) == '\t' || buf.at(pos) == '\r'
                                            || buf.at(pos) == '\n'))
                    ++pos;
                if (batchEnd == batchStart)
                    batchStart = batchEnd = pos;
                qsizetype end = -1;
                const qsizetype left = buf.size() - pos;
                const bool whole = left >= close.size() && !memcmp(buf.constData() + pos, close.constData(), size_t(close.size()));
                // A part of the container's end tag waits for the rest.
                const bool partOfClose = !whole && left < close.size() && close.startsWith(buf.mid(pos));
                if (!whole && !partOfClose && left > child.size()) {
                    if (!startsTag(buf, pos, child))
                        return false;
                    const qsizetype t = tagEnd(buf, pos);
                    if (t >= 0) {
                        if (buf.at(t - 1) == '/') {
                            end = t + 1;
                        } else {
                            const qsizetype c = buf.indexOf(childClose, t);
                            if (c >= 0)
                                end = c + childClose.size();
                        }
                    }
                } else if (!whole && left >= close.size()) {
                    return false;
                }
                if (whole) {
                    if (!flush())
                        return false;
                    pos += close.size();
                    break;
                }
                if (end >= 0) {
                    if (hasDeclaration(buf.constData() + pos + 1, end - pos - 1))
                        return false;
                    pos = batchEnd = end;
                    if (batchEnd - batchStart >= kBatchBytes) {
                        if (!flush())
                            return false;
                        if (stopped)
                            return true;
                    }
                    continue;
                }
                // More is needed: what is parsed goes, and the piece must stay bounded.
                if (!flush())
                    return false;
                if (stopped)
                    return true;
                buf.remove(0, pos);
                pos = batchStart = batchEnd = 0;
                if (buf.size() > kMaxRow || !in.more(buf) || !holdWorking(kEntryStreamBytes + buf.capacity()))
                    return false;
            }
        }
        // The tail.
        buf.remove(0, pos);
        while (in.more(buf))
            if (buf.size() > kMaxPiece || !holdWorking(kEntryStreamBytes + buf.capacity()))
                return false;
        if (in.failed())
            return false;
        tail = buf;
        return true;
    }
};

// Why a piecewise read of part stopped where it is refused rather than left
// to the whole read: what a batch said, the budget spent, or the guard's
// refusal; empty when none of them stopped it.
QString piecewiseRefusal(const QString &why, const EntryStream &in, const ReaderBudget &budget, const QString &part)
{
    if (!why.isEmpty())
        return why;
    if (budget.exhausted())
        return budget.error();
    if (!in.refusal().isEmpty())
        return QStringLiteral("工作簿部件%1不能读取: %2").arg(part, in.refusal());
    return QString();
}

// The shared strings of the workbook into shared, each charged to budget:
// read piece by piece, or (in a shape the piecewise read leaves) whole
// within kMaxWholePart. Throws nothing away on error but says why.
bool readSharedStrings(const Archive &zip, QStringList &shared, ReaderBudget &budget, QString *error)
{
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    // What a piecewise read gave up on is dropped before the whole read:
    // its strings are not held twice, nor charged twice.
    const ReaderBudget before = budget;
    const auto add = [&](const pugi::xml_node &Parent, QString *Why) {
        for (pugi::xml_node si : Parent.children("si")) {
            QString t = richText(si);
            if (!budget.charge(sharedStringBytes(t.size()))) {
                *Why = budget.error();
                return false;
            }
            shared.append(std::move(t));
        }
        return true;
    };
    EntryStream in;
    if (!in.open(zip.handle(), name.toUtf8())) {
        *error = QStringLiteral("不能打开工作簿部件%1").arg(name);
        return false;
    }
    EntryParts parts;
    parts.budget = &budget;
    QString why;
    if (parts.read(in, "sst", "si", [&](const pugi::xml_node &Parent, bool &) { return add(Parent, &why); })) {
        // The whole part must be what the whole read takes: the part once more without its items.
        QByteArray rest = parts.head + (parts.selfClosing ? QByteArray() : QByteArrayLiteral("</sst>")) + parts.tail;
        pugi::xml_document doc;
        return parse(rest, doc, name, error);
    }
    if (const QString refused = piecewiseRefusal(why, in, budget, name); !refused.isEmpty()) {
        *error = refused;
        return false;
    }
    shared.clear();
    budget = before;
    QByteArray data;
    pugi::xml_document doc;
    return readWholePart(zip, name, data, doc, budget, error) && add(doc.child("sst"), error);
}

// A worksheet part into sheet: its rows a batch at a time, then the rest of
// the part; in a shape the piecewise read leaves, the part whole within
// kMaxWholePart.
bool readSheetPart(const Archive &zip, const QString &part, const Styles &styles, const QStringList &shared,
                   WorkbookSheet &sheet, ReaderBudget &budget, QString *error)
{
    const ReaderBudget before = budget;
    EntryStream in;
    if (!in.open(zip.handle(), part.toUtf8())) {
        *error = QStringLiteral("不能打开工作簿部件%1").arg(part);
        return false;
    }
    sheet.setColumnCount(WorkbookSheet::MaxColumns);
    sheet.setRowCount(WorkbookSheet::MaxRows);
    SheetCells at;
    EntryParts parts;
    parts.budget = &budget;
    QString why;
    if (parts.read(in, "sheetData", "row", [&](const pugi::xml_node &Parent, bool &) {
            return readRows(Parent, styles, shared, sheet, at, budget, &why);
        })) {
        QByteArray rest = parts.head + (parts.selfClosing ? QByteArray() : QByteArrayLiteral("</sheetData>")) + parts.tail;
        pugi::xml_document doc;
        if (!parse(rest, doc, part, error))
            return false;
        const pugi::xml_node ws = doc.child("worksheet");
        if (!ws) {
            *error = QStringLiteral("工作表部件中没有工作表");
            return false;
        }
        return finishSheet(ws, styles, sheet, at, budget, error);
    }
    if (const QString refused = piecewiseRefusal(why, in, budget, part); !refused.isEmpty()) {
        *error = refused;
        return false;
    }
    sheet = WorkbookSheet(sheet.label, 0, 0);
    budget = before;
    QByteArray data;
    pugi::xml_document doc;
    return readWholePart(zip, part, data, doc, budget, error) && readSheet(doc, styles, shared, sheet, budget, error);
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
    ReaderBudget budget(zip.totalSize(), QStringLiteral("工作簿"), ReaderBudget::HeldCeilingBytes);
    // Each document is parsed in place and keeps its own buffer.
    QByteArray wbData, relData;
    pugi::xml_document wbDoc, relDoc;
    if (!readWholePart(zip, QStringLiteral("xl/workbook.xml"), wbData, wbDoc, budget, error))
        return false;
    QHash<QString, QString> targets;
    if (readWholePart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), relData, relDoc, budget, error))
        for (pugi::xml_node rel : relDoc.child("Relationships").children("Relationship"))
            targets.insert(attr(rel, "Id"), resolveTarget(attr(rel, "Target")));

    QStringList shared;
    if (zip.has(QStringLiteral("xl/sharedStrings.xml")) && !readSharedStrings(zip, shared, budget, error))
        return false;

    Workbook loaded;
    Styles styles;
    if (zip.has(QStringLiteral("xl/styles.xml"))) {
        QByteArray data;
        pugi::xml_document doc;
        if (!readWholePart(zip, QStringLiteral("xl/styles.xml"), data, doc, budget, error))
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
        WorkbookSheet sheet(name, 0, 0);
        if (!readSheetPart(zip, part, styles, shared, sheet, budget, error)) {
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

struct XlsxRowReader::Data
{
    Archive zip;
    // Every shared string, UTF-8, one after the other in blocks that are
    // never moved (a growing buffer would for a while hold its texts twice);
    // a string longer than a block has a block of its own.
    static constexpr qsizetype BlockBytes = 1024 * 1024;
    std::vector<QByteArray> blocks;
    QList<quint32> blockFirst; // the first string of each block
    QList<quint32> sharedEnds; // where each string ends in its block
    Workbook styleBook;        // holds the styles only
    Styles styles;
    QStringList names;
    QStringList parts;
    std::unique_ptr<ReaderBudget> budget;
    qint64 totalSize = 0;
    // What the whole read charges before the sheets (the parts it parses
    // whole, the shared strings as texts): charged first to each budget here.
    qint64 chargedBefore = 0;
    int columns = 0; // the texts given, 0 all

    qsizetype sharedCount() const { return sharedEnds.size(); }
    void addShared(const QByteArray &Text)
    {
        if (blocks.empty() || blocks.back().size() + Text.size() > qMax(BlockBytes, blocks.back().capacity())) {
            blocks.emplace_back();
            blocks.back().reserve(qMax(BlockBytes, Text.size()));
            blockFirst.append(quint32(sharedEnds.size()));
        }
        blocks.back().append(Text);
        sharedEnds.append(quint32(blocks.back().size()));
    }
    // The block of string i and where the string starts in it.
    std::pair<const QByteArray *, quint32> place(int i) const
    {
        const auto b = std::upper_bound(blockFirst.cbegin(), blockFirst.cend(), quint32(i)) - 1;
        const quint32 from = quint32(i) == *b ? 0 : sharedEnds.at(i - 1);
        return {&blocks[size_t(b - blockFirst.cbegin())], from};
    }
    bool sharedEmpty(int i) const { return sharedEnds.at(i) == place(i).second; }

    QString shared(int i) const
    {
        const auto [block, from] = place(i);
        return QString::fromUtf8(block->constData() + from, qsizetype(sharedEnds.at(i) - from));
    }
};

XlsxRowReader::XlsxRowReader() : d(std::make_unique<Data>()) {}
XlsxRowReader::~XlsxRowReader() = default;

void XlsxRowReader::setColumns(int Columns)
{
    d->columns = Columns;
}

QStringList XlsxRowReader::sheetNames() const
{
    return d->names;
}

bool XlsxRowReader::open(const QString &fileName, QString *errorOut)
{
    QString scratch;
    QString *error = errorOut ? errorOut : &scratch;
    const auto refuse = [&](const QString &why) {
        *error = why;
        return false;
    };
    if (!QFile::exists(fileName))
        return refuse(QStringLiteral("文件不存在: %1").arg(fileName));
    if (!d->zip.open(fileName, error))
        return false;
    d->totalSize = d->zip.totalSize();
    // What the whole read charges before the sheets, charged as it is read.
    ReaderBudget budget(d->totalSize, QStringLiteral("工作簿"), ReaderBudget::HeldCeilingBytes);
    QByteArray wbData, relData;
    pugi::xml_document wbDoc, relDoc;
    if (!readWholePart(d->zip, QStringLiteral("xl/workbook.xml"), wbData, wbDoc, budget, error))
        return false;
    QHash<QString, QString> targets;
    if (readWholePart(d->zip, QStringLiteral("xl/_rels/workbook.xml.rels"), relData, relDoc, budget, error))
        for (pugi::xml_node rel : relDoc.child("Relationships").children("Relationship"))
            targets.insert(attr(rel, "Id"), resolveTarget(attr(rel, "Target")));

    if (d->zip.has(QStringLiteral("xl/sharedStrings.xml"))) {
        EntryStream in;
        if (!in.open(d->zip.handle(), QByteArrayLiteral("xl/sharedStrings.xml")))
            return refuse(QStringLiteral("工作簿部件xl/sharedStrings.xml不能逐段读取"));
        EntryParts parts;
        parts.budget = &budget;
        const bool ok = parts.read(in, "sst", "si", [&](const pugi::xml_node &Parent, bool &) {
            for (pugi::xml_node si : Parent.children()) {
                const QString text = richText(si);
                if (!budget.charge(sharedStringBytes(text.size())))
                    return false;
                const QByteArray t = text.toUtf8();
                if (t.size() > qsizetype(std::numeric_limits<quint32>::max()) / 2
                    || d->sharedCount() >= qsizetype(std::numeric_limits<int>::max()))
                    return false;
                d->addShared(t);
            }
            return true;
        });
        // The whole part must be what the whole read takes: the shared strings once more without their items.
        QByteArray rest = parts.head + (parts.selfClosing ? QByteArray() : QByteArrayLiteral("</sst>")) + parts.tail;
        pugi::xml_document doc;
        if (budget.exhausted())
            return refuse(budget.error());
        if (!ok && !in.refusal().isEmpty())
            return refuse(QStringLiteral("工作簿部件xl/sharedStrings.xml不能读取: %1").arg(in.refusal()));
        if (!ok || !doc.load_buffer_inplace(rest.data(), size_t(rest.size()), pugi::parse_default) || !doc.child("sst"))
            return refuse(QStringLiteral("工作簿部件xl/sharedStrings.xml不能逐段读取"));
    }
    if (d->zip.has(QStringLiteral("xl/styles.xml"))) {
        QByteArray data;
        pugi::xml_document doc;
        if (!readWholePart(d->zip, QStringLiteral("xl/styles.xml"), data, doc, budget, error))
            return false;
        d->styles = readStyles(doc, d->styleBook);
    }
    d->chargedBefore = budget.spent();
    for (pugi::xml_node s : wbDoc.child("workbook").child("sheets").children("sheet")) {
        const QString name = attr(s, "name");
        const QString part = targets.value(QString::fromUtf8(s.attribute("r:id").value()));
        if (part.isEmpty() || !d->zip.has(part))
            return refuse(QStringLiteral("工作表\"%1\"没有工作表部件").arg(name));
        d->names << name;
        d->parts << part;
        if (d->names.size() > Workbook::MaxSheets)
            return refuse(QStringLiteral("工作表太多"));
    }
    if (d->names.isEmpty())
        return refuse(QStringLiteral("工作簿中没有工作表"));
    return true;
}

bool XlsxRowReader::readRows(int index, const std::function<bool(int, const QStringList &)> &Row, QString *errorOut)
{
    QString scratch;
    QString *error = errorOut ? errorOut : &scratch;
    const QString name = d->names.value(index);
    const auto refuse = [&](const QString &why) {
        *error = QStringLiteral("工作表\"%1\": %2").arg(name, why);
        return false;
    };
    if (index < 0 || index >= d->parts.size())
        return refuse(QStringLiteral("没有这个工作表"));
    // One budget for the sheets of the workbook, as the whole read has.
    if (index == 0 || !d->budget) {
        d->budget = std::make_unique<ReaderBudget>(d->totalSize, QStringLiteral("工作簿"), ReaderBudget::HeldCeilingBytes);
        if (!d->budget->charge(d->chargedBefore))
            return refuse(d->budget->error());
    }
    ReaderBudget &budget = *d->budget;
    d->columns = 0;
    EntryStream in;
    if (!in.open(d->zip.handle(), d->parts.at(index).toUtf8()))
        return refuse(QStringLiteral("工作表部件不能逐段读取"));

    // The column formats come before the rows, in the head.
    WorkbookSheet columns(name, 0, 0);
    bool headRead = false;
    const auto xfStyle = [this](int xf) {
        return xf > 0 && xf < d->styles.xfStyle.size() ? int(d->styles.xfStyle[xf]) : 0;
    };
    const QList<WorkbookStyle> &styles = d->styleBook.styles();
    const auto wanted = [this](int Col) { return d->columns <= 0 || Col <= d->columns; };
    int rowNumber = 0, lastRow = 0;
    int storedRows = 0; // the rows the whole read would have stored cells up to
    QStringList texts;
    QString why;
    EntryParts parts;
    const auto readHead = [&]() {
        if (headRead)
            return true;
        headRead = true;
        QByteArray head = parts.head + (parts.selfClosing ? QByteArray() : QByteArrayLiteral("</sheetData>"))
            + QByteArrayLiteral("</worksheet>");
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(head.data(), size_t(head.size()), pugi::parse_default) || !doc.child("worksheet"))
            return false;
        QString ignored;
        return readSheetParts(doc.child("worksheet"), xfStyle, columns, &ignored);
    };
    parts.budget = &budget;
    const bool ok = parts.read(in, "sheetData", "row", [&](const pugi::xml_node &Parent, bool &Stop) {
        if (!readHead())
            return false;
        for (pugi::xml_node row : Parent.children()) {
            rowNumber = row.attribute("r").as_int(rowNumber + 1);
            if (rowNumber < 1 || rowNumber > WorkbookSheet::MaxRows || rowNumber <= lastRow)
                return false;
            lastRow = rowNumber;
            texts.clear();
            int width = 0, colNumber = 0;
            for (pugi::xml_node c : row.children("c")) {
                int col = colNumber + 1, r = rowNumber;
                const pugi::xml_attribute ref = c.attribute("r");
                if (ref && (!parseRef(ref.value(), col, r) || r != rowNumber))
                    return false;
                if (!ref && col > WorkbookSheet::MaxColumns)
                    return false;
                colNumber = col;
                WorkbookCell cell;
                const auto sharedText = [&](int Index, QString &Text) {
                    if (Index < 0 || Index >= d->sharedCount())
                        return false;
                    // Beyond the columns asked for only whether it is empty counts.
                    if (!wanted(col))
                        Text = d->sharedEmpty(Index) ? QString() : QStringLiteral(" ");
                    else
                        Text = d->shared(Index);
                    return true;
                };
                QString ignored;
                if (!decodeCell(c, d->styles, sharedText, cell, &ignored))
                    return false;
                if (cell.isBlank())
                    continue;
                // What the whole read would charge for holding the cell.
                qint64 growth = 0;
                if (rowNumber > storedRows) {
                    growth += qint64(rowNumber - storedRows) * qint64(sizeof(std::vector<WorkbookCell>));
                    storedRows = rowNumber;
                }
                if (col > width) {
                    growth += qint64(col - width) * qint64(sizeof(WorkbookCell));
                    width = col;
                }
                if (!budget.charge(growth) || (!isSharedCell(c) && !budget.charge(cell.text.size() * 2))) {
                    why = budget.error();
                    return false;
                }
                if (!wanted(col))
                    continue;
                if (texts.size() < col)
                    texts.resize(col);
                if (cell.kind == WorkbookCell::Number) {
                    const int style = cell.style ? int(cell.style) : columns.columnStyles.styleOf(col);
                    texts[col - 1] = WorkbookNumberFormat::valueText(cell.number, styles.value(style).numberFormat);
                } else {
                    texts[col - 1] = std::move(cell.text);
                }
            }
            if (!Row(rowNumber, texts)) {
                Stop = true;
                return true;
            }
        }
        return true;
    });
    if (!ok) {
        const QString refused = piecewiseRefusal(why, in, budget, d->parts.at(index));
        return refuse(refused.isEmpty() ? QStringLiteral("工作表部件不能逐段读取") : refused);
    }
    if (parts.stopped)
        return true;
    if (!readHead())
        return refuse(QStringLiteral("工作表部件不能逐段读取"));
    // Everything but the rows, through the whole read's own checks (merges, formats, validations).
    QByteArray rest = parts.head + (parts.selfClosing ? QByteArray() : QByteArrayLiteral("</sheetData>")) + parts.tail;
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(rest.data(), size_t(rest.size()), pugi::parse_default))
        return refuse(QStringLiteral("工作表部件不能逐段读取"));
    WorkbookSheet sheet(name, 0, 0);
    if (!readSheet(doc, d->styles, QStringList(), sheet, budget, error))
        return refuse(*error);
    return true;
}
