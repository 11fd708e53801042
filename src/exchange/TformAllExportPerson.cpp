/*
 * A dialog that writes the chosen unit's data to a ".dps" data package or a ".dpsn" unit person
 * package. The constructor builds the option widgets for year, periods, sub-units and incremental
 * export. It also places the unit tree, unit name box, file button, log box and buttons it
 * inherits from TExchangeUnitDialog, and connects the handlers. InitDialog must run before exec:
 * it loads the period filters into the data center and fills the years, periods and unit tree.
 * buttonSelectFileClick stores the path in NodeData.FileName, and buttonCancelClick picks the
 * package writer by that path's extension.
 */
#include "TformAllExportPerson.h"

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

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

TformAllExportPerson::TformAllExportPerson(QWidget *parent) : TExchangeUnitDialog(parent)
{
    setWindowTitle(QStringLiteral("导出单位数据"));
    resize(760, 520);

    auto *options = new QGroupBox(QStringLiteral("选项"), this);
    cbYear = new QComboBox(options);
    cbYear->setObjectName(QStringLiteral("cbYear"));
    cbYear->setEditable(false);
    // Owned by the dialog. buttonCancelClick sends column 1 of each ticked row to the export, and
    // InitDialog hides that column, so only column 0 is visible.
    Periods = new QStandardItemModel(this);
    lvDetail = new QTreeView(options);
    lvDetail->setObjectName(QStringLiteral("lvDetail"));
    lvDetail->setModel(Periods);
    lvDetail->setRootIsDecorated(false);
    lvDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDetail->header()->setVisible(false);
    cbAll = new QCheckBox(QStringLiteral("包含子单位及子单位的数据"), options);
    cbAll->setObjectName(QStringLiteral("cbAll"));
    cbAll->setChecked(true);
    cbEdit = new QCheckBox(QStringLiteral("增量"), options);
    cbEdit->setObjectName(QStringLiteral("cbEdit"));
    auto *optionsLayout = new QGridLayout(options);
    optionsLayout->addWidget(new QLabel(QStringLiteral("年度"), options), 0, 0);
    optionsLayout->addWidget(cbYear, 0, 1);
    optionsLayout->addWidget(new QLabel(QStringLiteral("季度"), options), 1, 0, Qt::AlignTop);
    optionsLayout->addWidget(lvDetail, 1, 1);
    optionsLayout->addWidget(cbAll, 2, 0, 1, 2);
    optionsLayout->addWidget(cbEdit, 3, 0, 1, 2);

    auto *unitBox = new QGroupBox(QStringLiteral("单位信息"), this);
    auto *unitLayout = new QVBoxLayout(unitBox);
    auto *unitGroup = new QGroupBox(QStringLiteral("选择单位"), unitBox);
    auto *treeLayout = new QVBoxLayout(unitGroup);
    // These widgets are created by TExchangeUnitDialog; here they are only given a new parent and
    // a place in this layout.
    tvSelectUnit->setParent(unitGroup);
    treeLayout->addWidget(tvSelectUnit);
    unitLayout->addWidget(unitGroup);
    editUnitName->setParent(unitBox);
    unitLayout->addWidget(editUnitName);

    auto *fileBox = new QGroupBox(QStringLiteral("保存文件"), this);
    editFileName = new QLineEdit(fileBox);
    editFileName->setObjectName(QStringLiteral("editFileName"));
    editFileName->setReadOnly(true);
    buttonSelectFile->setParent(fileBox);
    auto *fileLayout = new QHBoxLayout(fileBox);
    fileLayout->addWidget(editFileName);
    fileLayout->addWidget(buttonSelectFile);

    auto *left = new QVBoxLayout;
    left->addWidget(unitBox, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(options);
    right->addWidget(fileBox);
    reInfo->setParent(this);
    right->addWidget(reInfo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    buttons->addWidget(buttonClose);
    right->addLayout(buttons);
    auto *main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addLayout(right, 1);

    connect(buttonSelectFile, &QPushButton::clicked, this, &TformAllExportPerson::buttonSelectFileClick);
    // The box is read-only, so this only fires when buttonSelectFileClick sets a name. That means
    // the ".dpsn" warning appears right after such a file is chosen.
    connect(editFileName, &QLineEdit::textChanged, this, &TformAllExportPerson::editFileNameChange);
    connect(buttonCancel, &QPushButton::clicked, this, &TformAllExportPerson::buttonCancelClick);
}

// Clears the list that InitDialog's LoadPagePeriods filled. If there is no data center, nothing is
// cleared.
TformAllExportPerson::~TformAllExportPerson()
{
    // The period filters live exactly as long as this dialog.
    if (SysVar.DataCenter)
        SysVar.DataCenter->PagePeriodList.clear();
}

void TformAllExportPerson::ShowAllExportPerson()
{
    // The dialog lives on the stack, so the destructor runs, and the period list is cleared, as
    // soon as exec returns.
    TformAllExportPerson form;
    form.InitDialog();
    form.exec();
}

void TformAllExportPerson::InitDialog()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (dc) {
        try {
            // A database error here stops the remaining fills. For example, if LoadPagePeriods
            // throws, the years and periods stay empty, but the unit tree below is still filled.
            dc->LoadPagePeriods(dc->PagePeriodList);
            // Parented to cbYear, so the year model is freed along with the combo.
            auto *years = new QStandardItemModel(cbYear);
            dc->FillYearCombo(years);
            cbYear->setModel(years);
            dc->FillPeriodList(Periods);
        } catch (const EDatabaseError &e) {
            ShowMsg(e.Message, 1);
        }
    }
    FillTree();
    // Runs after FillPeriodList, so every period row gets a tick box and starts unticked. This
    // assumes each row has an item in column 0.
    for (int r = 0; r < Periods->rowCount(); ++r) {
        QStandardItem *item = Periods->item(r, 0);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
    }
    lvDetail->setColumnHidden(1, true);
    // When RegUnitType is 0, the sub-unit box is forced off and locked, so a ".dps" export never
    // includes sub-units.
    if (SysVar.RegUnitType == 0) {
        cbAll->setChecked(false);
        cbAll->setEnabled(false);
    }
    cbEdit->setChecked(false);
}

QString TformAllExportPerson::ProposedName(const QString &UnitText, const QDateTime &Now)
{
    // Seconds in the stamp keep the names of two exports made in the same minute apart.
    return UnitText + QStringLiteral("数据文件(") + Now.toString(QStringLiteral("yyyyMMdd-hhmmss")) + u')';
}

void TformAllExportPerson::buttonSelectFileClick()
{
    TExchangeFileChooser::Request r;
    r.Filter = Filter();
    r.DefaultSuffix = QStringLiteral("dps");
    r.ProposedName = ProposedName(editUnitName->text(), QDateTime::currentDateTime());
    // An empty path means the choice was dropped; the earlier file name and NodeData.FileName stay
    // as they were.
    const QString path = ExchangeFileChooser().SaveFile(this, r);
    if (path.isEmpty())
        return;
    NodeData.FileName = path;
    // Only the file name is shown; the export reads the full path from NodeData.FileName.
    editFileName->setText(QFileInfo(path).fileName());
}

void TformAllExportPerson::editFileNameChange(const QString &Text)
{
    if (HasExtension(Text, QStringLiteral(".dpsn")))
        ShowMsg(QStringLiteral("注意: 格式\".dpsn\"不支持\"选项\" \"增量\"等功能!"), 2);
}

void TformAllExportPerson::buttonCancelClick()
{
    // With no unit in the tree or no data center, the button does nothing and shows no message.
    if (Tree()->topLevelCount() == 0 || !SysVar.DataCenter)
        return;
    // CheckChoice gets the missing-file message, or an empty text once a file is chosen, plus the
    // button to point at. When it returns false, nothing is exported.
    if (!CheckChoice(editFileName->text().isEmpty() ? QStringLiteral("请选择文件的保存位置!") : QString(),
                     buttonSelectFile))
        return;
    const QString year = cbYear->currentText();
    QStringList details;
    // Collects the column-1 values of the ticked periods. For example, ticked rows holding 1 and 3
    // reach ExportDataPackage as "1,3".
    for (int r = 0; r < Periods->rowCount(); ++r)
        if (Periods->item(r, 0)->checkState() == Qt::Checked)
            details << Periods->item(r, 1)->text();
    StartLog(QStringLiteral("导出单位数据"), NodeData.FileName);
    TTextEditLog log(*reInfo);
    bool ok = false;
    {
        // The wait cursor lives only for the export block and is released before any message box
        // appears.
        TExchangeWaitCursor wait;
        try {
            // The extension decides the writer. A ".dpsn" export ignores the year, periods and
            // both options. A name with neither extension runs nothing, leaves ok false, and so
            // reports an error.
            if (HasExtension(NodeData.FileName, QStringLiteral(".dpsn")))
                ok = TPersonPackage(*SysVar.DataCenter).ExportUnitPersonPackage(ChosenNode(), NodeData, &log);
            else if (HasExtension(NodeData.FileName, QStringLiteral(".dps")))
                ok = TDataPackage(*SysVar.DataCenter)
                         .ExportDataPackage(NodeData, cbAll->isChecked(), cbEdit->isChecked(), &log, year,
                                            details.join(u','));
        } catch (const EDatabaseError &e) {
            // What the operation does not catch itself: shown, the dialog stays.
            ShowMsg(e.Message, 1);
            // Returning here skips the outcome line in the log and the closing of the dialog.
            return;
        }
    }
    const QString outcome = ok ? QStringLiteral("导出单位数据完成!") : QStringLiteral("导出单位数据出错!");
    log.AppendLine(outcome);
    ShowMsg(outcome, 2);
    // Only a success closes the dialog; after a failure it stays open for another try.
    if (ok)
        accept();
}
