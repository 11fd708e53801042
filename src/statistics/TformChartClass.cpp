/*
 * A chart window: a tab bar of tools above a scroll area that holds one QChartView.
 * ShowChartDialog sets Mode, Title, Source and SourceItem. Prepare then shows the tabs that mode
 * uses, builds a fresh chart through CreateChart, and adds either a QBarSeries (one set per matrix
 * row or per column) or a QPieSeries. After that, the tab handlers change that chart in place:
 * captions through the two TChartCaption objects and the margins kept for them, each bar set
 * through its entry in m_looks, and pie slices through the pie tab. The picture export, the
 * clipboard copy and printing all draw the chart scene through renderOnWhite.
 */
#include "TformChartClass.h"

#include "CheckedSaveFile.h"
#include "TChartCaption.h"
#include "WorkbookPrinter.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The same grey as the source dialog. It is used for the window and the chart background, and
// renderOnWhite swaps it for white on output.
const QColor WindowColor(0xF1, 0xF1, 0xF1);

// These entries are indexed by the style box's entry number. StyleBar and StyleGradient are
// positions in this list.
const char *const StyleNames[] = {"条形", "金字塔", "倒金字塔", "圆柱", "椭圆", "箭条", "柱形"};
// FillNames and FillStyles match index by index: the fill box's entry i draws FillStyles[i], so
// the two lists need the same order and length.
const char *const FillNames[] = {"Solid", "Clear", "Horizontal", "Vertical", "FDiagonal", "BDiagonal", "Cross", "DiagCross"};
const Qt::BrushStyle FillStyles[] = {Qt::SolidPattern, Qt::NoBrush,     Qt::HorPattern,   Qt::VerPattern,
                                     Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
// Bar widths in percent. SetBarWidth divides by 100, so the entry 50 gives a bar width of 0.5.
const int Widths[] = {10, 25, 35, 50, 60, 75, 100};
// AlignNames and Alignments match index by index. Entry 2, centre, is what CreateChart selects for
// both captions.
const char *const AlignNames[] = {"左对齐", "右对齐", "居中"};
const Qt::Alignment Alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
// The chart pack's 3D depth that the "其它" tab shows; the 3D effect itself is not drawn.
constexpr int Default3DPercent = 15;
// Room around the plot besides the captions.
constexpr int ChartMargin = 10;
// Slices pulled out by "Split" move by this share of the radius.
constexpr qreal SplitDistance = 0.30;

QPushButton *makeButton(const QString &Name, const char *Caption, QWidget *Parent)
{
    auto *b = new QPushButton(QString::fromUtf8(Caption), Parent);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    return b;
}

// The boxes start ticked, so a new chart shows its axes, grid and legend until the operator
// changes them.
QCheckBox *makeCheck(const QString &Name, const char *Caption, QWidget *Parent)
{
    auto *c = new QCheckBox(QString::fromUtf8(Caption), Parent);
    c->setObjectName(Name);
    c->setChecked(true);
    return c;
}

QComboBox *makeCombo(const QString &Name, QWidget *Parent)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(Name);
    return c;
}

// Category captions must differ for the category axis; a repeated header gets
// invisible zero-width spaces so that each bar keeps its own category.
QStringList distinctCategories(const QStringList &Captions)
{
    QStringList out;
    out.reserve(Captions.size());
    QHash<QString, int> seen;
    for (const QString &c : Captions) {
        QString text = c;
        int &count = seen[c];
        if (count > 0)
            text += QString(count, QChar(0x200B));
        ++count;
        out.append(text);
    }
    return out;
}

// Share is a fraction. The C locale keeps a dot as the decimal mark, and a ".0" is dropped, so
// 0.25 gives "25%" and 0.1234 gives "12.3%".
QString percentText(qreal Share)
{
    QString t = QLocale::c().toString(Share * 100, 'f', 1);
    if (t.endsWith(QStringLiteral(".0")))
        t.chop(2);
    return t + QLatin1Char('%');
}

} // namespace

TformChartClass::TformChartClass(QWidget *parent) : QDialog(parent), m_prompts(TChartPrompts::Dialogs())
{
    setObjectName(QStringLiteral("formChartClass"));
    setWindowTitle(QString::fromUtf8("图形"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColor);
    setPalette(pal);
    resize(860, 640);

    // Only the tools exist at this point; the chart is built later by Prepare, once the mode and
    // data are set.
    buildTabs();
    scbMain = new QScrollArea(this);
    scbMain->setObjectName(QStringLiteral("scbMain"));
    scbMain->setWidgetResizable(true);
    scbMain->setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain);
    // The tab bar keeps its own height and the scroll area takes the rest of the window.
    layout->addWidget(scbMain, 1);
}

TformChartClass::~TformChartClass()
{
    // The view is taken out of the scroll area and deleted here, together with the chart it owns,
    // before the dialog's own children are destroyed.
    freeChart();
}

void TformChartClass::buildTabs()
{
    // Prepare shows and hides tabs by index (TabOperate, TabStyle, TabPie), so the order of the
    // addTab calls below decides which tab each index names.
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setDocumentMode(true);
    pcMain->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // "操作"
    auto *operate = new QWidget(pcMain);
    btnExport = makeButton(QStringLiteral("btnExport"), "导出图片", operate);
    btnCopy = makeButton(QStringLiteral("btnCopy"), "复制", operate);
    btnPrint = makeButton(QStringLiteral("btnPrint"), "打印", operate);
    btnPrintSetup = makeButton(QStringLiteral("btnPrintSetup"), "打印设置", operate);
    auto *zoom = new QGroupBox(QString::fromUtf8("缩放工作区"), operate);
    btnZoomOut = makeButton(QStringLiteral("btnZoomOut"), "缩小", zoom);
    btnZoomIn = makeButton(QStringLiteral("btnZoomIn"), "放大", zoom);
    btnRestore = makeButton(QStringLiteral("btnRestore"), "还原", zoom);
    auto *zl = new QHBoxLayout(zoom);
    zl->addWidget(btnZoomOut);
    zl->addWidget(btnZoomIn);
    zl->addWidget(btnRestore);
    auto *ol = new QHBoxLayout(operate);
    ol->addWidget(btnExport);
    ol->addWidget(btnCopy);
    ol->addWidget(btnPrint);
    ol->addWidget(btnPrintSetup);
    ol->addWidget(zoom);
    ol->addStretch();
    pcMain->addTab(operate, QString::fromUtf8("操作"));

    // "标题"
    auto *titles = new QWidget(pcMain);
    // Builds the title or footnote group and writes the new widgets back through the reference
    // parameters, which is how the member pointers get set.
    auto captionBox = [&](const char *Caption, QPlainTextEdit *&Memo, const QString &MemoName, QPushButton *&Apply,
                          const QString &ApplyName, QPushButton *&Font, const QString &FontName, QComboBox *&Align,
                          const QString &AlignName) {
        auto *box = new QGroupBox(QString::fromUtf8(Caption), titles);
        Memo = new QPlainTextEdit(box);
        Memo->setObjectName(MemoName);
        Memo->setMaximumHeight(56);
        Apply = makeButton(ApplyName, "应用", box);
        Font = makeButton(FontName, "字体", box);
        Align = makeCombo(AlignName, box);
        for (const char *a : AlignNames)
            Align->addItem(QString::fromUtf8(a));
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(Apply);
        buttons->addWidget(Font);
        buttons->addWidget(Align);
        auto *bl = new QHBoxLayout(box);
        bl->addWidget(Memo, 1);
        bl->addLayout(buttons);
        return box;
    };
    auto *tl = new QHBoxLayout(titles);
    tl->addWidget(captionBox("标题", memTitle, QStringLiteral("memTitle"), btnTitleApply,
                             QStringLiteral("btnTitleApply"), btnTitleFont, QStringLiteral("btnTitleFont"),
                             cbTitleAlign, QStringLiteral("cbTitleAlign")));
    tl->addWidget(captionBox("脚注", memFoot, QStringLiteral("memFoot"), btnFootApply, QStringLiteral("btnFootApply"),
                             btnFootFont, QStringLiteral("btnFootFont"), cbFootAlign, QStringLiteral("cbFootAlign")));
    pcMain->addTab(titles, QString::fromUtf8("标题"));

    // "风格"
    auto *style = new QWidget(pcMain);
    cbSeries = makeCombo(QStringLiteral("cbSeries"), style);
    cbSeries->setMinimumWidth(140);
    panSet = new QWidget(style);
    panSet->setObjectName(QStringLiteral("panSet"));
    edtSeriesTitle = new QLineEdit(panSet);
    edtSeriesTitle->setObjectName(QStringLiteral("edtSeriesTitle"));
    btnModify = makeButton(QStringLiteral("btnModify"), "修改", panSet);
    AImg = new QLabel(panSet);
    AImg->setObjectName(QStringLiteral("AImg"));
    AImg->setFixedSize(40, 20);
    AImg->setCursor(Qt::PointingHandCursor);
    // The colour sample has no click signal of its own; eventFilter turns a left-button release on
    // it into PickSeriesColor.
    AImg->installEventFilter(this);
    cbStyle = makeCombo(QStringLiteral("cbStyle"), panSet);
    cbFill = makeCombo(QStringLiteral("cbFill"), panSet);
    cbWidth = makeCombo(QStringLiteral("cbWidth"), panSet);
    auto *pl = new QHBoxLayout(panSet);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(edtSeriesTitle);
    pl->addWidget(btnModify);
    pl->addWidget(AImg);
    pl->addWidget(cbStyle);
    pl->addWidget(cbFill);
    pl->addWidget(cbWidth);
    // The series panel stays hidden until ChooseSeries finds a selected series name.
    panSet->hide();
    auto *sl = new QHBoxLayout(style);
    sl->addWidget(cbSeries);
    sl->addWidget(panSet);
    sl->addStretch();
    pcMain->addTab(style, QString::fromUtf8("风格"));

    // "其它"
    auto *other = new QWidget(pcMain);
    cbShowAxis = makeCheck(QStringLiteral("cbShowAxis"), "显示坐标轴", other);
    cbShowGrid = makeCheck(QStringLiteral("cbShowGrid"), "显示风格线", other);
    cbShowLegend = makeCheck(QStringLiteral("cbShowLegend"), "显示图例", other);
    cbRandomColor = makeCheck(QStringLiteral("cbRandomColor"), "图表随机色", other);
    cb3D = makeCheck(QStringLiteral("cb3D"), "显示3D效果", other);
    cb3DPercent = makeCombo(QStringLiteral("cb3DPercent"), other);
    // Not drawn by the chart component: shown as they are, disabled.
    cbRandomColor->setEnabled(false);
    cb3D->setEnabled(false);
    cb3DPercent->setEnabled(false);
    auto *legendBox = new QGroupBox(QString::fromUtf8("图例位置"), other);
    rbLegendLeft = new QRadioButton(QString::fromUtf8("图表左侧"), legendBox);
    rbLegendRight = new QRadioButton(QString::fromUtf8("图表右侧"), legendBox);
    rbLegendTop = new QRadioButton(QString::fromUtf8("图表上侧"), legendBox);
    rbLegendBottom = new QRadioButton(QString::fromUtf8("图表下侧"), legendBox);
    // Right is the starting place. CreateChart applies whichever button is checked to each new
    // chart.
    rbLegendRight->setChecked(true);
    auto *ll = new QHBoxLayout(legendBox);
    int tag = 0;
    // The tag numbers 0 to 3 index PlaceLegend's table in the same order: left, right, top,
    // bottom.
    for (QRadioButton *rb : {rbLegendLeft, rbLegendRight, rbLegendTop, rbLegendBottom}) {
        rb->setProperty("tag", tag);
        rb->setObjectName(QStringLiteral("rbLegend%1").arg(tag));
        ll->addWidget(rb);
        // Switching buttons also emits toggled(false) from the button turned off; only the one
        // turned on moves the legend.
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (on)
                PlaceLegend(rb->property("tag").toInt());
        });
        ++tag;
    }
    auto *otherLayout = new QHBoxLayout(other);
    for (QWidget *w : std::initializer_list<QWidget *>{cbShowAxis, cbShowGrid, cbShowLegend, cbRandomColor, cb3D,
                                                        cb3DPercent, legendBox})
        otherLayout->addWidget(w);
    otherLayout->addStretch();
    pcMain->addTab(other, QString::fromUtf8("其它"));

    // "饼图"
    auto *pie = new QWidget(pcMain);
    cbSeries1 = makeCombo(QStringLiteral("cbSeries1"), pie);
    cbSeries1->setMinimumWidth(140);
    btnSplit = makeButton(QStringLiteral("btnSplit"), "Split", pie);
    auto *pieLayout = new QHBoxLayout(pie);
    pieLayout->addWidget(cbSeries1);
    pieLayout->addWidget(btnSplit);
    pieLayout->addStretch();
    pcMain->addTab(pie, QString::fromUtf8("饼图"));

    connect(btnExport, &QPushButton::clicked, this, &TformChartClass::ExportPicture);
    connect(btnCopy, &QPushButton::clicked, this, &TformChartClass::CopyChart);
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        QString error;
        // A failed print shows its reason. A false result with no chart leaves the reason empty.
        if (!PrintChart(&error))
            showError(QString::fromUtf8("打印出错!\r\n详细:") + error);
    });
    connect(btnPrintSetup, &QPushButton::clicked, this, &TformChartClass::PrintSetup);
    connect(btnZoomOut, &QPushButton::clicked, this, &TformChartClass::ZoomOut);
    connect(btnZoomIn, &QPushButton::clicked, this, &TformChartClass::ZoomIn);
    connect(btnRestore, &QPushButton::clicked, this, &TformChartClass::RestoreZoom);
    connect(btnTitleApply, &QPushButton::clicked, this, &TformChartClass::ApplyTitle);
    connect(btnFootApply, &QPushButton::clicked, this, &TformChartClass::ApplyFoot);
    connect(btnTitleFont, &QPushButton::clicked, this, &TformChartClass::ChooseTitleFont);
    connect(btnFootFont, &QPushButton::clicked, this, &TformChartClass::ChooseFootFont);
    // These combo boxes use activated, which only the operator's choice emits. The setCurrentIndex
    // calls in CreateChart and ChooseSeries therefore do not re-run these handlers.
    connect(cbTitleAlign, &QComboBox::activated, this, &TformChartClass::SetTitleAlignment);
    connect(cbFootAlign, &QComboBox::activated, this, &TformChartClass::SetFootAlignment);
    connect(cbSeries, &QComboBox::activated, this, &TformChartClass::ChooseSeries);
    // Both series boxes lead to ChooseSeries, which uses sender() to tell them apart.
    connect(cbSeries1, &QComboBox::activated, this, &TformChartClass::ChooseSeries);
    connect(btnModify, &QPushButton::clicked, this, &TformChartClass::ModifySeriesTitle);
    connect(cbStyle, &QComboBox::activated, this, &TformChartClass::SetBarStyle);
    connect(cbFill, &QComboBox::activated, this, &TformChartClass::SetFillStyle);
    connect(cbWidth, &QComboBox::activated, this, &TformChartClass::SetBarWidth);
    // toggled also fires on changes made in code, so these handlers check for a chart first.
    connect(cbShowAxis, &QCheckBox::toggled, this, &TformChartClass::ShowAxes);
    connect(cbShowGrid, &QCheckBox::toggled, this, &TformChartClass::ShowGridLines);
    connect(cbShowLegend, &QCheckBox::toggled, this, &TformChartClass::ShowLegend);
    connect(btnSplit, &QPushButton::clicked, this, &TformChartClass::SplitSlice);
}

const QList<QColor> &TformChartClass::SeriesColors()
{
    // Nine colours used in turn by series or slice index: the tenth series (index 9) gets the
    // first colour again, since 9 % 9 is 0.
    static const QList<QColor> colors = {QColor(0xFF0000), QColor(0x008000), QColor(0x0000FF),
                                         QColor(0xFFFF00), QColor(0x808000), QColor(0x800000),
                                         QColor(0x800080), QColor(0x808080), QColor(0x00FF00)};
    return colors;
}

void TformChartClass::ShowChartDialog(int Mode, const QString &Title, const TChartMatrix &Source, int SourceItem,
                                      QWidget *Owner)
{
    // With no owner, the active window is used. The form lives on the stack for the length of the
    // modal exec.
    TformChartClass form(Owner ? Owner : QApplication::activeWindow());
    form.Mode = Mode;
    form.Title = Title;
    form.Source = Source;
    form.SourceItem = SourceItem;
    // Prepare reads the four fields just set, so it has to come after them.
    form.Prepare();
    form.exec();
}

void TformChartClass::Prepare()
{
    pcMain->setCurrentIndex(TabOperate);
    // The style tab is only for the two bar modes, and the pie tab only for RowPie; ColumnPie
    // shows neither.
    pcMain->setTabVisible(TabStyle, Mode == BarsByRows || Mode == BarsByColumns);
    pcMain->setTabVisible(TabPie, Mode == RowPie);
    CreateChart();
    switch (Mode) {
    case BarsByRows:
        createBars(false);
        break;
    case BarsByColumns:
        createBars(true);
        break;
    case RowPie:
        createPie(false);
        break;
    case ColumnPie:
        createPie(true);
        break;
    default:
        break;
    }
}

void TformChartClass::fillChoiceLists()
{
    // Cleared before filling because CreateChart calls this for every new chart, and the entries
    // would otherwise pile up.
    cbStyle->clear();
    auto *styles = new QStandardItemModel(cbStyle);
    for (int i = 0; i < int(std::size(StyleNames)); ++i) {
        auto *item = new QStandardItem(QString::fromUtf8(StyleNames[i]));
        // Pyramids, cylinders, ellipses and arrows cannot be drawn by the chart component.
        item->setEnabled(i == StyleBar || i == StyleGradient);
        styles->appendRow(item);
    }
    cbStyle->setModel(styles);
    cbFill->clear();
    for (const char *f : FillNames)
        cbFill->addItem(QString::fromUtf8(f));
    cbWidth->clear();
    for (int w : Widths)
        cbWidth->addItem(QString::number(w));
    cb3DPercent->clear();
    // The box holds 1 to 100, so entry p - 1 shows p. CreateChart selects entry 14, which shows
    // 15.
    for (int p = 1; p <= 100; ++p)
        cb3DPercent->addItem(QString::number(p));
}

void TformChartClass::freeChart()
{
    if (!ChartView)
        return;
    // takeWidget stops the scroll area from deleting the view as well. A second call finds
    // ChartView null and returns early.
    scbMain->takeWidget();
    delete ChartView; // owns the chart, its series and captions
    ChartView = nullptr;
    Chart = nullptr;
    m_bars = nullptr;
    m_pie = nullptr;
    m_title = m_foot = nullptr;
    // The looks and slice captions belong to the series just deleted, so they are dropped with it.
    m_looks.clear();
    m_sliceCaptions.clear();
}

void TformChartClass::CreateChart()
{
    fillChoiceLists();
    freeChart();

    Chart = new QChart;
    Chart->setBackgroundBrush(WindowColor);
    Chart->setBackgroundRoundness(0);
    Chart->setDropShadowEnabled(false);
    Chart->legend()->setVisible(true);
    Chart->legend()->setFont(QFont(QString::fromUtf8("宋体"), 9));
    ChartView = new QChartView(Chart);
    ChartView->setObjectName(QStringLiteral("Chart"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setFrameShape(QFrame::NoFrame);
    // Turning resizing back on also undoes any zoom from an earlier chart.
    scbMain->setWidgetResizable(true);
    scbMain->setWidget(ChartView);

    m_title = new TChartCaption(Chart, TChartCaption::Top);
    QFont titleFont = font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    m_title->SetFont(titleFont);
    m_title->SetText(Title);
    m_foot = new TChartCaption(Chart, TChartCaption::Bottom);
    m_foot->SetFont(font());
    // The margins are set only after both captions exist, because updateCaptionRoom reads the
    // height of each.
    updateCaptionRoom();

    memTitle->setPlainText(m_title->Text());
    cbTitleAlign->setCurrentIndex(2);
    memFoot->setPlainText(m_foot->Text());
    cbFootAlign->setCurrentIndex(2);
    cb3DPercent->setCurrentIndex(Default3DPercent - 1);

    cbSeries->clear();
    cbSeries1->clear();
    panSet->hide();
    // toggled fires only on change, so the legend position already checked is applied to this new
    // chart here.
    for (QRadioButton *rb : {rbLegendLeft, rbLegendRight, rbLegendTop, rbLegendBottom})
        if (rb->isChecked())
            PlaceLegend(rb->property("tag").toInt());
}

void TformChartClass::createBars(bool ByColumns)
{
    // By rows, each matrix row becomes a bar set with one bar per column. By columns, the roles
    // swap. A 2-row, 3-column matrix gives 2 sets of 3 bars by rows, and 3 sets of 2 bars by
    // columns.
    const int seriesCount = ByColumns ? Source.ColumnCount() : Source.RowCount();
    const int pointCount = ByColumns ? Source.RowCount() : Source.ColumnCount();
    const QStringList &seriesCaptions = ByColumns ? Source.ColumnCaptions : Source.RowCaptions;
    const QStringList &pointCaptions = ByColumns ? Source.RowCaptions : Source.ColumnCaptions;

    m_bars = new QBarSeries;
    m_bars->setBarWidth(0.5);
    m_bars->setLabelsVisible(true);
    m_bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // Labels show the value with up to 15 significant digits, so they are not rounded to the
    // default few.
    m_bars->setLabelsPrecision(15);
    for (int s = 0; s < seriesCount; ++s) {
        auto *set = new QBarSet(seriesCaptions[s]);
        set->setLabelColor(Qt::black);
        for (int p = 0; p < pointCount; ++p)
            set->append(ByColumns ? Source.Value(p, s) : Source.Value(s, p));
        m_bars->append(set);
        // Each set starts with its cycled colour, the plain bar style and fill 0 (solid).
        m_looks.append({SeriesColors()[s % SeriesColors().size()], StyleBar, 0});
        // The set is appended to m_bars and its look to m_looks before this call, because
        // applyLook checks the index against m_bars->count() and then reads m_looks.
        applyLook(s);
        cbSeries->addItem(seriesCaptions[s]);
    }
    // No series is selected at first, so the style panel stays hidden until the operator picks
    // one.
    cbSeries->setCurrentIndex(-1);
    Chart->addSeries(m_bars);

    auto *bottom = new QBarCategoryAxis;
    bottom->append(distinctCategories(pointCaptions));
    auto *left = new QValueAxis;
    Chart->addAxis(bottom, Qt::AlignBottom);
    Chart->addAxis(left, Qt::AlignLeft);
    // The series and both axes are added to the chart before the axes are attached, which is the
    // order Qt Charts requires for attachAxis.
    m_bars->attachAxis(bottom);
    m_bars->attachAxis(left);
    bottom->setGridLineVisible(true);
    left->setGridLineVisible(true);
    // Round ends leave room for the value marks above the highest bar.
    left->applyNiceNumbers();
    if (ByColumns) {
        // Ticks every 50; on a wide range the step grows so that the axis stays readable.
        double step = 50;
        // For a range of 0 to 2000, 2000 / 50 is 40, which is above 25, so the step doubles to 100
        // and gives 20 ticks.
        while ((left->max() - left->min()) / step > 25)
            step *= 2;
        left->setTickAnchor(0);
        left->setTickInterval(step);
        left->setTickType(QValueAxis::TicksDynamic);
    }
    // A single series has no legend, whatever the box says.
    Chart->legend()->setVisible(seriesCount > 1 && cbShowLegend->isChecked());
    ShowAxes(cbShowAxis->isChecked());
}

void TformChartClass::createPie(bool OfColumn)
{
    m_pie = new QPieSeries;
    m_pie->setPieSize(0.6);
    // ColumnPie uses matrix column 0 for its values; RowPie uses matrix row SourceItem, the row
    // the caller picked.
    const int row = OfColumn ? 0 : SourceItem;
    m_pie->setName(Source.RowCaptions.value(row));
    m_sliceCaptions = OfColumn ? Source.RowCaptions : Source.ColumnCaptions;
    for (int i = 0; i < m_sliceCaptions.size(); ++i) {
        const double value = OfColumn ? Source.Value(i, 0) : Source.Value(row, i);
        QPieSlice *slice = m_pie->append(m_sliceCaptions[i], value);
        slice->setBrush(SeriesColors()[i % SeriesColors().size()]);
        slice->setLabelVisible(true);
        cbSeries1->addItem(m_sliceCaptions[i]);
    }
    // Percentages are known once every slice is in.
    const QList<QPieSlice *> slices = m_pie->slices();
    for (int i = 0; i < slices.size(); ++i)
        slices[i]->setLabel(m_sliceCaptions[i] + QLatin1Char(' ') + percentText(slices[i]->percentage()));
    cbSeries1->setCurrentIndex(-1);
    Chart->addSeries(m_pie);
    // The pie's legend follows the box alone, with no minimum number of slices.
    Chart->legend()->setVisible(cbShowLegend->isChecked());
}

void TformChartClass::applyLook(int Index)
{
    if (!m_bars || Index < 0 || Index >= m_bars->count())
        return;
    QBarSet *set = m_bars->barSets().at(Index);
    const BarLook &look = m_looks[Index];
    const Qt::BrushStyle pattern = FillStyles[look.fill];
    // The gradient is only drawn for the gradient style with a solid fill. Any other fill draws
    // the plain pattern, whatever the style.
    if (look.style == StyleGradient && pattern == Qt::SolidPattern) {
        // A rounded look across the bar: light at the left edge, the colour, then darker.
        QLinearGradient g(0, 0, 1, 0);
        // The coordinates span each bar from 0 to 1, so every bar gets the whole gradient whatever
        // its width.
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        g.setColorAt(0, look.color.lighter(170));
        g.setColorAt(0.45, look.color);
        g.setColorAt(1, look.color.darker(150));
        set->setBrush(QBrush(g));
    } else {
        set->setBrush(QBrush(look.color, pattern));
    }
    // With the Clear fill, the outline takes the colour itself so the empty bar stays visible.
    // Otherwise the edge is a darker shade of the fill.
    set->setPen(QPen(pattern == Qt::NoBrush ? look.color : look.color.darker(130), 1));
}

int TformChartClass::chosenSetIndex() const
{
    if (!m_bars)
        return -1;
    const int i = cbSeries->currentIndex();
    // Returns -1 when there are no bars (pie modes) or when nothing in the series box is selected.
    return i >= 0 && i < m_bars->count() ? i : -1;
}

QBarSet *TformChartClass::ChosenSet() const
{
    const int i = chosenSetIndex();
    return i < 0 ? nullptr : m_bars->barSets().at(i);
}

void TformChartClass::paintColorImage(const QColor &Color)
{
    QPixmap pix(AImg->size());
    pix.fill(Color);
    AImg->setPixmap(pix);
}

void TformChartClass::ChooseSeries(int Index)
{
    // In RowPie the pie tab's selection only matters to SplitSlice, so nothing happens here.
    if (Mode == RowPie)
        return;
    if (sender() != cbSeries1)
        cbSeries->setCurrentIndex(Index);
    panSet->setVisible(!cbSeries->currentText().isEmpty());
    QBarSet *set = ChosenSet();
    if (!set)
        return;
    const BarLook &look = m_looks[chosenSetIndex()];
    edtSeriesTitle->setText(set->label());
    paintColorImage(look.color);
    cbStyle->setCurrentIndex(look.style);
    cbFill->setCurrentIndex(look.fill);
    // The bar width is shared by every set. A width of 0.5 selects the entry "50"; a width not in
    // the list gives findText -1 and an empty box.
    const int width = qRound(m_bars->barWidth() * 100);
    cbWidth->setCurrentIndex(cbWidth->findText(QString::number(width)));
}

void TformChartClass::ModifySeriesTitle()
{
    if (QBarSet *set = ChosenSet())
        set->setLabel(edtSeriesTitle->text());
}

void TformChartClass::PickSeriesColor()
{
    const int i = chosenSetIndex();
    if (i < 0)
        return;
    const QColor chosen = m_prompts.PickColor(this, m_looks[i].color);
    // An invalid colour means the picker was cancelled, and the look stays as it was.
    if (!chosen.isValid())
        return;
    m_looks[i].color = chosen;
    applyLook(i);
    paintColorImage(chosen);
}

void TformChartClass::SetBarStyle(int Index)
{
    const int i = chosenSetIndex();
    if (i < 0 || Index < 0 || Index >= int(std::size(StyleNames)))
        return;
    m_looks[i].style = Index;
    applyLook(i);
}

void TformChartClass::SetFillStyle(int Index)
{
    const int i = chosenSetIndex();
    if (i < 0 || Index < 0 || Index >= int(std::size(FillStyles)))
        return;
    m_looks[i].fill = Index;
    applyLook(i);
}

void TformChartClass::SetBarWidth(int Index)
{
    // The chart component has one bar width for the whole group of bars.
    if (chosenSetIndex() < 0 || Index < 0 || Index >= int(std::size(Widths)))
        return;
    // A chosen series is required, but the width applies to every set.
    m_bars->setBarWidth(Widths[Index] / 100.0);
}

void TformChartClass::updateCaptionRoom()
{
    if (!Chart)
        return;
    // The captions are drawn in the margins, so each margin is 10 plus the rounded-up caption
    // height. A title 20.4 pixels high gives a top margin of 31.
    Chart->setMargins(QMargins(ChartMargin, ChartMargin + int(std::ceil(m_title->Height())), ChartMargin,
                               ChartMargin + int(std::ceil(m_foot->Height()))));
}

void TformChartClass::ApplyTitle()
{
    // Unchanged text does nothing, so the margins are not recomputed for no reason.
    if (m_title && memTitle->toPlainText() != m_title->Text()) {
        m_title->SetText(memTitle->toPlainText());
        updateCaptionRoom();
    }
}

void TformChartClass::ApplyFoot()
{
    if (m_foot && memFoot->toPlainText() != m_foot->Text()) {
        m_foot->SetText(memFoot->toPlainText());
        updateCaptionRoom();
    }
}

void TformChartClass::ChooseTitleFont()
{
    QFont f = m_title->Font();
    // PickFont returns true when the operator accepts, with f updated. A new font changes the
    // caption height, so the room is recomputed.
    if (m_prompts.PickFont(this, f)) {
        m_title->SetFont(f);
        updateCaptionRoom();
    }
}

void TformChartClass::ChooseFootFont()
{
    QFont f = m_foot->Font();
    if (m_prompts.PickFont(this, f)) {
        m_foot->SetFont(f);
        updateCaptionRoom();
    }
}

void TformChartClass::SetTitleAlignment(int Index)
{
    // Alignment does not change the caption height, so the margins stay as they are.
    if (m_title && Index >= 0 && Index < int(std::size(Alignments)))
        m_title->SetAlignment(Alignments[Index]);
}

void TformChartClass::SetFootAlignment(int Index)
{
    if (m_foot && Index >= 0 && Index < int(std::size(Alignments)))
        m_foot->SetAlignment(Alignments[Index]);
}

void TformChartClass::renderOnWhite(QPainter &Painter, const QRectF &Target) const
{
    const QBrush background = Chart->backgroundBrush();
    // Output gets a white background for the duration of the render, and the window's grey comes
    // back afterwards.
    Chart->setBackgroundBrush(Qt::white);
    Painter.fillRect(Target, Qt::white);
    // The whole chart is drawn into Target, scaled to fit with its proportions kept.
    ChartView->scene()->render(&Painter, Target, QRectF(QPointF(0, 0), Chart->size()), Qt::KeepAspectRatio);
    Chart->setBackgroundBrush(background);
}

QImage TformChartClass::ChartBitmap() const
{
    if (!Chart)
        return {};
    // The bitmap takes the chart's current size, zoom included. A null image means it could not be
    // allocated, and callers check for that.
    const QSize size = Chart->size().toSize();
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderOnWhite(p, QRectF(QPointF(0, 0), size));
    return image;
}

bool TformChartClass::ExportChart(const QString &FileName, QString *Error)
{
    auto fail = [Error](const QString &Reason) {
        if (Error)
            *Error = Reason;
        return false;
    };
    if (!Chart)
        return fail(QStringLiteral("no chart"));
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The wmf and emf suffixes get SVG content. png is written as PNG, and every other suffix, bmp
    // included, as BMP.
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("wmf") || suffix == QLatin1String("emf")) {
        // The vector form in place of the two metafile formats, under the
        // name as the operator typed it.
        const QSize size = Chart->size().toSize();
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(m_title ? m_title->Text() : Title);
        QPainter p;
        if (!p.begin(&svg))
            return fail(QStringLiteral("cannot draw the SVG picture"));
        renderOnWhite(p, QRectF(QPointF(0, 0), size));
        p.end();
    } else {
        const QImage image = ChartBitmap();
        if (image.isNull())
            return fail(QStringLiteral("the picture is too large for the memory"));
        QImageWriter writer(&buffer, suffix == QLatin1String("png") ? "PNG" : "BMP");
        if (!writer.write(image))
            return fail(writer.errorString());
    }
    buffer.close();
    // The picture is built in memory first, so the file is only touched once the whole picture
    // exists, and CheckedSaveFile gives the reason if it cannot be written.
    return CheckedSaveFile::save(FileName, bytes, Error);
}

void TformChartClass::ExportPicture()
{
    // PNG is proposed first; the bitmap and metafile entries keep their
    // own texts.
    const QString file = m_prompts.SaveFileName(this,
                                                QString::fromUtf8("PNG图片(*.png);;Bitmap File (*.bmp);;"
                                                                  "Metafile (*.wmf);;Enhanced Metafile (*.emf);;"
                                                                  "矢量图(*.svg);;所有文件(*.*)"),
                                                QStringLiteral("png"));
    if (file.isEmpty())
        return;
    // An existing file is overwritten only after the operator confirms.
    if (QFileInfo::exists(file)
        && !m_prompts.Ask(this, QString::fromUtf8("提示"), QString::fromUtf8("文件已经存在,是否覆盖?")))
        return;
    QString error;
    if (!ExportChart(file, &error))
        showError(QString::fromUtf8("导出图片出错!\r\n详细:") + error);
}

void TformChartClass::CopyChart()
{
    const QImage image = ChartBitmap();
    // The same bitmap as the raster export. A null image leaves the clipboard as it was.
    if (!image.isNull())
        QGuiApplication::clipboard()->setImage(image);
}

QPrinter *TformChartClass::Printer()
{
    // Created on first use and kept, so settings made in the print setup apply to every later
    // print from this window.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

bool TformChartClass::PrintChart(QString *Error)
{
    // With no chart, the result is false and no reason is set.
    if (!Chart)
        return false;
    QPrinter *printer = Printer();
    WorkbookPrinter::keepMargins(printer);
    QPainter p;
    if (!p.begin(printer)) {
        if (Error)
            *Error = WorkbookPrinter::cannotOpen(printer);
        return false;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The chart is laid out again at the page's printable width in screen
    // pixels, its on-screen proportions kept (no taller than the page), and
    // printed at 96 pixels to the inch: its fonts keep their on-screen size
    // however large the window was.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const qreal toDevice = qreal(printer->resolution()) / WorkbookPrinter::ScreenDpi;
    const QSizeF onScreen = Chart->size();
    // At 600 dpi, toDevice is 600 / 96 = 6.25. A page 4800 device pixels wide lays the chart out
    // 768 pixels wide; an 800 by 500 chart becomes 768 by 480 and is drawn into 4800 by 3000.
    QSizeF laidOut(page.width() / toDevice, page.width() / toDevice * onScreen.height() / onScreen.width());
    laidOut.setHeight(std::min(laidOut.height(), page.height() / toDevice));
    Chart->resize(laidOut);
    // The layout is activated after each resize so that the render sees the new layout, and the
    // screen gets its old layout back afterwards.
    if (Chart->layout())
        Chart->layout()->activate();
    renderOnWhite(p, QRectF(QPointF(0, 0), laidOut * toDevice));
    Chart->resize(onScreen);
    if (Chart->layout())
        Chart->layout()->activate();
    // A page that fails to end, or a printer left in its error state, counts as a failed print.
    if (!p.end() || printer->printerState() == QPrinter::Error) {
        if (Error)
            *Error = QString::fromUtf8("打印机“%1”报告打印失败").arg(printer->printerName());
        return false;
    }
    return true;
}

void TformChartClass::PrintSetup()
{
    m_prompts.SetupPrinter(this, Printer());
}

bool TformChartClass::ZoomBy(double Factor)
{
    if (!ChartView)
        return false;
    const QSize current = ChartView->size();
    const qint64 width = qRound64(current.width() * Factor);
    const qint64 height = qRound64(current.height() * Factor);
    // Sizes are computed in 64 bits so that a size past the widget limit is refused here rather
    // than wrapping. For example, 800 by 600 zoomed in becomes 960 by 720, and zoomed out 640 by
    // 480.
    if (width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX) {
        m_prompts.Inform(this, QString::fromUtf8("错误"),
                         QString::fromUtf8("放大出错!\r\n详细")
                             + QString::fromUtf8("图形的宽度和高度不能超过%1像素").arg(QWIDGETSIZE_MAX),
                         true);
        return false;
    }
    // With resizing off, the scroll area keeps the size set here and scrolls. RestoreZoom turns
    // resizing on again so the chart fits the area.
    scbMain->setWidgetResizable(false);
    ChartView->resize(int(width), int(height));
    return true;
}

void TformChartClass::ZoomOut()
{
    ZoomBy(0.8);
}

void TformChartClass::ZoomIn()
{
    ZoomBy(1.2);
}

void TformChartClass::RestoreZoom()
{
    scbMain->setWidgetResizable(true);
}

void TformChartClass::ShowLegend(bool Show)
{
    if (Chart)
        Chart->legend()->setVisible(Show);
}

void TformChartClass::ShowAxes(bool Show)
{
    if (!Chart)
        return;
    const QList<QAbstractAxis *> axes = Chart->axes();
    // Every axis is affected, bar categories and values alike; a pie has none.
    for (QAbstractAxis *axis : axes)
        axis->setVisible(Show);
}

void TformChartClass::ShowGridLines(bool Show)
{
    if (!Chart)
        return;
    // Only the vertical axes lose their grid lines. The bottom category axis keeps the grid lines
    // createBars turned on.
    const QList<QAbstractAxis *> left = Chart->axes(Qt::Vertical);
    for (QAbstractAxis *axis : left)
        axis->setGridLineVisible(Show);
}

void TformChartClass::PlaceLegend(int Tag)
{
    static const Qt::Alignment places[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignTop, Qt::AlignBottom};
    // Tags outside 0 to 3 are ignored.
    if (Chart && Tag >= 0 && Tag < int(std::size(places)))
        Chart->legend()->setAlignment(places[Tag]);
}

void TformChartClass::SplitSlice()
{
    if (!m_pie)
        return;
    const int chosen = cbSeries1->currentIndex();
    const QList<QPieSlice *> slices = m_pie->slices();
    // Only the slice selected in cbSeries1 is pulled out, and every other slice goes back in. With
    // nothing selected (-1), all slices are back in the pie.
    for (int i = 0; i < slices.size(); ++i) {
        slices[i]->setExploded(i == chosen);
        slices[i]->setExplodeDistanceFactor(i == chosen ? SplitDistance : 0);
    }
}

void TformChartClass::showError(const QString &Text)
{
    m_prompts.Inform(this, QString::fromUtf8("错误"), Text, true);
}

bool TformChartClass::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == AImg && Event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        PickSeriesColor();
        // The left release on the colour sample is consumed here; every other event goes on to the
        // base filter.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
