// libFuzzer target for the .xlsx reader (imports and templates from other
// programs). An input that begins with "PK" is a whole file; any other input is
// the text of the worksheet, shared strings, styles and workbook parts, separated
// by lines "=====", which this target puts into an archive (so that the fuzzer
// reaches the XML behind the archive's checksums). Besides the sanitizers'
// findings a run fails when a refusal gives no reason, when what was read does
// not come back the same through our byte form, or when the .xlsx we write from
// it cannot be read back with as many sheets, none of them larger. The row
// reader reads every input too: it must never take a workbook the whole read
// refuses, and the rows it gives must show what the whole read shows, in
// ascending order.

#include "FuzzCheck.h"
#include "Workbook.h"
#include "WorkbookNumberFormat.h"
#include "XlsxReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("xlsx reader", why); }

QString scratchFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/qv-fuzz-xlsx-XXXXXX")
                                                                        : QDir::tempPath() + QStringLiteral("/qv-fuzz-xlsx-XXXXXX"));
    if (!dir.isValid())
        abort();
    return dir.path();
}

QList<QByteArray> splitParts(const QByteArray &input)
{
    static const QByteArray separator("\n=====\n");
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (qsizetype at; (at = input.indexOf(separator, from)) >= 0; from = at + separator.size())
        parts.append(input.mid(from, at - from));
    parts.append(input.mid(from));
    return parts;
}

bool writeParts(const QString &path, const QList<QByteArray> &parts)
{
    static const char *names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml"};
    static const QByteArray defaultWorkbook(
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    static const QByteArray rels("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    QList<QByteArray> contents = parts.mid(0, 4);
    if (contents.size() < 4)
        contents.resize(4);
    if (contents[3].isEmpty())
        contents[3] = defaultWorkbook;
    contents.append(rels);
    for (int i = 0; i < contents.size(); ++i) {
        if (i > 0 && i < 3 && contents[i].isEmpty())
            continue;
        const char *name = i < 4 ? names[i] : "xl/_rels/workbook.xml.rels";
        zip_source_t *src = zip_source_buffer(z, contents[i].constData(), zip_uint64_t(contents[i].size()), 0);
        zip_int64_t index = src ? zip_file_add(z, name, src, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(z) == 0;
}

// What the whole read holds in a cell, as TExcelRange::Value gives it.
QString shown(const Workbook &Book, int Sheet, int Col, int Row)
{
    const WorkbookSheet &s = *Book.sheet(Sheet);
    const WorkbookCell *c = s.cell(Col, Row);
    if (!c)
        return QString();
    if (c->kind == WorkbookCell::Number)
        return WorkbookNumberFormat::valueText(
            c->number, Book.styles().value(c->style ? int(c->style) : s.columnStyles.styleOf(Col)).numberFormat);
    return c->kind == WorkbookCell::Text ? c->text : QString();
}

// Reads every sheet with the row reader; false when it refused one (with a
// reason). With Whole, the rows of each sheet read are compared with it.
bool readRowByRow(const QString &Path, const Workbook *Whole)
{
    XlsxRowReader reader;
    QString error;
    if (!reader.open(Path, &error)) {
        if (error.isEmpty())
            fail("the row reader refused without a reason");
        return false;
    }
    const QStringList names = reader.sheetNames();
    if (Whole && names.size() != Whole->GetTotalSheets())
        fail("the row reader sees other sheets");
    for (int s = 0; s < names.size(); ++s) {
        // The rows count only once the sheet is read to its end: a refusal
        // takes back every row given before it.
        QList<QPair<int, QStringList>> rows;
        const bool read = reader.readRows(
            s,
            [&](int Row, const QStringList &Texts) {
                if (!rows.isEmpty() && Row <= rows.last().first)
                    fail("rows out of order");
                rows.append({Row, Texts});
                return true;
            },
            &error);
        if (!read) {
            if (error.isEmpty())
                fail("the row reader refused a sheet without a reason");
            return false;
        }
        if (Whole)
            for (const auto &[row, texts] : rows)
                for (int c = 1; c <= texts.size(); ++c)
                    if (texts.at(c - 1) != shown(*Whole, s, c, row))
                        fail("a row shows other texts than the whole read");
    }
    return true;
}

} // namespace

// libxlsxwriter 1.1.4 loses the list of every drop-down (list validation) it
// writes, whatever its caller does: worksheet_data_validation_range copies the
// list's formula with lxw_strdup and nothing frees the copy. The library is
// built without frame pointers, so the leak's stack as LeakSanitizer takes it
// ends at lxw_strdup; every other leak is still a finding.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:worksheet_data_validation_range\nleak:lxw_strdup\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = scratchFolder() + QStringLiteral("/in.xlsx");
    if (input.startsWith("PK")) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
            abort();
    } else if (!writeParts(path, splitParts(input))) {
        abort();
    }
    Workbook book;
    QString error;
    if (!XlsxReader::read(path, book, &error)) {
        if (error.isEmpty())
            fail("refused without a reason");
        if (readRowByRow(path, nullptr))
            fail("the row reader takes a workbook the whole read refuses");
        return 0;
    }
    readRowByRow(path, &book);
    const QByteArray encoded = book.SaveToBuffer();
    Workbook copy;
    if (!copy.ReadFromBuffer(encoded) || copy.SaveToBuffer() != encoded)
        fail("what was read does not come back through our byte form");
    const QString out = scratchFolder() + QStringLiteral("/out.xlsx");
    if (book.ExportExcelFile(out) != 1) {
        if (book.errorString().isEmpty())
            fail("export failed without a reason");
        return 0;
    }
    Workbook back;
    if (!XlsxReader::read(out, back, &error))
        fail("an .xlsx we wrote does not read");
    if (back.GetTotalSheets() != book.GetTotalSheets())
        fail("the .xlsx round trip changes the sheets");
    for (int s = 0; s < book.GetTotalSheets(); ++s)
        if (back.GetCols(s) > book.GetCols(s) || back.GetRows(s) > book.GetRows(s))
            fail("the .xlsx round trip grows a sheet");
    return 0;
}
