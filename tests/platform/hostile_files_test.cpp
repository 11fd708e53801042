// Inputs that declare far more than they hold are refused, or read in memory and
// time proportional to what they hold. Each case runs in a process of its own
// under ctest, so that the growth of the peak resident size is the case's own.

#include "DataPacket.h"
#include "DataPacketXml.h"
#include "HostileFiles.h"
#include "PeakMemory.h"
#include "Workbook.h"
#include "WorkbookTextForm.h"
#include "XlsxReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <ostream>

namespace {

// The peak resident size of this process's memory, in KB. VmHWM starts afresh at
// exec, where getrusage's maximum keeps that of the process that started us.
qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Outcome
{
    bool ok = false;
    QString error;
};

using Reader = std::function<Outcome()>;

struct HostileCase
{
    const char *name;
    std::function<Reader()> make;                   // makes the input, gives its reader
    bool refused;                                   // refused with the budget's error, or read
    std::function<void()> checkRead = [] {};        // after a successful read
    const char *refusal = "内容与其大小不符";        // what the error of a refusal holds
    qint64 maxGrowthMb = 160;                       // the most the peak may grow
};

// Names the case in the test list.
void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

QString tempPath(const char *name)
{
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

Workbook g_read;   // what the last successful read gave

Reader readTextForm(const hostile::SheetContent &content)
{
    const QString text = hostile::textForm(hostile::workbookBytes(content));
    return [text] {
        WorkbookTextForm form;
        Outcome o;
        o.ok = form.SetText(text);
        o.error = form.errorString();
        if (o.ok)
            g_read.ReadFromBuffer(form.GetBytes());
        return o;
    };
}

Reader readXlsx(const char *name, const std::string &sheetXml)
{
    const QString path = tempPath(name);
    const bool written = hostile::writeXlsx(path, sheetXml);
    return [path, written] {
        if (!written)
            return Outcome{false, QStringLiteral("test fixture not written")};
        Outcome o;
        o.ok = XlsxReader::read(path, g_read, &o.error);
        return o;
    };
}

Reader readRepeatedXlsx(const char *name, const hostile::RepeatedPart &part)
{
    const QString path = tempPath(name);
    const bool written = hostile::writeRepeatedXlsx(path, part);
    return [path, written] {
        if (!written)
            return Outcome{false, QStringLiteral("test fixture not written")};
        Outcome o;
        o.ok = XlsxReader::read(path, g_read, &o.error);
        return o;
    };
}

const std::string kOneRow = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";

Reader readPacket(int fields, int records)
{
    const QByteArray packet = hostile::nullFieldsPacket(fields, records);
    return [packet] {
        DataPacket p;
        Outcome o;
        o.ok = DataPacket::decode(packet, &p, &o.error);
        return o;
    };
}

// A workbook whose shared strings are Megabytes of text in strings of 64 KB.
Reader readSharedStrings(const char *name, int Megabytes, bool rowByRow)
{
    const QString path = tempPath(name);
    const bool written = hostile::writeRepeatedXlsx(
        path, {"<sst>", "<si><t>" + std::string(65536 - 16, 'x') + "</t></si>", qint64(Megabytes) * 16, "</sst>"}, 1,
        "xl/sharedStrings.xml");
    return [path, written, rowByRow] {
        if (!written)
            return Outcome{false, QStringLiteral("test fixture not written")};
        Outcome o;
        if (rowByRow) {
            XlsxRowReader rows;
            o.ok = rows.open(path, &o.error);
        } else {
            o.ok = XlsxReader::read(path, g_read, &o.error);
        }
        return o;
    };
}

const HostileCase kCases[] = {
    {"TextFormWideRows", [] { return readTextForm(hostile::wideRows(1000)); }, true},
    {"TextFormManyMerges", [] { return readTextForm(hostile::manyMerges(100000)); }, false,
     [] {
         const WorkbookSheet &s = *g_read.sheet(0);
         EXPECT_EQ(s.merges().size(), 100000);
         ASSERT_NE(s.mergeAt(1, 500000), nullptr);
         EXPECT_EQ(s.mergeAt(1, 500000)->row2, WorkbookSheet::MaxRows);
         ASSERT_NE(s.mergeAt(3, 777), nullptr);
         EXPECT_EQ(*s.mergeAt(3, 777), (WorkbookRange{2, 777, 3, 777}));
     }},
    {"XlsxWideRows", [] { return readXlsx("rows.xlsx", hostile::xlsxWideRows(1000)); }, true},
    {"XlsxWideColumns", [] { return readXlsx("cols.xlsx", hostile::xlsxWideColumns(2000)); }, false,
     [] {
         const WorkbookSheet &s = *g_read.sheet(0);
         EXPECT_EQ(s.columnCount(), WorkbookSheet::MaxColumns);
         // The last span wins: width 8 + 1999 % 5 = 12 characters of 7 pixels.
         EXPECT_EQ(s.columnWidths.value(1), 84);
         EXPECT_EQ(s.columnWidths.value(16384), 84);
         EXPECT_EQ(s.columnWidths.spanCount(), 1);
     }},
    {"XlsxManyMerges", [] { return readXlsx("merges.xlsx", hostile::xlsxMerges(100000)); }, false,
     [] {
         const WorkbookSheet &s = *g_read.sheet(0);
         EXPECT_EQ(s.merges().size(), 100000);
         EXPECT_EQ(s.rowCount(), WorkbookSheet::MaxRows);
         ASSERT_NE(s.mergeAt(2, 99999), nullptr);
     }},
    // 256 MB of blanks before the rows (from a file of 250 KB): one text past the parts' limit.
    {"XlsxSheetOfBlanks",
     [] {
         return readRepeatedXlsx("blanks.xlsx", {"<worksheet><sheetData>", std::string(65536, ' '), 4096,
                                                 kOneRow + "</sheetData></worksheet>"});
     },
     true, [] {}, "a text between two tags is longer than 4 MB"},
    // 200 MB of blanks between 100 rows, each run within the limit: read a batch at a time.
    {"XlsxBlanksBetweenRows",
     [] {
         return readRepeatedXlsx("spaced.xlsx", {"<worksheet><sheetData>", "<row><c><v>7</v></c></row>" + std::string(2 << 20, '\n'),
                                                 100, "</sheetData></worksheet>"});
     },
     false,
     [] {
         const WorkbookSheet &s = *g_read.sheet(0);
         EXPECT_EQ(s.rowCount(), 100);
         EXPECT_EQ(g_read.GetCellString(1, 100, 0), QStringLiteral("7"));
     }},
    // 4 M nested tags (12 MB) in a cell: refused at the depth, before anything holds them.
    {"XlsxNestedTags",
     [] {
         return readRepeatedXlsx("nested.xlsx", {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>", "<r>",
                                                 4 << 20, "</is></c></row></sheetData></worksheet>"});
     },
     true, [] {}, "元素嵌套超过256层"},
    {"XlsxSheetInUtf16",
     [] {
         const QString sheet = QString::fromStdString("<worksheet><sheetData>" + kOneRow + "</sheetData></worksheet>");
         return readXlsx("utf16.xlsx", std::string(reinterpret_cast<const char *>(sheet.utf16()), size_t(sheet.size()) * 2));
     },
     true, [] {}, "UTF-16LE"},
    {"PacketOfNullFields", [] { return readPacket(65535, 100); }, true},
    {"PacketOfFewerNullFields", [] { return readPacket(4096, 400); }, true},
    // 40 MB of 20 M records of two NULLs: a whole value each in memory, past
    // the received file's ceiling before any is made.
    {"PacketOfTwentyMillionRecords", [] { return readPacket(2, 20000000); }, true, [] {},
     "超过了读取一个接收文件的上限"},
    // 200,000 attributes on one element: the XML readers take time by their
    // square; the guard refuses the element at the 10,001st.
    {"XlsxRowOfManyAttributes",
     [] { return readXlsx("attributes.xlsx", "<worksheet><sheetData>" + hostile::manyAttributes("row", 200000)
                                                 + "</sheetData></worksheet>"); },
     true, [] {}, "一个元素的属性超过10000个"},
    {"DpsRowOfManyAttributes",
     [] {
         const QByteArray bytes = QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?><DATAPACKET Version=\"2.0\">"
                                             "<METADATA><FIELDS><FIELD attrname=\"a0\" fieldtype=\"string\" WIDTH=\"9\"/>"
                                             "</FIELDS><PARAMS/></METADATA><ROWDATA>")
                                  + QByteArray::fromStdString(hostile::manyAttributes("ROW", 200000))
                                  + "</ROWDATA></DATAPACKET>";
         return Reader([bytes] {
             DataPacket p;
             Outcome o;
             o.ok = DataPacketXml::decode(bytes, &p, &o.error);
             return o;
         });
     },
     true, [] {}, "一个元素的属性超过10000个"},
    // 320 MB of shared strings (from a file of a few hundred kilobytes), which
    // as texts take 640 MB: each is charged as it is read, and the reading
    // itself beside them, so the read stops within the workbook's ceiling
    // (512 MB), never after holding them.
    {"XlsxSharedStringsPastTheCeiling", [] { return readSharedStrings("shared.xlsx", 320, false); }, true, [] {},
     "超过了读取一个接收文件的上限", 512},
    {"XlsxSharedStringsPastTheCeilingRowByRow", [] { return readSharedStrings("shared-rows.xlsx", 320, true); }, true,
     [] {}, "超过了读取一个接收文件的上限", 512},
};

class HostileFiles : public ::testing::TestWithParam<HostileCase>
{
};

} // namespace

TEST_P(HostileFiles, RefusedOrReadInBoundedMemoryAndTime)
{
    const HostileCase &c = GetParam();
    const Reader read = c.make();
    const qint64 before = peakKb();
    QElapsedTimer timer;
    timer.start();
    const Outcome o = read();
    const qint64 ms = timer.elapsed();
    const qint64 grownMb = (peakKb() - before) / 1024;
    if (c.refused) {
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.error.contains(QString::fromUtf8(c.refusal))) << o.error.toStdString();
    } else {
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        c.checkRead();
    }
    // Read naively these take 200 MB to 1 GB, or 12 to 25 seconds.
    EXPECT_LT(grownMb, c.maxGrowthMb) << "peak grew by " << grownMb << " MB";
    // The cases read up to the ceiling (hundreds of megabytes inflated and
    // parsed) take their time by the machine's load: only a bound far above it.
    EXPECT_LT(ms, c.maxGrowthMb > 160 ? 120000 : 5000);
}

// A decoded packet is charged what its records really hold: a million records
// of two NULLs read within exactly that, refused one byte below it, and the
// process grows by about what was charged.
TEST(HostileFiles, PacketRecordsAreChargedWhatTheyHold)
{
    constexpr int records = 1000000;
    const QByteArray packet = hostile::nullFieldsPacket(2, records);
    const qint64 charged = records * DataPacket::HeldRecordBytes(2);
    {
        DataPacket p;
        QString error;
        EXPECT_FALSE(DataPacket::decode(packet, &p, &error, charged - 1));
        EXPECT_TRUE(error.contains(QString::fromUtf8("超过了读取一个接收文件的上限"))) << error.toStdString();
    }
    DataPacket p;
    QString error;
    qvtest::PeakMemory peak;
    ASSERT_TRUE(DataPacket::decode(packet, &p, &error, charged)) << error.toStdString();
    const double grown = double(peak.growthMb());
    const double chargedMb = double(charged) / (1024 * 1024);
    EXPECT_GT(grown, chargedMb * 0.8) << "charged " << chargedMb << " MB, grew " << grown << " MB";
    EXPECT_LT(grown, chargedMb * 1.2) << "charged " << chargedMb << " MB, grew " << grown << " MB";
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

TEST(HostileFiles, OrdinaryFilesWithinTheBudgetStillRead)
{
    // Wide but honest: a result of 2,000 rows × 60 columns, and a sheet with one
    // value in the last column of its first row beside an ordinary table.
    Workbook book;
    book.SetCols(60, 0);
    book.SetRows(2000, 0);
    for (int r = 1; r <= 2000; ++r)
        for (int c = 1; c <= 60; c += 7)
            book.SetCellDouble(c, r, 0, r * c);
    book.InsertSheet(QStringLiteral("wide"), WorkbookSheet::MaxColumns, 50);
    book.SetCellString(WorkbookSheet::MaxColumns, 1, 1, QStringLiteral("far"));
    for (int r = 1; r <= 50; ++r)
        book.SetCellString(1, r, 1, QString::number(r));
    WorkbookTextForm form;
    ASSERT_TRUE(form.LoadBytes(book.SaveToBuffer())) << form.errorString().toStdString();
    ASSERT_TRUE(form.SetText(form.GetText())) << form.errorString().toStdString();
    const QString path = tempPath("ordinary.xlsx");
    ASSERT_EQ(book.ExportExcelFile(path), 1) << book.errorString().toStdString();
    Workbook back;
    QString error;
    ASSERT_TRUE(XlsxReader::read(path, back, &error)) << error.toStdString();
    EXPECT_EQ(back.GetCellString(WorkbookSheet::MaxColumns, 1, 1), QStringLiteral("far"));
    EXPECT_EQ(back.GetCellString(57, 2000, 0), QString::number(2000 * 57));
}

TEST(HostileFiles, DeclaredSizesBeyondTheDataAreNotAllocated)
{
    // A workbook header that claims a gigabyte of payload for a few bytes of data.
    QByteArray lie = hostile::workbookBytes({});
    lie[8] = char(0x3F);
    lie[9] = lie[10] = lie[11] = char(0xFF);
    Workbook book;
    const qint64 before = peakKb();
    EXPECT_FALSE(book.ReadFromBuffer(lie));
    EXPECT_TRUE(book.errorString().contains(QStringLiteral("size out of range"))) << book.errorString().toStdString();
    EXPECT_LT((peakKb() - before) / 1024, 100);
}

TEST(HostileFiles, OverlappingXlsxMergesAreRefusedAndDuplicatesAreOne)
{
    const std::string head = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells>";
    const QString twice = tempPath("twice.xlsx");
    ASSERT_TRUE(hostile::writeXlsx(twice, head + "<mergeCell ref=\"A1:B2\"/><mergeCell ref=\"A1:B2\"/></mergeCells></worksheet>"));
    Workbook book;
    QString error;
    ASSERT_TRUE(XlsxReader::read(twice, book, &error)) << error.toStdString();
    EXPECT_EQ(book.sheet(0)->merges(), (QList<WorkbookRange>{{1, 1, 2, 2}}));

    const QString overlapping = tempPath("overlapping.xlsx");
    ASSERT_TRUE(hostile::writeXlsx(overlapping,
                                   head + "<mergeCell ref=\"A1:B2\"/><mergeCell ref=\"D1:E9\"/><mergeCell ref=\"B2:C3\"/></mergeCells></worksheet>"));
    EXPECT_FALSE(XlsxReader::read(overlapping, book, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8("合并区域A1:B2与B2:C3重叠"))) << error.toStdString();
    EXPECT_EQ(book.sheet(0)->merges(), (QList<WorkbookRange>{{1, 1, 2, 2}}));
}
