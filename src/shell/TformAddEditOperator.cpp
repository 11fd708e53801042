/*
 * Runs the dialog that adds or edits an operator. The static entry points build a modal dialog
 * under the main window and call Prepare to fill the role list and the rights panel and to load
 * the operator. They then run the dialog and copy the operator and the result back to the caller.
 * Save checks the input and builds a record from the fields and the ticked rights. It asks the
 * data centre for a refusal before writing, then inserts or replaces and accepts. Role IDs and
 * rights texts are kept in lists indexed like the combo's items.
 */
#include "TformAddEditOperator.h"

#include "CommonHelpers.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TFormMain.h"
#include "TRightsPanel.h"
#include "TSysVar.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

void run(TOperatorClass &Operator, QString &Result, bool Edit)
{
    // A stack object with the main window as parent, so it is freed when run returns.
    TformAddEditOperator form(FormMain);
    form.Prepare(Operator, Edit);
    form.exec();
    // Copied back whether or not anything was saved; Result stays empty unless Save succeeded, so
    // callers tell the cases apart by Result.
    Operator = form.Operator();
    Result = form.Result();
}

} // namespace

TformAddEditOperator::TformAddEditOperator(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formAddEditOperator"));
    setWindowTitle(QStringLiteral("添加 操作员信息"));

    auto *info = new QGroupBox(QStringLiteral("操作员信息"), this);
    info->setObjectName(QStringLiteral("gbOperator"));
    editUserName = new QLineEdit(info);
    editUserName->setObjectName(QStringLiteral("editUserName"));
    editPassWord = new QLineEdit(info);
    editPassWord->setObjectName(QStringLiteral("editPassWord"));
    editPassWord->setEchoMode(QLineEdit::Password);
    cbRole = new QComboBox(info);
    cbRole->setObjectName(QStringLiteral("cbRole"));
    cbRole->setEditable(false);
    editMemo = new QLineEdit(info);
    editMemo->setObjectName(QStringLiteral("editMemo"));
    auto *form = new QFormLayout(info);
    form->addRow(QStringLiteral("用户名"), editUserName);
    form->addRow(QStringLiteral("密码"), editPassWord);
    form->addRow(QStringLiteral("选择角色"), cbRole);
    form->addRow(QStringLiteral("备注"), editMemo);

    gbFunction = new TRightsPanel(this);

    buttonSave = new QPushButton(QStringLiteral("保存"), this);
    buttonSave->setObjectName(QStringLiteral("buttonSave"));
    buttonClose = new QPushButton(QStringLiteral("关闭"), this);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));
    // No auto-default, so Enter in an edit box presses neither Save nor Close.
    buttonSave->setAutoDefault(false);
    buttonClose->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonSave);
    buttons->addWidget(buttonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(gbFunction, 1);
    layout->addLayout(buttons);
    resize(720, 560);

    connect(buttonSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(buttonClose, &QPushButton::clicked, this, [this] { reject(); });
    // activated fires only on a user choice, not on setCurrentIndex in Prepare, so loading an
    // operator does not overwrite its ticked rights with the role's rights.
    connect(cbRole, &QComboBox::activated, this, [this](int Index) { ChooseRole(Index); });
}

void TformAddEditOperator::ShowAddOperator(TOperatorClass &Operator, QString &Result)
{
    run(Operator, Result, false);
}

void TformAddEditOperator::ShowEditOperator(TOperatorClass &Operator, QString &Result)
{
    run(Operator, Result, true);
}

void TformAddEditOperator::Prepare(const TOperatorClass &Operator, bool Edit)
{
    m_edit = Edit;
    FResult.clear();
    if (FormMain)
        gbFunction->SetImages(FormMain->MenuImages());
    try {
        QStringList names;
        if (SysVar.DataCenter)
            SysVar.DataCenter->FillRoleCombo(names, FRoleIDs, FFunAcls);
        cbRole->clear();
        cbRole->addItems(names);
        // No role is chosen at first; an edit picks the operator's role below.
        cbRole->setCurrentIndex(-1);
        gbFunction->Fill();
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
    if (!Edit) {
        // A new operator starts blank except for the key and unit taken from the caller's record;
        // Save then replaces the key with a new one.
        FOperator = TOperatorClass();
        FOperator.ManagersID = Operator.ManagersID;
        FOperator.UnitID = Operator.UnitID;
        FOperator.UnitName = Operator.UnitName;
        return;
    }
    setWindowTitle(QStringLiteral("修改 操作员信息"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1)); // 15856113
    setPalette(p);
    FOperator = Operator;
    FOperator.PassWord.clear(); // a stored password is never shown; empty keeps it
    editUserName->setText(FOperator.UserName);
    editPassWord->clear();
    editPassWord->setPlaceholderText(QStringLiteral("不修改密码请留空"));
    editMemo->setText(FOperator.Memo);
    // indexOf gives -1 for a role ID that is not in the list, which leaves the combo without a
    // choice.
    cbRole->setCurrentIndex(int(FRoleIDs.indexOf(FOperator.RoleID)));
    gbFunction->Rights().Tick(FOperator.FunAcl);
}

void TformAddEditOperator::ChooseRole(int Index)
{
    // With empty combo text, or an index outside the rights list, nothing is ticked.
    if (cbRole->currentText().isEmpty() || Index < 0 || Index >= FFunAcls.size())
        return;
    gbFunction->Rights().ApplyRole(FFunAcls.at(Index));
}

void TformAddEditOperator::Save()
{
    if (editUserName->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请输入用户名!"), 2);
        editUserName->setFocus();
        return;
    }
    // Only a new operator needs a password; an edit may leave the box empty.
    if (!m_edit && editPassWord->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请输入密码!"), 2);
        editPassWord->setFocus();
        return;
    }
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc)
        return;

    TOperatorClass op = FOperator;
    op.FunAcl = gbFunction->Rights().Text();
    op.UserName = editUserName->text();
    op.PassWord = editPassWord->text();
    op.Memo = editMemo->text();
    const int role = cbRole->currentIndex();
    // A role counts only when the combo shows text and the index lies within FRoleIDs; otherwise
    // the role ID is empty while RoleName still takes the combo text.
    const bool hasRole = !cbRole->currentText().isEmpty() && role >= 0 && role < FRoleIDs.size();
    op.RoleID = hasRole ? FRoleIDs.at(role) : QString();
    op.RoleName = cbRole->currentText();
    // An edited operator keeps its key; a new one gets its own.
    if (!m_edit)
        op.ManagersID = NewGuidText();

    QString error;
    // A value the column cannot hold is refused here with its field focused
    // (the data centre refuses it again).
    try {
        QString field;
        // Returns a message for a value the database would refuse and names its field;
        // Managers_Memo focuses the memo box, and any other field focuses the user name.
        error = dc->OperatorRefusal(op, &field);
        if (!error.isEmpty()) {
            ShowMsg(error, 2);
            (field == QLatin1String("Managers_Memo") ? editMemo : editUserName)->setFocus();
            return;
        }
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
        return;
    }
    // An edit replaces the row under the key loaded in Prepare; on failure, error carries the data
    // centre's message.
    const bool saved = m_edit ? dc->ReplaceOperator(FOperator.ManagersID, op, error) : dc->InsertOperator(op, error);
    if (!saved) {
        ShowMsg(error, 1);
        return;
    }
    // The operator and Result change only after a successful write, so the caller sees "Save" only
    // then.
    FOperator = op;
    FResult = QStringLiteral("Save");
    ShowMsg(QStringLiteral("保存完成!"), 2);
    accept();
}
