#include "EExcelError.h"
#include "ListExport.h"
#include "MessageRecorder.h"
#include "MessageBoxes.h"
#include "TExcelApplication.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "Workbook.h"
#include "XlsxReader.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Exports run in a program folder of their own; the desktop opener and the
// plain message boxes record instead of acting.
class ListExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldPath = SysVar.SysPath;
        SysVar.SysPath = dir.path() + u'/';
        oldOpener = TExcelApplication::SetDesktopOpener([this](const QString &f) {
            opened << f;
            return opens;
        });
        oldHook = SetMessageBoxHook([this](bool, const QString &text) { boxes << text; });
    }
    void TearDown() override
    {
        SysVar.SysPath = oldPath;
        TExcelApplication::SetDesktopOpener(oldOpener);
        SetMessageBoxHook(oldHook);
    }

    Workbook written()
    {
        Workbook book;
        EXPECT_EQ(opened.size(), 1);
        if (opened.isEmpty())
            return book;
        EXPECT_TRUE(QFileInfo(opened.last()).absolutePath().endsWith(QStringLiteral("/temp/other")));
        QString error;
        EXPECT_TRUE(XlsxReader::read(opened.last(), book, &error)) << error.toStdString();
        return book;
    }

    QTemporaryDir dir;
    QString oldPath;
    QStringList opened;
    bool opens = true;   // whether the desktop has a program for the file
    QStringList boxes;
    TExcelApplication::Opener oldOpener;
    MessageBoxHook oldHook;
};

// A unit list as the data centre fills it: the name column shown, the key
// columns hidden, then the other fields; three levels.
void fillUnits(TreeListModel &grid, bool checkColumn)
{
    if (checkColumn)
        grid.addColumn(QString::fromUtf8("选择"));
    grid.addColumn(QString::fromUtf8("单位名称"));
    grid.addColumn(QStringLiteral("Unit_ID"), 100, false);
    grid.addColumn(QString::fromUtf8("单位编号"));
    grid.addColumn(QString::fromUtf8("人数"));
    grid.addColumn(QString::fromUtf8("所属地区"));   // dictionary text
    auto row = [checkColumn](const char *mark, const char *name, const char *id, const char *code, const QVariant &count,
                             const char *area) {
        QVariantList v;
        if (checkColumn)
            v << QString::fromLatin1(mark);
        v << QString::fromUtf8(name) << QString::fromLatin1(id) << QString::fromUtf8(code) << count << QString::fromUtf8(area);
        return v;
    };
    TreeListModel::FillGuard fill(grid);
    TreeListNode *top = grid.addNode(nullptr, row("1", "总公司", "u1", "007", 120, "北京市"));
    TreeListNode *mid = grid.addNode(top, row("0", "分公司 \"东区\"", "u2", "0071", 12.5, "上海市"));
    grid.addNode(mid, row("1", "办公室", "u3", "00711", QStringLiteral("3"), ""));
    grid.addNode(top, row("1", "研究所", "u4", "1234567890123456", 0, "北京市"));
}

QString cell(const Workbook &b, int col, int row)
{
    return b.GetCellString(col, row, 0);
}

} // namespace

TEST_F(ListExportTest, ColumnLetters)
{
    const struct { int n; const char *letters; } cases[] = {
        {1, "A"}, {2, "B"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}, {0, "Z"}, {257, ""}};
    for (const auto &c : cases) {
        QString letters = QStringLiteral("old");
        ListColumnLetters(c.n, letters);
        EXPECT_EQ(letters, QString::fromLatin1(c.letters)) << c.n;
    }
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("当前列数257超过最大列数：256列")});
}

// Every node depth-first, the visible columns only; the title merged over
// rows 1-2 and bold with the caption row; the whole table bordered, medium
// outside and thin inside; the sheet in 宋体 9, centred, without grid lines.
TEST_F(ListExportTest, ListWithTitle)
{
    TreeListModel grid;
    fillUnits(grid, false);
    ASSERT_TRUE(ExportListToExcel(grid, QString::fromUtf8("单位列表")));
    const Workbook b = written();
    EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith(QString::fromUtf8("单位列表_")));
    const WorkbookSheet &s = *b.sheet(0);
    EXPECT_EQ(s.merges(), (QList<WorkbookRange>{{1, 1, 4, 2}}));
    EXPECT_EQ(cell(b, 1, 1), QString::fromUtf8("单位列表"));
    const QStringList captions{QString::fromUtf8("单位名称"), QString::fromUtf8("单位编号"), QString::fromUtf8("人数"),
                               QString::fromUtf8("所属地区")};
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(cell(b, c, 3), captions[c - 1]);
    // Values as typed into Excel: numbers become numbers, so "007" shows 7; a
    // code longer than Excel's 15 digits stays as it was.
    const char *rows[4][4] = {{"总公司", "7", "120", "北京市"},
                              {"分公司 \"东区\"", "71", "12.5", "上海市"},
                              {"办公室", "711", "3", ""},
                              {"研究所", "1234567890123456", "0", "北京市"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(cell(b, c + 1, r + 4), QString::fromUtf8(rows[r][c])) << r << "," << c;
    EXPECT_EQ(s.rowCount(), 7);
    EXPECT_EQ(s.columnCount(), 4);
    EXPECT_FALSE(s.showGridLines);

    for (int r = 1; r <= 7; ++r) {
        for (int c = 1; c <= 4; ++c) {
            const WorkbookStyle &st = b.styleAt(c, r, 0);
            EXPECT_EQ(st.fontName, QString::fromUtf8("宋体"));
            EXPECT_EQ(st.fontSize, 9);
            EXPECT_TRUE(st.alignment & WorkbookStyle::AlignHCenter);
            EXPECT_EQ(bool(st.fontFlags & WorkbookStyle::FontBold), r <= 3) << c << "," << r;
            EXPECT_EQ(st.border[WorkbookStyle::Left], c == 1 ? 3 : 2) << c << "," << r;
            EXPECT_EQ(st.border[WorkbookStyle::Right], c == 4 ? 3 : 2) << c << "," << r;
            EXPECT_EQ(st.border[WorkbookStyle::Top], r == 1 ? 3 : 2) << c << "," << r;
            EXPECT_EQ(st.border[WorkbookStyle::Bottom], r == 7 ? 3 : 2) << c << "," << r;
        }
    }
    // Beyond the table the sheet keeps its format and no border.
    EXPECT_EQ(b.styles()[s.columnStyles.styleOf(200)].fontName, QString::fromUtf8("宋体"));
    EXPECT_EQ(b.styleAt(5, 4, 0).border[WorkbookStyle::Left], 0);
    // Fitted: the longest text, wide characters counted double; the merged title is left out.
    EXPECT_GT(s.columnWidths.value(2), s.columnWidths.value(3));
    EXPECT_LT(s.columnWidths.value(1), 200);
}

// Without a title the captions are row 1, and the normalised range A1:L2
// makes the first row of values bold too.
TEST_F(ListExportTest, ListWithoutTitle)
{
    TreeListModel grid;
    fillUnits(grid, false);
    ASSERT_TRUE(ExportListToExcel(grid, QString()));
    const Workbook b = written();
    EXPECT_TRUE(b.sheet(0)->merges().isEmpty());
    EXPECT_EQ(cell(b, 1, 1), QString::fromUtf8("单位名称"));
    EXPECT_EQ(cell(b, 1, 2), QString::fromUtf8("总公司"));
    EXPECT_TRUE(b.styleAt(1, 1, 0).fontFlags & WorkbookStyle::FontBold);
    EXPECT_TRUE(b.styleAt(4, 2, 0).fontFlags & WorkbookStyle::FontBold);
    EXPECT_FALSE(b.styleAt(1, 3, 0).fontFlags & WorkbookStyle::FontBold);
    EXPECT_EQ(b.styleAt(4, 5, 0).border[WorkbookStyle::Bottom], 3);
    EXPECT_EQ(b.sheet(0)->rowCount(), 5);
}

// The checked list: text format everywhere ("007" stays), rows marked "0"
// left out, the first column never written; its title is merged over one
// column more than the bordered table when that first column is visible.
TEST_F(ListExportTest, CheckedList)
{
    TreeListModel grid;
    fillUnits(grid, true);
    ASSERT_TRUE(ExportCheckedListToExcel(grid, QString()));
    const Workbook b = written();
    const WorkbookSheet &s = *b.sheet(0);
    EXPECT_EQ(s.merges(), (QList<WorkbookRange>{{1, 1, 5, 1}}));
    EXPECT_EQ(cell(b, 1, 1), QString::fromUtf8("查询信息列表"));
    EXPECT_EQ(cell(b, 1, 2), QString::fromUtf8("单位名称"));
    EXPECT_EQ(cell(b, 4, 2), QString::fromUtf8("所属地区"));
    const char *rows[3][4] = {{"总公司", "007", "120", "北京市"}, {"办公室", "00711", "3", ""}, {"研究所", "1234567890123456", "0", "北京市"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(cell(b, c + 1, r + 3), QString::fromUtf8(rows[r][c])) << r << "," << c;
    EXPECT_EQ(s.rowCount(), 5);
    for (int r = 3; r <= 5; ++r)
        EXPECT_EQ(b.styleAt(2, r, 0).numberFormat, QStringLiteral("@"));
    EXPECT_EQ(b.styles()[s.columnStyles.styleOf(300)].numberFormat, QStringLiteral("@"));
    EXPECT_TRUE(b.styleAt(5, 1, 0).fontFlags & WorkbookStyle::FontBold);
    // Borders over A1:D5, one column short of the title.
    EXPECT_EQ(b.styleAt(4, 3, 0).border[WorkbookStyle::Right], 3);
    EXPECT_EQ(b.styleAt(5, 3, 0).border[WorkbookStyle::Right], 0);
    EXPECT_EQ(b.styleAt(1, 5, 0).border[WorkbookStyle::Bottom], 3);
    EXPECT_FALSE(s.showGridLines);
}

// A grid without nodes or without columns gives False, writes nothing and
// never calls the opener.
TEST_F(ListExportTest, EmptyGridWritesNothing)
{
    TreeListModel noNodes;
    noNodes.addColumn(QString::fromUtf8("单位名称"));
    TreeListModel noColumns;
    noColumns.addNode(nullptr, {QStringLiteral("x")});
    for (TreeListModel *grid : {&noNodes, &noColumns}) {
        EXPECT_FALSE(ExportListToExcel(*grid, QStringLiteral("t")));
        EXPECT_FALSE(ExportCheckedListToExcel(*grid, QStringLiteral("t")));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("temp/other"))).exists());
}

// An export that cannot be written is an error with a clear text; nothing is opened.
TEST_F(ListExportTest, UnwritableFolderIsAnError)
{
    QFile blocker(dir.filePath(QStringLiteral("temp")));   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    TreeListModel grid;
    fillUnits(grid, false);
    try {
        ExportListToExcel(grid, QStringLiteral("t"));
        ADD_FAILURE() << "no error";
    } catch (const EExcelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("temp/other"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("not a folder"));
}

// More than 256 visible columns: the box, then the export stops with an error.
TEST_F(ListExportTest, TooManyColumns)
{
    TreeListModel grid;
    QVariantList values;
    for (int c = 0; c < 257; ++c) {
        grid.addColumn(QStringLiteral("c%1").arg(c));
        values << c;
    }
    grid.addNode(nullptr, values);
    EXPECT_THROW(ExportListToExcel(grid, QString()), EExcelError);
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("当前列数257超过最大列数：256列")});
    EXPECT_TRUE(opened.isEmpty());
}

// Without a program for .xlsx both exports still write the workbook, and an
// information message names the file's whole path; with one, nothing is said.
TEST_F(ListExportTest, WithoutAProgramTheMessageNamesTheWrittenFile)
{
    qvtest::MessageRecorder rec;
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked list" : "list");
        TreeListModel grid;
        fillUnits(grid, checked);
        opened.clear();
        rec.clear();
        opens = true;
        ASSERT_TRUE(checked ? ExportCheckedListToExcel(grid, QString()) : ExportListToExcel(grid, QString()));
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();

        opened.clear();
        opens = false;
        ASSERT_TRUE(checked ? ExportCheckedListToExcel(grid, QString()) : ExportListToExcel(grid, QString()));
        const Workbook b = written();
        EXPECT_EQ(cell(b, 1, checked ? 2 : 1), QString::fromUtf8("单位名称"));
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.messages.first().kind, 2);
        const QString whole = QDir::toNativeSeparators(QFileInfo(opened.last()).absoluteFilePath());
        EXPECT_TRUE(whole.startsWith(QDir::toNativeSeparators(QFileInfo(dir.path()).absoluteFilePath())));
        EXPECT_TRUE(rec.lastText().contains(whole)) << rec.lastText().toStdString();
        EXPECT_TRUE(rec.lastText().contains(QStringLiteral("LibreOffice Calc"))) << rec.lastText().toStdString();
    }
}
