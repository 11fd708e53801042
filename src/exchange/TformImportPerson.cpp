/*
 * Receives a person file into a chosen unit or organisation. The constructor lays out a file group
 * (name, picker button, status caption and read-only log) and a unit group, wires the buttons, and
 * FormCreate clears the received flag. buttonSelectFileClick stores the chosen path in
 * NodeData.FileName and buttonUnitClick fills the unit fields of NodeData through SelectUnit.
 * buttonCancelClick then hands NodeData to a TPersonPackage built on the data center and writes
 * its progress into reInfo. ShowImportPerson runs the dialog modally and returns the flag the last
 * receive left.
 */
#include "TformImportPerson.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TExchangeFileChooser.h"
#include "TExchangeWaitCursor.h"
#include "TPersonPackage.h"
#include "TSysVar.h"
#include "TTextEditLog.h"
#include "TformSelectUnit.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// SelectUnit starts as SelectUnitOrOrg; a caller may replace it before the dialog runs, and
// buttonUnitClick does nothing while it is empty.
TformImportPerson::TformImportPerson(QWidget *parent) : QDialog(parent), SelectUnit(&SelectUnitOrOrg)
{
    setWindowTitle(QStringLiteral("导入信息"));
    resize(560, 440);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(241, 241, 241));
    setPalette(p);
    setAutoFillBackground(true);

    auto *fileBox = new QGroupBox(QStringLiteral("选择文件"), this);
    editFileName = new QLineEdit(fileBox);
    editFileName->setObjectName(QStringLiteral("editFileName"));
    editFileName->setReadOnly(true);
    buttonSelectFile = new QPushButton(QStringLiteral("..."), fileBox);
    buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
    buttonSelectFile->setToolTip(QStringLiteral("选择人员信息文件"));
    labInfo = new QLabel(fileBox);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    reInfo = new QTextEdit(fileBox);
    reInfo->setObjectName(QStringLiteral("reInfo"));
    reInfo->setReadOnly(true);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(editFileName);
    fileRow->addWidget(buttonSelectFile);
    auto *fileLayout = new QVBoxLayout(fileBox);
    fileLayout->addLayout(fileRow);
    fileLayout->addWidget(labInfo);
    fileLayout->addWidget(reInfo, 1);

    auto *unitBox = new QGroupBox(QStringLiteral("导入单位/机构"), this);
    editUnitName = new QLineEdit(unitBox);
    editUnitName->setObjectName(QStringLiteral("editUnitName"));
    editUnitName->setReadOnly(true);
    buttonUnit = new QPushButton(QStringLiteral("..."), unitBox);
    buttonUnit->setObjectName(QStringLiteral("buttonUnit"));
    buttonUnit->setToolTip(QStringLiteral("选择单位或机构"));
    auto *unitLayout = new QHBoxLayout(unitBox);
    unitLayout->addWidget(editUnitName);
    unitLayout->addWidget(buttonUnit);

    buttonCancel = new QPushButton(QStringLiteral("确定"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonClose = new QPushButton(QStringLiteral("关闭"), this);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonCancel);
    buttons->addWidget(buttonClose);
    auto *main = new QVBoxLayout(this);
    main->addWidget(fileBox, 1);
    main->addWidget(unitBox);
    main->addLayout(buttons);

    connect(buttonSelectFile, &QPushButton::clicked, this, &TformImportPerson::buttonSelectFileClick);
    connect(buttonUnit, &QPushButton::clicked, this, &TformImportPerson::buttonUnitClick);
    connect(buttonCancel, &QPushButton::clicked, this, &TformImportPerson::buttonCancelClick);
    connect(buttonClose, &QPushButton::clicked, this, &QDialog::reject);
    // FormCreate runs last, so m_received starts false and only a successful receive in
    // buttonCancelClick turns it true.
    FormCreate();
}

TformImportPerson::~TformImportPerson() = default;

bool TformImportPerson::ShowImportPerson()
{
    TformImportPerson form;
    form.exec();
    // Closing with 关闭, or closing after a failed receive, returns false; only a successful receive
    // both sets the flag and accepts.
    return form.Received();
}

void TformImportPerson::buttonSelectFileClick()
{
    TExchangeFileChooser::Request r;
    r.StartFolder = TExchangeFileChooser::DesktopFolder();
    r.Filter = Filter();
    r.DefaultSuffix = QStringLiteral("psn");
    const QString path = ExchangeFileChooser().OpenFile(this, r);
    // A cancelled chooser gives an empty path, and the earlier file choice, if any, stays as it
    // was.
    if (path.isEmpty())
        return;
    NodeData.FileName = path;
    const QString name = QFileInfo(path).fileName();
    editFileName->setText(name);
    labInfo->setText(QStringLiteral("人员信息文件") + u'"' + name + u'"' + QStringLiteral("的接收状态"));
}

void TformImportPerson::buttonUnitClick()
{
    // The unit edit stays unchanged when the picker is missing, the choice is cancelled or no unit
    // was chosen.
    if (!SelectUnit || !SelectUnit(QStringLiteral("单位"), NodeData, this) || NodeData.UnitID.isEmpty())
        return;
    // For example, unit "A" with organisation "B" shows as "A|B", and unit "A" alone shows as "A".
    QString text = NodeData.UnitName;
    if (!NodeData.OrgID.isEmpty())
        text += u'|' + NodeData.OrgName;
    editUnitName->setText(text);
}

void TformImportPerson::buttonCancelClick()
{
    // Both checks read the edit texts, which only the two pickers set, so a receive never starts
    // before a file and a unit were both chosen.
    if (editFileName->text().isEmpty()) {
        ShowMsg(QStringLiteral("请选择\"人员信息\"文件!"), 2);
        buttonSelectFile->setFocus();
        return;
    }
    if (editUnitName->text().isEmpty()) {
        ShowMsg(QStringLiteral("请选择目标单位或机构!"), 2);
        buttonUnit->setFocus();
        return;
    }
    reInfo->clear();
    // The receive logs into reInfo, cleared just above, so the log holds only this run.
    TTextEditLog log(*reInfo);
    qint64 skipped = 0;
    {
        // The wait cursor lives for this block only and is gone before any of the message boxes
        // below appear.
        TExchangeWaitCursor wait;
        if (SysVar.DataCenter) {
            TPersonPackage package(*SysVar.DataCenter);
            m_received = package.ImportPersonPackage(NodeData, &log);
            skipped = package.LastSkippedRows;
        } else {
            m_received = false;
        }
    }
    if (m_received) {
        // The log closes with the dialog: a receive that passed over rows says so here.
        ShowMsg(skipped > 0 ? QStringLiteral("接收人员信息完成!\r\n注意: 文件中有%1行未接收").arg(skipped)
                            : QStringLiteral("接收人员信息完成!"),
                2);
        // Success closes the dialog; a failure keeps it open, so the log stays readable and
        // another try is possible.
        accept();
    } else {
        ShowMsg(QStringLiteral("接收人员信息出错!"), 2);
    }
}
