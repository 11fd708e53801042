// Writes the starting corpora of the reader targets into the folder given as
// argument, made by our own writers: data-packet/ (packets of every field type),
// workbook/ (byte forms, payloads and a text form, with the target's first byte)
// and xlsx/ (the parts of .xlsx files we export, a workbook with drop-downs
// among them, and whole files: ours, and files laid out as spreadsheet
// programs save them, written here by hand).

#include "DataPacket.h"
#include "SeedFiles.h"
#include "Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Opens the .xlsx read-only with libzip and copies the entry of the given name into a buffer sized
// from zip_stat. An archive that cannot be opened, or a name that is not in it, gives an empty
// array.
QByteArray part(const QString &xlsx, const char *name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY, &err);
    if (!z)
        return QByteArray();
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        out.resize(qsizetype(st.size));
        zip_file_t *f = zip_fopen(z, name, 0);
        if (f) {
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    }
    // zip_discard closes the archive and writes nothing back.
    zip_discard(z);
    return out;
}

// Reads bytes 8 to 11 of a SaveToBuffer form as the big-endian size of the inflated payload, then
// inflates everything from byte 16 on into a buffer of that size with zlib. The form must hold
// more than 16 bytes.
QByteArray payloadOf(const QByteArray &bytes)
{
    const quint32 size = qFromBigEndian<quint32>(bytes.constData() + 8);
    QByteArray out(qsizetype(size), '\0');
    uLongf length = size;
    uncompress(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(bytes.constData() + 16),
               uLong(bytes.size() - 16));
    return out;
}

// Three workbooks: an empty one, a report full of formatting with a second sheet, and a template
// with drop-downs. main saves each one in every form it writes.
QList<Workbook> workbooks()
{
    QList<Workbook> out;
    // A default-constructed workbook gives the empty case of each form.
    out.append(Workbook());
    Workbook report;
    report.SetCols(6, 0);
    report.SetRows(8, 0);
    // A non-ASCII title that MergeCells then merges over a block and that gets an alignment and a
    // font style.
    report.SetCellString(1, 1, 0, QString::fromUtf8("单位人员花名册"));
    report.MergeCells(1, 1, 6, 1);
    report.SetCellAlign(1, 1, 0, 36);
    report.SetCellFontStyle(1, 1, 0, 2);
    // A number with its own "#,##0.00" format, so the saved style table holds a custom number
    // format.
    report.SetCellDouble(2, 3, 0, 1234.5);
    WorkbookStyle money;
    money.numberFormat = QStringLiteral("#,##0.00");
    report.SetCellStyle(2, 3, 0, money);
    // The background uses the index that FindColorIndex returns, so the colour lookup runs while
    // seeding.
    report.SetCellBackColor(2, 4, 0, report.FindColorIndex(53503, 1));
    // Grid lines over a block of cells, then a column width and a column format, so the saved form
    // carries borders and column settings.
    report.DrawGridLine(1, 2, 6, 5, 0, 2, -1);
    report.SetColumnWidth(0, 1, 120);
    report.SetColFormat(1, 40, 0, 3);
    // A sheet named "Data" is inserted and given one string.
    report.InsertSheet(QStringLiteral("Data"), 3, 4);
    report.SetCellString(3, 4, 1, QStringLiteral("corner"));
    // Grid lines are turned off for sheet 1, so the sheets differ in their view settings.
    report.SetShowGridLines(1, false);
    out.append(report);

    // Drop-downs as the person template makes them: a list by a defined name
    // over a reference sheet, a list given inline, and an input message only.
    Workbook lists;
    lists.SetCols(4, 0);
    lists.SetRows(6, 0);
    lists.SetCellString(1, 1, 0, QString::fromUtf8("人员编号"));
    lists.SetCellString(2, 1, 0, QString::fromUtf8("性别"));
    lists.SetCellString(3, 1, 0, QString::fromUtf8("民族"));
    // A reference sheet holds the coded values "01|男" and "02|女", and name0 is defined over its
    // A1:A2 so a list can point at it by name.
    lists.InsertSheet(QString::fromUtf8("参考参数"), 2, 3);
    lists.SetCellString(1, 1, 1, QString::fromUtf8("01|男"));
    lists.SetCellString(1, 2, 1, QString::fromUtf8("02|女"));
    // Defined names are added through definedNamesForWriting, and the formula text keeps its
    // leading "=".
    lists.definedNamesForWriting().append({QStringLiteral("name0"), QString::fromUtf8("=参考参数!$A$1:$A$2")});
    WorkbookValidation byName;
    byName.range = WorkbookRange{2, 2, 2, 6};
    byName.type = WorkbookValidation::List;
    // A list whose source is the defined name, with an error title and message set.
    byName.formula1 = QStringLiteral("=name0");
    byName.errorTitle = QString::fromUtf8("输入错误");
    byName.errorMessage = QString::fromUtf8("请从列表中选择");
    lists.sheetForWriting(0)->validations.append(byName);
    WorkbookValidation inline_;
    inline_.range = WorkbookRange{3, 2, 3, 6};
    inline_.type = WorkbookValidation::List;
    // An inline list: quoted, comma-separated values inside the formula itself, with a warning
    // alert style.
    inline_.formula1 = QString::fromUtf8("=\"汉族,满族,回族\"");
    inline_.alertStyle = WorkbookValidation::Warning;
    lists.sheetForWriting(0)->validations.append(inline_);
    WorkbookValidation prompt;
    // Only an input title and message are set; the type stays as constructed.
    prompt.range = WorkbookRange{1, 2, 1, 6};
    prompt.inputTitle = QString::fromUtf8("人员编号");
    prompt.inputMessage = QString::fromUtf8("每人一个编号");
    lists.sheetForWriting(0)->validations.append(prompt);
    out.append(lists);
    return out;
}

using Parts = std::vector<std::pair<const char *, QByteArray>>;

// Writes the entries, in the given order, to a zip in a temporary folder and reads the file back
// as bytes. Any libzip failure gives an empty array, which main's "PK" check counts as a failure.
// The folder and the file are removed when the function returns, after the read.
QByteArray zipOf(const Parts &Entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.xlsx"));
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return QByteArray();
    for (const auto &[name, content] : Entries) {
        // With 0 as the last argument the buffer stays the caller's, and libzip reads it only at
        // zip_close. Each content must therefore live until then, which Entries, held by the
        // caller for the whole call, ensures.
        zip_source_t *src = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
            // zip_file_add did not take this source, so it is freed here; zip_discard then drops
            // the unfinished archive without writing it.
            zip_source_free(src);
            zip_discard(z);
            return QByteArray();
        }
    }
    // The archive is written at zip_close, so write errors show up only here.
    if (zip_close(z) != 0)
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Defaults for .rels and .xml, plus overrides for the workbook, both sheets, the styles, the
// shared strings and the two package documents. The bare file reuses this list even though it
// leaves those two documents out, so there the overrides name parts that are absent.
const char *const ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>";

// The ids are listed out of order, rId3 first, and the workbook is the last relationship.
const char *const PackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// These ids are out of order too, with the shared strings as rId4 after the sheets. The workbook
// part maps its sheets to rId1 and rId2, so sheet1.xml becomes the first sheet only through its
// id.
const char *const WorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

// Core properties with a creator and a created time, and app properties with a few settings.
const char *const DocProps[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>clerk</dc:creator>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-02-29T08:00:00Z</dcterms:created></cp:coreProperties>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<TotalTime>3</TotalTime><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop></Properties>",
};

// The workbook part: two sheets, a defined name, the views and the calculation settings.
QByteArray workbookPart(bool Date1904)
{
    // Date1904 swaps the workbookPr attribute: date1904="1" in the bare file, defaultThemeVersion
    // in the full one, so the same date serials in FirstSheet arrive under either date system.
    // name0 covers A1:A3 of the reference sheet, matching the three rows of SecondSheet, and the
    // print titles name is local to sheet 0.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x15\">"
                      "<fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"22228\"/>"
                      "<workbookPr ")
        + (Date1904 ? "date1904=\"1\" " : "defaultThemeVersion=\"164011\" ")
        + QByteArray("/><bookViews><workbookView xWindow=\"0\" yWindow=\"0\" windowWidth=\"28800\" "
                     "windowHeight=\"12300\" activeTab=\"0\"/></bookViews>"
                     "<sheets><sheet name=\"基本信息\" sheetId=\"1\" r:id=\"rId1\"/>"
                     "<sheet name=\"参考参数\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"
                     "<definedNames><definedName name=\"name0\">参考参数!$A$1:$A$3</definedName>"
                     "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">基本信息!$1:$1</definedName></definedNames>"
                     "<calcPr calcId=\"191029\"/></workbook>");
}

// Styles as a spreadsheet program saves them: number formats of its own (a date
// with month names, a currency, a fraction, elapsed hours, a date in Chinese),
// fonts, fills, borders, the cell style records and the named styles.
const char *const StylesPart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
    "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
    "<numFmts count=\"5\"><numFmt numFmtId=\"164\" formatCode=\"[$&#165;-804]#,##0.00\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"#\\ ?/?\"/><numFmt numFmtId=\"167\" formatCode=\"mmmm\\ d\"/>"
    "<numFmt numFmtId=\"168\" formatCode=\"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy\"/></numFmts>"
    "<fonts count=\"3\" x14ac:knownFonts=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"等线\"/>"
    "<family val=\"2\"/><charset val=\"134\"/><scheme val=\"minor\"/></font>"
    "<font><b/><sz val=\"13\"/><color rgb=\"FF000000\"/><name val=\"宋体\"/><family val=\"3\"/><charset val=\"134\"/></font>"
    "<font><i/><u/><sz val=\"9\"/><color indexed=\"10\"/><name val=\"Arial\"/></font></fonts>"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/><bgColor indexed=\"64\"/></patternFill></fill></fills>"
    "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"><color indexed=\"64\"/></left><right style=\"medium\"><color auto=\"1\"/></right>"
    "<top style=\"thin\"/><bottom style=\"double\"/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"><alignment vertical=\"center\"/></xf></cellStyleXfs>"
    "<cellXfs count=\"12\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><alignment vertical=\"center\"/></xf>"
    "<xf numFmtId=\"49\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\">"
    "<alignment horizontal=\"center\" vertical=\"center\" wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"15\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"46\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"167\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"168\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>"
    "<xf numFmtId=\"31\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"10\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"常规\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\"/>"
    "</styleSheet>";

// Shared strings with their counts, a rich text of runs, a phonetic run and kept blanks.
const char *const SharedStringsPart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"9\" uniqueCount=\"7\">"
    "<si><t>人员编号</t></si><si><t>姓名</t></si><si><t>出生日期</t></si><si><t>工资</t></si>"
    "<si><r><rPr><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><rFont val=\"宋体\"/><family val=\"3\"/><charset val=\"134\"/></rPr>"
    "<t>张</t></r><r><rPr><sz val=\"11\"/><rFont val=\"宋体\"/></rPr><t xml:space=\"preserve\">三 </t></r>"
    "<rPh sb=\"0\" eb=\"1\"><t>zhang</t></rPh><phoneticPr fontId=\"1\" type=\"noConversion\"/></si>"
    "<si><t xml:space=\"preserve\">  李四</t></si><si><t>01|男</t></si></sst>";

// The first sheet: its used range, a frozen pane with its selection, row and
// column settings, cells of every kind (shared strings, numbers in the styles
// above, a boolean, an error, a formula's text result, a shared formula over
// a column), a merge, drop-downs and the page settings after the rows.
const char *const FirstSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac xr\" "
    "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
    "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" xr:uid=\"{00000000-0001-0000-0000-000000000000}\">"
    "<sheetPr><tabColor rgb=\"FF00B050\"/></sheetPr><dimension ref=\"A1:L5\"/>"
    "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
    "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"C3\" sqref=\"C3\"/></sheetView></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"14.25\" x14ac:dyDescent=\"0.2\"/>"
    "<cols><col min=\"1\" max=\"1\" width=\"12.625\" style=\"1\" customWidth=\"1\"/>"
    "<col min=\"3\" max=\"4\" width=\"15.5\" customWidth=\"1\"/><col min=\"12\" max=\"16384\" width=\"9\" style=\"1\"/></cols>"
    "<sheetData>"
    "<row r=\"1\" spans=\"1:12\" ht=\"18\" customHeight=\"1\" x14ac:dyDescent=\"0.2\">"
    "<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c><c r=\"C1\" s=\"1\" t=\"s\"><v>2</v></c>"
    "<c r=\"D1\" s=\"1\" t=\"s\"><v>3</v></c></row>"
    "<row r=\"2\" spans=\"1:12\" x14ac:dyDescent=\"0.2\"><c r=\"A2\" s=\"1\"><v>100010</v></c><c r=\"B2\" t=\"s\"><v>4</v></c>"
    "<c r=\"C2\" s=\"3\"><v>45351</v></c><c r=\"D2\" s=\"4\"><v>1234.5</v></c><c r=\"E2\" s=\"5\"><v>45351</v></c>"
    "<c r=\"F2\" s=\"6\"><v>1.5</v></c><c r=\"G2\" s=\"7\"><v>1.5</v></c><c r=\"H2\" s=\"8\"><v>45351</v></c>"
    "<c r=\"I2\" s=\"9\"><v>45351.75</v></c><c r=\"J2\" s=\"10\"><v>45351</v></c><c r=\"K2\" s=\"11\"><v>0.256</v></c>"
    "<c r=\"L2\" t=\"str\"><f>B2&amp;\"!\"</f><v>张三 !</v></c></row>"
    "<row r=\"3\" spans=\"1:12\"><c r=\"A3\" s=\"1\"><v>100011</v></c><c r=\"B3\" t=\"s\"><v>5</v></c><c r=\"C3\" s=\"2\"><v>29221</v></c>"
    "<c r=\"D3\"><f t=\"shared\" ref=\"D3:D5\" si=\"0\">D2*2</f><v>2469</v></c><c r=\"E3\" t=\"b\"><v>1</v></c>"
    "<c r=\"F3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"G3\" s=\"7\"><v>0.75</v></c></row>"
    "<row r=\"4\" spans=\"1:12\"><c r=\"A4\" s=\"1\" t=\"s\"><v>6</v></c><c r=\"D4\"><f t=\"shared\" si=\"0\"/><v>4938</v></c></row>"
    "<row r=\"5\" spans=\"1:12\" hidden=\"1\"><c r=\"D5\"><f t=\"shared\" si=\"0\"/><v>9876</v></c><c r=\"L5\" s=\"1\"/></row>"
    "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"E3:F3\"/></mergeCells>"
    "<phoneticPr fontId=\"1\" type=\"noConversion\"/>"
    "<dataValidations count=\"2\"><dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\" "
    "errorTitle=\"输入错误\" error=\"请从列表中选择\" sqref=\"B2:B100 J2:J5\"><formula1>name0</formula1></dataValidation>"
    "<dataValidation type=\"list\" errorStyle=\"warning\" imeMode=\"off\" allowBlank=\"1\" sqref=\"K2:K9\">"
    "<formula1>\"是,否\"</formula1></dataValidation></dataValidations>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "<pageSetup paperSize=\"9\" orientation=\"landscape\" r:id=\"rId1\"/><headerFooter><oddFooter>&amp;P / &amp;N</oddFooter></headerFooter>"
    "</worksheet>";

// The second sheet as some programs write one: inline strings, no used range,
// no spans, cells without their references.
const char *const SecondSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetPr filterMode=\"false\"><pageSetUpPr fitToPage=\"false\"/></sheetPr>"
    "<sheetViews><sheetView showFormulas=\"false\" showGridLines=\"false\" showRowColHeaders=\"true\" zoomScale=\"100\" "
    "workbookViewId=\"0\"><selection pane=\"topLeft\" activeCell=\"A1\" activeCellId=\"0\" sqref=\"A1\"/></sheetView></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"12.8\" zeroHeight=\"false\" outlineLevelRow=\"0\" outlineLevelCol=\"0\"/>"
    "<cols><col collapsed=\"false\" customWidth=\"true\" hidden=\"false\" outlineLevel=\"0\" max=\"1\" min=\"1\" style=\"0\" width=\"11.52\"/></cols>"
    "<sheetData><row r=\"1\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"false\" outlineLevel=\"0\" collapsed=\"false\">"
    "<c t=\"inlineStr\"><is><t>01|男</t></is></c><c t=\"inlineStr\"><is><r><t>0</t></r><r><rPr><b/></rPr><t>2|女</t></r></is></c></row>"
    "<row r=\"2\"><c t=\"inlineStr\"><is><t xml:space=\"preserve\">03|满族 </t></is></c><c s=\"0\" t=\"n\"><v>3.5E-2</v></c></row>"
    "<row r=\"3\"><c t=\"inlineStr\"><is><t>x_x000D_y</t></is></c></row></sheetData>"
    "<printOptions headings=\"false\" gridLines=\"false\" gridLinesSet=\"true\" horizontalCentered=\"false\" verticalCentered=\"false\"/>"
    "<pageMargins left=\"0.7875\" right=\"0.7875\" top=\"1.05277777777778\" bottom=\"1.05277777777778\" header=\"0.7875\" footer=\"0.7875\"/>"
    "</worksheet>";

// Whole files laid out as spreadsheet programs save them; the second uses the
// 1904 date system and leaves the package's documents out.
QList<QByteArray> spreadsheetProgramFiles()
{
    // Every part, including both package documents.
    const Parts full = {{"[Content_Types].xml", ContentTypes},     {"_rels/.rels", PackageRels},
                        {"docProps/core.xml", DocProps[0]},        {"docProps/app.xml", DocProps[1]},
                        {"xl/workbook.xml", workbookPart(false)},  {"xl/_rels/workbook.xml.rels", WorkbookRels},
                        {"xl/styles.xml", StylesPart},             {"xl/sharedStrings.xml", SharedStringsPart},
                        {"xl/worksheets/sheet1.xml", FirstSheet}, {"xl/worksheets/sheet2.xml", SecondSheet}};
    // The package documents are left out and the workbook uses 1904 dates; every other part is the
    // same as in the full file.
    const Parts bare = {{"[Content_Types].xml", ContentTypes},     {"_rels/.rels", PackageRels},
                        {"xl/workbook.xml", workbookPart(true)},   {"xl/_rels/workbook.xml.rels", WorkbookRels},
                        {"xl/styles.xml", StylesPart},             {"xl/sharedStrings.xml", SharedStringsPart},
                        {"xl/worksheets/sheet1.xml", FirstSheet}, {"xl/worksheets/sheet2.xml", SecondSheet}};
    // Both files are built the same way; an empty array stands for a zip that could not be made.
    return {zipOf(full), zipOf(bare)};
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the corpus folder; anything else prints the usage and exits with 2.
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // Each target's folder is made under the root, along with any missing parents.
    for (const char *sub : {"data-packet", "workbook", "xlsx"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));

    // One field of each DataPacket type; the Text field is given 20, and the Decimal field 12 and
    // 3.
    DataPacket p;
    p.fields = {{QStringLiteral("t"), DataPacket::Text, 20, 0, 0},     {QStringLiteral("m"), DataPacket::Memo, 0, 0, 0},
                {QStringLiteral("i"), DataPacket::Integer, 0, 0, 0},   {QStringLiteral("l"), DataPacket::LargeInt, 0, 0, 0},
                {QStringLiteral("b"), DataPacket::Boolean, 0, 0, 0},   {QStringLiteral("f"), DataPacket::Float, 0, 0, 0},
                {QStringLiteral("d"), DataPacket::Decimal, 12, 3, 0},  {QStringLiteral("dt"), DataPacket::Date, 0, 0, 0},
                {QStringLiteral("tm"), DataPacket::Time, 0, 0, 0},     {QStringLiteral("ts"), DataPacket::DateTime, 0, 0, 0},
                {QString::fromUtf8("照片"), DataPacket::Blob, 0, 0, 0}};
    // The first row has a value of the matching kind in each field, the LargeInt one as qlonglong
    // so the QVariant holds a 64-bit value. The blob is built with an explicit length of 2 because
    // its first byte is zero. The second row is all null, so the seed also holds each type's null
    // form.
    p.rows = {{QString::fromUtf8("张三"), QStringLiteral("long text"), 42, qlonglong(-7), true, 2.5, QStringLiteral("-12.345"),
               QDate(1980, 5, 17), QTime(8, 30), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QByteArray("\x00\x01", 2)},
              {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
               QVariant(), QVariant()}};
    QByteArray bytes;
    // A failed encoding only counts; the put below runs either way.
    if (!p.encode(&bytes))
        ++g_failures;
    put(root + QStringLiteral("/data-packet/every-type"), bytes);
    DataPacket none;
    none.fields = {{QStringLiteral("ID"), DataPacket::Integer, 0, 0, 0}};
    // One integer field and no rows, for the empty row set.
    none.encode(&bytes);
    put(root + QStringLiteral("/data-packet/no-rows"), bytes);

    // tmp keeps the exported .xlsx files until main returns, so part() can read them after the
    // export.
    QTemporaryDir tmp;
    int n = 0;
    // Workbooks are numbered from 1, so their seeds end in 1, 2 and 3.
    for (const Workbook &book : workbooks()) {
        const QByteArray form = book.SaveToBuffer();
        const QString name = QString::number(++n);
        // A 0 byte before the SaveToBuffer form.
        put(root + QStringLiteral("/workbook/bytes-") + name, QByteArray(1, '\0') + form);
        // A 1 byte before the payload that payloadOf inflates from the same form.
        put(root + QStringLiteral("/workbook/payload-") + name, QByteArray(1, '\1') + payloadOf(form));
        // The text form: "QVWB1:" followed by the form in base64, with no leading byte.
        put(root + QStringLiteral("/workbook/text-") + name, QByteArray("QVWB1:") + form.toBase64());

        Workbook copy = book;
        const QString xlsx = tmp.filePath(name + QStringLiteral(".xlsx"));
        // ExportExcelFile reports success as 1. On anything else the failure counts and this
        // workbook gets no xlsx seeds, though its three workbook seeds are already written.
        if (copy.ExportExcelFile(xlsx) != 1) {
            ++g_failures;
            continue;
        }
        QFile whole(xlsx);
        whole.open(QIODevice::ReadOnly);
        put(root + QStringLiteral("/xlsx/file-") + name, whole.readAll());
        // Three parts joined by "\n=====\n" in the order sheet1, shared strings, styles; a part
        // that is not found leaves an empty section between the separators.
        const QByteArray parts = part(xlsx, "xl/worksheets/sheet1.xml") + "\n=====\n" + part(xlsx, "xl/sharedStrings.xml")
                               + "\n=====\n" + part(xlsx, "xl/styles.xml");
        put(root + QStringLiteral("/xlsx/parts-") + name, parts);
    }
    int made = 0;
    for (const QByteArray &file : spreadsheetProgramFiles()) {
        // Every zip starts with the "PK" local header signature, so an empty array from zipOf
        // fails this check; the file is still passed to put.
        if (!file.startsWith("PK"))
            ++g_failures;
        put(root + QStringLiteral("/xlsx/saved-") + QString::number(++made), file);
    }
    // The same sheets in the target's parts form (sheet, shared strings, styles, workbook).
    put(root + QStringLiteral("/xlsx/saved-parts-1"), QByteArray(FirstSheet) + "\n=====\n" + SharedStringsPart
                                                        + "\n=====\n" + StylesPart);
    // The second sheet alone, as a single section with no separator.
    put(root + QStringLiteral("/xlsx/saved-parts-2"), QByteArray(SecondSheet));
    // The exit code is 1 when any step above raised g_failures.
    return g_failures == 0 ? 0 : 1;
}
