/*
 * Tests the chart window TformChartClass. A caller sets Mode, Title, Source and SourceItem and
 * calls Prepare, which builds bar or pie series into Chart. The window's tabs then restyle series,
 * captions, legend, axes and grid lines, and its buttons export, copy, print and zoom. The Window
 * fixture installs a PromptRecorder before anything else, sets the fields, calls Prepare, then
 * shows the form and processes events so layout gives the chart its real size before tests measure
 * it. The recorder also supplies file names, colours, fonts and yes/no answers, and records every
 * message box.
 */
#include "ChartTestKit.h"
#include "PdfText.h"
#include "TChartCaption.h"
#include "TformChartClass.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

using charttest::PromptRecorder;
using charttest::u8;

namespace {

// Cell values follow (r + 1) × 10 + c + 0.5, so row R3, column C2 (r = 2, c = 1) holds 31.5.
// Column tags are c + 2, like the sheet columns a picker would pass.
TChartMatrix matrix(int Rows, int Columns)
{
    TChartMatrix m;
    m.CornerText = u8("单位");
    for (int c = 0; c < Columns; ++c) {
        m.ColumnCaptions << QStringLiteral("C%1").arg(c + 1);
        m.ColumnTags << c + 2;
    }
    for (int r = 0; r < Rows; ++r) {
        m.RowCaptions << QStringLiteral("R%1").arg(r + 1);
        QList<double> values;
        for (int c = 0; c < Columns; ++c)
            values << (r + 1) * 10 + c + 0.5;
        m.Values << values;
    }
    return m;
}

// A prepared chart window on the screen (offscreen), with recorded prompts.
struct Window
{
    // Prepare needs every field set first. Processing events after show lets layout finish before
    // tests read sizes and positions.
    Window(int Mode, TChartMatrix Source, int Item = -1)
    {
        form.SetPrompts(rec.Prompts());
        form.Mode = Mode;
        form.Title = u8("标题");
        form.Source = std::move(Source);
        form.SourceItem = Item;
        form.Prepare();
        form.show();
        QCoreApplication::processEvents();
    }

    TformChartClass form;
    PromptRecorder rec;
};

// Counts page objects: a "/Type /Page" entry not followed by "s", which leaves out the /Pages tree
// node. Returns -1 when the file cannot be read or does not start with %PDF.
int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF"))
        return -1;
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

// An unreadable file gives empty bytes, so a startsWith check fails instead of erroring.
QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Series take nine colours in turn, so the tenth series wraps back to red. Each bar set is
// labelled with its row caption, and cbSeries lists the same labels in the same order.
TEST(ChartWindow, TenBarSeriesCycleTheNineColours)
{
    Window w(TformChartClass::BarsByRows, matrix(10, 3));
    QBarSeries *bars = w.form.Bars();
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 10);
    const QList<QColor> expected = {QColor(0xFF0000), QColor(0x008000), QColor(0x0000FF), QColor(0xFFFF00),
                                    QColor(0x808000), QColor(0x800000), QColor(0x800080), QColor(0x808080),
                                    QColor(0x00FF00), QColor(0xFF0000)};
    for (int i = 0; i < 10; ++i) {
        QBarSet *set = bars->barSets()[i];
        EXPECT_EQ(set->brush().color(), expected[i]) << i;
        EXPECT_EQ(set->brush().style(), Qt::SolidPattern) << i;
        EXPECT_EQ(set->label(), QStringLiteral("R%1").arg(i + 1));
        ASSERT_EQ(set->count(), 3);
        EXPECT_EQ(set->at(0), (i + 1) * 10 + 0.5); // decimals are drawn as they are
        EXPECT_EQ(w.form.cbSeries->itemText(i), set->label());
    }
    EXPECT_TRUE(bars->isLabelsVisible());
    // A bar width of 0.5 corresponds to the 50 offered in cbWidth.
    EXPECT_DOUBLE_EQ(bars->barWidth(), 0.5);
    auto *bottom = qobject_cast<QBarCategoryAxis *>(w.form.Chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->categories(), QStringList({u8("C1"), u8("C2"), u8("C3")}));
    EXPECT_TRUE(w.form.Chart->legend()->isVisible());
    EXPECT_EQ(w.form.Chart->legend()->alignment(), Qt::AlignRight);
    EXPECT_EQ(w.form.Chart->legend()->font().family(), u8("宋体"));
    EXPECT_EQ(w.form.TitleCaption()->Text(), u8("标题"));
    EXPECT_EQ(w.form.memTitle->toPlainText(), u8("标题"));
    EXPECT_EQ(w.form.cbTitleAlign->currentText(), u8("居中"));
    EXPECT_EQ(w.form.cb3DPercent->currentText(), QStringLiteral("15"));
    EXPECT_EQ(w.form.windowTitle(), u8("图形"));
}

TEST(ChartWindow, LegendOnlyWithMoreThanOneSeries)
{
    struct Case
    {
        int mode, rows, columns;
        bool legend;
    };
    // In mode 0 the series are rows; in mode 1 they are columns. The legend appears only when
    // there are at least two series, for example a 1×4 matrix by rows has none.
    const Case cases[] = {{0, 1, 4, false}, {0, 2, 4, true}, {1, 4, 1, false}, {1, 4, 2, true}};
    for (const Case &c : cases) {
        Window w(c.mode, matrix(c.rows, c.columns));
        EXPECT_EQ(w.form.Chart->legend()->isVisible(), c.legend) << c.mode << " " << c.rows << "x" << c.columns;
    }
}

TEST(ChartWindow, BarsByColumnsSwapTheRolesAndTickEveryFifty)
{
    // By columns, each column becomes a series and the rows become categories. Set C2 at index 2
    // is R3's value, 31.5. The value axis ticks every 50. The style tab is shown and the pie tab
    // hidden.
    Window w(TformChartClass::BarsByColumns, matrix(3, 2));
    QBarSeries *bars = w.form.Bars();
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[1]->label(), u8("C2"));
    EXPECT_EQ(bars->barSets()[1]->at(2), 31.5); // row R3, column C2
    auto *bottom = qobject_cast<QBarCategoryAxis *>(w.form.Chart->axes(Qt::Horizontal).value(0));
    EXPECT_EQ(bottom->categories(), QStringList({u8("R1"), u8("R2"), u8("R3")}));
    auto *left = qobject_cast<QValueAxis *>(w.form.Chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(left->tickInterval(), 50);
    EXPECT_TRUE(w.form.pcMain->isTabVisible(TformChartClass::TabStyle));
    EXPECT_FALSE(w.form.pcMain->isTabVisible(TformChartClass::TabPie));

    // Repeated headers still get a bar each.
    TChartMatrix m = matrix(2, 1);
    // Two identical row captions still make two categories and two values per set; duplicates are
    // not merged.
    m.RowCaptions = QStringList({u8("甲"), u8("甲")});
    Window twice(TformChartClass::BarsByColumns, m);
    EXPECT_EQ(twice.form.Bars()->barSets()[0]->count(), 2);
    EXPECT_EQ(qobject_cast<QBarCategoryAxis *>(twice.form.Chart->axes(Qt::Horizontal).value(0))->count(), 2);
}

TEST(ChartWindow, PiesOfARowAndOfAColumn)
{
    TChartMatrix m = matrix(3, 3);
    m.Values = {{10, 30, 60}, {1, 2, 3}, {5, 5, 5}};
    // A row pie of matrix row 0 has one slice per column, labelled with the caption and its share
    // of the row total: 10 / (10 + 30 + 60) gives "C1 10%". The window opens on the operate tab.
    Window row(TformChartClass::RowPie, m, 0);
    QPieSeries *pie = row.form.Pie();
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->name(), u8("R1"));
    ASSERT_EQ(pie->count(), 3);
    EXPECT_EQ(pie->slices()[0]->label(), u8("C1 10%"));
    EXPECT_EQ(pie->slices()[2]->label(), u8("C3 60%"));
    EXPECT_EQ(pie->slices()[2]->value(), 60);
    EXPECT_TRUE(pie->slices()[1]->isLabelVisible());
    EXPECT_EQ(pie->slices()[1]->brush().color(), QColor(0x008000));
    EXPECT_EQ(row.form.cbSeries1->count(), 3);
    EXPECT_EQ(row.form.cbSeries1->itemText(1), u8("C2"));
    EXPECT_TRUE(row.form.pcMain->isTabVisible(TformChartClass::TabPie));
    EXPECT_FALSE(row.form.pcMain->isTabVisible(TformChartClass::TabStyle));
    EXPECT_EQ(row.form.pcMain->currentIndex(), TformChartClass::TabOperate);

    // A column pie of item 0 takes column 0 from every row: 10, 1 and 5, totalling 16. 10/16 is
    // 62.5%, and 5/16 = 31.25% is shown to one decimal as 31.3%. Both the pie and style tabs are
    // hidden.
    Window column(TformChartClass::ColumnPie, m, 0);
    pie = column.form.Pie();
    EXPECT_EQ(pie->name(), u8("R1"));
    ASSERT_EQ(pie->count(), 3);
    EXPECT_EQ(pie->slices()[1]->value(), 1); // first value of each row
    EXPECT_EQ(pie->slices()[0]->label(), u8("R1 62.5%"));
    EXPECT_EQ(pie->slices()[2]->label(), u8("R3 31.3%"));
    EXPECT_EQ(column.form.cbSeries1->itemText(2), u8("R3"));
    EXPECT_FALSE(column.form.pcMain->isTabVisible(TformChartClass::TabPie));
    EXPECT_FALSE(column.form.pcMain->isTabVisible(TformChartClass::TabStyle));
}

TEST(ChartWindow, SplitPullsOutOnlyTheChosenSlice)
{
    Window w(TformChartClass::RowPie, matrix(1, 4), 0);
    const QList<QPieSlice *> slices = w.form.Pie()->slices();
    // Lists the indexes of the slices that are pulled out.
    auto exploded = [&] {
        QList<int> out;
        for (int i = 0; i < slices.size(); ++i)
            if (slices[i]->isExploded())
                out << i;
        return out;
    };
    EXPECT_EQ(w.form.cbSeries1->currentIndex(), -1);
    // Splitting pulls out only the chosen slice, at distance factor 0.30, and resets every other
    // slice's factor to 0. With no choice (-1), no slice stays pulled out.
    w.form.cbSeries1->setCurrentIndex(1);
    w.form.btnSplit->click();
    EXPECT_EQ(exploded(), QList<int>({1}));
    EXPECT_DOUBLE_EQ(slices[1]->explodeDistanceFactor(), 0.30);
    w.form.cbSeries1->setCurrentIndex(3);
    w.form.SplitSlice();
    EXPECT_EQ(exploded(), QList<int>({3}));
    EXPECT_DOUBLE_EQ(slices[1]->explodeDistanceFactor(), 0);
    w.form.cbSeries1->setCurrentIndex(-1);
    w.form.SplitSlice();
    EXPECT_TRUE(exploded().isEmpty());
}

TEST(ChartWindow, StyleTabRestylesTheChosenSeries)
{
    Window w(TformChartClass::BarsByRows, matrix(3, 2));
    // The series panel stays hidden until a series is chosen. Choosing one fills the panel with
    // that series' title, colour swatch, style, fill and width.
    EXPECT_TRUE(w.form.panSet->isHidden());
    w.form.ChooseSeries(1);
    EXPECT_FALSE(w.form.panSet->isHidden());
    EXPECT_EQ(w.form.edtSeriesTitle->text(), u8("R2"));
    EXPECT_EQ(w.form.AImg->pixmap().toImage().pixelColor(2, 2), QColor(0x008000));
    EXPECT_EQ(w.form.cbStyle->currentText(), u8("条形"));
    EXPECT_EQ(w.form.cbFill->currentText(), u8("Solid"));
    EXPECT_EQ(w.form.cbWidth->currentText(), u8("50"));

    // Only the plain and the gradient bar can be chosen.
    auto *styles = qobject_cast<QStandardItemModel *>(w.form.cbStyle->model());
    ASSERT_NE(styles, nullptr);
    // Only style entries 0 and 6 can be picked. The 3D box stays checked but disabled, and random
    // colour and 3D percent are disabled too.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(styles->item(i)->isEnabled(), i == 0 || i == 6) << i;
    EXPECT_FALSE(w.form.cb3D->isEnabled());
    EXPECT_TRUE(w.form.cb3D->isChecked());
    EXPECT_FALSE(w.form.cbRandomColor->isEnabled());
    EXPECT_FALSE(w.form.cb3DPercent->isEnabled());

    w.form.edtSeriesTitle->setText(u8("第二"));
    w.form.btnModify->click();
    QBarSet *set = w.form.Bars()->barSets()[1];
    EXPECT_EQ(set->label(), u8("第二"));

    w.rec.color = QColor(0x123456);
    w.form.PickSeriesColor();
    EXPECT_EQ(set->brush().color(), QColor(0x123456));
    EXPECT_EQ(w.form.AImg->pixmap().toImage().pixelColor(2, 2), QColor(0x123456));
    // An invalid QColor from the recorder means the dialog was cancelled, and the series keeps
    // 0x123456.
    w.rec.color = QColor(); // cancelled
    w.form.PickSeriesColor();
    EXPECT_EQ(w.form.SetColor(1), QColor(0x123456));

    // Fill changes keep the series colour. Clear removes the brush, but the outline pen keeps the
    // colour, so the bar stays visible.
    w.form.SetFillStyle(6); // Cross
    EXPECT_EQ(set->brush().style(), Qt::CrossPattern);
    EXPECT_EQ(set->brush().color(), QColor(0x123456));
    w.form.SetFillStyle(1); // Clear
    EXPECT_EQ(set->brush().style(), Qt::NoBrush);
    EXPECT_EQ(set->pen().color(), QColor(0x123456));
    w.form.SetFillStyle(0);
    // Style 6 draws a linear gradient and style 0 goes back to solid. Only the chosen series
    // changes.
    w.form.SetBarStyle(6); // "柱形"
    EXPECT_EQ(set->brush().style(), Qt::LinearGradientPattern);
    w.form.SetBarStyle(0);
    EXPECT_EQ(set->brush().style(), Qt::SolidPattern);
    EXPECT_EQ(w.form.Bars()->barSets()[0]->brush().color(), QColor(0xFF0000)); // others untouched

    // Width entry 5 is 75, giving a bar width of 0.75. The width belongs to the whole bar series,
    // so choosing series 0 afterwards also shows 75.
    w.form.SetBarWidth(5); // 75
    EXPECT_DOUBLE_EQ(w.form.Bars()->barWidth(), 0.75);
    w.form.ChooseSeries(0);
    EXPECT_EQ(w.form.cbWidth->currentText(), u8("75"));
}

TEST(ChartWindow, TitleAndFootnoteAreAlignedTextOnTheChart)
{
    Window w(TformChartClass::BarsByRows, matrix(2, 2));
    TChartCaption *title = w.form.TitleCaption();
    TChartCaption *foot = w.form.FootCaption();
    const qreal chartWidth = w.form.Chart->size().width();
    const qreal chartHeight = w.form.Chart->size().height();
    ASSERT_GT(chartWidth, 100);
    // The title starts centred horizontally. The footnote is hidden while it has no text.
    EXPECT_NEAR(title->Item()->x() + title->Item()->boundingRect().width() / 2, chartWidth / 2, 1);
    EXPECT_FALSE(foot->Item()->isVisible());

    w.form.memTitle->setPlainText(u8("第一行\n第二行较长的一行"));
    // A two-line title makes the chart's top margin grow to fit it. Alignment 0 puts the title's
    // left edge at Gap; alignment 1 puts its right edge at width - Gap.
    const int topBefore = w.form.Chart->margins().top();
    w.form.ApplyTitle();
    EXPECT_EQ(title->Text(), u8("第一行\n第二行较长的一行"));
    EXPECT_GT(w.form.Chart->margins().top(), topBefore);
    w.form.SetTitleAlignment(0);
    EXPECT_NEAR(title->Item()->x(), TChartCaption::Gap, 0.5);
    w.form.SetTitleAlignment(1);
    EXPECT_NEAR(title->Item()->x() + title->Item()->boundingRect().width(), chartWidth - TChartCaption::Gap, 0.5);

    w.form.memFoot->setPlainText(u8("数据来源: 统计"));
    // Once the footnote has text it is shown, with its bottom edge at height - Gap, and the bottom
    // margin grows to make room.
    w.form.ApplyFoot();
    EXPECT_TRUE(foot->Item()->isVisible());
    EXPECT_NEAR(foot->Item()->y() + foot->Item()->boundingRect().height(), chartHeight - TChartCaption::Gap, 0.5);
    EXPECT_GT(w.form.Chart->margins().bottom(), 10);

    QFont big(w.form.font());
    big.setPointSize(28);
    w.rec.font = big;
    const qreal footHeight = foot->Height();
    // The recorder supplies a 28-point font. The footnote takes it and its height grows.
    w.form.ChooseFootFont();
    EXPECT_GT(foot->Height(), footHeight);
    EXPECT_EQ(foot->Font().pointSize(), 28);
}

TEST(ChartWindow, OtherTabSwitchesLegendAxesAndGridLines)
{
    Window w(TformChartClass::BarsByRows, matrix(2, 2));
    // The legend moves with the radio buttons and hides when its box is unchecked. The grid box
    // switches grid lines on the vertical axis only; the axis box hides every axis.
    w.form.rbLegendBottom->setChecked(true);
    EXPECT_EQ(w.form.Chart->legend()->alignment(), Qt::AlignBottom);
    w.form.rbLegendLeft->setChecked(true);
    EXPECT_EQ(w.form.Chart->legend()->alignment(), Qt::AlignLeft);
    w.form.cbShowLegend->setChecked(false);
    EXPECT_FALSE(w.form.Chart->legend()->isVisible());
    w.form.cbShowGrid->setChecked(false);
    EXPECT_FALSE(w.form.Chart->axes(Qt::Vertical)[0]->isGridLineVisible());
    EXPECT_TRUE(w.form.Chart->axes(Qt::Horizontal)[0]->isGridLineVisible());
    w.form.cbShowAxis->setChecked(false);
    for (QAbstractAxis *axis : w.form.Chart->axes())
        EXPECT_FALSE(axis->isVisible());
}

TEST(ChartWindow, ExportWritesBitmapPngAndSvgForBothMetafilesAndAsksBeforeOverwriting)
{
    QTemporaryDir dir;
    Window w(TformChartClass::BarsByRows, matrix(2, 3));
    struct Case
    {
        const char *name;
        QByteArray magic;
    };
    // The two metafile names get the SVG drawing under the name as typed.
    const Case cases[] = {{"chart.bmp", "BM"},      {"chart.png", "\x89PNG"}, {"chart.wmf", "<?xml"},
                          {"Chart.EMF", "<?xml"},   {"chart.svg", "<?xml"},    {"chart.jpg", "BM"}};
    // The file type follows the suffix, in any letter case. Both metafile names receive SVG
    // content under the name as typed, and an unknown suffix such as jpg gets a bitmap. No box
    // appears for any of them.
    for (const Case &c : cases) {
        w.rec.fileName = dir.filePath(QString::fromUtf8(c.name));
        w.form.btnExport->click();
        EXPECT_TRUE(w.rec.boxes.isEmpty()) << c.name << " " << w.rec.lastText().toStdString();
        EXPECT_TRUE(fileBytes(w.rec.fileName).startsWith(c.magic)) << c.name;
    }
    // PNG proposed first; the bitmap and metafile entries keep their own texts.
    EXPECT_EQ(w.rec.lastSuffix, QStringLiteral("png"));
    // PNG is proposed first, and the filter lists the entries in this order.
    EXPECT_EQ(w.rec.lastFilter, u8("PNG图片(*.png);;Bitmap File (*.bmp);;Metafile (*.wmf);;"
                                   "Enhanced Metafile (*.emf);;矢量图(*.svg);;所有文件(*.*)"));
    // The metafile export keeps the typed name; no .svg is appended to it.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chart.wmf.svg"))));

    for (const char *name : {"chart.svg", "chart.wmf", "Chart.EMF"}) {
        // Reading the whole file as XML checks that it is well formed and that its first element
        // is svg.
        QXmlStreamReader svg(fileBytes(dir.filePath(QString::fromUtf8(name))));
        QString root;
        while (!svg.atEnd()) {
            svg.readNext();
            if (svg.isStartElement() && root.isEmpty())
                root = svg.name().toString();
        }
        EXPECT_FALSE(svg.hasError()) << name << " " << svg.errorString().toStdString();
        EXPECT_EQ(root, QStringLiteral("svg")) << name;
    }

    const QImage bitmap(dir.filePath(QStringLiteral("chart.bmp")));
    ASSERT_FALSE(bitmap.isNull());
    // The bitmap has the chart's exact size and a white background, not the window's background
    // colour.
    EXPECT_EQ(bitmap.size(), w.form.Chart->size().toSize());
    EXPECT_EQ(bitmap.pixelColor(1, 1), QColor(Qt::white)); // on white, not the window colour

    // Declined: the old file stays byte for byte; accepted: replaced.
    const QString old = dir.filePath(QStringLiteral("old.png"));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
    f.close();
    w.rec.fileName = old;
    // The recorder answers no: the confirm box appears, and the existing file stays byte for byte.
    // Answering yes then replaces it with a PNG.
    w.rec.answers = {false};
    w.form.ExportPicture();
    ASSERT_EQ(w.rec.boxes.size(), 1);
    EXPECT_EQ(w.rec.boxes[0].text, u8("文件已经存在,是否覆盖?"));
    EXPECT_EQ(w.rec.boxes[0].caption, u8("提示"));
    EXPECT_EQ(fileBytes(old), QByteArray("old contents"));
    w.rec.answers = {true};
    w.form.ExportPicture();
    EXPECT_TRUE(fileBytes(old).startsWith("\x89PNG"));

    // A folder that does not exist: the failure is shown, nothing is written.
    w.rec.boxes.clear();
    // A folder that does not exist produces an error box starting 导出图片出错!, and no file is created.
    w.rec.fileName = dir.filePath(QStringLiteral("no/such/chart.bmp"));
    w.form.ExportPicture();
    ASSERT_EQ(w.rec.boxes.size(), 1);
    EXPECT_TRUE(w.rec.boxes[0].error);
    EXPECT_TRUE(w.rec.lastText().startsWith(u8("导出图片出错!")));
    EXPECT_FALSE(QFile::exists(w.rec.fileName));
}

TEST(ChartWindow, CopyPutsTheBitmapOnTheClipboardAndPrintGivesOnePdfPage)
{
    QTemporaryDir dir;
    Window w(TformChartClass::RowPie, matrix(1, 3), 0);
    QGuiApplication::clipboard()->clear();
    w.form.btnCopy->click();
    // Copying puts an image of the chart's own size on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), w.form.Chart->size().toSize());

    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    w.form.Printer()->setOutputFormat(QPrinter::PdfFormat);
    w.form.Printer()->setOutputFileName(pdf);
    w.form.btnPrint->click();
    EXPECT_TRUE(w.rec.boxes.isEmpty());
    // Printing into a PDF file gives exactly one page and no box. The setup button goes through
    // the recorder, which counts its calls.
    EXPECT_EQ(pdfPages(pdf), 1);
    w.form.btnPrintSetup->click();
    EXPECT_EQ(w.rec.printerSetups, 1);
}

TEST(ChartWindow, ZoomMultipliesRoundsAndRestores)
{
    Window w(TformChartClass::BarsByRows, matrix(2, 2));
    // Each zoom step multiplies the view size by 1.2 or 0.8 and rounds every time. For example, a
    // view 500 wide becomes 600, then 720, then 576 after zooming out. The first zoom stops the
    // scroll area from fitting the view to itself.
    w.form.resize(901, 707);
    QCoreApplication::processEvents();
    const QSize filled = w.form.ChartView->size();
    ASSERT_TRUE(w.form.scbMain->widgetResizable());
    w.form.btnZoomIn->click();
    w.form.btnZoomIn->click();
    const QSize once(qRound(filled.width() * 1.2), qRound(filled.height() * 1.2));
    EXPECT_EQ(w.form.ChartView->size(), QSize(qRound(once.width() * 1.2), qRound(once.height() * 1.2)));
    EXPECT_FALSE(w.form.scbMain->widgetResizable());
    w.form.btnZoomOut->click();
    EXPECT_EQ(w.form.ChartView->size().width(), qRound(qRound(once.width() * 1.2) * 0.8));
    QCoreApplication::processEvents();
    // After events are processed, the chart inside takes the zoomed view size.
    EXPECT_EQ(w.form.Chart->size().toSize(), w.form.ChartView->size());

    // A size no window can take is refused with the error, and the size kept.
    const QSize before = w.form.ChartView->size();
    // A factor no window can take returns false, shows one error box captioned 错误, and keeps the
    // size. The next zoom then starts from the kept size.
    EXPECT_FALSE(w.form.ZoomBy(100000.0));
    ASSERT_EQ(w.rec.boxes.size(), 1);
    EXPECT_EQ(w.rec.boxes[0].caption, u8("错误"));
    EXPECT_TRUE(w.rec.boxes[0].error);
    EXPECT_TRUE(w.rec.boxes[0].text.startsWith(u8("放大出错!\r\n详细")));
    EXPECT_EQ(w.form.ChartView->size(), before);
    w.form.btnZoomIn->click();
    EXPECT_EQ(w.form.ChartView->size().width(), qRound(before.width() * 1.2));

    // Restore lets the scroll area fit the view again, so the view fills the viewport.
    w.form.btnRestore->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.form.scbMain->widgetResizable());
    EXPECT_EQ(w.form.ChartView->size(), w.form.scbMain->viewport()->size());
}

TEST(ChartWindow, PrintsAtThePageWidthWithItsOnScreenFonts)
{
    QTemporaryDir dir;
    // Two window sizes at two printer resolutions each. Every print must scale the chart to the
    // page width while keeping the on-screen font sizes, and must leave the chart's on-screen size
    // unchanged.
    for (const QSize window : {QSize(640, 520), QSize(1500, 900)}) {
        for (const int dpi : {1200, 96}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 at %3 dpi").arg(window.width()).arg(window.height()).arg(dpi).toStdString());
            Window w(TformChartClass::BarsByRows, matrix(2, 3));
            w.form.resize(window);
            QCoreApplication::processEvents();
            const QSizeF onScreen = w.form.Chart->size();
            const QString pdf = dir.filePath(QStringLiteral("chart-%1-%2.pdf").arg(window.width()).arg(dpi));
            QPrinter *printer = w.form.Printer();
            printer->setResolution(dpi);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            // With zero margins set, the check after printing expects at least 10 mm on every side
            // of the printer's page layout.
            printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter); // as a PDF printer reports
            w.form.btnPrint->click();
            EXPECT_TRUE(w.rec.boxes.isEmpty()) << qPrintable(w.rec.lastText());
            EXPECT_EQ(w.form.Chart->size(), onScreen);
            const QMarginsF kept = printer->pageLayout().margins(QPageLayout::Millimeter);
            EXPECT_GE(std::min({kept.left(), kept.top(), kept.right(), kept.bottom()}), 10 - 0.01);

            const qvtest::PdfText read = qvtest::readPdfText(pdf);
            ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
            ASSERT_EQ(read.pages.size(), 1);
            // The legend and the axis labels at their on-screen point sizes.
            const double legend = w.form.Chart->legend()->font().pointSizeF();
            const double labels = w.form.Chart->axes(Qt::Horizontal).constFirst()->labelsFont().pointSizeF();
            for (const auto &[text, points] : {std::pair{"R1", legend}, std::pair{"C2", labels}}) {
                const QList<qvtest::PdfWord> found = read.find(QString::fromUtf8(text));
                ASSERT_EQ(found.size(), 1) << text << " " << qPrintable(read.texts().join(u'|'));
                // Each word's printed height must be within 20% of its on-screen point size.
                EXPECT_NEAR(found[0].box.height(), points, points * 0.2) << text;
            }
            // From the left of the printable area to its right (the legend is on the right).
            const QRectF area = printer->pageLayout().paintRect(QPageLayout::Point);
            // Starting each bound at the opposite edge means the first word sets both.
            qreal left = area.right(), right = area.left();
            for (const qvtest::PdfWord &word : read.words) {
                left = std::min(left, word.box.left());
                right = std::max(right, word.box.right());
            }
            // The printed words must reach into the first and last tenth of the printable width,
            // and none may go past its right edge by more than half a point.
            EXPECT_LT(left, area.left() + 0.1 * area.width());
            EXPECT_GT(right, area.right() - 0.1 * area.width());
            EXPECT_LE(right, area.right() + 0.5);
        }
    }
}

TEST(ChartWindow, APrinterThatCannotBeOpenedIsShown)
{
    QTemporaryDir dir;
    Window w(TformChartClass::BarsByRows, matrix(2, 3));
    const QString pdf = dir.filePath(QStringLiteral("no/such/chart.pdf"));
    w.form.Printer()->setOutputFormat(QPrinter::PdfFormat);
    w.form.Printer()->setOutputFileName(pdf);
    // A PDF path in a folder that does not exist makes printing fail. The error box starts with
    // 打印出错! and names the path.
    w.form.btnPrint->click();
    ASSERT_EQ(w.rec.boxes.size(), 1);
    EXPECT_TRUE(w.rec.boxes[0].error);
    EXPECT_TRUE(w.rec.lastText().startsWith(u8("打印出错!"))) << qPrintable(w.rec.lastText());
    EXPECT_TRUE(w.rec.lastText().contains(pdf)) << qPrintable(w.rec.lastText());
}
