#pragma once

#include "Workbook.h"

#include <QAbstractTableModel>

// Shows the current sheet of a workbook to a QTableView. It observes the
// workbook: a block write arrives as one reset, a single write as one
// dataChanged. Edits (in the editable mode) go back as cell texts.
class WorkbookTableModel : public QAbstractTableModel, public Workbook::Observer
{
    Q_OBJECT

public:
    explicit WorkbookTableModel(Workbook *book, QObject *parent = nullptr);
    ~WorkbookTableModel() override;

    Workbook *workbook() const { return m_book; }
    int sheet() const { return m_book->GetCurSheet(); }
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable && !m_book->WorkbookReadonly(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Workbook::Observer
    void workbookReset() override;
    void cellsChanged(int sheet, const WorkbookRange &range) override;
    void sheetLayoutChanged(int sheet) override;
    void currentChanged() override;
    void commitEditRequested() override;
    void readOnlyChanged() override;

signals:
    void layoutNeeded();        // spans, widths or grid lines to apply again
    void editabilityChanged();
    void cursorMoved();
    void commitRequested();

private:
    Workbook *m_book;
    bool m_editable = false;
    int m_shownSheet = -1;
    int m_shownRows = 0;
    int m_shownColumns = 0;
    WorkbookRange m_dirty;
    bool m_dirtyPending = false;
};
