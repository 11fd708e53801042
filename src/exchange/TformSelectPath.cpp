/*
 * Browses a server's file system and returns a backup file path (mode 0) or a backup folder plus a
 * default file name (other modes). ShowSelectPath opens a folder source on the connection string,
 * Prepare fills the tree's top level with the fixed drives, and selecting a node shows its path;
 * selecting a folder reloads its children through SubDirs and a "dir" command run on the server.
 * FolderRole marks folders. btnOkClick builds the result from the two edits and Result hands it
 * back once exec returns.
 */
#include "TformSelectPath.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "TServerFolderSource.h"
#include "TSysVar.h"
#include "TBaseDataCenter.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace {

// Item data role holding true for drives and folders and false for files.
constexpr int FolderRole = Qt::UserRole + 1;

// A cell of a row as text; false when the row has no such cell or it is NULL.
bool cellText(const QVariantList &Row, int Column, QString *Text)
{
    if (Column >= Row.size() || Row.at(Column).isNull())
        return false;
    *Text = Row.at(Column).toString();
    return true;
}

} // namespace

TformSelectPath::TformSelectPath(std::unique_ptr<TServerFolderSource> Source, QWidget *parent)
    : QDialog(parent), m_source(std::move(Source))
{
    setWindowTitle(QString::fromUtf8("浏览"));
    resize(420, 460);
    m_model = new QStandardItemModel(this);
    TV = new QTreeView(this);
    TV->setModel(m_model);
    TV->setHeaderHidden(true);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblFileName = new QLabel(QString::fromUtf8("备份文件"), this);
    edtFileName = new QLineEdit(this);
    edtFileName->setReadOnly(true);
    lblDefault = new QLabel(QString::fromUtf8("默认文件"), this);
    editDefault = new QLineEdit(this);
    btnOk = new QPushButton(QString::fromUtf8("确定"), this);
    btnCancel = new QPushButton(QString::fromUtf8("取消"), this);

    auto *fields = new QGridLayout;
    fields->addWidget(lblFileName, 0, 0);
    fields->addWidget(edtFileName, 0, 1);
    fields->addWidget(lblDefault, 1, 0);
    fields->addWidget(editDefault, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TV, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(TV->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &Current) { SelectNode(m_model->itemFromIndex(Current)); });
    connect(btnOk, &QPushButton::clicked, this, &TformSelectPath::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformSelectPath::btnCancelClick);
}

TformSelectPath::~TformSelectPath() = default;

QString TformSelectPath::ShowSelectPath(int AMode, const QString &ADefaultName)
{
    // The data center's connection string is used when one exists, else the one in SysVar.
    const QString text = SysVar.DataCenter ? SysVar.DataCenter->FConnectionString : SysVar.ConnectionString;
    TformSelectPath form(std::make_unique<TOdbcServerFolderSource>(text), QApplication::activeWindow());
    form.Prepare(AMode, ADefaultName);
    form.exec();
    return form.Result();
}

bool TformSelectPath::IsFolder(const QStandardItem *Node)
{
    return Node && Node->data(FolderRole).toBool();
}

QStandardItem *TformSelectPath::addNode(QStandardItem *Parent, const QString &Text, bool Folder)
{
    auto *item = new QStandardItem(style()->standardIcon(Folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon), Text);
    item->setData(Folder, FolderRole);
    item->setEditable(false);
    Parent->appendRow(item);
    return item;
}

void TformSelectPath::Prepare(int AMode, const QString &ADefaultName)
{
    m_result.clear();
    Mode = AMode;
    DefaultName = ADefaultName;
    PathText.clear();
    edtFileName->clear();
    // Every call starts from an empty tree and an empty result, so a cancelled or failed run
    // returns nothing.
    m_model->clear();
    // Only mode 0 picks a file; every other mode picks a folder and asks for a file name,
    // prefilled with the default name.
    if (Mode == 0) {
        lblFileName->setText(QString::fromUtf8("备份文件"));
        lblDefault->hide();
        editDefault->hide();
    } else {
        lblFileName->setText(QString::fromUtf8("备份目录"));
        lblDefault->show();
        editDefault->show();
        editDefault->setText(DefaultName);
    }
    QString error;
    m_open = m_source && m_source->Open(error);
    // When the source is missing or cannot open, the error is shown and the tree stays empty;
    // LoadFolder then only clears children.
    if (!m_open) {
        ShowMsg(error, 2);
        return;
    }
    try {
        for (const QVariantList &row : m_source->FixedDrives()) {
            QString drive, free;
            // By position: the free-space column's name depends on the server's language.
            if (!cellText(row, 0, &drive) || !cellText(row, 1, &free) || drive.isEmpty())
                continue;
            addNode(m_model->invisibleRootItem(), QString::fromUtf8("%1:\\ [%2MB可用空间]").arg(drive, free), true);
        }
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
    }
}

QString TformSelectPath::fullPath(const QStandardItem *Node) const
{
    QStringList names;
    const QStandardItem *top = Node;
    // Names are collected up to the top-level drive item, e.g. folder "Backup" under "Data" on
    // drive C gives "C:\Data\Backup", and a drive alone gives "C:".
    while (top->parent()) {
        names.prepend(top->text());
        top = top->parent();
    }
    const QString drive = top->text().left(2);
    if (names.isEmpty())
        return drive;
    return drive + u'\\' + names.join(u'\\');
}

QString TformSelectPath::NodePath(const QStandardItem *Node) const
{
    if (!Node)
        return QString();
    const QString path = fullPath(Node);
    if (IsFolder(Node))
        return path + u'\\';
    if (Mode == 0)
        return path;
    // In folder modes a file yields its folder: "C:\Data\a.bak" becomes "C:\Data\".
    return path.left(path.lastIndexOf(u'\\') + 1);
}

void TformSelectPath::SelectNode(QStandardItem *Node)
{
    if (!Node)
        return;
    PathText = NodePath(Node);
    edtFileName->setText(PathText);
    // Each selection of a folder reloads its children, so the tree shows the server's current
    // state.
    if (IsFolder(Node))
        LoadFolder(Node);
}

void TformSelectPath::LoadFolder(QStandardItem *Folder)
{
    if (!Folder)
        return;
    // Old children are dropped first, so reloading never duplicates entries.
    Folder->removeRows(0, Folder->rowCount());
    if (!m_open)
        return;
    const QString path = fullPath(Folder) + u'\\';
    try {
        for (const QVariantList &row : m_source->SubDirs(path)) {
            QString name;
            if (cellText(row, 0, &name) && !name.isEmpty())
                addNode(Folder, name, true);
        }
        // The path is one argument of the command: a path that could end the
        // quotes (or the line) is not run.
        if (path.contains(u'"') || path.contains(u'\r') || path.contains(u'\n'))
            return;
        const QList<QVariantList> lines = m_source->CommandShell(QStringLiteral("dir \"%1\"").arg(path));
        // The listing's head (five lines) and its tail (the totals and the
        // closing empty line) are no files; "<DIR>" lines are folders.
        const qsizetype last = lines.size() - 3;
        for (qsizetype i = 1; i <= last; ++i) {
            QString text;
            if (i <= 5 || !cellText(lines.at(i - 1), 0, &text) || text.contains(QLatin1String("<DIR>")))
                continue;
            // The file name is taken from character 36 of the line onward; an empty rest is not
            // added.
            const QString name = text.mid(36);
            if (!name.isEmpty())
                addNode(Folder, name, false);
        }
    } catch (const std::exception &e) {
        Q_UNUSED(e) // the children stay as far as they got
    }
    // The folder is expanded even when loading stopped early or was skipped.
    TV->expand(m_model->indexFromItem(Folder));
}

void TformSelectPath::btnOkClick()
{
    if (edtFileName->text().isEmpty()) {
        // The path edit is read-only and filled only by selecting a node, so this fires when
        // nothing was selected.
        ShowMsg(Mode == 0 ? QString::fromUtf8("备份文件不能为空!") : QString::fromUtf8("备份目录不能为空!"), 2);
        edtFileName->setFocus();
        return;
    }
    // The default-name edit is visible only in folder modes, so mode 0 never needs it.
    if (!editDefault->isHidden() && editDefault->text().isEmpty()) {
        ShowMsg(QString::fromUtf8("请输入文件名称!"), 2);
        editDefault->setFocus();
        return;
    }
    // In folder modes the result joins the folder path, which ends with a backslash, and the typed
    // name, e.g. "C:\Data\" plus "x.bak".
    m_result = Mode == 0 ? edtFileName->text() : edtFileName->text() + editDefault->text();
    accept();
}

void TformSelectPath::btnCancelClick()
{
    // Cancelling leaves an empty result, which ShowSelectPath returns.
    m_result.clear();
    reject();
}
