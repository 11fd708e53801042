#pragma once

#include "TChartMatrix.h"
#include "TChartPrompts.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPieSeries;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class TChartCaption;

// "图形": draws the chosen matrix as bars (by rows or by columns) or as a pie
// (of one row or of one column) and lets the operator restyle, export, copy,
// print and zoom it.
class TformChartClass : public QDialog
{
    Q_OBJECT

public:
    enum ChartMode { BarsByRows = 0, BarsByColumns = 1, RowPie = 2, ColumnPie = 3 };
    enum Tab { TabOperate = 0, TabTitle = 1, TabStyle = 2, TabOther = 3, TabPie = 4 };
    // The bar styles of the style list; only the plain and the gradient bar can be drawn.
    enum BarStyle { StyleBar = 0, StyleGradient = 6 };

    explicit TformChartClass(QWidget *parent = nullptr);
    ~TformChartClass() override;

    // Creates the window, sets its fields, prepares the chart, shows it modally and frees it.
    static void ShowChartDialog(int Mode, const QString &Title, const TChartMatrix &Source, int SourceItem,
                                QWidget *Owner = nullptr);

    // Prepares the window for the fields below: tabs, chart and series.
    void Prepare();
    void CreateChart();

    // The series colours in turn: red, green, blue, yellow, olive, maroon, purple, grey, lime.
    static const QList<QColor> &SeriesColors();

    // ---- handlers (the window's controls call them; tests too) ----
    void ChooseSeries(int Index);     // cbSeries (and cbSeries1)
    void ModifySeriesTitle();         // "修改"
    void PickSeriesColor();           // a click on AImg
    void SetBarStyle(int Index);      // cbStyle
    void SetFillStyle(int Index);     // cbFill
    void SetBarWidth(int Index);      // cbWidth
    void ApplyTitle();                // "应用" of the title
    void ApplyFoot();                 // "应用" of the footnote
    void ChooseTitleFont();
    void ChooseFootFont();
    void SetTitleAlignment(int Index);
    void SetFootAlignment(int Index);
    void ExportPicture();             // "导出图片"
    // Writes the chart to FileName: ".svg", ".wmf" and ".emf" an SVG drawing (it stands for
    // both metafile formats), ".png" a PNG picture, any other name a bitmap; false with the
    // reason when it could not be written (an old file stays).
    bool ExportChart(const QString &FileName, QString *Error = nullptr);
    void CopyChart();                 // "复制"
    bool PrintChart(QString *Error = nullptr); // "打印"
    void PrintSetup();                // "打印设置"
    void ZoomOut();                   // "缩小"
    void ZoomIn();                    // "放大"
    void RestoreZoom();               // "还原"
    // Multiplies the chart's width and height by Factor; false (and the error shown) when the
    // new size is beyond what a window can take.
    bool ZoomBy(double Factor);
    void ShowLegend(bool Show);
    void ShowAxes(bool Show);
    void ShowGridLines(bool Show);
    void PlaceLegend(int Tag);        // 0 left, 1 right, 2 top, 3 bottom
    void SplitSlice();                // "Split"

    // The chart drawn on white at its size.
    QImage ChartBitmap() const;
    QPrinter *Printer();
    QBarSeries *Bars() const { return m_bars; }
    QPieSeries *Pie() const { return m_pie; }
    QBarSet *ChosenSet() const;
    TChartCaption *TitleCaption() const { return m_title; }
    TChartCaption *FootCaption() const { return m_foot; }
    // The colour the style tab shows for a bar set.
    QColor SetColor(int Index) const { return m_looks.value(Index).color; }
    void SetPrompts(TChartPrompts Prompts) { m_prompts = std::move(Prompts); }

    // ---- fields ----
    QChart *Chart = nullptr;
    QChartView *ChartView = nullptr;
    int Mode = BarsByRows;
    QString Title;
    TChartMatrix Source;
    int SourceItem = -1;

    // ---- controls ----
    QTabWidget *pcMain = nullptr;
    QPushButton *btnExport = nullptr, *btnCopy = nullptr, *btnPrint = nullptr, *btnPrintSetup = nullptr;
    QPushButton *btnZoomOut = nullptr, *btnZoomIn = nullptr, *btnRestore = nullptr;
    QPlainTextEdit *memTitle = nullptr, *memFoot = nullptr;
    QPushButton *btnTitleApply = nullptr, *btnTitleFont = nullptr, *btnFootApply = nullptr, *btnFootFont = nullptr;
    QComboBox *cbTitleAlign = nullptr, *cbFootAlign = nullptr;
    QComboBox *cbSeries = nullptr;
    QWidget *panSet = nullptr;
    QLineEdit *edtSeriesTitle = nullptr;
    QPushButton *btnModify = nullptr;
    QLabel *AImg = nullptr;
    QComboBox *cbStyle = nullptr, *cbFill = nullptr, *cbWidth = nullptr;
    QCheckBox *cbShowAxis = nullptr, *cbShowGrid = nullptr, *cbShowLegend = nullptr;
    QCheckBox *cbRandomColor = nullptr, *cb3D = nullptr;
    QComboBox *cb3DPercent = nullptr;
    QRadioButton *rbLegendLeft = nullptr, *rbLegendRight = nullptr, *rbLegendTop = nullptr, *rbLegendBottom = nullptr;
    QComboBox *cbSeries1 = nullptr;
    QPushButton *btnSplit = nullptr;
    QScrollArea *scbMain = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct BarLook
    {
        QColor color;
        int style = StyleBar;
        int fill = 0;
    };

    void buildTabs();
    void fillChoiceLists();
    void freeChart();
    void createBars(bool ByColumns);
    void createPie(bool OfColumn);
    void applyLook(int Index);
    void paintColorImage(const QColor &Color);
    void updateCaptionRoom();
    void renderOnWhite(QPainter &Painter, const QRectF &Target) const;
    void showError(const QString &Text);
    int chosenSetIndex() const;

    QBarSeries *m_bars = nullptr;
    QPieSeries *m_pie = nullptr;
    QList<BarLook> m_looks;
    QStringList m_sliceCaptions;
    TChartCaption *m_title = nullptr;
    TChartCaption *m_foot = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    TChartPrompts m_prompts;
};
