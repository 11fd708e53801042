#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
#include "TServerFolderSource.h"

// "浏览": a browser of the database server's drives, folders and files, for
// the SQL Server backup file. Mode 0 chooses a backup file, mode 1 a folder
// and a file name. The rows come from a TServerFolderSource.
class TformSelectPath : public QDialog
{
    Q_OBJECT

public:
    // Source null: a connection of its own to the server of the program's
    // connection text.
    explicit TformSelectPath(std::unique_ptr<TServerFolderSource> Source = nullptr, QWidget *parent = nullptr);
    ~TformSelectPath() override;

    // Creates the browser, prepares it, shows it modally and returns the
    // chosen path (empty when cancelled).
    static QString ShowSelectPath(int AMode, const QString &ADefaultName);

    // Empties the result, sets the mode's texts, connects and lists the drives.
    void Prepare(int AMode, const QString &ADefaultName);
    // The path a node stands for in the current mode (see the dialog's rules).
    QString NodePath(const QStandardItem *Node) const;
    // The node becomes the selected one: its path is shown and a folder's
    // content is read.
    void SelectNode(QStandardItem *Node);
    void LoadFolder(QStandardItem *Folder);
    void btnOkClick();
    void btnCancelClick();

    QString Result() const { return m_result; }
    QStandardItemModel *Model() const { return m_model; }
    static bool IsFolder(const QStandardItem *Node);

    int Mode = 0;
    QString DefaultName;
    QString PathText;

    QTreeView *TV = nullptr;
    QLabel *lblFileName = nullptr;
    QLineEdit *edtFileName = nullptr;
    QLabel *lblDefault = nullptr;
    QLineEdit *editDefault = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QStandardItem *addNode(QStandardItem *Parent, const QString &Text, bool Folder);
    QString fullPath(const QStandardItem *Node) const;

    std::unique_ptr<TServerFolderSource> m_source;
    QStandardItemModel *m_model = nullptr;
    bool m_open = false;
    QString m_result;
};
