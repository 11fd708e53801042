/*
 * Keeps a flat list of captions with their sheet numbers and one check flag per item, and serves
 * it to a view as a two-column table whose first column carries the check box. SetItems replaces
 * everything inside one model reset and clears every check. SetChecked and SetAllChecked keep
 * m_checkedCount equal to the number of set flags, and signal only the caption column with the
 * check-state role. setData from the view goes through SetChecked, so both paths keep the count
 * right.
 */
#include "TChartCheckList.h"

#include <algorithm>

TChartCheckList::TChartCheckList(const QString &Caption, QObject *parent)
    : QAbstractTableModel(parent), m_caption(Caption)
{
}

void TChartCheckList::SetItems(QStringList Captions, QList<int> Numbers)
{
    beginResetModel();
    m_captions = std::move(Captions);
    m_numbers = std::move(Numbers);
    // Numbers is padded with 0 or cut to the caption count, so Number and data never index past
    // m_numbers; for example, three captions with two numbers give a third number of 0.
    m_numbers.resize(m_captions.size());
    m_checked.assign(size_t(m_captions.size()), 0);
    m_checkedCount = 0;
    endResetModel();
}

void TChartCheckList::Clear()
{
    SetItems({}, {});
}

bool TChartCheckList::IsChecked(int Item) const
{
    // An out-of-range item reads as unchecked rather than failing.
    return Item >= 0 && Item < Count() && m_checked[size_t(Item)];
}

void TChartCheckList::SetChecked(int Item, bool Checked)
{
    // Skipping an unchanged flag keeps m_checkedCount exact: checking an item twice adds 1 only
    // once, and emits no second signal.
    if (Item < 0 || Item >= Count() || bool(m_checked[size_t(Item)]) == Checked)
        return;
    m_checked[size_t(Item)] = Checked ? 1 : 0;
    m_checkedCount += Checked ? 1 : -1;
    const QModelIndex i = index(Item, ColCaption);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void TChartCheckList::SetAllChecked(bool Checked)
{
    // Without this guard the signalled range below would run from row 0 to row -1 on an empty
    // list.
    if (m_checked.empty())
        return;
    std::fill(m_checked.begin(), m_checked.end(), Checked ? 1 : 0);
    m_checkedCount = Checked ? Count() : 0;
    emit dataChanged(index(0, ColCaption), index(Count() - 1, ColCaption), {Qt::CheckStateRole});
}

QList<int> TChartCheckList::CheckedItems() const
{
    QList<int> out;
    out.reserve(m_checkedCount);
    for (int i = 0; i < Count(); ++i)
        if (m_checked[size_t(i)])
            out.append(i);
    return out;
}

int TChartCheckList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

int TChartCheckList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TChartCheckList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    if (role == Qt::DisplayRole)
        return index.column() == ColCaption ? QVariant(m_captions[index.row()])
                                            : QVariant(QString::number(m_numbers[index.row()]));
    if (role == Qt::CheckStateRole && index.column() == ColCaption)
        return m_checked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    return {};
}

QVariant TChartCheckList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == ColCaption)
        return m_caption;
    return {};
}

Qt::ItemFlags TChartCheckList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColCaption)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TChartCheckList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != ColCaption || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked, partial included, unchecks. True is returned even for an
    // out-of-range row, which SetChecked ignores.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}
