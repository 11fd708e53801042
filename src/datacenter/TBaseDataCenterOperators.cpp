// The logged-in operator's login and rights, the operators, the roles, the
// function tree and the person-page lists.
//
// Every value is bound; the statements are the same in both dialects.
// Passwords are stored only as salted hashes (PasswordHash) and never read
// back into a list.

#include "TBaseDataCenter.h"

#include "CommonHelpers.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "PasswordHash.h"
#include "TBuildSettings.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <future>

namespace {

const QString CRLF = QStringLiteral("\r\n");

using DataCenterSql::BindText;
using DataCenterSql::CellText;

// Names and rights texts lose their white space as the login trims what is
// typed (QString::trimmed, which also knows the wide blank).
QString trimmed(const QSqlQuery &q, int column)
{
    return CellText(q, column).trimmed();
}

// A statement whose bound values include a password hash: masked in the recorder.
int execSecret(TBaseDataCenter &dc, const QString &sql, const QVariantList &values)
{
    return dc.ExecStatement({sql, values, true}, dc.FQuery);
}

// A stored value in the old plain form, or a hash of fewer iterations than
// new hashes get, is replaced by a new hash, only if it is still the one just
// checked. A failure here does not undo the login: the old value stays and the
// next login tries again.
void rehashPassword(TBaseDataCenter &dc, const QString &managersID, const QString &oldStored, const QString &plain)
{
    try {
        execSecret(dc,
                   QStringLiteral("update managers set Managers_Pwd = ? where Managers_ID = ? and Managers_Pwd = ?"),
                   {BindText(PasswordHash::Hash(plain)), BindText(managersID), BindText(oldStored)});
    } catch (const std::exception &e) {
        qWarning("the password of an operator was not rehashed: %s", e.what());
    }
}

void insertOperatorRow(TBaseDataCenter &dc, const TOperatorClass &op, const QString &storedPassword)
{
    if (const QString refusal = dc.OperatorRefusal(op); !refusal.isEmpty())
        throw EValueRefused(refusal);
    const QString name = op.UserName.trimmed();
    if (dc.OperatorNameExists(name, op.ManagersID))
        throw EDatabaseError(QStringLiteral("用户名 \"%1\" 已经存在!").arg(name));
    execSecret(dc,
               QStringLiteral("insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_Pwd, Managers_Memo,"
                              " Fun_Acl, Operator_ID, Managers_LoginName) values (?, ?, ?, ?, ?, ?, ?, ?)"),
               {BindText(op.ManagersID), BindText(op.UnitID), BindText(name), BindText(storedPassword),
                BindText(op.Memo), BindText(op.FunAcl), BindText(op.RoleID), BindText(name)});
}

// One row of `managers` that the login name found.
struct LoginRow
{
    QString ManagersID, Name, FunAcl, DataAcl, RoleID, UnitID;
    QString Stored;
    bool HasPassword = false;
};

// What a login changes, kept so that a failed one leaves nothing behind.
struct LoginState
{
    explicit LoginState(const TUserCenter &User)
        : userName(User.UserName), roleID(User.RoleID), funACL(User.FunACL), dataACL(User.DataACL),
          buttonACL(User.ButtonACL), otherACL(User.OtherACL), pageACL(User.PageACL), functions(User.Functions),
          loginState(User.LoginState), recorded(SysVar.SqlRecorder.size())
    {
        if (SysVar.UnitInfo)
            unit = *SysVar.UnitInfo;
    }
    void restore(TUserCenter &User) const
    {
        User.UserName = userName;
        User.RoleID = roleID;
        User.FunACL = funACL;
        User.DataACL = dataACL;
        User.ButtonACL = buttonACL;
        User.OtherACL = otherACL;
        User.PageACL = pageACL;
        User.Functions = functions;
        User.LoginState = loginState;
        if (SysVar.UnitInfo)
            *SysVar.UnitInfo = unit;
        if (SysVar.SqlRecorder.size() > recorded)
            SysVar.SqlRecorder.resize(recorded);
    }
    QString userName, roleID, funACL, dataACL, buttonACL, otherACL, pageACL;
    QList<TUserFunction> functions;
    int loginState;
    qsizetype recorded;
    TUnitInfo unit;
};

void fillUser(TUserCenter &User, const LoginRow &Row)
{
    User.UserName = Row.Name;
    User.SetFunACL(Row.FunAcl);
    User.DataACL = Row.DataAcl;
    User.RoleID = Row.RoleID;
    if (SysVar.UnitInfo)
        SysVar.UnitInfo->UnitID = Row.UnitID;
    User.LoginState = 0;
}

// Failure: what Meanwhile threw after a good login (it passes on outside the
// login's own error handling).
bool checkLogin(TBaseDataCenter &dc, TUserCenter &User, const std::function<void()> &Meanwhile,
                std::exception_ptr &Failure)
{
    // Login names are unique, so the name finds the one account; the password
    // is then checked here, not in SQL, because it is stored as a salted hash.
    QList<LoginRow> rows;
    {
        QSqlQuery q = dc.OpenForwardOnly(
            QStringLiteral("select Managers_ID, Managers_Name, Fun_Acl, Data_ACL, Operator_ID, Unit_ID, Managers_Pwd"
                           " from managers where Managers_LoginName = ?"),
            {BindText(User.UserLoginName)});
        while (q.next()) {
            LoginRow r;
            r.ManagersID = CellText(q, 0);
            r.Name = trimmed(q, 1);
            r.FunAcl = trimmed(q, 2);
            r.DataAcl = trimmed(q, 3);
            r.RoleID = trimmed(q, 4);
            r.UnitID = trimmed(q, 5);
            const QVariant stored = q.value(6);
            // An account without a password never logs in.
            r.HasPassword = !stored.isNull();
            r.Stored = stored.toString();
            rows.append(r);
        }
    }
    // The first row whose stored value matches, checked on a worker thread
    // (texts are handed over as deep copies).
    QStringList stored;
    for (const LoginRow &r : std::as_const(rows))
        stored << (r.HasPassword ? QString(r.Stored.constData(), r.Stored.size()) : QString());
    const QString plain(User.UserPassWord.constData(), User.UserPassWord.size());
    const auto check = [stored, plain] {
        for (int i = 0; i < stored.size(); ++i)
            if (!stored.at(i).isNull() && PasswordHash::Verify(plain, stored.at(i)))
                return i;
        return -1;
    };
    int presumed = -1;
    for (int i = 0; i < rows.size() && presumed < 0; ++i)
        if (rows.at(i).HasPassword)
            presumed = i;
    int match = -1;
    bool filled = false; // User already holds the matching row (and what Meanwhile added)
    if (presumed < 0 || !Meanwhile) {
        match = check();
    } else {
        filled = true;
        const LoginState before(User);
        std::future<int> checked = std::async(std::launch::async, check);
        const auto meanwhile = [&] {
            try {
                Meanwhile();
            } catch (...) {
                Failure = std::current_exception();
            }
        };
        fillUser(User, rows.at(presumed));
        meanwhile();
        match = checked.get();
        if (match != presumed) {
            before.restore(User);
            Failure = nullptr;
            if (match >= 0) {
                // Another row of the name matched: the work is done again for it.
                fillUser(User, rows.at(match));
                meanwhile();
            }
        }
    }
    if (match >= 0) {
        const LoginRow &r = rows.at(match);
        if (!filled)
            fillUser(User, r);
        if (!PasswordHash::IsHashed(r.Stored) || PasswordHash::NeedsRehash(r.Stored))
            rehashPassword(dc, r.ManagersID, r.Stored, User.UserPassWord);
        return true;
    }
    if (!rows.isEmpty()) {
        SysVar.LoginErrorKind = 1;
        SysVar.LastErrorMsg = QStringLiteral("用户密码错误");
    } else {
        SysVar.LoginErrorKind = 0;
        SysVar.LastErrorMsg = QStringLiteral("无此用户");
    }
    return false;
}

// Adds the columns a list model needs when its window has not made them.
void ensureColumns(TreeListModel &model, const QList<QPair<QString, int>> &visible, const QStringList &hidden)
{
    if (!model.columns().isEmpty())
        return;
    for (const auto &c : visible)
        model.addColumn(c.first, c.second);
    for (const QString &h : hidden)
        model.addColumn(h, 100, false);
}

} // namespace

// ---------------------------------------------------------------------------
// Login and rights
// ---------------------------------------------------------------------------

bool TBaseDataCenter::Login()
{
    return Login(*UserCenterInstance());
}

bool TBaseDataCenter::Login(TUserCenter &User)
{
    return Login(User, {});
}

bool TBaseDataCenter::Login(TUserCenter &User, const std::function<void()> &Meanwhile)
{
    // A database failure is a failed login whose message is the server's.
    std::exception_ptr failure;
    bool ok = false;
    try {
        ok = checkLogin(*this, User, Meanwhile, failure);
    } catch (const std::exception &e) {
        SysVar.LoginErrorKind = 0;
        SysVar.LastErrorMsg = DataCenterSql::ErrorText(e);
        return false;
    }
    if (failure)
        std::rethrow_exception(failure);
    return ok;
}

bool TBaseDataCenter::LoadRights()
{
    return LoadRights(*UserCenterInstance());
}

bool TBaseDataCenter::LoadRights(TUserCenter &User)
{
    if ((User.FunACL.isEmpty() || User.DataACL.isEmpty()) && !User.RoleID.isEmpty()) {
        QSqlQuery q = OpenForwardOnly(QStringLiteral("select Fun_Acl, Data_ACL from operator_role where Role_ID = ?"),
                                      {BindText(User.RoleID)});
        if (q.next()) {
            if (User.FunACL.isEmpty())
                User.SetFunACL(trimmed(q, 0));
            if (User.DataACL.isEmpty())
                User.DataACL = trimmed(q, 1);
        }
    }
    if (User.FunACL.isEmpty())
        return false;

    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select Fun_Code, Fun_Name, Parent_Code, Fun_Level, Fun_Url, Fun_Icon, Fun_Image"
                                       " from sysfunction where Flag_Use = 1 and Flag_Type = 0"
                                       " order by Fun_Level, Flag_Order, Fun_Code"),
                        {});
    QList<TUserFunction> functions;
    while (q.next())
        functions.append({CellText(q, 0), CellText(q, 1), CellText(q, 2), CellText(q, 3), CellText(q, 4),
                          CellText(q, 5), trimmed(q, 6)});
    User.Functions = functions;
    return !functions.isEmpty();
}

bool TBaseDataCenter::ChangePassword(const QString &NewPassword, QString &ErrorText)
{
    return ChangePassword(*UserCenterInstance(), NewPassword, ErrorText);
}

bool TBaseDataCenter::ChangePassword(const TUserCenter &User, const QString &NewPassword, QString &ErrorText)
{
    // The row is named by the unique login name: two operators may share a
    // display name, and only the logged-in one changes.
    ErrorText.clear();
    try {
        TTransactionScope tx(*this);
        const int rows =
            execSecret(*this, QStringLiteral("update managers set Managers_Pwd = ? where Managers_LoginName = ?"),
                       {BindText(PasswordHash::Hash(NewPassword.trimmed())), BindText(User.UserLoginName)});
        if (rows != 1)
            throw EDatabaseError(QStringLiteral("没有找到当前操作员 \"%1\"").arg(User.UserLoginName));
        tx.Commit();
        return true;
    } catch (const std::exception &e) {
        ErrorText = QStringLiteral("修改密码出错!") + CRLF + QStringLiteral("详细: ") + DataCenterSql::ErrorText(e);
        return false;
    }
}

bool TBaseDataCenter::ResetPassword(const QString &ManagersID, QString &ErrorText)
{
    ErrorText.clear();
    try {
        TTransactionScope tx(*this);
        const int rows =
            execSecret(*this, QStringLiteral("update managers set Managers_Pwd = ? where Managers_ID = ?"),
                       {BindText(PasswordHash::Hash(TBuildSettings::InitialOperatorPassword())), BindText(ManagersID)});
        if (rows != 1)
            throw EDatabaseError(QStringLiteral("没有找到该操作员"));
        tx.Commit();
        return true;
    } catch (const std::exception &e) {
        ErrorText = QStringLiteral("重置密码出错!") + CRLF + QStringLiteral("详细: ") + DataCenterSql::ErrorText(e);
        return false;
    }
}

QString TBaseDataCenter::UsableFunctionCodes()
{
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select Fun_Code from sysfunction where Flag_Use = 1 order by Fun_Level, Flag_Order, Fun_Code"),
        {});
    QStringList codes;
    while (q.next())
        codes << trimmed(q, 0);
    q.finish();
    return codes.join(u',');
}

bool TBaseDataCenter::GrantAllFunctions()
{
    // Errors reach the caller (the login window).
    const QString codes = UsableFunctionCodes();
    TTransactionScope tx(*this);
    ExecSql(QStringLiteral("update managers set Fun_Acl = ?"), {BindText(codes)});
    tx.Commit();
    return true;
}

bool TBaseDataCenter::RegisterUnit(const QString &UnitID, const QString &UserName, const QString &Password)
{
    // The caller has already reported the failed unit insert that leaves no key.
    if (UnitID.trimmed().isEmpty())
        return false;
    try {
        TTransactionScope tx(*this);
        ExecSql(QStringLiteral("delete from managers"));
        ExecSql(QStringLiteral("delete from operators"));
        // Each delete-all has shown its own error; the registration stops here.
        if (!DeleteAllPersons(false))
            throw EDatabaseError(QStringLiteral("人员信息没有删除"));
        if (!DeleteAllComplexQueries(false))
            throw EDatabaseError(QStringLiteral("复杂查询没有删除"));
        const QString name = UserName.trimmed();
        execSecret(*this,
                   QStringLiteral("insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName,"
                                  " Managers_Pwd, Fun_Acl, Data_ACL, Flag_admin) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {BindText(NewGuidText()), BindText(UnitID), BindText(name), BindText(name),
                    BindText(PasswordHash::Hash(Password.trimmed())), BindText(UsableFunctionCodes()), BindText(QString()),
                    QStringLiteral("0")});
        tx.Commit();
        return true;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("单位注册失败! 详细：") + DataCenterSql::ErrorText(e), 1);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Operators
// ---------------------------------------------------------------------------

QList<TOperatorClass> TBaseDataCenter::OperatorList(const QString &UnitID)
{
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select m.Managers_Name, u.Unit_Name, r.Role_Name, m.Managers_Memo, m.Fun_Acl,"
                                       " m.Managers_ID, m.Unit_ID, m.Operator_ID"
                                       " from managers m"
                                       " left outer join org_unit u on u.Unit_ID = m.Unit_ID"
                                       " left outer join operator_role r on r.Role_ID = m.Operator_ID"
                                       " where m.Unit_ID = ?"),
                        {BindText(UnitID)});
    QList<TOperatorClass> list;
    while (q.next()) {
        TOperatorClass o;
        o.UserName = CellText(q, 0);
        o.UnitName = CellText(q, 1);
        o.RoleName = CellText(q, 2);
        o.Memo = CellText(q, 3);
        o.FunAcl = CellText(q, 4);
        o.ManagersID = CellText(q, 5);
        o.UnitID = CellText(q, 6);
        o.RoleID = CellText(q, 7);
        list.append(o); // PassWord stays empty: no list shows a password
    }
    return list;
}

bool TBaseDataCenter::DeleteOperator(const QString &ManagersID, QString &ErrorText, bool *Gone)
{
    ErrorText.clear();
    if (Gone)
        *Gone = false;
    try {
        TTransactionScope tx(*this);
        // Already deleted by another clerk: said so, as a unit delete says it.
        if (ExecSql(QStringLiteral("delete from managers where Managers_ID = ?"), {BindText(ManagersID)}) == 0)
            throw ERowGone(AlreadyDeletedText(QStringLiteral("操作员")));
        tx.Commit();
        return true;
    } catch (const ERowGone &e) {
        ErrorText = e.Message;
        if (Gone)
            *Gone = true;
        return false;
    } catch (const std::exception &e) {
        ErrorText = QStringLiteral("删除出错!") + CRLF + QStringLiteral("详细: ") + DataCenterSql::ErrorText(e);
        return false;
    }
}

bool TBaseDataCenter::OperatorNameExists(const QString &UserName, const QString &ExceptManagersID)
{
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select count(*) from managers where Managers_LoginName = ? and Managers_ID <> ?"),
        {BindText(UserName.trimmed()), BindText(ExceptManagersID)});
    return q.next() && q.value(0).toLongLong() > 0;
}

QString TBaseDataCenter::OperatorRefusal(const TOperatorClass &Operator, QString *FieldID)
{
    const QString name = Operator.UserName.trimmed();
    const struct
    {
        const char *Field;
        QString Value;
        QString Caption;
    } typed[] = {{"Managers_Name", name, QStringLiteral("用户名")},
                 {"Managers_LoginName", name, QStringLiteral("用户名")},
                 {"Managers_Memo", Operator.Memo, QStringLiteral("备注")}};
    for (const auto &t : typed) {
        const QString refusal =
            ValueRefusal(QStringLiteral("managers"), QString::fromLatin1(t.Field), t.Value, t.Caption);
        if (!refusal.isEmpty()) {
            if (FieldID)
                *FieldID = QString::fromLatin1(t.Field);
            return refusal;
        }
    }
    return QString();
}

bool TBaseDataCenter::InsertOperator(const TOperatorClass &Operator, QString &ErrorText)
{
    ErrorText.clear();
    try {
        TTransactionScope tx(*this);
        insertOperatorRow(*this, Operator, PasswordHash::Hash(Operator.PassWord.trimmed()));
        tx.Commit();
        return true;
    } catch (const std::exception &e) {
        ErrorText = DataCenterSql::ErrorText(e);
        return false;
    }
}

bool TBaseDataCenter::ReplaceOperator(const QString &OldManagersID, const TOperatorClass &Operator, QString &ErrorText)
{
    // The operator keeps its key: its row, found and locked, takes the new
    // name, memo, role and rights in one statement, so a delete by its key
    // either comes first (the edit is refused) or waits and then deletes the
    // edited operator. An empty password keeps the stored one.
    ErrorText.clear();
    try {
        TTransactionScope tx(*this);
        // The hash is made before the row is locked: no other clerk waits for it.
        const QString hash =
            Operator.PassWord.trimmed().isEmpty() ? QString() : PasswordHash::Hash(Operator.PassWord.trimmed());
        const QString key = QuoteName(QStringLiteral("Managers_ID")) + QStringLiteral(" = ?");
        if (!LockRowIfThere(QStringLiteral("managers"), key, {BindText(OldManagersID)}))
            throw ERowGone(RecordDeletedText());
        if (const QString refusal = OperatorRefusal(Operator); !refusal.isEmpty())
            throw EValueRefused(refusal);
        const QString name = Operator.UserName.trimmed();
        if (OperatorNameExists(name, OldManagersID))
            throw EDatabaseError(QStringLiteral("用户名 \"%1\" 已经存在!").arg(name));
        QString sql = QStringLiteral("update managers set Unit_ID = ?, Managers_Name = ?, Managers_Memo = ?, Fun_Acl = ?,"
                                     " Operator_ID = ?, Managers_LoginName = ?");
        QVariantList values{BindText(Operator.UnitID), BindText(name),          BindText(Operator.Memo),
                            BindText(Operator.FunAcl), BindText(Operator.RoleID), BindText(name)};
        if (!hash.isEmpty()) {
            sql += QStringLiteral(", Managers_Pwd = ?");
            values << BindText(hash);
        }
        values << BindText(OldManagersID);
        execSecret(*this, sql + QStringLiteral(" where Managers_ID = ?"), values);
        tx.Commit();
        return true;
    } catch (const std::exception &e) {
        ErrorText = DataCenterSql::ErrorText(e);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Roles
// ---------------------------------------------------------------------------

QList<TOperatorRole> TBaseDataCenter::RoleList()
{
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select Role_ID, Role_Name, Role_Memo, Fun_Acl from operator_role"), {});
    QList<TOperatorRole> list;
    while (q.next())
        list.append({CellText(q, 0), CellText(q, 1), CellText(q, 2), CellText(q, 3)});
    return list;
}

bool TBaseDataCenter::DeleteRole(const QString &RoleID, QString &ErrorText, bool *Gone)
{
    ErrorText.clear();
    if (Gone)
        *Gone = false;
    try {
        // Already deleted by another clerk: said so, as a unit delete says it.
        if (ExecSql(QStringLiteral("delete from operator_role where Role_ID = ?"), {BindText(RoleID)}) == 0) {
            ErrorText = AlreadyDeletedText(QStringLiteral("角色"));
            if (Gone)
                *Gone = true;
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        ErrorText = DataCenterSql::ErrorText(e);
        return false;
    }
}

bool TBaseDataCenter::RoleNameExists(const QString &RoleName)
{
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select Role_Name from operator_role where Role_Name = ?"),
                                  {BindText(RoleName)});
    while (q.next())
        if (CellText(q, 0) == RoleName) // exactly that name, whatever the collation says
            return true;
    return false;
}

bool TBaseDataCenter::InsertRole(const QString &RoleName, const QString &RoleMemo, const QString &FunAcl, QString &RoleID)
{
    const QString key = NewGuidText();
    try {
        ExecSql(
            QStringLiteral("insert into operator_role (Role_Name, Role_Memo, Fun_Acl, Role_ID) values (?, ?, ?, ?)"),
            {BindText(RoleName), BindText(RoleMemo), BindText(FunAcl), BindText(key)});
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("保存角色信息失败!") + CRLF + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    RoleID = key;
    return true;
}

bool TBaseDataCenter::UpdateRole(const QString &RoleID, const QString &RoleName, const QString &RoleMemo,
                                 const QString &FunAcl, bool *Gone)
{
    if (Gone)
        *Gone = false;
    try {
        // Found rows, not changed ones, are counted: 0 means the role is gone.
        if (ExecSql(QStringLiteral("update operator_role set Role_Name = ?, Role_Memo = ?, Fun_Acl = ? where Role_ID = ?"),
                    {BindText(RoleName), BindText(RoleMemo), BindText(FunAcl), BindText(RoleID)})
            == 0) {
            ShowMsg(RecordDeletedText(), 2);
            if (Gone)
                *Gone = true;
            return false;
        }
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("修改角色信息失败!") + CRLF + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    return true;
}

void TBaseDataCenter::FillRoleCombo(QStringList &RoleNames, QStringList &RoleIDs, QStringList &FunAcls)
{
    RoleNames.clear();
    RoleIDs.clear();
    FunAcls.clear();
    const QList<TOperatorRole> roles = RoleList();
    for (const TOperatorRole &r : roles) {
        RoleNames << r.RoleName;
        RoleIDs << r.RoleID;
        FunAcls << r.FunAcl;
    }
}

// ---------------------------------------------------------------------------
// Function tree and person pages
// ---------------------------------------------------------------------------

QList<TSysFunctionNode> TBaseDataCenter::FunctionTreeNodes()
{
    // Every usable row in one statement; the tree is built in memory from a
    // map of children by parent code. A row whose parent is not usable (or
    // missing) is never reached from the first level and so stays out with
    // its whole subtree; a cycle is never entered twice.
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select Fun_Code, Fun_Name, Parent_Code, Flag_Type, Fun_Url, Fun_Icon"
                                       " from sysfunction where Flag_Use = 1 order by Flag_Order, Flag_Type, Fun_Code"),
                        {});
    struct Row
    {
        TSysFunction f;
        int flagType;
    };
    QList<Row> rows;
    QHash<QString, QList<int>> children; // parent code -> row indexes, in Flag_Order, Flag_Type order
    while (q.next()) {
        Row r;
        r.f = {CellText(q, 0), CellText(q, 1), CellText(q, 2), CellText(q, 3), CellText(q, 4), CellText(q, 5)};
        r.flagType = q.value(3).toInt();
        children[r.f.ParentCode].append(int(rows.size()));
        rows.append(r);
    }
    q.finish();

    // The first level is ordered by Flag_Type, then Flag_Order; std::stable_sort
    // on Flag_Type keeps the Flag_Order order inside each type.
    QList<int> top = children.value(QStringLiteral("0"));
    std::stable_sort(top.begin(), top.end(), [&](int a, int b) { return rows[a].flagType < rows[b].flagType; });

    QList<TSysFunctionNode> nodes;
    QSet<QString> visited;
    std::function<void(int, int)> add = [&](int index, int depth) {
        const TSysFunction &f = rows[index].f;
        if (visited.contains(f.FunCode))
            return;
        visited.insert(f.FunCode);
        nodes.append({f, depth});
        const QList<int> kids = children.value(f.FunCode);
        for (int k : kids)
            add(k, depth + 1);
    };
    for (int t : top)
        add(t, 0);
    return nodes;
}

QList<TIdName> TBaseDataCenter::PersonPageList()
{
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select pageCode, pageName from xspagenation where flag1 = '3' order by sort"), {});
    QList<TIdName> list;
    while (q.next()) {
        TIdName p;
        p.Id = CellText(q, 0);
        p.Name = CellText(q, 1);
        list.append(p);
    }
    return list;
}

void TBaseDataCenter::FillPersonPageCombo(QStringList &PageNames, QStringList &PageCodes)
{
    PageNames.clear();
    PageCodes.clear();
    const QList<TIdName> pages = PersonPageList();
    for (const TIdName &p : pages) {
        PageNames << p.Name;
        PageCodes << p.Id;
    }
}

// ---------------------------------------------------------------------------
// Fills of list and tree models
// ---------------------------------------------------------------------------

void TBaseDataCenter::FillOperatorList(const QString &UnitID, TreeListModel &List)
{
    // Read first: on a database error the list keeps what it showed.
    const QList<TOperatorClass> operators = OperatorList(UnitID);
    ensureColumns(List,
                  {{QStringLiteral("用户名"), 200}, {QStringLiteral("单位名称"), 200}, {QStringLiteral("角色"), 298}},
                  {QStringLiteral("Managers_Pwd"), QStringLiteral("Managers_Memo"), QStringLiteral("Fun_Acl"),
                   QStringLiteral("Managers_ID"), QStringLiteral("Unit_ID"), QStringLiteral("Operator_ID")});
    TreeListModel::FillGuard fill(List);
    List.clear();
    for (const TOperatorClass &o : operators)
        List.addNode(nullptr, {o.UserName, o.UnitName, o.RoleName, QString(), o.Memo, o.FunAcl, o.ManagersID, o.UnitID,
                               o.RoleID});
}

void TBaseDataCenter::FillRoleList(TreeListModel &List)
{
    const QList<TOperatorRole> roles = RoleList();
    ensureColumns(List, {{QStringLiteral("角色名称"), 250}, {QStringLiteral("备注"), 347}},
                  {QStringLiteral("Fun_Acl"), QStringLiteral("Role_ID")});
    TreeListModel::FillGuard fill(List);
    List.clear();
    for (const TOperatorRole &r : roles)
        List.addNode(nullptr, {r.RoleName, r.RoleMemo, r.FunAcl, r.RoleID});
}

void TBaseDataCenter::FillFunctionTree(TreeListModel &Tree)
{
    const QList<TSysFunctionNode> nodes = FunctionTreeNodes();
    ensureColumns(Tree, {{QStringLiteral("Fun_Name"), 300}}, {});
    Tree.setCheckColumn(true);
    TreeListModel::FillGuard fill(Tree);
    Tree.clear();
    QList<TreeListNode *> parents; // parents[d] = the last node added at depth d
    for (const TSysFunctionNode &n : nodes) {
        parents.resize(n.Depth);
        TreeListNode *node = Tree.addNode(n.Depth > 0 ? parents.value(n.Depth - 1) : nullptr, {n.Function.FunName});
        node->data = QVariant::fromValue(n.Function);
        node->imageIndex = n.Function.ImageIndex();
        node->selectedIndex = node->imageIndex;
        node->checkState = Qt::Unchecked;
        parents.append(node);
    }
}

void TBaseDataCenter::FillPersonPageList(TreeListModel &List)
{
    const QList<TIdName> pages = PersonPageList();
    ensureColumns(List, {{QStringLiteral("pageName"), 200}}, {QStringLiteral("pageCode")});
    List.setCheckColumn(true);
    TreeListModel::FillGuard fill(List);
    List.clear();
    for (const TIdName &p : pages)
        List.addNode(nullptr, {p.Name, p.Id});
}
