#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// "修改密码": the logged-in operator changes the password. The old password
// is checked against the one typed at login, which a change does not
// refresh; the data centre stores the new one.
class TformEditPwd : public QDialog
{
    Q_OBJECT

public:
    explicit TformEditPwd(QWidget *parent = nullptr);
    ~TformEditPwd() override;

    // Creates the dialog without an owner, prepares it, shows it modally and
    // frees it; whether the password was changed.
    static bool ShowEditPassword();
    // PasswordChanged false, OldPassword the logged-in operator's login password.
    void Prepare();
    // "确定".
    void btnOKClick();

    QString OldPassword;
    bool PasswordChanged = false;

    QLineEdit *editOldPwd = nullptr;
    QLineEdit *editNewPwd = nullptr;
    QLineEdit *editConfirmPwd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnClose = nullptr;
};
