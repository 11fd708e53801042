/*
 * Adapts the workbook's current sheet to a Qt table model. It registers as the workbook's
 * observer, keeps its own copy of the shown sheet and its row and column counts, and turns
 * workbook notifications into model signals. Text, background, alignment and font are read from
 * the workbook on each data call, with the painter supplying the formatting. Single-cell writes
 * are merged into one queued dataChanged per event-loop turn, while a sheet or size change resets
 * the model. layoutNeeded asks the widget to apply spans and widths again.
 */
#include "WorkbookTableModel.h"

#include "WorkbookPainter.h"

#include <QBrush>
#include <QFont>

#include <algorithm>

WorkbookTableModel::WorkbookTableModel(Workbook *book, QObject *parent)
    : QAbstractTableModel(parent), m_book(book)
{
    m_book->setObserver(this);
    // The counts are cached rather than read live, because rowCount and columnCount must keep
    // answering the old size until a model reset announces the new one.
    m_shownSheet = m_book->GetCurSheet();
    m_shownRows = m_book->GetRows(m_shownSheet);
    m_shownColumns = m_book->GetCols(m_shownSheet);
}

WorkbookTableModel::~WorkbookTableModel()
{
    // Unregisters only if still the workbook's observer, so a model that has since taken its place
    // is not cut off.
    if (m_book->observer() == this)
        m_book->setObserver(nullptr);
}

int WorkbookTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int WorkbookTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownColumns;
}

QVariant WorkbookTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Qt counts rows and columns from 0 and the workbook from 1, so view cell (0,0) is workbook
    // column 1, row 1.
    const int col = index.column() + 1, row = index.row() + 1, s = m_shownSheet;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_book->GetCellString(col, row, s);
    case Qt::BackgroundRole: {
        const QColor c = WorkbookPainter::backColor(*m_book, s, col, row);
        // An invalid colour gives an empty variant, so the view keeps its own background.
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return WorkbookPainter::alignment(*m_book, s, col, row);
    case Qt::FontRole:
        return WorkbookPainter::font(*m_book, s, col, row, QFont());
    default:
        return {};
    }
}

QVariant WorkbookTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    QString name;
    // Bijective base 26. For section 27, n=28 gives (27)%26=1 → 'B', then n=27/26=1 gives 'A', so
    // the name is "AB"; for section 25 it is just "Z".
    for (int n = section + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

Qt::ItemFlags WorkbookTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Checked on every call, so the workbook turning read-only takes effect at once.
    if (isEditable())
        f |= Qt::ItemIsEditable;
    return f;
}

bool WorkbookTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !isEditable())
        return false;
    // The view treats the edit as accepted only if SetCellString reports success.
    return m_book->SetCellString(index.column() + 1, index.row() + 1, sheet(), value.toString());
}

void WorkbookTableModel::workbookReset()
{
    const int s = m_book->GetCurSheet();
    // With the same sheet and size, a full dataChanged is enough; a reset would drop the view's
    // selection and current index.
    if (s == m_shownSheet && m_shownRows == m_book->GetRows(s) && m_shownColumns == m_book->GetCols(s)) {
        // Same sheet and size: repaint and lay out again, keeping the selection.
        if (m_shownRows > 0 && m_shownColumns > 0)
            emit dataChanged(index(0, 0), index(m_shownRows - 1, m_shownColumns - 1));
        emit layoutNeeded();
        return;
    }
    beginResetModel();
    // A queued repaint still pending belongs to the old sheet or size, so it is dropped. The
    // queued lambda then sees the flag false and does nothing.
    m_dirtyPending = false;
    m_shownSheet = m_book->GetCurSheet();
    m_shownRows = m_book->GetRows(m_shownSheet);
    m_shownColumns = m_book->GetCols(m_shownSheet);
    endResetModel();
    emit layoutNeeded();
}

void WorkbookTableModel::cellsChanged(int s, const WorkbookRange &r)
{
    if (s != m_shownSheet)
        return;
    // The view reads the workbook itself; only its repaint waits. Writes made cell by cell
    // are gathered into one rectangle and told once per turn of the event loop.
    if (m_dirtyPending) {
        // Bounding box of both ranges: writes to column 2 row 3 and then column 5 row 1 give
        // columns 2–5, rows 1–3.
        m_dirty = {std::min(m_dirty.col1, r.col1), std::min(m_dirty.row1, r.row1), std::max(m_dirty.col2, r.col2),
                   std::max(m_dirty.row2, r.row2)};
        return;
    }
    m_dirty = r;
    m_dirtyPending = true;
    // Queued to this object, the lambda runs on a later turn of the event loop, after every write
    // of this turn has widened m_dirty.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_dirtyPending)
            return;
        m_dirtyPending = false;
        // Clips to the counts the view knows, so no index past rowCount or columnCount is made.
        // For example, dirty rows 8–12 on a 10-row model become rows 8–10; a range wholly outside
        // emits nothing.
        const int r2 = std::min(m_dirty.row2, m_shownRows), c2 = std::min(m_dirty.col2, m_shownColumns);
        if (m_dirty.row1 <= r2 && m_dirty.col1 <= c2)
            emit dataChanged(index(m_dirty.row1 - 1, m_dirty.col1 - 1), index(r2 - 1, c2 - 1));
    }, Qt::QueuedConnection);
}

void WorkbookTableModel::sheetLayoutChanged(int s)
{
    if (s != sheet())
        return;
    // A size change must go through a reset, since the counts may only change between
    // beginResetModel and endResetModel.
    if (m_shownRows != m_book->GetRows(s) || m_shownColumns != m_book->GetCols(s)) {
        workbookReset();
        return;
    }
    // Same size: spans, widths or grid lines changed; the selection stays.
    if (m_shownRows > 0 && m_shownColumns > 0)
        emit dataChanged(index(0, 0), index(m_shownRows - 1, m_shownColumns - 1));
    emit layoutNeeded();
}

void WorkbookTableModel::currentChanged()
{
    // The reset for a new sheet comes before cursorMoved, so the widget sets the current index
    // against the new sheet's size.
    if (m_shownSheet != m_book->GetCurSheet())
        workbookReset();
    emit cursorMoved();
}

void WorkbookTableModel::commitEditRequested()
{
    emit commitRequested();
}

void WorkbookTableModel::readOnlyChanged()
{
    emit editabilityChanged();
}
