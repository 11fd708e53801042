/*
 * Lets the operator choose which rows and columns of a sheet to chart, then hands the chosen
 * values to the chart window. The sheet comes either from a copy of sheet 0 of another workbook
 * (CopyFromGrid) or from an imported Excel file (OpenWorkbookFile). In both cases ReadHeaders
 * rebuilds the two check lists from row 1 and column 1, starting at the corner cell (1, 1).
 * ShowBars and the two pie handlers run BuildChartMatrix to collect the checked captions and sheet
 * numbers into lvInfo and RowNumbers, then FillChartMatrix to read the cells where they cross,
 * then openChart to pass lvInfo and the title to m_opener. The sheet widget and every header and
 * value read share the one workbook member m_book.
 */
#include "TformChart.h"

#include "TChartCheckList.h"
#include "TformChartClass.h"
#include "WorkbookWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The hourglass while a long read or build runs.
class WaitCursor
{
public:
    // The constructor pushes an override cursor and the destructor pops it, so the hourglass goes
    // on every way out of the scope, early returns included.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is not allowed, because a copy's destructor would pop one more override than was
    // pushed.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Auto-default is off so that Enter in the dialog, for instance in the title field, does not click
// a button that happens to have the focus.
QPushButton *makeButton(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    return b;
}

// A flat list over the given check model: no root decoration, no in-place editing, the caption
// column 160 pixels wide and the last column stretched to the view's width.
QTreeView *makeList(const QString &Name, TChartCheckList *Model, QWidget *Parent)
{
    auto *view = new QTreeView(Parent);
    view->setObjectName(Name);
    view->setModel(Model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true); // long lists are laid out without measuring every row
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(true);
    view->header()->resizeSection(TChartCheckList::ColCaption, 160);
    return view;
}

// One group box with the list above its "全选" box.
QWidget *listBox(const QString &Caption, QTreeView *List, QCheckBox *All, QWidget *Parent)
{
    auto *box = new QGroupBox(Caption, Parent);
    auto *l = new QVBoxLayout(box);
    l->addWidget(List);
    l->addWidget(All);
    return box;
}

} // namespace

TformChart::TformChart(bool WithFile, QWidget *parent)
    : QDialog(parent), m_prompts(TChartPrompts::Dialogs())
{
    setObjectName(QStringLiteral("formChart"));
    setWindowTitle(QString::fromUtf8("图形显示"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1));
    setPalette(pal);
    resize(820, 640);

    // The default opener shows the chart as a modal child of this dialog. SetChartOpener replaces
    // it, and openChart does nothing if the opener is empty.
    m_opener = [this](int Mode, const QString &Title, const TChartMatrix &Source, int SourceItem) {
        TformChartClass::ShowChartDialog(Mode, Title, Source, SourceItem, this);
    };

    panTop = new QWidget(this);
    panTop->setObjectName(QStringLiteral("panTop"));
    RzBitBtn3 = makeButton(QStringLiteral("RzBitBtn3"), QString::fromUtf8("打开文件"), panTop);
    auto *topLayout = new QHBoxLayout(panTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(RzBitBtn3);
    topLayout->addStretch();
    // Without WithFile the file button stays hidden, and the sheet can only come from
    // CopyFromGrid.
    panTop->setVisible(WithFile);

    // ACell draws m_book through this pointer, so it must be gone before m_book is destroyed; the
    // destructor deletes it first.
    ACell = new WorkbookWidget(&m_book, this);
    ACell->setObjectName(QStringLiteral("ACell"));

    m_rows = new TChartCheckList(QString::fromUtf8("行信息"), this);
    m_cols = new TChartCheckList(QString::fromUtf8("列信息"), this);
    lvRow = makeList(QStringLiteral("lvRow"), m_rows, this);
    lvCol = makeList(QStringLiteral("lvCol"), m_cols, this);
    cbRow = new QCheckBox(QString::fromUtf8("全选"), this);
    cbRow->setObjectName(QStringLiteral("cbRow"));
    cbCol = new QCheckBox(QString::fromUtf8("全选"), this);
    cbCol->setObjectName(QStringLiteral("cbCol"));

    auto *lists = new QWidget(this);
    auto *listsLayout = new QHBoxLayout(lists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->addWidget(listBox(QString::fromUtf8("行信息"), lvRow, cbRow, lists));
    listsLayout->addWidget(listBox(QString::fromUtf8("列信息"), lvCol, cbCol, lists));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ACell);
    split->addWidget(lists);
    // Equal stretch factors split the height evenly between the sheet and the two lists at first.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    // The field starts with a default title, and openChart reads it when each chart is opened.
    edtTitle = new QLineEdit(QString::fromUtf8("图形显示标题"), this);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    auto *titleLabel = new QLabel(QString::fromUtf8("图形显示标题"), this);
    titleLabel->setBuddy(edtTitle);
    FlatSpeedButton5 = makeButton(QStringLiteral("FlatSpeedButton5"), QString::fromUtf8("柱形图"), this);
    RzBitBtn2 = makeButton(QStringLiteral("RzBitBtn2"), QString::fromUtf8("饼形图"), this);
    RzBitBtn1 = makeButton(QStringLiteral("RzBitBtn1"), QStringLiteral("Bar2"), this);
    RzBitBtn4 = makeButton(QStringLiteral("RzBitBtn4"), QString::fromUtf8("饼形图2"), this);
    // These two are hidden but still connected, so their handlers stay reachable by a direct call.
    RzBitBtn1->hide();
    RzBitBtn4->hide();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(titleLabel);
    bottom->addWidget(edtTitle, 1);
    bottom->addWidget(FlatSpeedButton5);
    bottom->addWidget(RzBitBtn2);
    bottom->addWidget(RzBitBtn1);
    bottom->addWidget(RzBitBtn4);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panTop);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    connect(RzBitBtn3, &QPushButton::clicked, this, &TformChart::openFile);
    // Ticking "全选" checks every entry of its list and unticking it clears them. ReadHeaders blocks
    // these signals when it resets the boxes.
    connect(cbRow, &QCheckBox::toggled, m_rows, &TChartCheckList::SetAllChecked);
    connect(cbCol, &QCheckBox::toggled, m_cols, &TChartCheckList::SetAllChecked);
    connect(FlatSpeedButton5, &QPushButton::clicked, this, &TformChart::ShowBars);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TformChart::ShowBarsByColumns);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TformChart::ShowRowPie);
    connect(RzBitBtn4, &QPushButton::clicked, this, &TformChart::ShowColumnPie);
}

TformChart::~TformChart()
{
    // The widget observes the workbook member; it goes first.
    delete ACell;
}

bool TformChart::ShowChartPicker()
{
    // Parented to the active window, which may be null, so the modal dialog sits over whatever the
    // operator was using. The result of exec is ignored and true is returned.
    TformChart form(true, QApplication::activeWindow());
    form.exec();
    return true;
}

bool TformChart::ShowCellChart(Workbook &Grid)
{
    TformChart form(false, QApplication::activeWindow());
    form.CopyFromGrid(Grid);
    form.exec();
    return true;
}

bool TformChart::ShowCellChart(WorkbookWidget *Grid)
{
    // A null widget gives false without opening anything.
    return Grid && ShowCellChart(*Grid->workbook());
}

void TformChart::CopyFromGrid(Workbook &Grid)
{
    const int cols = Grid.GetCols(0);
    const int rows = Grid.GetRows(0);
    m_book.beginUpdate();
    // The target is sized before the paste so the copied range fits. A grid of 5 columns and 10
    // rows gives 10 rows and 5 columns here, and the range (1, 1) to (5, 10) is copied.
    m_book.SetRows(rows, 0);
    m_book.SetCols(cols, 0);
    // An empty grid has no range to copy, and nothing is pasted.
    if (Grid.CopyRange(1, 1, cols, rows)) {
        m_book.Paste(1, 1, 0, 0, 0);
        // Pasted once: the grid's cells are no longer held for another paste, so
        // the next query run writes into them without copying them first.
        Workbook::ReleaseClipboard();
    }
    // The cursor goes back to the corner cell before endUpdate, so the finished copy is shown in
    // one change.
    m_book.MoveToCell(1, 1);
    m_book.endUpdate();
    // Run after endUpdate, so the headers are read from the completed copy.
    ReadHeaders();
}

bool TformChart::OpenWorkbookFile(const QString &FileName)
{
    bool ok = false;
    {
        // The hourglass covers only the import and is gone before any message box opens.
        WaitCursor wait;
        // Only a return of 1 counts as success; every other value is handled as a failure.
        ok = m_book.ImportExcelSheet(FileName) == 1;
    }
    if (!ok) {
        // The sheet and its lists stay as they were.
        m_prompts.Inform(this, QString::fromUtf8("提示"),
                         QString::fromUtf8("打开文件出错!\r\n详细:") + m_book.errorString(), true);
        return false;
    }
    // The lists are rebuilt only after a successful import.
    ReadHeaders();
    return true;
}

void TformChart::openFile()
{
    const QString file = m_prompts.OpenFileName(
        this, QString::fromUtf8("Microsoft Excel Files(*.xls *.xlsx)"), QStringLiteral("xls"));
    // An empty name means the dialog was cancelled, and the sheet stays as it is.
    if (!file.isEmpty())
        OpenWorkbookFile(file);
}

void TformChart::ReadHeaders()
{
    WaitCursor wait;
    CornerText = m_book.GetCellString(1, 1, 0);
    // The lists always describe the sheet now shown: a sheet without a corner
    // text has none (lists kept from an earlier workbook would name its cells).
    QStringList colCaptions, rowCaptions;
    QList<int> colNumbers, rowNumbers;
    // Captions are read until the first empty cell. With A1 "项目", B1 "男", C1 "女", D1 empty and E1
    // "合计", the column list holds "男" and "女" with numbers 2 and 3, and E is never reached.
    if (!CornerText.isEmpty()) {
        const int lastCol = m_book.GetCols(0);
        for (int col = 2; col <= lastCol; ++col) {
            QString text = m_book.GetCellString(col, 1, 0);
            if (text.isEmpty())
                break;
            colCaptions.append(std::move(text));
            colNumbers.append(col);
        }
        if (!m_book.GetCellString(1, 2, 0).isEmpty()) {
            const int lastRow = m_book.GetRows(0);
            for (int row = 2; row <= lastRow; ++row) {
                QString text = m_book.GetCellString(1, row, 0);
                if (text.isEmpty())
                    break;
                rowCaptions.append(std::move(text));
                rowNumbers.append(row);
            }
        }
    }
    m_cols->SetItems(std::move(colCaptions), std::move(colNumbers));
    m_rows->SetItems(std::move(rowCaptions), std::move(rowNumbers));
    // The two boxes are unticked with their signals blocked, so SetAllChecked is not called and
    // the new lists keep the check states SetItems gave them.
    const QSignalBlocker blockRow(cbRow), blockCol(cbCol);
    cbRow->setChecked(false);
    cbCol->setChecked(false);
}

bool TformChart::BuildChartMatrix()
{
    WaitCursor wait;
    // lvInfo and RowNumbers are cleared first, so a refused request never leaves captions from an
    // earlier build mixed in.
    lvInfo.Clear();
    RowNumbers.clear();
    lvInfo.CornerText = CornerText;
    const QList<int> cols = m_cols->CheckedItems();
    for (int item : cols) {
        lvInfo.ColumnCaptions.append(m_cols->Caption(item));
        // Column tags are sheet column numbers, which FillChartMatrix uses to find the cells. Row
        // numbers are kept apart in RowNumbers.
        lvInfo.ColumnTags.append(m_cols->Number(item));
    }
    // Columns are checked before rows. With nothing ticked on either side only the column hint
    // appears, and lvInfo is left partly built, so callers stop here.
    if (cols.isEmpty()) {
        hint(QString::fromUtf8("请选择列信息!"));
        return false;
    }
    const QList<int> rows = m_rows->CheckedItems();
    for (int item : rows) {
        lvInfo.RowCaptions.append(m_rows->Caption(item));
        RowNumbers.append(m_rows->Number(item));
    }
    if (rows.isEmpty()) {
        hint(QString::fromUtf8("请选择行信息!"));
        return false;
    }
    return true;
}

void TformChart::FillChartMatrix()
{
    lvInfo.Values.clear();
    lvInfo.Values.reserve(RowNumbers.size());
    // Values[r][c] is the cell at column ColumnTags[c] and row RowNumbers[r], converted by
    // ChartCellValue. For rows 3 and 5 and columns 2 and 4, the two value rows are {B3, D3} and
    // {B5, D5}.
    for (int row : std::as_const(RowNumbers)) {
        QList<double> values;
        values.reserve(lvInfo.ColumnTags.size());
        for (int col : std::as_const(lvInfo.ColumnTags))
            values.append(ChartCellValue(m_book.GetCellString(col, row, 0)));
        lvInfo.Values.append(std::move(values));
    }
}

void TformChart::ShowBars()
{
    if (!BuildChartMatrix())
        return;
    FillChartMatrix();
    // Mode 0 with no pie row (-1).
    openChart(0, -1);
}

void TformChart::ShowBarsByColumns()
{
    // Opens mode 1 on lvInfo as the last build left it; no rebuild or fill happens here.
    openChart(1, -1);
}

void TformChart::ShowRowPie()
{
    // A request with more than one row ticked is turned away before building. A request with none
    // ticked is turned away by BuildChartMatrix.
    if (m_rows->CheckedCount() > 1) {
        hint(QString::fromUtf8("请选择一项行信息!"));
        return;
    }
    if (!BuildChartMatrix())
        return;
    FillChartMatrix();
    // The pie is drawn from matrix row 0, which is the single chosen row.
    if (lvInfo.RowCount() > 0)
        openChart(2, 0);
}

void TformChart::ShowColumnPie()
{
    // The single-column rule for the column pie, mode 3. The rows are still gathered as usual.
    if (m_cols->CheckedCount() > 1) {
        hint(QString::fromUtf8("请选择一项列信息!"));
        return;
    }
    if (!BuildChartMatrix())
        return;
    FillChartMatrix();
    if (lvInfo.RowCount() > 0)
        openChart(3, 0);
}

void TformChart::hint(const QString &Text)
{
    // Shown as a plain notice, not the error kind that a failed import uses.
    m_prompts.Inform(this, QString::fromUtf8("提示"), Text, false);
}

void TformChart::openChart(int Mode, int SourceItem)
{
    if (m_opener)
        m_opener(Mode, edtTitle->text(), lvInfo, SourceItem);
}
