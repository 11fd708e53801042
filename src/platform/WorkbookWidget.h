#pragma once

#include <QWidget>

class QTabBar;
class QTableView;
class Workbook;
class WorkbookTableModel;

// Shows a workbook: the current sheet in a table with its merges, colours,
// images, borders, widths and grid lines, and a tab per sheet below it.
// Read-only unless put in the editable mode (and the workbook is not read-only).
// A left click on a cell emits cellClicked with the cell of the current sheet.
class WorkbookWidget : public QWidget
{
    Q_OBJECT

public:
    // The workbook is not owned and must outlive the widget.
    explicit WorkbookWidget(Workbook *book, QWidget *parent = nullptr);
    ~WorkbookWidget() override;

    Workbook *workbook() const { return m_book; }
    QTableView *view() const { return m_view; }
    QTabBar *tabs() const { return m_tabs; }
    void setEditable(bool editable);
    bool isEditable() const;
    // The selected range of the current sheet (columns and rows from 1); false when nothing is selected.
    bool selectedRange(int &col1, int &row1, int &col2, int &row2) const;
    // Lays out spans, widths, grid lines, tabs and the cursor now (otherwise done on the
    // next turn of the event loop after a change).
    void applyLayout();

signals:
    void cellClicked(int col, int row, int sheet);

private:
    void applyEditTriggers();
    void syncCursor();

    Workbook *m_book;
    WorkbookTableModel *m_model;
    QTableView *m_view;
    QTabBar *m_tabs;
    bool m_layoutPending = false;
};
