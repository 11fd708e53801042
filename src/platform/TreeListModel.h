#pragma once

#include "TreeListNode.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>

#include <functional>

class QTreeView;

// The tree list the data centre fills and the windows show in a QTreeView:
// captioned columns (width, visibility, read-only), a header that can be hidden,
// nodes with values by column index, image indices and an optional check column
// (column 0).
//
// Filling: between beginFill() and endFill() (or inside a FillGuard) nodes are
// added without any signal, and endFill() announces them with one model reset,
// so filling a hundred thousand nodes costs one signal. Outside a fill every
// change is announced as it happens.
class TreeListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString caption;
        int width = 100;
        bool visible = true;
        bool readOnly = true;
        int tag = 0; // what the column stands for (a field's item ID, a special role)
    };

    explicit TreeListModel(QObject *parent = nullptr);
    ~TreeListModel() override;

    // ---- columns and header ----
    int addColumn(const QString &caption, int width = 100, bool visible = true, bool readOnly = true);
    void clearColumns();
    const QList<Column> &columns() const { return m_columns; }
    int columnIndex(const QString &caption) const; // -1 when missing
    int columnByTag(int tag) const;                 // the first column with that tag, -1 when missing
    void setColumnTag(int column, int tag);
    void setColumnVisible(int column, bool visible);
    void setColumnWidth(int column, int width);
    void setColumnReadOnly(int column, bool readOnly);
    bool headerVisible() const { return m_headerVisible; }
    void setHeaderVisible(bool visible);
    bool checkColumn() const { return m_checkColumn; }
    void setCheckColumn(bool on);
    void setImages(const QList<QIcon> &images);

    // ---- nodes ----
    int topLevelCount() const { return m_root.childCount(); }
    TreeListNode *topLevelNode(int i) const { return m_root.child(i); }
    TreeListNode *lastTopLevelNode() const { return m_root.lastChild(); }
    // A new last child of parent (a top-level node for null) with the values.
    TreeListNode *addNode(TreeListNode *parent, const QVariantList &values = {});
    void removeNode(TreeListNode *node);
    void setValue(TreeListNode *node, int column, const QVariant &value);
    void setCheckState(TreeListNode *node, Qt::CheckState state);
    void setImageIndex(TreeListNode *node, int imageIndex, int selectedIndex = -1);
    void clear();
    int nodeCount() const { return m_nodeCount; }

    void beginFill();
    void endFill();
    bool filling() const { return m_fillDepth > 0; }
    class FillGuard
    {
    public:
        explicit FillGuard(TreeListModel &m) : m_model(m) { m_model.beginFill(); }
        ~FillGuard() { m_model.endFill(); }
        FillGuard(const FillGuard &) = delete;
        FillGuard &operator=(const FillGuard &) = delete;

    private:
        TreeListModel &m_model;
    };

    // ---- traversal ----
    TreeListNode *firstNode() const { return m_root.firstChild(); }
    // Depth-first, parents before children; the walk stops when visit returns false.
    void forEachNode(const std::function<bool(TreeListNode *)> &visit) const;
    // Nodes whose value in column equals value, in walk order.
    QList<TreeListNode *> findNodes(int column, const QVariant &value) const;

    QModelIndex indexOf(const TreeListNode *node, int column = 0) const;
    TreeListNode *nodeOf(const QModelIndex &index) const;

    // Shows the header, widths and hidden columns in a view.
    void applyTo(QTreeView *view) const;

    // ---- QAbstractItemModel ----
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void headerVisibilityChanged(bool visible);

private:
    void changed(TreeListNode *node, int firstColumn, int lastColumn, const QList<int> &roles);
    void changedLayout();

    TreeListNode m_root;
    QList<Column> m_columns;
    QList<QIcon> m_images;
    bool m_headerVisible = true;
    bool m_checkColumn = false;
    int m_fillDepth = 0;
    int m_nodeCount = 0;
};
