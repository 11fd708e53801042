/*
 * Tests the workbook file paths. A workbook is exported to .xlsx and read back with cell text,
 * styles, merges, widths and grid-line settings kept. A stored .xls fixture is read cell by cell.
 * Broken, hand-built, randomly damaged or oversized files are refused, and the workbook they were
 * read into stays unchanged. reportWorkbook builds the shared two-sheet sample, and writeZip
 * assembles minimal .xlsx packages with libzip. Later tests call XlsxWriter, XlsxReader,
 * XlsReader, XlsxRowReader and TExcelApplication directly; XlsReader's child memory limit is
 * lowered for one read and then restored.
 */
#include "TExcelApplication.h"
#include "TestDb.h"
#include "Workbook.h"
#include "XlsReader.h"
#include "XlsxReader.h"
#include "XlsxWriter.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

namespace {

// Cells are addressed as column, row, sheet, with columns and rows counted from 1 and sheets from
// 0. The first sheet is sized 6 × 8, but only rows 1–5 get content, so reading it back gives a
// used range of 5 rows.
Workbook reportWorkbook()
{
    Workbook book;
    book.SetSheetLabel(0, QString::fromUtf8("花名册"));
    book.SetCols(6, 0);
    book.SetRows(8, 0);
    book.SetCellString(1, 1, 0, QString::fromUtf8("单位人员花名册"));
    // The arguments are first column, first row, last column, last row, so this joins A1:F1 for
    // the title.
    book.MergeCells(1, 1, 6, 1);
    // When read back, this alignment value comes out as horizontal plus vertical centering, and
    // font style 2 comes out as bold.
    book.SetCellAlign(1, 1, 0, 36);
    book.SetCellFontStyle(1, 1, 0, 2);
    book.SetCellFontSize(1, 1, 0, 16);
    const char *heads[] = {"姓名", "编号", "工资", "比例", "日期", "备注"};
    for (int c = 1; c <= 6; ++c)
        book.SetCellString(c, 2, 0, QString::fromUtf8(heads[c - 1]));
    book.SetCellString(1, 3, 0, QString::fromUtf8("张三"));
    book.SetCellDouble(2, 3, 0, 100010);
    book.SetCellDouble(3, 3, 0, 1234.5);
    WorkbookStyle money;
    money.numberFormat = QStringLiteral("#,##0.00");
    // This format makes 1234.5 show as "1,234.50" once read back.
    book.SetCellStyle(3, 3, 0, money);
    WorkbookStyle percent;
    percent.numberFormat = QStringLiteral("0.0%");
    percent.fontName = QStringLiteral("Arial");
    percent.fontFlags = WorkbookStyle::FontItalic;
    // The style is set before the value, and 0.256 then shows as "25.6%" with the Arial italic
    // font kept.
    book.SetCellStyle(4, 3, 0, percent);
    book.SetCellDouble(4, 3, 0, 0.256);
    WorkbookStyle date;
    date.numberFormat = QStringLiteral("yyyy-mm-dd");
    book.SetCellStyle(5, 3, 0, date);
    // With the date format, the serial number reads back as the date text the export test expects.
    book.SetCellDouble(5, 3, 0, 43831);
    book.SetCellString(1, 4, 0, QString::fromUtf8("李四"));
    // Both A4 and A5 get text before they are merged into A4:A5.
    book.SetCellString(1, 5, 0, QString::fromUtf8("李四"));
    book.MergeCells(1, 4, 1, 5);
    // The palette entry found here is stored as B4's background; on reading back, its index must
    // map to the colour checked later.
    book.SetCellBackColor(2, 4, 0, book.FindColorIndex(53503, 1));
    book.DrawGridLine(1, 2, 6, 5, 0, 2, -1);
    // The read-back expects C5 to keep border style 2 on top from the first call and gain style 3
    // at the bottom from this one. So this call must leave the sides it does not draw alone.
    book.DrawGridLine(1, 5, 6, 5, 5, 3, -1);
    {
        QImage photo(30, 40, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG");
        // The JPEG bytes are registered once and placed in F3. The export test checks only that a
        // media part exists, because pictures are not read back.
        book.SetCellImage(6, 3, 0, book.addImageData(jpeg), 2, 0, 0);
    }
    book.SetColumnWidth(0, 1, 120);
    book.SetColumnWidth(0, 6, 40);
    // The new sheet is 3 columns by 4 rows, which matches the used range read back because C4 is
    // filled.
    book.InsertSheet(QStringLiteral("Data"), 3, 4);
    book.SetCellString(3, 4, 1, QStringLiteral("corner"));
    book.SetCellDouble(1, 1, 1, -2.75);
    // Grid lines are turned off only on the Data sheet; the first sheet reads back with them on.
    book.SetShowGridLines(1, false);
    return book;
}

// Builds a zip from name-to-content pairs, truncating any existing file. libzip is told not to
// free the buffers, so the strings in entries must stay alive until zip_close writes them; they do
// for the length of this call. A failed ASSERT here only returns from this helper.
void writeZip(const QString &path, const std::map<std::string, std::string> &entries)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, content] : entries) {
        zip_source_t *src = zip_source_buffer(z, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

} // namespace

TEST(WorkbookFiles, XlsxWrittenByUsReadsBackTheSame)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.xlsx"));
    Workbook book = reportWorkbook();
    // ExportExcelFile returns 1 on success and 0 on failure, with errorString holding the reason.
    ASSERT_EQ(book.ExportExcelFile(file), 1) << book.errorString().toStdString();

    Workbook back;
    ASSERT_EQ(back.ImportExcelSheet(file), 1) << back.errorString().toStdString();
    ASSERT_EQ(back.GetTotalSheets(), 2);
    EXPECT_EQ(back.GetSheetLabel(0), QString::fromUtf8("花名册"));
    EXPECT_EQ(back.GetSheetLabel(1), QStringLiteral("Data"));
    for (int s = 0; s < 2; ++s) {
        // Sizes come back as the used range.
        EXPECT_EQ(back.GetCols(s), s == 0 ? 6 : 3);
        EXPECT_EQ(back.GetRows(s), s == 0 ? 5 : 4);
        for (int r = 1; r <= back.GetRows(s); ++r)
            for (int c = 1; c <= back.GetCols(s); ++c)
                EXPECT_EQ(back.GetCellString(c, r, s), book.GetCellString(c, r, s)) << s << ":" << c << "," << r;
    }
    EXPECT_EQ(back.GetCellString(2, 3, 0), QStringLiteral("100010"));
    EXPECT_EQ(back.GetCellString(3, 3, 0), QStringLiteral("1,234.50"));
    EXPECT_EQ(back.GetCellString(4, 3, 0), QStringLiteral("25.6%"));
    EXPECT_EQ(back.GetCellString(5, 3, 0), QStringLiteral("2020-01-01"));
    EXPECT_EQ(back.GetCellString(1, 1, 1), QStringLiteral("-2.75"));
    EXPECT_EQ(back.sheet(0)->merges(), book.sheet(0)->merges());
    EXPECT_EQ(back.sheet(0)->columnWidths.value(1), 120);
    EXPECT_EQ(back.sheet(0)->columnWidths.value(6), 40);
    EXPECT_TRUE(back.sheet(0)->showGridLines);
    EXPECT_FALSE(back.sheet(1)->showGridLines);

    // The picture goes into the file (it is not read back).
    int err = 0;
    // The package is opened only to look for the picture part; zip_discard closes it without
    // writing anything.
    zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(zip, nullptr);
    EXPECT_GE(zip_name_locate(zip, "xl/media/image1.jpeg", 0), 0);
    zip_discard(zip);

    const WorkbookStyle &title = back.styleAt(1, 1, 0);
    EXPECT_EQ(title.alignment, WorkbookStyle::AlignHCenter | WorkbookStyle::AlignVCenter);
    EXPECT_EQ(title.fontFlags, int(WorkbookStyle::FontBold));
    EXPECT_EQ(title.fontSize, 16);
    const WorkbookStyle &pct = back.styleAt(4, 3, 0);
    EXPECT_EQ(pct.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(pct.fontFlags, int(WorkbookStyle::FontItalic));
    EXPECT_EQ(back.palette().value(back.styleAt(2, 4, 0).backColor), qRgb(255, 208, 0));
    // B3 lies inside the first border pass, so it has style 2 on its left.
    EXPECT_EQ(back.styleAt(2, 3, 0).border[WorkbookStyle::Left], 2);
    EXPECT_EQ(back.styleAt(3, 5, 0).border[WorkbookStyle::Bottom], 3);
    EXPECT_EQ(back.styleAt(3, 5, 0).border[WorkbookStyle::Top], 2);
}

// Control characters travel in the file as "_xHHHH_" escapes and come back.
TEST(WorkbookFiles, ControlCharactersInTextsReadBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cr.xlsx"));
    Workbook book;
    book.SetCols(2, 0);
    book.SetRows(1, 0);
    // Carriage return, line feed, tab and 0x01 must all survive the round trip, as the comment
    // above says.
    book.SetCellString(1, 1, 0, QStringLiteral("a\r\nb\tc"));
    book.SetCellString(2, 1, 0, QStringLiteral("x\u0001y"));
    ASSERT_EQ(book.ExportExcelFile(file), 1) << book.errorString().toStdString();
    Workbook back;
    ASSERT_EQ(back.ImportExcelSheet(file), 1) << back.errorString().toStdString();
    EXPECT_EQ(back.GetCellString(1, 1, 0), QStringLiteral("a\r\nb\tc"));
    EXPECT_EQ(back.GetCellString(2, 1, 0), QStringLiteral("x\u0001y"));
}

TEST(WorkbookFiles, ExportNamesSheetsAsExcelAccepts)
{
    Workbook book;
    book.SetSheetLabel(0, QStringLiteral("a/b:c"));
    book.InsertSheet(QStringLiteral("A_B_C"));
    book.InsertSheet(QString());
    // Here "/" and ":" become "_". A name equal to an earlier one apart from letter case gets
    // "(2)". An empty name becomes "Sheet" plus its position counted from 1.
    const QStringList names = XlsxWriter::excelSheetNames(book);
    EXPECT_EQ(names, (QStringList{QStringLiteral("a_b_c"), QStringLiteral("A_B_C(2)"), QStringLiteral("Sheet3")}));
    QTemporaryDir dir;
    EXPECT_EQ(book.ExportExcelFile(dir.filePath(QStringLiteral("n.xlsx"))), 1);
}

TEST(WorkbookFiles, FailedExportLeavesWhatWasThere)
{
    QTemporaryDir dir;
    Workbook book = reportWorkbook();
    // A missing folder makes the export fail with 0 and a non-empty errorString.
    EXPECT_EQ(book.ExportExcelFile(dir.filePath(QStringLiteral("no/such/folder/x.xlsx"))), 0);
    EXPECT_FALSE(book.errorString().isEmpty());
    // The target is a folder with a file inside: the rename at the end fails, the folder and its
    // file stay, and no temporary file is left behind.
    const QString target = dir.filePath(QStringLiteral("taken.xlsx"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inner")));
    EXPECT_EQ(book.ExportExcelFile(target), 0);
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inner")).isDir());
    // Listing hidden entries as well shows that no temporary file was left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(WorkbookFiles, XlsFixtureReadsItsExactCells)
{
    Workbook book;
    ASSERT_EQ(book.ImportExcelSheet(qvtest::sourcePath(QStringLiteral("tests/platform/data/small.xls"))), 1)
        << book.errorString().toStdString();
    ASSERT_EQ(book.GetTotalSheets(), 2);
    EXPECT_EQ(book.GetSheetLabel(0), QString::fromUtf8("人员"));
    EXPECT_EQ(book.GetSheetLabel(1), QStringLiteral("Sheet2"));
    EXPECT_EQ(book.GetCols(0), 4);
    EXPECT_EQ(book.GetRows(0), 3);
    // "00123" keeps its leading zeros and the empty D3 reads as an empty string.
    const char *expected[3][4] = {
        {"姓名", "编号", "工资", "出生日期"},
        {"张三", "100010", "12.5", "1980-05-17"},
        {"李四", "00123", "-3", ""},
    };
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(book.GetCellString(c, r, 0), QString::fromUtf8(expected[r - 1][c - 1])) << c << "," << r;
    // B2 is stored as a number even though it shows as "100010".
    EXPECT_EQ(book.cellAt(2, 2, 0)->kind, WorkbookCell::Number);
    // The second sheet holds text in E4 only, so it reads as 4 rows.
    EXPECT_EQ(book.GetCellString(5, 4, 1), QStringLiteral("E4"));
    EXPECT_EQ(book.GetRows(1), 4);
}

TEST(WorkbookFiles, BadFilesGiveAnErrorAndLeaveTheWorkbook)
{
    QTemporaryDir dir;
    // Writes the bytes under the given name and returns the full path; a failed open is not
    // checked here.
    auto file = [&dir](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    QByteArray random(4096, '\0');
    QRandomGenerator gen(7);
    for (char &ch : random)
        ch = char(gen.bounded(256));
    QByteArray fakeXls = random;
    // The first eight bytes are overwritten with a fixed signature, so a reader that checks only
    // the leading bytes would accept the file and has to fail later on the random rest.
    fakeXls.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));

    // Each hand-built package fails in a different place: no sheets listed, a listed sheet whose
    // part is absent, sheet XML cut off, and a shared-string index 9 with no shared-strings part.
    const QString noSheet = dir.filePath(QStringLiteral("nosheet.xlsx"));
    writeZip(noSheet, {{"xl/workbook.xml", "<workbook><sheets/></workbook>"}});
    const QString missingPart = dir.filePath(QStringLiteral("missing.xlsx"));
    writeZip(missingPart, {{"xl/workbook.xml",
                            "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                           {"xl/_rels/workbook.xml.rels",
                            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"}});
    const QString badXml = dir.filePath(QStringLiteral("badxml.xlsx"));
    writeZip(badXml, {{"xl/workbook.xml",
                       "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                      {"xl/_rels/workbook.xml.rels",
                       "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>9</v></c>"}});
    const QString badString = dir.filePath(QStringLiteral("badstring.xlsx"));
    writeZip(badString, {{"xl/workbook.xml",
                          "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                         {"xl/_rels/workbook.xml.rels",
                          "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                         {"xl/worksheets/sheet1.xml",
                          "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c></row></sheetData></worksheet>"}});

    const QString files[] = {
        file("text.xlsx", QByteArray("this is not a zip archive")),
        file("cut.xlsx", QByteArray("PK\3\4\x14\0\0\0")),
        noSheet, missingPart, badXml, badString,
        file("random.xls", random),
        file("fake.xls", fakeXls),
        file("empty.xls", QByteArray()),
        dir.filePath(QStringLiteral("absent.xlsx")),
    };
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        Workbook book;
        book.SetCellString(1, 1, 0, QStringLiteral("mine"));
        // A failed import returns 0, sets errorString, and leaves both the existing cell and the
        // sheet count as they were.
        EXPECT_EQ(book.ImportExcelSheet(f), 0);
        EXPECT_FALSE(book.errorString().isEmpty());
        EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("mine"));
        EXPECT_EQ(book.GetTotalSheets(), 1);
        // The readers themselves refuse it too, whatever the extension says.
        Workbook direct;
        QString error;
        // The same file is refused by both readers, so the failure does not depend on which reader
        // the extension picks.
        EXPECT_FALSE(XlsxReader::read(f, direct, &error));
        EXPECT_FALSE(XlsReader::read(f, direct, &error));
    }
}

// A directory entry of the .xls container whose stated name length passes its
// 64-byte field (freexl would read that far past its buffer) is refused before
// freexl opens the file; the workbook stays as it was.
TEST(WorkbookFiles, XlsWhoseDirectoryNameOverrunsItsFieldIsRefused)
{
    QFile in(qvtest::sourcePath(QStringLiteral("tests/platform/data/small.xls")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    // Reads an unsigned little-endian value of width bytes starting at byte offset at.
    const auto le = [&good](qsizetype at, int width) {
        quint32 v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | uchar(good.at(at + i));
        return v;
    };
    // The sector size is 2 raised to the 16-bit value at 0x1E. The directory's byte offset is the
    // 32-bit value at 0x30, plus one, times that size.
    const quint32 sector = 1u << le(0x1E, 2);
    const qsizetype directory = qsizetype((le(0x30, 4) + 1) * sector);
    ASSERT_EQ(le(directory + 0x40, 2), 22u); // "Root Entry" and its terminator, in UTF-16
    QTemporaryDir dir;
    const struct
    {
        int entry;
        quint16 length;
    } cases[] = {{0, 0xFFFF}, {0, 66}, {1, 4096}};
    for (const auto &c : cases) {
        // The trace number encodes both fields; for example entry 1 with length 4096 gives 104096.
        SCOPED_TRACE(c.entry * 100000 + c.length);
        QByteArray bad = good;
        // Each directory entry takes 128 bytes, and its name length is the 16-bit little-endian
        // value at 0x40 inside the entry.
        bad[directory + c.entry * 128 + 0x40] = char(c.length & 0xFF);
        bad[directory + c.entry * 128 + 0x41] = char(c.length >> 8);
        const QString file = dir.filePath(QStringLiteral("bad.xls"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bad);
        out.close();
        Workbook book;
        book.SetCellString(1, 1, 0, QStringLiteral("mine"));
        QString error;
        EXPECT_FALSE(XlsReader::read(file, book, &error));
        // The error text must name the directory entry, and the workbook must keep its earlier
        // cell.
        EXPECT_TRUE(error.contains(QStringLiteral("目录项"))) << error.toStdString();
        EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("mine"));
    }
}

TEST(WorkbookFiles, ImportDialogUsesTheChosenFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chosen.xlsx"));
    Workbook source = reportWorkbook();
    ASSERT_EQ(source.ExportExcelFile(file), 1);
    Workbook book;
    // The injected chooser stands in for the file dialog. An empty path from it makes
    // ImportExcelDialog return 0.
    book.setFileChooser([file](QWidget *) { return file; });
    EXPECT_EQ(book.ImportExcelDialog(), 1);
    EXPECT_EQ(book.GetSheetLabel(0), QString::fromUtf8("花名册"));
    book.setFileChooser([](QWidget *) { return QString(); });
    EXPECT_EQ(book.ImportExcelDialog(), 0);
}

TEST(WorkbookFiles, DamagedCopiesOfGoodFilesNeverCrash)
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("good.xlsx"));
    ASSERT_EQ(reportWorkbook().ExportExcelFile(xlsx), 1);
    const QString xls = qvtest::sourcePath(QStringLiteral("tests/platform/data/small.xls"));
    // The fixed seed makes every run damage the files the same way, so a failure can be repeated.
    QRandomGenerator gen(20261215);
    for (const QString &source : {xlsx, xls}) {
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray good = in.readAll();
        for (int round = 0; round < 150; ++round) {
            QByteArray bad = good;
            // Each round changes 1 to 8 random bytes; every tenth round also cuts the file to a
            // random length.
            const int flips = 1 + int(gen.bounded(8));
            for (int i = 0; i < flips; ++i)
                bad[gen.bounded(int(bad.size()))] = char(gen.bounded(256));
            if (round % 10 == 0)
                bad.truncate(gen.bounded(int(bad.size())));
            const QString damaged = dir.filePath(QStringLiteral("damaged") + QFileInfo(source).suffix());
            QFile out(damaged);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bad);
            out.close();
            Workbook book;
            book.SetCellString(1, 1, 0, QStringLiteral("mine"));
            // A damaged file may still import. Only when it does not must the workbook be
            // unchanged and errorString set; the test's main demand is that no case crashes.
            if (book.ImportExcelSheet(damaged) != 1) {
                EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("mine"));
                EXPECT_FALSE(book.errorString().isEmpty());
            }
        }
    }
}

// Font sizes a sheet cannot show (a damaged or hand-made styles part) are read
// as the default size: the workbook keeps only what its own byte form takes, so
// saving and reading it again gives the same workbook.
TEST(WorkbookFiles, FontSizesBeyondWhatASheetShowsAreReadAsTheDefault)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sizes.xlsx"));
    // Only 12 and 409 are kept. The fraction, 410, the negative value, the overlong number, nan
    // and the non-number all read as size 0.
    const char *sizes[] = {"12", "409", "0.5", "410", "-3", "7777777777777777777777777777777777777", "nan", "x"};
    std::string fonts = "<fonts><font><sz val=\"11\"/></font>";
    std::string xfs = "<cellXfs><xf fontId=\"0\"/>";
    std::string cells;
    // Font i+1 and format i+1 go with cell column i+1 in row 1, so the cell in column i+1 carries
    // sizes[i]; font 0 and format 0 stay the defaults.
    for (int i = 0; i < int(std::size(sizes)); ++i) {
        fonts += std::string("<font><sz val=\"") + sizes[i] + "\"/></font>";
        xfs += "<xf fontId=\"" + std::to_string(i + 1) + "\"/>";
        cells += "<c r=\"" + std::string(1, char('A' + i)) + "1\" s=\"" + std::to_string(i + 1) + "\" t=\"inlineStr\"><is><t>t</t></is></c>";
    }
    writeZip(path, {{"xl/workbook.xml",
                     "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                    {"xl/styles.xml", "<styleSheet>" + fonts + "</fonts>" + xfs + "</cellXfs></styleSheet>"},
                    {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>"}});
    Workbook book;
    QString error;
    ASSERT_TRUE(XlsxReader::read(path, book, &error)) << error.toStdString();
    const double expected[] = {12, 409, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < int(std::size(sizes)); ++i)
        EXPECT_EQ(book.styleAt(i + 1, 1, 0).fontSize, expected[i]) << sizes[i];
    // Saving, reading and saving again must give identical bytes, so nothing read in can be lost
    // or changed by the workbook's own form.
    const QByteArray saved = book.SaveToBuffer();
    Workbook again;
    ASSERT_TRUE(again.ReadFromBuffer(saved)) << again.errorString().toStdString();
    EXPECT_EQ(again.SaveToBuffer(), saved);
}

// Number formats as a spreadsheet program saves them, built-in numbers without
// their codes among them: each cell shows what that program shows, and what
// the imports read of it (TExcelRange::Value, the row reader) is its value, a
// date cell's date whatever it shows.
TEST(WorkbookFiles, XlsxNumberFormatsShowAsSavedAndReadAsTheirValues)
{
    const struct
    {
        // Below 164 the number picks a built-in format with no code in the styles part; 200 has
        // neither a code nor a built-in meaning.
        int numFmtId;        // 164 and up: the custom code below
        const char *code;    // as the styles part holds it
        const char *number, *shown, *value;
    } cases[] = {
        {15, nullptr, "45351", "29-Feb-24", "2024-02-29"},
        {17, nullptr, "45351", "Feb-24", "2024-02-29"},
        {14, nullptr, "45351.5", "2024-02-29", "2024-02-29"},
        {22, nullptr, "45351.5", "2024-02-29 12:00", "2024-02-29 12:00:00"},
        {31, nullptr, "45351", "2024年2月29日", "2024-02-29"},
        {46, nullptr, "1.5", "36:00:00", "36:00:00"},
        {12, nullptr, "1.5", "1 1/2", "1.5"},
        {4, nullptr, "1234.5", "1,234.50", "1234.5"},
        {164, "mmmm d", "45351", "February 29", "2024-02-29"},
        {165, "?/?", "0.75", "3/4", "0.75"},
        {166, "[$&#165;-804]#,##0.00", "1234.5", "¥1,234.50", "1234.5"},
        {167, "yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;", "45351", "2024年2月29日", "2024-02-29"},
        {168, "[DBNum1][$-804]yyyy&quot;年&quot;m&quot;月&quot;", "45351", "45351", "2024-02-29"},
        {169, "[DBNum2][$-804]General", "1234.5", "1234.5", "1234.5"},
        {200, nullptr, "45351", "45351", "45351"},   // no code of its own: General
    };
    // Format 0 leads cellXfs, so style i+1 is the one built for case i.
    std::string numFmts = "<numFmts>", xfs = "<cellXfs><xf numFmtId=\"0\"/>", cells;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        if (c.code)
            numFmts += "<numFmt numFmtId=\"" + std::to_string(c.numFmtId) + "\" formatCode=\"" + c.code + "\"/>";
        xfs += "<xf numFmtId=\"" + std::to_string(c.numFmtId) + "\" applyNumberFormat=\"1\"/>";
    }
    // One row a case, in order.
    for (int i = 0; i < int(std::size(cases)); ++i)
        cells += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" s=\"" + std::to_string(i + 1)
                 + "\"><v>" + cases[i].number + "</v></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formats.xlsx"));
    writeZip(path, {{"xl/workbook.xml",
                     "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                    {"xl/styles.xml", "<styleSheet>" + numFmts + "</numFmts>" + xfs + "</cellXfs></styleSheet>"},
                    {"xl/worksheets/sheet1.xml", "<worksheet><dimension ref=\"A1:A" + std::to_string(std::size(cases))
                                                     + "\"/><sheetData>" + cells + "</sheetData></worksheet>"}});
    TExcelApplication excel;
    // Sheets counts from 1 here, while the Workbook calls below count sheets from 0.
    TExcelWorkbook &opened = excel.WorkBooks().Open(path);
    const TExcelWorksheet sheet = opened.Sheets(1);
    XlsxRowReader reader;
    QString error;
    ASSERT_TRUE(reader.open(path, &error)) << error.toStdString();
    QStringList rowValues;
    // Collects the first column's text from each row; returning true lets the reader go on to the
    // next row.
    ASSERT_TRUE(reader.readRows(0, [&](int, const QStringList &Texts) { rowValues << Texts.value(0); return true; }, &error))
        << error.toStdString();
    ASSERT_EQ(rowValues.size(), qsizetype(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        // The workbook holds each cell as shown, while Value and the row reader give the
        // underlying value, for example a date instead of "Feb-24".
        EXPECT_EQ(opened.book().GetCellString(1, i + 1, 0), QString::fromUtf8(c.shown)) << c.numFmtId;
        EXPECT_EQ(sheet.Cells(i + 1, 1).Value(), QString::fromUtf8(c.value)) << c.numFmtId;
        EXPECT_EQ(rowValues.at(i), QString::fromUtf8(c.value)) << c.numFmtId;
    }
    excel.Quit();
}

// freexl holds a cell for every position a sheet declares: a 6 KB .xls whose
// first sheet declares 65,536 rows × 256 columns makes it ask for 256 MB. Past
// the child's memory limit (set low here) the read is refused with the limit
// named, the workbook as it was; under the ordinary limit the same file reads.
TEST(WorkbookFiles, XlsPastTheReadersMemoryLimitIsRefused)
{
    QFile in(qvtest::sourcePath(QStringLiteral("tests/platform/data/small.xls")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray huge = in.readAll();
    // The first DIMENSION record (0x0200, 14 bytes): first row, last row + 1,
    // first column, last column + 1.
    const qsizetype at = huge.indexOf(QByteArray("\x00\x02\x0e\x00", 4));
    ASSERT_GT(at, 0);
    const auto put = [&huge](qsizetype At, quint32 Value, int Width) {
        for (int i = 0; i < Width; ++i)
            huge[At + i] = char((Value >> (8 * i)) & 0xFF);
    };
    // After the 4-byte record header, the last-row-plus-one field starts 4 bytes in as a 32-bit
    // value and the last-column-plus-one field 10 bytes in as a 16-bit value: 65,536 rows and 256
    // columns.
    put(at + 4 + 4, 65536, 4);
    put(at + 4 + 10, 256, 2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("huge.xls"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(huge);
    out.close();

    // SetChildMemoryBytes returns the previous limit, which is put back once the refused read has
    // been checked.
    const qint64 before = XlsReader::SetChildMemoryBytes(64ll * 1024 * 1024);
    Workbook book;
    book.SetCellString(1, 1, 0, QStringLiteral("mine"));
    QString error;
    EXPECT_FALSE(XlsReader::read(file, book, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("内存超过上限64 MB"))) << error.toStdString();
    EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("mine"));
    XlsReader::SetChildMemoryBytes(before);

    // Under the restored limit, the same file reads into the same workbook, and A2 then holds the
    // fixture's first name.
    ASSERT_TRUE(XlsReader::read(file, book, &error)) << error.toStdString();
    EXPECT_EQ(book.GetCellString(1, 2, 0), QString::fromUtf8("张三"));
}
