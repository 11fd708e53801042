/*
 * Builds the workbook view from a table over the current sheet and a tab bar of sheets below it,
 * wired to the table model's signals. The model reports changes, and the widget applies spans,
 * column widths, grid lines, tabs, edit triggers and cursor again in applyLayout, queued at most
 * once per event-loop turn. Tab changes and clicks go back to the workbook as sheet switches and
 * cursor moves. Cells are painted by the workbook painter instead of the default delegate drawing.
 */
#include "WorkbookWidget.h"

#include "Workbook.h"
#include "WorkbookPainter.h"
#include "WorkbookTableModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Paints cells through the same painter as the printout, so that images and
// borders look the same on screen and on paper; editing uses the default editor.
class CellDelegate : public QStyledItemDelegate
{
public:
    CellDelegate(Workbook *book, QObject *parent) : QStyledItemDelegate(parent), m_book(book) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Selection is drawn first, as a lightened highlight, and the cell is painted over it.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight().color().lighter(170));
        // The view's 0-based index is shifted to the workbook's 1-based cell, and the sheet is
        // read from the workbook at paint time.
        WorkbookPainter::paintCell(painter, option.rect, *m_book, m_book->GetCurSheet(), index.column() + 1,
                                   index.row() + 1);
    }

private:
    Workbook *m_book;
};

// A table view that can end an edit in progress from outside.
class TableView : public QTableView
{
public:
    using QTableView::QTableView;
    void commitEdit()
    {
        // Outside an edit there is no editor. Otherwise commitData sends the editor's text through
        // the delegate to the model's setData before the editor closes.
        if (state() != EditingState)
            return;
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

} // namespace

WorkbookWidget::WorkbookWidget(Workbook *book, QWidget *parent)
    : QWidget(parent), m_book(book), m_model(new WorkbookTableModel(book, this)), m_view(new TableView(this)),
      m_tabs(new QTabBar(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_tabs);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CellDelegate(book, m_view));
    m_view->verticalHeader()->setDefaultSectionSize(WorkbookPainter::DefaultRowHeight);
    // A minimum of 4 lets narrow rows and columns keep the sizes given to them instead of being
    // raised to a larger minimum.
    m_view->verticalHeader()->setMinimumSectionSize(4);
    m_view->horizontalHeader()->setMinimumSectionSize(4);
    m_view->setWordWrap(false);
    m_tabs->setShape(QTabBar::RoundedSouth);

    // Spans and widths are laid out again once per turn of the event loop, so that a
    // caller merging thousands of runs one by one costs one layout, not one per merge.
    connect(m_model, &WorkbookTableModel::layoutNeeded, this, [this] {
        // Only the first request of a turn queues applyLayout. applyLayout clears the flag, so a
        // later request queues again.
        if (m_layoutPending)
            return;
        m_layoutPending = true;
        QMetaObject::invokeMethod(this, [this] { applyLayout(); }, Qt::QueuedConnection);
    });
    connect(m_model, &WorkbookTableModel::editabilityChanged, this, &WorkbookWidget::applyEditTriggers);
    connect(m_model, &WorkbookTableModel::cursorMoved, this, &WorkbookWidget::syncCursor);
    connect(m_model, &WorkbookTableModel::commitRequested, this,
            [this] { static_cast<TableView *>(m_view)->commitEdit(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The tab bar reports -1 when no tab is current. applyLayout changes tabs under a signal
        // blocker, so this handler reacts to user changes, and the comparison skips the sheet
        // already current.
        if (index >= 0 && index != m_book->GetCurSheet())
            m_book->SetCurSheet(index);
    });
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // The workbook's cursor moves before the signal, so receivers of cellClicked find the
        // workbook already at the clicked cell.
        m_book->MoveToCell(index.column() + 1, index.row() + 1);
        emit cellClicked(index.column() + 1, index.row() + 1, m_book->GetCurSheet());
    });
    applyLayout();
}

WorkbookWidget::~WorkbookWidget() = default;

void WorkbookWidget::setEditable(bool editable)
{
    m_model->setEditable(editable);
    applyLayout();
}

bool WorkbookWidget::isEditable() const
{
    return m_model->isEditable();
}

bool WorkbookWidget::selectedRange(int &col1, int &row1, int &col2, int &row2) const
{
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return false;
    // Starting from INT_MAX and 0, the loop takes the 1-based bounding box of all selected cells.
    // View cells at row 0 column 2 and row 3 column 0 give columns 1–3, rows 1–4, even if the
    // cells between them are not selected.
    col1 = row1 = INT_MAX;
    col2 = row2 = 0;
    for (const QModelIndex &i : selected) {
        col1 = std::min(col1, i.column() + 1);
        row1 = std::min(row1, i.row() + 1);
        col2 = std::max(col2, i.column() + 1);
        row2 = std::max(row2, i.row() + 1);
    }
    return true;
}

void WorkbookWidget::applyLayout()
{
    // Cleared first, so a layoutNeeded arriving after this point queues a new layout.
    m_layoutPending = false;
    const int s = m_book->GetCurSheet();
    const WorkbookSheet *sheet = m_book->sheet(s);
    if (!sheet)
        return;
    {
        // Signals are blocked while tabs are trimmed, renamed and added, so adding the first tab
        // or setting the current one does not call SetCurSheet.
        const QSignalBlocker block(m_tabs);
        while (m_tabs->count() > m_book->GetTotalSheets())
            m_tabs->removeTab(m_tabs->count() - 1);
        for (int i = 0; i < m_book->GetTotalSheets(); ++i) {
            if (i < m_tabs->count())
                m_tabs->setTabText(i, m_book->GetSheetLabel(i));
            else
                m_tabs->addTab(m_book->GetSheetLabel(i));
        }
        m_tabs->setCurrentIndex(s);
    }
    // setSpan only adds spans, so they are cleared before the merges are set again. A merge of
    // columns 2–4, rows 1–2 becomes a span of 2 rows and 3 columns at view row 0, column 1.
    m_view->clearSpans();
    for (const WorkbookRange &m : sheet->merges())
        m_view->setSpan(m.row1 - 1, m.col1 - 1, m.row2 - m.row1 + 1, m.col2 - m.col1 + 1);
    for (int c = 1; c <= sheet->columnCount(); ++c)
        m_view->setColumnWidth(c - 1, WorkbookPainter::columnWidth(*m_book, s, c));
    m_view->setShowGrid(sheet->showGridLines);
    applyEditTriggers();
    syncCursor();
}

void WorkbookWidget::applyEditTriggers()
{
    // With editing allowed, a double click, the edit key or any typed key opens an editor;
    // otherwise nothing does. This matches the editable flag that the model's flags() gives.
    m_view->setEditTriggers(m_model->isEditable()
                                ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                      | QAbstractItemView::AnyKeyPressed
                                : QAbstractItemView::NoEditTriggers);
}

void WorkbookWidget::syncCursor()
{
    // The workbook's cursor is 1-based. A cursor outside the sheet gives an invalid index and
    // leaves the view's current cell unchanged, and an index already current is not set again.
    const QModelIndex index = m_model->index(m_book->cursorRow() - 1, m_book->cursorCol() - 1);
    if (index.isValid() && m_view->currentIndex() != index)
        m_view->setCurrentIndex(index);
}
