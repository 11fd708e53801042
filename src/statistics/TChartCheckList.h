#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The rows or columns of the source sheet that the chart picker offers: a
// header text with its sheet number (row or column), each with a check box.
// One model for the whole list, so that a result of many rows makes no widget
// per row; filling and checking all are one change each.
class TChartCheckList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColCaption = 0, ColNumber = 1 };

    explicit TChartCheckList(const QString &Caption, QObject *parent = nullptr);

    // Replaces every item (unchecked).
    void SetItems(QStringList Captions, QList<int> Numbers);
    void Clear();

    int Count() const { return int(m_captions.size()); }
    QString Caption(int Item) const { return m_captions.value(Item); }
    int Number(int Item) const { return m_numbers.value(Item); }
    bool IsChecked(int Item) const;
    void SetChecked(int Item, bool Checked);
    void SetAllChecked(bool Checked);
    int CheckedCount() const { return m_checkedCount; }
    // The checked items, in list order.
    QList<int> CheckedItems() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    QString m_caption;
    QStringList m_captions;
    QList<int> m_numbers;
    std::vector<char> m_checked;
    int m_checkedCount = 0;
};
