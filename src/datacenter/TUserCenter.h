#pragma once

#include "TQvBaseSingleton.h"
#include "TUserFunction.h"

#include <QList>
#include <QString>

class QObject;
class TBaseDataCenter;

// The logged-in operator. Filled by the login (the data centre's Login and
// LoadRights) and kept for the rest of the run; logging out restarts the
// program, so nothing here is reset.
//
// The rights text Fun_Acl holds four ";"-separated comma lists: menu function
// codes, button tags, person page codes and other rights. A menu entry is
// allowed when its code occurs in the text of FunACL (the main window tests
// that); button and page rights need an exact item; the operator named
// "admin" passes every button and page test.
class TUserCenter : public TQvBaseSingleton
{
public:
    TUserCenter();
    ~TUserCenter() override;

    QString UserLoginName; // login name typed at login, trimmed
    QString UserName;      // Managers_Name of the logged-in operator, trimmed
    QString UserPassWord;  // password typed at login, trimmed; the password dialog checks the old one against it
    QString RoleID;        // Operator_ID: the key of the operator's role
    QString FunACL;        // first part: menu function codes
    QString DataACL;       // Data_ACL of the operator or of its role; kept, used by nothing else
    int LoginState = -1;   // 0 after a successful login
    QString ButtonACL;     // second part: button tags the operator may press
    QString OtherACL;      // fourth part: other rights ("00000001" new role, "00000002" new operator)
    QString PageACL;       // third part: person page codes whose tabs the operator sees
    QList<TUserFunction> Functions; // every usable menu function

    // Checks UserLoginName and UserPassWord against `managers` through the
    // data centre (SysVar.DataCenter, else the registry's one).
    bool Login();
    // 1 when the rights and the function list were loaded, -1 otherwise.
    int LoadRights();

    // Splits a rights text into FunACL, ButtonACL, PageACL and OtherACL. One
    // part: menu codes only, the other three cleared. Four parts: one each.
    // Any other count: FunACL keeps the whole text, the other three keep
    // their values. An empty text clears everything.
    void SetFunACL(const QString &Text);

    // Whether a menu function may be shown: its code occurs in the text of
    // FunACL (a text test, as the menu has always been filtered).
    bool HasMenuRight(const QString &FunCode) const;

    // Whether the operator is the account that passes every button and page test.
    bool IsAdmin() const;

    // Whether a button whose tag is Tag may run its operation: an item of
    // ButtonACL equals the tag's decimal text, or the operator is "admin".
    // Otherwise "没有执行该操作的权限,请与管理员联系!" is shown once as
    // information and false comes back: the caller returns at once, without a
    // message of its own (the operation is aborted silently).
    bool CheckButtonRight(int Tag) const;
    // The same for a button object, whose tag is its property "Tag" (an
    // integer; a button without one has the tag 0).
    bool CheckButtonRight(const QObject *Button) const;

    // Whether the operator may see the person page PageCode: an exact item of
    // PageACL, or the operator is "admin". Silent.
    bool HasPageRight(const QString &PageCode) const;

    // Whether Item is an exact item of the comma list List (compared whole, never searched as text).
    static bool ListHasItem(const QString &List, const QString &Item);

private:
    TBaseDataCenter *dataCenter() const;
};

// The registry's one logged-in operator.
TUserCenter *UserCenterInstance();
