/*
 * Holds the logged-in operator and answers rights questions. Login and LoadRights hand this object
 * to the data centre, which fills its fields. SetFunACL splits a stored rights text into the four
 * lists. The check methods then test button tags and page codes as exact comma-list items, and the
 * operator named admin passes every one of them.
 */
#include "TUserCenter.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TDataCenterFactory.h"
#include "TQvSingletonFactory.h"
#include "TSysVar.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

TUserCenter::TUserCenter() = default;
TUserCenter::~TUserCenter() = default;

TUserCenter *UserCenterInstance()
{
    return TQvSingletonFactory::GetInstance<TUserCenter>();
}

TBaseDataCenter *TUserCenter::dataCenter() const
{
    // The data centre set in SysVar is used first; the registry's instance is used only when none
    // is set.
    return SysVar.DataCenter ? SysVar.DataCenter : DataCenterInstance();
}

bool TUserCenter::Login()
{
    return dataCenter()->Login(*this);
}

int TUserCenter::LoadRights()
{
    // The login window does not examine the result: a database failure is
    // simply "no rights" (an empty menu), never an exception in its handler.
    try {
        // The data centre's bool becomes 1 or -1, so a false result and a caught exception look
        // the same to the caller.
        return dataCenter()->LoadRights(*this) ? 1 : -1;
    } catch (const std::exception &e) {
        qWarning("the operator's rights were not loaded: %s", e.what());
        return -1;
    }
}

void TUserCenter::SetFunACL(const QString &Text)
{
    FunACL = Text;
    if (Text.isEmpty()) {
        ButtonACL.clear();
        OtherACL.clear();
        PageACL.clear();
        return;
    }
    // Because empty parts are kept, "a;;;" gives four parts, and ButtonACL, PageACL and OtherACL
    // all become empty. "a;b" gives two parts and matches neither branch, so FunACL keeps "a;b" as
    // assigned above.
    const QStringList parts = Text.split(u';'); // empty parts count
    if (parts.size() == 1) {
        ButtonACL.clear();
        OtherACL.clear();
        PageACL.clear();
    } else if (parts.size() == 4) {
        FunACL = parts.at(0);
        ButtonACL = parts.at(1);
        PageACL = parts.at(2);
        OtherACL = parts.at(3);
    }
}

bool TUserCenter::HasMenuRight(const QString &FunCode) const
{
    // This is a substring test: a code "01" passes when FunACL holds "0102".
    return !FunCode.isEmpty() && FunACL.contains(FunCode);
}

bool TUserCenter::IsAdmin() const
{
    return UserName == QLatin1String("admin");
}

bool TUserCenter::ListHasItem(const QString &List, const QString &Item)
{
    if (Item.isEmpty())
        return false;
    // For List "1,12" and Item "2", the items are "1" and "12", so the result is false even though
    // the text contains "2".
    const QStringList items = List.split(u',');
    for (const QString &i : items)
        if (i == Item)
            return true;
    return false;
}

bool TUserCenter::CheckButtonRight(int Tag) const
{
    if (ListHasItem(ButtonACL, QString::number(Tag)) || IsAdmin())
        return true;
    ShowMsg(QStringLiteral("没有执行该操作的权限,请与管理员联系!"), 2);
    return false;
}

bool TUserCenter::CheckButtonRight(const QObject *Button) const
{
    // A missing "Tag" property gives an invalid QVariant, whose toInt is 0, the same tag a null
    // button gets.
    const int tag = Button ? Button->property("Tag").toInt() : 0;
    return CheckButtonRight(tag);
}

bool TUserCenter::HasPageRight(const QString &PageCode) const
{
    return ListHasItem(PageACL, PageCode) || IsAdmin();
}
