/*
 * A dialog that exports the ticked persons of one unit or organisation to a ".psn" person file.
 * buttonUnitClick asks SelectUnit for the unit or organisation, which fills NodeData, and then has
 * the data center fill the list model m_list shown in lvInfo. cbAllClick ticks or unticks every
 * row. buttonSelectFileClick puts the chosen path in NodeData.FileName. buttonCancelClick, the
 * "确定" button, collects the last-column text of each ticked row as a person ID and hands NodeData
 * to TPersonPackage.
 */
#include "TformExportPerson.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TExchangeFileChooser.h"
#include "TExchangeWaitCursor.h"
#include "TPersonPackage.h"
#include "TSysVar.h"
#include "TformSelectUnit.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TformExportPerson::TformExportPerson(QWidget *parent)
    : QDialog(parent), SelectUnit(&SelectUnitOrOrg), m_list(new TreeListModel(this))
{
    setWindowTitle(QStringLiteral("导出信息"));
    resize(620, 480);
    // The light grey background is only painted because autoFillBackground is turned on below.
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(241, 241, 241));
    setPalette(p);
    setAutoFillBackground(true);

    auto *unitBox = new QGroupBox(QStringLiteral("选择单位/机构及人员 "), this);
    editUnitName = new QLineEdit(unitBox);
    editUnitName->setObjectName(QStringLiteral("editUnitName"));
    editUnitName->setReadOnly(true);
    buttonUnit = new QPushButton(QStringLiteral("..."), unitBox);
    buttonUnit->setObjectName(QStringLiteral("buttonUnit"));
    buttonUnit->setToolTip(QStringLiteral("选择单位或机构"));
    labList = new QLabel(unitBox);
    labList->setObjectName(QStringLiteral("labList"));
    lvInfo = new QTreeView(unitBox);
    lvInfo->setObjectName(QStringLiteral("lvInfo"));
    lvInfo->setModel(m_list);
    lvInfo->setRootIsDecorated(false);
    cbAll = new QCheckBox(QStringLiteral("全选"), unitBox);
    cbAll->setObjectName(QStringLiteral("cbAll"));
    auto *unitRow = new QHBoxLayout;
    unitRow->addWidget(editUnitName);
    unitRow->addWidget(buttonUnit);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(labList, 1);
    listRow->addWidget(cbAll);
    auto *unitLayout = new QVBoxLayout(unitBox);
    unitLayout->addLayout(unitRow);
    unitLayout->addLayout(listRow);
    unitLayout->addWidget(lvInfo, 1);

    auto *fileBox = new QGroupBox(QStringLiteral("保存文件"), this);
    editFileName = new QLineEdit(fileBox);
    editFileName->setObjectName(QStringLiteral("editFileName"));
    editFileName->setReadOnly(true);
    buttonSelectFile = new QPushButton(QStringLiteral("..."), fileBox);
    buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
    buttonSelectFile->setToolTip(QStringLiteral("选择保存位置"));
    auto *fileLayout = new QHBoxLayout(fileBox);
    fileLayout->addWidget(editFileName);
    fileLayout->addWidget(buttonSelectFile);

    buttonCancel = new QPushButton(QStringLiteral("确定"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonClose = new QPushButton(QStringLiteral("关闭"), this);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    buttons->addWidget(buttonClose);
    auto *main = new QVBoxLayout(this);
    main->addWidget(unitBox, 1);
    main->addWidget(fileBox);
    main->addLayout(buttons);

    connect(buttonUnit, &QPushButton::clicked, this, &TformExportPerson::buttonUnitClick);
    connect(cbAll, &QCheckBox::clicked, this, &TformExportPerson::cbAllClick);
    connect(buttonSelectFile, &QPushButton::clicked, this, &TformExportPerson::buttonSelectFileClick);
    connect(buttonCancel, &QPushButton::clicked, this, &TformExportPerson::buttonCancelClick);
    connect(buttonClose, &QPushButton::clicked, this, &QDialog::reject);
}

TformExportPerson::~TformExportPerson() = default;

void TformExportPerson::ShowExportPerson()
{
    TformExportPerson form;
    form.exec();
}

QString TformExportPerson::ProposedName(const QDateTime &Now)
{
    return QStringLiteral("人员信息文件(") + Now.toString(QStringLiteral("yyyyMMdd-hhmmss")) + u')';
}

void TformExportPerson::buttonUnitClick()
{
    // Returns when there is no chooser, the choice is dropped, or no unit ID came back; the name
    // field and list then keep what they showed.
    if (!SelectUnit || !SelectUnit(QStringLiteral("单位"), NodeData, this) || NodeData.UnitID.isEmpty())
        return;
    QString text = NodeData.UnitName;
    // For example, unit "A" with organisation "B" shows "A|B"; with no organisation it shows just
    // "A".
    if (!NodeData.OrgID.isEmpty())
        text += u'|' + NodeData.OrgName;
    editUnitName->setText(text);
    if (SysVar.DataCenter) {
        try {
            // On a database error the list keeps what the fill left, and it is still applied to
            // lvInfo.
            SysVar.DataCenter->FillExportPersonList(NodeData.UnitID, NodeData.OrgID, *m_list);
        } catch (const EDatabaseError &e) {
            ShowMsg(e.Message, 1);
        }
        m_list->applyTo(lvInfo);
    }
    // For example, "A|B" gives the caption "\"A|B\"人员列表".
    labList->setText(u'"' + editUnitName->text() + u'"' + QStringLiteral("人员列表"));
}

void TformExportPerson::cbAllClick()
{
    const Qt::CheckState state = cbAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    // cbAll's state after the click is given to each node the walk reaches, so the whole list
    // follows the box.
    m_list->forEachNode([&](TreeListNode *Node) {
        m_list->setCheckState(Node, state);
        return true;
    });
}

void TformExportPerson::buttonSelectFileClick()
{
    TExchangeFileChooser::Request r;
    r.StartFolder = TExchangeFileChooser::DesktopFolder();
    r.Filter = Filter();
    // The chosen path is stored in NodeData.FileName, and only the file name is shown.
    r.DefaultSuffix = QStringLiteral("psn");
    r.ProposedName = ProposedName(QDateTime::currentDateTime());
    const QString path = ExchangeFileChooser().SaveFile(this, r);
    if (path.isEmpty())
        return;
    NodeData.FileName = path;
    editFileName->setText(QFileInfo(path).fileName());
}

void TformExportPerson::buttonCancelClick()
{
    // editUnitName is only set after a successful unit choice, so an empty field means no unit
    // yet.
    if (editUnitName->text().isEmpty()) {
        ShowMsg(QStringLiteral("请选择单位或机构!"), 2);
        buttonUnit->setFocus();
        return;
    }
    if (editFileName->text().isEmpty()) {
        ShowMsg(QStringLiteral("请选择文件的保存位置!"), 2);
        buttonSelectFile->setFocus();
        return;
    }
    // The persons ticked now: a second try after a failure exports what is
    // ticked then, not what was ticked before as well.
    NodeData.PersonIDs.clear();
    // The person ID is read from the last column; with four columns, for example, that is index 3.
    const int last = int(m_list->columns().size()) - 1;
    m_list->forEachNode([&](TreeListNode *Node) {
        if (Node->checkState == Qt::Checked)
            NodeData.PersonIDs << Node->text(last);
        return true;
    });
    bool ok = false;
    {
        TExchangeWaitCursor wait;
        // A missing data center counts as a failure.
        ok = SysVar.DataCenter && TPersonPackage(*SysVar.DataCenter).ExportPersonPackage(NodeData);
    }
    if (ok) {
        ShowMsg(QStringLiteral("导出人员信息完成!"), 2);
        accept();
    } else {
        // The dialog stays open; a retry collects the ticked persons again.
        ShowMsg(QStringLiteral("导出人员信息出错!"), 2);
    }
}
