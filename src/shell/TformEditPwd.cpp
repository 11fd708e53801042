/*
 * Lets the logged-in operator change the password in a modal dialog. ShowEditPassword builds the
 * form, Prepare records the login password and clears PasswordChanged, and exec then runs until
 * btnOKClick accepts or "关闭" rejects. btnOKClick checks the three boxes in a fixed order and stops
 * at the first failure, showing a message and focusing the box at fault. It then hands the
 * confirmed text to the data centre, and only a successful change sets PasswordChanged and closes
 * the dialog.
 */
#include "TformEditPwd.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TUserCenter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

TformEditPwd::TformEditPwd(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改密码"));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1));
    setPalette(p);
    setAutoFillBackground(true);

    auto *group = new QGroupBox(QStringLiteral("修改密码"), this);
    // Each box is a child of the group, masks its input and carries an object name so it can be
    // found by name.
    const auto masked = [group](const char *Name) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QString::fromLatin1(Name));
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    editOldPwd = masked("editOldPwd");
    editNewPwd = masked("editNewPwd");
    editConfirmPwd = masked("editConfirmPwd");
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("旧密码"), editOldPwd);
    form->addRow(QStringLiteral("新密码"), editNewPwd);
    form->addRow(QStringLiteral("确认新密码"), editConfirmPwd);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    auto *main = new QVBoxLayout(this);
    main->addWidget(group);
    main->addLayout(buttons);
    resize(320, 200);

    connect(btnOK, &QPushButton::clicked, this, &TformEditPwd::btnOKClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TformEditPwd::~TformEditPwd() = default;

// The dialog lives on the stack without a parent and is freed on return. The result is read after
// exec and is false whenever the dialog closed without a successful change.
bool TformEditPwd::ShowEditPassword()
{
    TformEditPwd form;
    form.Prepare();
    form.exec();
    return form.PasswordChanged;
}

void TformEditPwd::Prepare()
{
    PasswordChanged = false;
    // Without a user centre OldPassword stays empty, so any non-empty old password that is typed
    // is refused as incorrect.
    OldPassword = SysVar.UserCenter ? SysVar.UserCenter->UserPassWord : QString();
}

void TformEditPwd::btnOKClick()
{
    // Every "return refuse(...)" ends btnOKClick after the message and the focus move, and the
    // dialog stays open.
    const auto refuse = [](const QString &Text, QLineEdit *Box) {
        ShowMsg(Text, 2);
        Box->setFocus();
    };
    if (editOldPwd->text().isEmpty())
        return refuse(QStringLiteral("请输入旧的密码!"), editOldPwd);
    // A password of blanks only would be stored empty (passwords are trimmed)
    // and the login refuses an empty one: the operator would be locked out.
    if (editNewPwd->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请输入新的密码!"), editNewPwd);
    if (editConfirmPwd->text().isEmpty())
        return refuse(QStringLiteral("请在输一次新的密码!"), editConfirmPwd);
    // This is compared only after all three boxes are filled, so an empty box is reported before a
    // wrong password.
    if (editOldPwd->text() != OldPassword)
        return refuse(QStringLiteral("输入的旧密码不正确,请重新输入一次!"), editOldPwd);
    if (editNewPwd->text() != editConfirmPwd->text())
        return refuse(QStringLiteral("两次输入的新密码不致,请重新输入!"), editNewPwd);
    if (!SysVar.DataCenter)
        return;
    QString error;
    // At this point the confirm text equals the new text. On failure the data centre's error is
    // shown, the dialog stays open and PasswordChanged stays false.
    if (!SysVar.DataCenter->ChangePassword(editConfirmPwd->text(), error)) {
        ShowMsg(error, 1);
        return;
    }
    PasswordChanged = true;
    ShowMsg(QStringLiteral("密码修改完成!"), 2);
    accept();
}
