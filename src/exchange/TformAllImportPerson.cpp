/*
 * A dialog that receives ".dps" data packages and ".dpsn" unit person packages into the unit
 * chosen in the inherited tree. buttonSelectFileClick fills lvFileName, either with each ".dps"
 * file of a folder or with the files picked. Each row keeps its path and a status code in hidden
 * columns. buttonCancelClick takes the rows in order: it sets NodeData.FileName and calls receive,
 * which picks the package reader by extension and returns an error text and whether the user
 * stopped the run. m_received turns true once any file succeeds, and ShowAllImportPerson returns
 * it. InitDialog must run before exec.
 */
#include "TformAllImportPerson.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TDataPackage.h"
#include "TExchangeFileChooser.h"
#include "TExchangeWaitCursor.h"
#include "TPersonPackage.h"
#include "TSysVar.h"
#include "TTextEditLog.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

TformAllImportPerson::TformAllImportPerson(QWidget *parent) : TExchangeUnitDialog(parent)
{
    setWindowTitle(QStringLiteral("接收单位数据"));
    resize(760, 520);

    auto *unitBox = new QGroupBox(QStringLiteral("单位信息"), this);
    auto *unitLayout = new QVBoxLayout(unitBox);
    auto *unitGroup = new QGroupBox(QStringLiteral("选择单位"), unitBox);
    auto *treeLayout = new QVBoxLayout(unitGroup);
    tvSelectUnit->setParent(unitGroup);
    treeLayout->addWidget(tvSelectUnit);
    unitLayout->addWidget(unitGroup, 1);
    editUnitName->setParent(unitBox);
    unitLayout->addWidget(editUnitName);
    cbUnder = new QCheckBox(QStringLiteral("导入到当前单位下"), unitBox);
    cbUnder->setObjectName(QStringLiteral("cbUnder"));
    cbDelData = new QCheckBox(QStringLiteral("删除原有数据"), unitBox);
    cbDelData->setObjectName(QStringLiteral("cbDelData"));
    unitLayout->addWidget(cbUnder);
    unitLayout->addWidget(cbDelData);

    auto *fileBox = new QGroupBox(QStringLiteral("选择文件"), this);
    rbAll = new QRadioButton(QStringLiteral("选择目录"), fileBox);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbAll->setChecked(true);
    rbSelectFile = new QRadioButton(QStringLiteral("手动选择数据文件(可多选)"), fileBox);
    rbSelectFile->setObjectName(QStringLiteral("rbSelectFile"));
    buttonSelectFile->setParent(fileBox);
    lvFileName = new QTreeWidget(fileBox);
    lvFileName->setObjectName(QStringLiteral("lvFileName"));
    lvFileName->setColumnCount(4);
    // Four columns: ColName and ColStatus are shown, while ColPath and ColCode are hidden and
    // carry the data that buttonCancelClick uses.
    lvFileName->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("状态"), QString(), QString()});
    lvFileName->setColumnHidden(ColPath, true);
    lvFileName->setColumnHidden(ColCode, true);
    lvFileName->setColumnWidth(ColName, 220);
    lvFileName->setRootIsDecorated(false);
    auto *choice = new QHBoxLayout;
    choice->addWidget(rbAll);
    choice->addWidget(rbSelectFile);
    choice->addStretch();
    choice->addWidget(buttonSelectFile);
    auto *fileLayout = new QVBoxLayout(fileBox);
    fileLayout->addLayout(choice);
    fileLayout->addWidget(lvFileName);

    auto *right = new QVBoxLayout;
    right->addWidget(fileBox, 1);
    reInfo->setParent(this);
    right->addWidget(reInfo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    buttons->addWidget(buttonClose);
    right->addLayout(buttons);
    auto *main = new QHBoxLayout(this);
    main->addWidget(unitBox, 1);
    main->addLayout(right, 1);

    connect(buttonSelectFile, &QPushButton::clicked, this, &TformAllImportPerson::buttonSelectFileClick);
    connect(buttonCancel, &QPushButton::clicked, this, &TformAllImportPerson::buttonCancelClick);
    // The lambda drops the column argument; a double-click anywhere on a row shows that row's
    // status.
    connect(lvFileName, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *Item, int) { lvFileNameDblClick(Item); });
}

TformAllImportPerson::~TformAllImportPerson() = default;

bool TformAllImportPerson::ShowAllImportPerson()
{
    TformAllImportPerson form;
    form.InitDialog();
    form.exec();
    // Read after exec returns, while the stack dialog still exists.
    return form.Received();
}

void TformAllImportPerson::InitDialog()
{
    // Reset so that a dialog prepared again does not report an earlier run.
    m_received = false;
    FillTree();
    if (SysVar.RegUnitType == 0) {
        cbUnder->setChecked(false);
        cbUnder->setEnabled(false);
    }
    cbDelData->setChecked(false);
    // The run button stays disabled until buttonSelectFileClick is used.
    buttonCancel->setEnabled(false);
}

void TformAllImportPerson::addFile(const QString &Path)
{
    // Appends a row owned by lvFileName. Code "0" and the status "待导入" mark it as waiting.
    auto *item = new QTreeWidgetItem(lvFileName);
    item->setText(ColName, QFileInfo(Path).fileName());
    item->setText(ColStatus, QStringLiteral("待导入"));
    item->setText(ColPath, Path);
    item->setText(ColCode, QStringLiteral("0"));
}

void TformAllImportPerson::buttonSelectFileClick()
{
    // The button is enabled and the list cleared before the chooser opens. So a dropped choice
    // leaves an empty list with the button enabled, and buttonCancelClick then stops at
    // CheckChoice with "请选择数据文件!".
    buttonCancel->setEnabled(true);
    lvFileName->clear();
    TExchangeFileChooser &chooser = ExchangeFileChooser();
    if (rbAll->isChecked()) {
        const QString folder = chooser.Folder(this);
        if (folder.isEmpty())
            return;
        // Hidden files are included and sorted by name; subfolders are not searched.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        // The suffix is compared upper-cased, so both "a.dps" and "a.DPS" are listed. ".dpsn"
        // files are never taken from a folder.
        for (const QFileInfo &f : files)
            if (f.suffix().toUpper() == QLatin1String("DPS"))
                addFile(f.absoluteFilePath());
        return;
    }
    TExchangeFileChooser::Request r;
    r.Filter = Filter();
    r.DefaultSuffix = QStringLiteral("dps");
    // Several files may be picked; each becomes one waiting row in the order returned.
    const QStringList paths = chooser.OpenFiles(this, r);
    for (const QString &p : paths)
        addFile(p);
}

bool TformAllImportPerson::receive(const QString &Path, QString &ErrorText, bool &Stop)
{
    TTextEditLog log(*reInfo);
    TBaseDataCenter &dc = *SysVar.DataCenter;
    // A ".dpsn" import deletes the unit's data, so it asks first. Declining sets Stop, which ends
    // the whole run and leaves this row and the ones after it waiting.
    if (HasExtension(Path, QStringLiteral(".dpsn"))) {
        const QString question = QStringLiteral("该操作将会删除\"%1\"下的所有单位数据及其下所有机构和机构下的数据!")
                                     .arg(editUnitName->text());
        if (!ShowMsg(question, 3)) {
            Stop = true;
            return false;
        }
        TExchangeWaitCursor wait;
        TPersonPackage package(dc);
        const bool ok = package.ImportUnitPersonPackage(ChosenNode(), NodeData, &log);
        // A success that skipped rows reports the count through ErrorText; the caller then shows
        // it next to "导入成功!".
        if (ok && package.LastSkippedRows > 0)
            ErrorText = QStringLiteral("有%1行未接收").arg(package.LastSkippedRows);
        return ok;
    }
    if (HasExtension(Path, QStringLiteral(".dps"))) {
        // The package goes one level below the chosen node. For example, a node at level 2 gives
        // 3; with no node chosen, the level is 1.
        const int level = ChosenNode() ? ChosenNode()->level() + 1 : 1;
        TExchangeWaitCursor wait;
        // The one box cbUnder gives two opposite flags: unticked passes true then false, ticked
        // passes false then true.
        return TDataPackage(dc).ImportDataPackage(level, NodeData, &log, cbDelData->isChecked(),
                                                  !cbUnder->isChecked(), cbUnder->isChecked(), ErrorText);
    }
    // Any other extension fails without touching the database.
    ErrorText = QStringLiteral("不是\".dps\"或\".dpsn\"格式的数据文件");
    return false;
}

void TformAllImportPerson::buttonCancelClick()
{
    if (Tree()->topLevelCount() == 0 || !SysVar.DataCenter)
        return;
    // nullptr: there is no widget to focus when the list is empty.
    if (!CheckChoice(lvFileName->topLevelItemCount() == 0 ? QStringLiteral("请选择数据文件!") : QString(), nullptr))
        return;
    // The log opens under the file name left from before this loop, because each row's path is
    // only set inside it.
    StartLog(QStringLiteral("导入单位数据"), NodeData.FileName);
    for (int i = 0; i < lvFileName->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvFileName->topLevelItem(i);
        const QString path = item->text(ColPath);
        // Rows with no stored path are passed over, and their status is left unchanged.
        if (path.isEmpty())
            continue;
        NodeData.FileName = path;
        // Each file reports its own error, never the one of the file before.
        QString error;
        bool stop = false;
        bool ok = false;
        try {
            // A database error from receive becomes this file's error, and the loop goes on with
            // the next row.
            ok = receive(path, error, stop);
        } catch (const EDatabaseError &e) {
            error = e.Message;
        }
        // A stop leaves the loop before any status is written, so this row keeps code "0".
        if (stop)
            break;
        // The log says what became of each file: a failure names the file and why.
        if (ok)
            reInfo->append(QStringLiteral("导入单位数据完成!"));
        else
            reInfo->append(QStringLiteral("导入单位数据失败! 文件: %1, 原因: %2")
                               .arg(QFileInfo(path).fileName(),
                                    error.isEmpty() ? QStringLiteral("见上面的记录") : error));
        // Once a file has been handled, the list cannot be run again until a new choice in
        // buttonSelectFileClick enables the button.
        buttonCancel->setEnabled(false);
        if (ok) {
            // A success that passed over rows says how many.
            item->setText(ColStatus, error.isEmpty() ? QStringLiteral("导入成功!")
                                                     : QStringLiteral("导入成功! (%1)").arg(error));
            // Code "1" marks success and "999" marks failure; the status text holds the detail.
            item->setText(ColCode, QStringLiteral("1"));
        } else {
            item->setText(ColStatus, QStringLiteral("导入出错! 详细:") + error);
            item->setText(ColCode, QStringLiteral("999"));
        }
        // Any file taken changes the tree, whatever became of the later ones.
        if (ok)
            m_received = true;
    }
}

// The status may be longer than its column, so a double-click shows it in full.
void TformAllImportPerson::lvFileNameDblClick(QTreeWidgetItem *Item)
{
    if (Item)
        ShowMsg(Item->text(ColStatus), 2);
}
