#pragma once

#include "TChartMatrix.h"
#include "TChartPrompts.h"
#include "Workbook.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;
class TChartCheckList;
class WorkbookWidget;

// "图形显示": the source of a chart. A sheet whose row 1 holds the column
// headers and column 1 the row headers; the operator checks rows and columns,
// types a title and asks for bars or a pie, and the chosen values go to the
// chart window as a matrix.
class TformChart : public QDialog
{
    Q_OBJECT

public:
    // Opens the chart window: mode, title, matrix, matrix row of a pie (-1 none).
    using ChartOpener = std::function<void(int Mode, const QString &Title, const TChartMatrix &Source, int SourceItem)>;

    // WithFile: the top panel with "打开文件" is shown.
    explicit TformChart(bool WithFile, QWidget *parent = nullptr);
    ~TformChart() override;

    // The modal picker with the file button.
    static bool ShowChartPicker();
    // The modal picker without the file button, on a copy of sheet 0 of Grid.
    static bool ShowCellChart(Workbook &Grid);
    static bool ShowCellChart(WorkbookWidget *Grid);

    // ShowCellChart's preparation: the copy of Grid in one change, the cursor
    // at (1, 1), and the headers read.
    void CopyFromGrid(Workbook &Grid);
    // "打开文件" on a chosen file: imports it into the sheet and reads the
    // headers; false (and the reader's reason shown) when it cannot be read.
    bool OpenWorkbookFile(const QString &FileName);
    void ReadHeaders();
    // False when a check refused the request (its box was shown).
    bool BuildChartMatrix();
    void FillChartMatrix();

    // The four buttons.
    void ShowBars();        // "柱形图"
    void ShowBarsByColumns(); // "Bar2"
    void ShowRowPie();      // "饼形图"
    void ShowColumnPie();   // "饼形图2"

    Workbook &Book() { return m_book; }
    TChartCheckList *RowList() const { return m_rows; }
    TChartCheckList *ColList() const { return m_cols; }
    void SetPrompts(TChartPrompts Prompts) { m_prompts = std::move(Prompts); }
    void SetChartOpener(ChartOpener Opener) { m_opener = std::move(Opener); }

    QString CornerText;
    QList<int> RowNumbers;
    TChartMatrix lvInfo; // the matrix handed to the chart window (a hidden list in the original layout)

    QWidget *panTop = nullptr;
    QPushButton *RzBitBtn3 = nullptr;        // "打开文件"
    WorkbookWidget *ACell = nullptr;
    QTreeView *lvRow = nullptr;
    QTreeView *lvCol = nullptr;
    QCheckBox *cbRow = nullptr;
    QCheckBox *cbCol = nullptr;
    QLineEdit *edtTitle = nullptr;
    QPushButton *FlatSpeedButton5 = nullptr; // "柱形图"
    QPushButton *RzBitBtn2 = nullptr;        // "饼形图"
    QPushButton *RzBitBtn1 = nullptr;        // "Bar2", hidden
    QPushButton *RzBitBtn4 = nullptr;        // "饼形图2", hidden

private:
    void openFile();
    void hint(const QString &Text);
    void openChart(int Mode, int SourceItem);

    Workbook m_book;
    TChartCheckList *m_rows = nullptr;
    TChartCheckList *m_cols = nullptr;
    TChartPrompts m_prompts;
    ChartOpener m_opener;
};
