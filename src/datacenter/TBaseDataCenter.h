#pragma once

#include "DataCenterSql.h"
#include "TIdName.h"
#include "TOperatorClass.h"
#include "TOperatorRole.h"
#include "TPostedRow.h"
#include "TDicTextCache.h"
#include "TImportPerson.h"
#include "TQvBaseSingleton.h"
#include "TSqlStatement.h"
#include "TPagePeriod.h"
#include "TColumnRoom.h"
#include "TSysFunctionNode.h"
#include "TUnitFieldInfo.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class TreeListModel;
class TUserCenter;
class TreeListNode;
struct TNodeData;
class QStandardItem;
class QStandardItemModel;
class Workbook;
struct TCurInfo;
struct TCurQryInfo;
struct TQueryConfig;
struct TFieldColumn;
class TPartProgress;
namespace AdoXml {
struct Recordset;
}

// The one object through which the program talks to its database: the
// connection, the shared queries, the statement-running primitives with the
// debug-mode recorder, and the operations every dialect shares. The subject
// methods of units, persons, metadata and the rest build on these. Every
// statement goes through the one runner (Runner()) and every multi-statement
// write through the one transaction scope (Transaction()); see DataCenterSql.h.
//
// Errors: ExecSql, OpenSql and their variants, ImportTableFromStream,
// ClearSystemTables and PostAsSql throw EDatabaseError; Connect and
// ExecSqlGetError return the error as text. Only the user-interface thread uses
// the data centre; it is not re-entrant (FQuery is shared: read its rows before
// the next call).
class TBaseDataCenter : public TQvBaseSingleton
{
public:
    TBaseDataCenter();
    ~TBaseDataCenter() override;

    // Opens the connection of the setting ConnectionString; ErrorText is empty
    // when connected. Sets SysVar.DataBaseConnected.
    virtual void Connect(QString &ErrorText) = 0;

    // Replaces the rows of TableName by the rows of the data packet in Stream.
    virtual void ImportTableFromStream(QIODevice &Stream, const QString &TableName);
    virtual void ClearSystemTables();
    virtual bool TableExists(const QString &TableName);
    virtual bool FieldExists(const QString &TableName, const QString &FieldName);
    // What each column of Tables takes from a typed value, as the server holds
    // the columns, keyed by ColumnRoomKey; a table that does not exist gives
    // nothing. Read before a save so that a value that does not fit is refused
    // naming its field before anything is written. A table's rooms are read
    // once per connection and kept until a structure statement runs on it
    // (ForgetColumnRooms).
    QHash<QString, TColumnRoom> ColumnRooms(const QStringList &Tables);
    static QString ColumnRoomKey(const QString &TableID, const QString &FieldID);
    // The room of one column from the rooms kept; Other (anything fits) for a
    // table or column the server does not have.
    TColumnRoom ColumnRoomOf(const QString &TableID, const QString &FieldID);
    // The one check of a typed or imported value against its column: the
    // message that refuses Text (Caption names the field), empty when it fits
    // (TColumnRoom::Refusal). Throws EDatabaseError when the columns cannot be
    // read.
    QString ValueRefusal(const QString &TableID, const QString &FieldID, const QString &Text,
                         const QString &Caption);
    // The rooms kept are let go: a structure statement ran, or the connection
    // was opened again. The runner calls it.
    void ForgetColumnRooms() { m_columnRooms.clear(); }

    int ExecSql(const QString &Sql, const QVariantList &Values = {});
    int ExecSqlOn(const QString &Sql, QSqlQuery &Query, const QString &TracePrefix, const QVariantList &Values = {});
    int ExecStatement(const TSqlStatement &Statement, QSqlQuery &Query, const QString &TracePrefix = QString());
    int OpenSql(const QString &Sql, const QVariantList &Values = {});
    int OpenSqlOn(const QString &Sql, QSqlQuery &Query, const QVariantList &Values = {});
    // Runs a SELECT (recorded) on a forward-only query of its own, so that
    // FQuery keeps its rows; read the result front to back.
    QSqlQuery OpenForwardOnly(const QString &Sql, const QVariantList &Values = {});
    void ExecSqlGetError(const QString &Sql, QString &ErrorText, const QVariantList &Values = {});
    void RecordSql(const QString &Sql, const QVariantList &Values = {}, bool HasSecrets = false);
    static QString EscapeMySql(const QString &Value);

    // Writes a posted row with an explicit statement (the "BeforePostChangeSql" mode).
    void PostAsSql(const TPostedRow &Row);

    // True when a transaction is open on the connection (whoever opened it).
    virtual bool TransactionOpen();

    // Two clerks, one row: whether the row of TableName that Where (with its
    // bound Values) names is still there, read under an exclusive lock held
    // to the end of the open transaction. Run inside the transaction of the
    // write that follows, so that until it commits nobody deletes or changes
    // the row, nor (for a parent read this way by every writer under it)
    // writes under it or deletes it. Exclusive false: a shared lock, which
    // keeps the row from a delete or change but lets other readers lock it
    // too. Errors rise (EDatabaseError).
    bool LockRowIfThere(const QString &TableName, const QString &Where, const QVariantList &Values,
                        bool Exclusive = true);
    // The same, throwing ERowGone with GoneText when the row is gone (the
    // caller's transaction then rolls back: nothing of the write stays).
    void LockRowOrRefuse(const QString &TableName, const QString &Where, const QVariantList &Values,
                         const QString &GoneText);
    // "该记录已被其他操作员删除，请重新读取!": an edit whose row another clerk deleted.
    static QString RecordDeletedText();
    // "该<What>已被其他操作员删除!": a delete of a row another clerk deleted
    // already (an operator, a role, a table, a module...), as units say it.
    static QString AlreadyDeletedText(const QString &What);

    // How a driver's error code tells a lost connection: None, the statement
    // never reached the server (NotSent), or it broke during the statement
    // (DuringStatement: the server may have run it).
    enum class ConnectionLoss { None, NotSent, DuringStatement };
    virtual ConnectionLoss LossOf(const QString &NativeCode) const
    {
        Q_UNUSED(NativeCode)
        return ConnectionLoss::None;
    }
    // Whether a driver's error code tells a conflict with another connection's
    // locks: a deadlock, or a lock wait that timed out. The action that met it
    // can run again from its start (TTransactionScope::Run).
    virtual bool IsLockConflict(const QString &NativeCode) const
    {
        Q_UNUSED(NativeCode)
        return false;
    }
    // Whether the conflict is a deadlock: the server found it at once and
    // rolled this transaction back, so the action can run again at once. The
    // other kind, a lock wait that timed out, means another operator's work
    // holds the rows: trying again would only wait as long once more.
    virtual bool IsDeadlock(const QString &NativeCode) const
    {
        Q_UNUSED(NativeCode)
        return false;
    }
    // The session statement that bounds a lock wait to Seconds (empty: none).
    virtual QString LockWaitSql(int Seconds) const
    {
        Q_UNUSED(Seconds)
        return QString();
    }
    // Bounds this session's lock waits to Seconds from the next statement on
    // (errors rise). The session begins with SysVar.LockWaitSeconds; long work
    // sets its own for its time (TLongLockWait).
    void SetLockWait(int Seconds);
    // The bound this session's lock waits have now.
    int LockWaitSeconds() const { return m_lockWaitSeconds; }
    // The connection's time limit for an answer of the server, in seconds (0: none).
    int FReadTimeoutSeconds = 0;

    // The one runner of this data centre's statements.
    TSqlRunner &Runner() { return m_runner; }
    // A transaction scope on this connection: it joins the transaction that is
    // open or begins its own (see TTransactionScope). Windows that run several
    // operations as one user action hold one around them.
    TTransactionScope Transaction() { return TTransactionScope(*this); }

    // ---- the dialect: statement texts, checked without a server -----------------
    virtual QString QuoteName(const QString &Name) const = 0;
    virtual TSqlStatement TableExistsStatement(const QString &TableName) const = 0;
    virtual TSqlStatement FieldExistsStatement(const QString &TableName, const QString &FieldName) const = 0;
    // Rows: table, column, data type, character length, octet length, numeric
    // precision, numeric scale, the full column type; Tables in lower case.
    virtual TSqlStatement ColumnRoomsStatement(const QStringList &Tables) const = 0;
    virtual QString TransactionOpenSql() const = 0;
    virtual int MaxRowsPerInsert() const = 0;
    virtual int MaxParameters() const = 0;
    QStringList ClearSystemTablesSql() const;
    QString DeleteAllSql(const QString &TableName) const;
    QString EmptySelectSql(const QString &TableName) const;
    QString InsertRowsSql(const QString &TableName, const QStringList &Columns, int RowCount) const;
    // The statement that writes Row; KeyColumns are the table's primary-key
    // columns. An empty statement means nothing changed. Throws EDatabaseError
    // for a row that cannot be written safely (no key, a key without its old value).
    TSqlStatement PostStatement(const TPostedRow &Row, const QStringList &KeyColumns) const;
    static QString PostedTableName(const QString &SqlText);

    // Names that reach statement text: [A-Za-z_][A-Za-z0-9_]{0,63}, the whole
    // text (IsSqlName); else EDatabaseError.
    static bool IsValidName(const QString &Name);
    static void CheckName(const QString &Name);

    // Recorded statements have their passwords masked.
    static QString MaskSecrets(const QString &Sql);
    // Whether Text (a statement or a column name) names a password: "pwd" or
    // "passw" in any case. The recorder masks the values of such a statement.
    static bool NamesSecret(const QString &Text);

    // The record count of an executed SELECT, also on drivers that cannot tell
    // it (the query is moved before its first row again). DriverSize false
    // ignores what the driver tells, as for a driver that cannot.
    static int RecordCount(QSqlQuery &Query, bool DriverSize = true);

    QString FConnectionString;
    QSqlDatabase FConnection;
    QSqlQuery FQuery;
    QSqlQuery FQuery2;
    QSqlQuery FQuery3;
    QSqlQuery FPublicQuery;
    // Progress of long imports: step count and position (a window may show it).
    std::function<void(int Position, int Count)> FProgress;
    int FProgressStep = 0;
    int FProgressCount = 0;

    // Rows per INSERT statement of ImportTableFromStream (bounded by 60,000 values).
    int ImportBatchRows = 2000;

    // ---- Operators ----
    // Login and rights of an operator object (the registry's TUserCenter when
    // none is named). Login reads its UserLoginName and UserPassWord; on
    // failure it sets SysVar.LoginErrorKind and LastErrorMsg. A password stored
    // in the old plain form, or hashed with fewer iterations than new hashes
    // get, is replaced by a new hash at its first good login.
    bool Login();
    bool Login(TUserCenter &User);
    // The same with Meanwhile run while the password is checked (PBKDF2 of
    // many rounds, slow by design, on a worker thread), so that work that
    // depends on the operator (rights, the unit tree of the main window) is
    // done beside it. During Meanwhile, User and the current unit hold the
    // operator's row as a successful login fills them, before the password
    // is known to match: what Meanwhile makes must not be shown or written
    // before Login returned true. On a failed login User, the current unit and
    // the SQL recorder are put back as they were, and the caller drops what
    // Meanwhile made. An exception from Meanwhile passes on after a good
    // login and is dropped after a failed one. Without a row that can match,
    // Meanwhile does not run.
    bool Login(TUserCenter &User, const std::function<void()> &Meanwhile);
    bool LoadRights();
    bool LoadRights(TUserCenter &User);
    // Stores the hash of the trimmed new password on the logged-in operator's
    // row (named by its unique login name); the error text on failure.
    bool ChangePassword(const QString &NewPassword, QString &ErrorText);
    bool ChangePassword(const TUserCenter &User, const QString &NewPassword, QString &ErrorText);
    // Sets the initial operator password (a build setting).
    bool ResetPassword(const QString &ManagersID, QString &ErrorText);
    // Every usable function code into every operator's rights text; errors are raised.
    bool GrantAllFunctions();
    // The trimmed Fun_Code of every sysfunction row with Flag_Use 1, joined by
    // ","; errors are raised.
    QString UsableFunctionCodes();
    // The first run's registration of the top unit UnitID: every operator
    // (managers and operators), every person row and every complex query go,
    // and one operator comes (UserName, the hash of Password, every usable
    // function, Data_ACL empty, Flag_admin "0"), in one transaction (the
    // caller's when one is open). A blank UnitID gives false, nothing done or
    // shown; a failure is shown ("单位注册失败! 详细：") and gives false.
    bool RegisterUnit(const QString &UnitID, const QString &UserName, const QString &Password);

    // Operators of a unit, as records (the password always empty) or into a
    // list model: column 0 the user name, then unit name, role name, an empty
    // password column, memo, rights text, operator key, unit key, role key.
    QList<TOperatorClass> OperatorList(const QString &UnitID);
    void FillOperatorList(const QString &UnitID, TreeListModel &List);
    // An operator another clerk deleted already gives false with
    // AlreadyDeletedText("操作员") in ErrorText, and *Gone true.
    bool DeleteOperator(const QString &ManagersID, QString &ErrorText, bool *Gone = nullptr);
    // The message that refuses a value of Operator that does not fit its
    // column of managers (the name, the memo; ValueRefusal), naming the field
    // by its caption; FieldID, when given, gets the column. Empty when all fit.
    QString OperatorRefusal(const TOperatorClass &Operator, QString *FieldID = nullptr);
    // Inserts a new operator: names trimmed, the typed password stored as its
    // hash; a login name already in use is refused, and so is a value that
    // does not fit its column (OperatorRefusal).
    bool InsertOperator(const TOperatorClass &Operator, QString &ErrorText);
    // An operator edit: the row of OldManagersID, found under its lock, takes
    // Operator's name, memo, unit, role and rights in one statement and keeps
    // its key (Operator.ManagersID is not used), so a failed edit keeps the
    // operator as it was. An empty password keeps the stored one. An
    // operator another clerk deleted meanwhile is refused
    // (RecordDeletedText()), nothing written.
    bool ReplaceOperator(const QString &OldManagersID, const TOperatorClass &Operator, QString &ErrorText);
    // Whether another operator (not ExceptManagersID) has that login name.
    bool OperatorNameExists(const QString &UserName, const QString &ExceptManagersID = QString());

    // Roles, as records or into a list model: column 0 the name, then memo,
    // rights text, role key.
    QList<TOperatorRole> RoleList();
    void FillRoleList(TreeListModel &List);
    // A role another clerk deleted already gives false with
    // AlreadyDeletedText("角色") in ErrorText, and *Gone true.
    bool DeleteRole(const QString &RoleID, QString &ErrorText, bool *Gone = nullptr);
    bool RoleNameExists(const QString &RoleName);
    // Adds a role with a new key, returned in RoleID; a failure shows its message.
    bool InsertRole(const QString &RoleName, const QString &RoleMemo, const QString &FunAcl, QString &RoleID);
    // A role another clerk deleted meanwhile shows RecordDeletedText() and
    // gives false, *Gone true.
    bool UpdateRole(const QString &RoleID, const QString &RoleName, const QString &RoleMemo, const QString &FunAcl,
                    bool *Gone = nullptr);
    // Role names for a combo box with the keys and rights texts at the same positions.
    void FillRoleCombo(QStringList &RoleNames, QStringList &RoleIDs, QStringList &FunAcls);

    // The usable functions as a tree, read in one statement: the nodes in
    // depth-first order, or into a check tree (text Fun_Name, data the
    // TSysFunction, image Fun_Icon, every node unchecked).
    QList<TSysFunctionNode> FunctionTreeNodes();
    void FillFunctionTree(TreeListModel &Tree);

    // The person pages by sort: Id the page code, Name the page name; into a
    // check list model (column 0 the name, column 1 the code) or two lists.
    QList<TIdName> PersonPageList();
    void FillPersonPageList(TreeListModel &List);
    void FillPersonPageCombo(QStringList &PageNames, QStringList &PageCodes);
    // ---- end Operators ----

    // ---- Units ----
    // Units ("sysType" "0") and organisations ("1") of org_unit: the unit page's
    // fields, unit trees and lists filled into tree lists with one fixed column
    // set, code checks, and the save, update and delete helpers that report
    // their failures through the message routine. Fills, refreshes, code checks,
    // GetParentUnitID and InsertFirstPerson let database errors (EDatabaseError)
    // pass to the caller; the transaction helpers join a transaction the caller
    // has open (they then neither commit nor roll back).

    // The page's fields in page order (List is cleared first).
    void LoadUnitListFields(const QString &PageCode, TUnitFieldList &List);
    // Fills UnitFieldDefs from the unit-information page when it is empty.
    void LoadUnitFieldDefs();
    // Rebuilds TreeList: ParentUnitID "-1" gives every row of org_unit, any
    // other value the unit UnitID with its direct children. Columns: the page's
    // first field, "sysType", "Parent_ID", "Unit_ID", "Remote_Unit_ID", the other
    // fields, then "cx" + field ID of each dictionary field (the item's text).
    void FillUnitTree(TreeListModel &TreeList, const QString &UnitID, const QString &ParentUnitID);
    // The statement FillUnitTree runs for Fields (shown beside it in the benchmarks).
    TSqlStatement UnitTreeStatement(const TUnitFieldList &Fields, const QString &UnitID,
                                    const QString &ParentUnitID) const;
    // The statement FillUnitList runs for Fields; Position, when given, gets
    // the result position of each field's shown value.
    TSqlStatement UnitListStatement(const TUnitFieldList &Fields, const QString &WhereSql,
                                    const QVariantList &WhereValues, QList<int> *Position = nullptr) const;
    // Action "add": the unit UnitID as a new last child of Node (a top-level node
    // when Node is null) with ImageIndex; "edit": Node rewritten from the unit,
    // its Parent_ID, Unit_ID and image kept. Nothing changes unless exactly one
    // row has UnitID.
    void RefreshUnitNode(TreeListModel &TreeList, TreeListNode *Node, const QString &UnitID, const QString &Action,
                         int ImageIndex);
    // Units and organisations with the page's captions; WhereSql (with its
    // bound WhereValues) empty gives the tree, otherwise a flat list.
    void FillUnitList(TreeListModel &TreeList, const QString &WhereSql, const QVariantList &WhereValues = {});
    // Organisations: code and name.
    void FillOrgList(TreeListModel &TreeList, const QString &WhereSql, const QVariantList &WhereValues = {});
    // The unit that a unit-tree node is or belongs to: writes UnitID and UnitName.
    bool UnitOfNode(TNodeData &NodeData, const TreeListNode *Node);
    // UnitID empty: whether any row has the code; otherwise whether a row other
    // than UnitID has it.
    bool UnitCodeExists(const QString &UnitID, const QString &UnitCode);
    bool UnitCodeUsed(const QString &UnitCode);
    // The code check of a unit or organisation and the write that uses the
    // code, as one step two sessions cannot both pass. In one transaction (the
    // caller's when one is open): the writes of codes take turns on a lock of
    // one row of org_unit (the top unit, the first by key), held to the end of
    // the transaction;
    // the code is then looked up with a locking read (rows other than
    // ExceptUnitID, when given), and Write runs only when no row has it.
    // CodeTaken: nothing written and nothing shown (the caller names the code
    // kind in its message). Failed: Write returned false (it has shown its
    // message) or a statement failed ("保存数据出现错误! 详细:\r\n" and the
    // error); nothing of it stays. Meanwhile, when given, runs once, while the
    // server looks for the turn's row, so that the caller's own work (the log
    // line of the row before) overlaps the server's; it must not run
    // statements or serve window messages. It does not run when the write
    // fails before that statement (the caller then does its work itself).
    // StayingUnitID, when given, is the row of org_unit the write needs (the
    // row it edits, or the parent it writes under): it is read under an
    // exclusive lock before the turn's row (so that waiting for it never
    // holds up the other code writes), and when another clerk deleted it the
    // result is UnitGone, nothing written and nothing shown (the caller says
    // which row is gone). A deadlock runs the whole step again
    // (TTransactionScope::Run; Meanwhile still runs once at most).
    enum class TCodedWrite { Written, CodeTaken, Failed, UnitGone };
    TCodedWrite WriteWithFreeUnitCode(const QString &UnitCode, const QString &ExceptUnitID,
                                      const std::function<bool()> &Write,
                                      const std::function<void()> &Meanwhile = {},
                                      const QString &StayingUnitID = QString());
    // A read of Columns (already quoted) of TableName's rows matching Where
    // (with its bound Values; empty: every row), in Order, locked until the
    // transaction ends: Exclusive keeps other sessions from locking or
    // changing them, shared only from changing them. FirstOnly: only the
    // first row of the order is read and locked.
    virtual TSqlStatement LockedSelectStatement(const QString &TableName, const QString &Columns, const QString &Where,
                                                const QVariantList &Values, bool Exclusive,
                                                const QString &Order = QString(), bool FirstOnly = false) const = 0;
    // The unit_code of every row of org_unit, units and organisations alike
    // (NULL codes left out), read at once.
    QStringList AllUnitCodes();
    bool ExecSaveSql(const QString &Sql, const QVariantList &Values = {});
    bool ExecSaveSqlInTrans(const QString &Sql, const QVariantList &Values = {});
    bool ExecSqlInTrans(const QString &Sql, const QVariantList &Values = {});
    // Every statement in order in one transaction; on a failure nothing stays.
    bool ExecSqlList(const QList<TSqlStatement> &Statements);
    bool ExecSqlList(const QStringList &Statements);
    bool DeleteUnit(const QString &UnitID);
    // Whether any row of org_unit has UnitID as its parent.
    bool UnitHasChildRows(const QString &UnitID);
    // The unit frame's delete of a unit (UnitKind "0") or an organisation as
    // one transaction (the caller's when one is open): the change order of its
    // org_unit row when it was reported (carrying Remote_Unit_ID), the row's
    // delete, the parent's hasChild set to 0 when no child row is left, and
    // its persons with their change orders (by ParentID for a unit, by UnitID
    // for an organisation). A fixed number of statements, whatever the number
    // of persons. A failure shows its step's message and rolls everything back.
    // Two clerks: the parent's row and then the unit's are locked first (an
    // add under the parent locks it too, so hasChild is 0 only when no child
    // stays); a unit or organisation already deleted shows UnitGoneText() or
    // OrgGoneText(), one that got a child meanwhile "该结点下存在子节点,不允许删除!",
    // and gives false with nothing deleted; *Gone tells the first of these.
    bool DeleteUnitNode(const QString &UnitID, const QString &UnitKind, const QString &ParentUnitID,
                        const QString &UnitName, bool *Gone = nullptr);
    // "该单位已被其他操作员删除!" and "该机构已被其他操作员删除!".
    static QString UnitGoneText();
    static QString OrgGoneText();
    // Sets hasChild; false (and no message) when it failed.
    bool SetUnitHasChild(const QString &UnitID, int HasChild);
    // parent_ID of the current unit (SysVar.UnitInfo), empty when there is none.
    void GetParentUnitID(QString &ParentID);
    // Reads nothing and changes nothing: the current unit keeps what the login
    // and the main window set.
    void LoadUnitInfo();
    // The a01 row of a single-person installation, named after the unit.
    void InsertFirstPerson(const QString &UnitID);
    // ---- end Units ----
    // ---- Dics ----
    // Dictionaries (xsdic) and their items (xsdicitem). Items are listed by
    // rootFlag, then dicItemID. The tree fills take a TDicTreeModel (any
    // QStandardItemModel works; that one draws expanders before children are
    // read) and leave selecting and expanding to the window.

    // Picker trees, one column, a DicItem on every node. Both return the root
    // they added, or null when there was nothing to add (the tree unchanged).
    QStandardItem *FillDicItemTree(const QString &DicID, QStandardItemModel *TreeView);
    QStandardItem *FillDicChooserTree(const QString &PseudoDicID, QStandardItemModel *TreeView);
    // Reads the children of Node (a picker node) below it; returns their count.
    int ExpandDicNode(QStandardItem *Node);

    // "code|text" of every item; Description the dictionary's name. Items null: nothing.
    void GetDicItemList(const QString &DicID, QStringList *Items, QString *Description);
    QString GetDicDescription(const QString &DicID);
    // The trimmed item text, "" when absent. Read through the run's cache:
    // the first code asked of a dictionary reads the whole dictionary once.
    // Inline, as a page of many coded fields asks for thousands of codes.
    QString GetDicItemText(const QString &DicID, const QString &ItemID)
    {
        if (const QString *cached = FDicTextCache.find(DicID, ItemID))
            return *cached;
        return ReadDicItemText(DicID, ItemID);
    }
    // Codes and texts at the same positions (on FQuery3, so a caller reading FQuery keeps its rows).
    bool GetDicItems(const QString &DicID, QStringList &Codes, QStringList &Texts);
    // Forgets the cached item texts; done by every dictionary write here, and
    // to be done by anything else that writes xsdicitem.
    void ClearDicTextCache();

    // Maintenance list (a TDicListModel): eight values per row (see
    // TDicListModel::Column). The child fills set the node's loaded mark.
    void FillDicList(TreeListModel *TreeList);
    void FillDicRootItems(TreeListModel *TreeList, TreeListNode *Node);
    void FillDicChildItems(TreeListModel *TreeList, TreeListNode *Node);
    bool DicExists(const QString &DicID);
    bool DicItemExists(const QString &DicID, const QString &ItemID);
    // The inserts show "保存数据出错! 详细:" with the error and return false,
    // leaving the tables unchanged. InsertDicItem marks the item's parent (the
    // dictionary for a top item) as having children in the same transaction.
    bool InsertDic(const TreeListNode *Node);
    bool InsertDicItem(const TreeListNode *Node);
    // Errors rise (EDatabaseError).
    void MarkDicHasChild(const QString &DicID);
    void MarkDicItemHasChild(const QString &DicID, const QString &ItemID);

private:
    TDicTextCache FDicTextCache;
    // A text the cache does not hold yet: the dictionary read and stored.
    QString ReadDicItemText(const QString &DicID, const QString &ItemID);

public:
    // ---- end Dics ----
    // ---- Metadata ----
    // The metadata tables xstable, xstableitem, xspagenation and xslistnation,
    // as the metadata designer lists and changes them. The three saves throw
    // EDatabaseError on a failed statement and on a refused save (no further
    // ID, a table or field ID that is no valid name); ErrorText stays empty.
    // An edit of a table, field or page another designer deleted meanwhile
    // throws ERowGone (RecordDeletedText()), nothing written; the field's
    // row is found and locked before anything of it is written.
    void SaveTable(const QString &TableID, const QString &TableName, const QString &TableType, const QString &Useable,
                   bool IsEdit, QString &ErrorText);
    void SaveField(const QString &TableID, QString &FieldID, const QString &Name, const QString &Type,
                   const QString &Length, const QString &Description, const QString &DicID, const QString &Useable,
                   const QString &SaveRequired, const QString &Sort, const QString &TableGroup,
                   const QString &ExportDisp, const QString &OtherType, const QString &DefaultValue,
                   const QString &CheckType, const QString &Formula, const QString &TransFieldKey,
                   const QString &TransMuti, bool IsEdit, QString &ErrorText);
    void SavePage(const QString &PageCode, const QString &PageName, const QString &Type, const QString &PageLevel,
                  const QString &Sort, const QString &Flag1, bool IsEdit, QString &ErrorText);
    // Metadata rows only, each in one transaction, the table's, field's or
    // page's row locked first; a failure is shown ("删除错误:") and returns
    // false. One another designer deleted already is said to be gone
    // (AlreadyDeletedText of "表", "字段" or "页面") and gives false, *Gone true.
    bool DeleteTable(const QString &TableID, bool *Gone = nullptr);
    bool DeleteField(const QString &TableID, const QString &FieldID, bool *Gone = nullptr);
    bool DeletePage(const QString &PageCode, bool *Gone = nullptr);
    // True (after showing where) when a page item, report item or saved query
    // uses the table or field.
    bool TableInUse(const QString &TableID);
    bool FieldInUse(const QString &TableID, const QString &FieldID);
    // Tree fills. A null parent node means the top level. Combo (may be null)
    // receives one row per table: its name, the node in Qt::UserRole (as
    // void*) and the table ID in Qt::UserRole + 1.
    bool FillTableNodes(class TreeListModel *TreeList, class TreeListNode *ParentNode, class QStandardItemModel *Combo);
    bool FillFieldNodes(class TreeListModel *TreeList, class TreeListNode *Node, const QString &TableID,
                        class TreeListModel *Target, int Mode);
    bool FillPageNodes(class TreeListModel *TreeList, class TreeListNode *ParentNode);
    void FillPageFields(class TreeListModel *TreeList, const QString &PageCode);
    void GetPageTableID(const QString &PageCode, QString &TableID);
    // The page's items replaced in one transaction, the page's row locked
    // first: a page another designer deleted meanwhile shows PageGoneText()
    // and gives false, nothing written, *Gone true.
    bool SavePageFields(const class TreeListModel *TreeList, bool *Gone = nullptr);
    static QString PageGoneText();

    // The person-page configuration (into SysVar.PersionInfoManager, or the
    // manager given). Loads only when no page is loaded; the new configuration
    // is put in place only when the whole load succeeded. Errors throw.
    int LoadPersonPages();
    int LoadPersonPages(class TPersionInfoManager &Manager);
    class TQvPersonField *FindPersonField(const QString &FieldID, int PageIndex);
    void GetPersonFieldDispType(const QString &FieldID, int PageIndex, QString &DispType);
    // ---- end Metadata ----
    // ---- Queries ----
    // Saved queries: complex queries (xscomplex, xscomplexquery,
    // xscomplexresult) and searchers (xsQuery, xsQueryWhere, xsQueryFields),
    // the statement of a searcher and its condition text, runs into the
    // workbook and into tree lists, and the binding of a searcher to a person
    // page (xspagesheetconfig). Saves and deletes report their failures through
    // the message routine ("保存失败：", "删除错误") and join a transaction the
    // caller has open; the reads, runs and bindings let database errors
    // (EDatabaseError) pass to the caller. Values are bound; table and field
    // IDs must be valid names (else EDatabaseError).

    // Writes the query and replaces its condition and result rows (sortID from
    // 0) in one transaction. A new query (QueryID empty or naming no row) gets
    // a new key, which Info.QueryID takes.
    bool SaveComplexQuery(TCurQryInfo &Info);
    bool SaveSearcher(TCurQryInfo &Info);
    // False ("未找到查询信息", Info unchanged) when there is no such query.
    bool LoadComplexQuery(TCurQryInfo &Info, const QString &QueryID);
    bool LoadSearcher(TCurQryInfo &Info, const QString &QueryID);
    // The query's rows of its three tables. An empty key deletes nothing and
    // returns false; only DeleteAllComplexQueries empties the tables. The
    // deletes run in a transaction whatever UseTransaction says (the caller's
    // when one is open; see DataCenterSql.h).
    bool DeleteComplexQuery(const QString &QueryID, bool UseTransaction);
    bool DeleteSearcher(const QString &QueryID, bool UseTransaction);
    bool DeleteAllComplexQueries(bool UseTransaction);
    // One row per query of TableName ("xscomplex" or "xsQuery"), by sDate:
    // column 0 the name, 1 the key, image 23. True when one was listed.
    bool FillQueryList(TreeListModel &TreeList, const QString &TableName);
    // Runs Statement + Tail (with its bound Values) into sheet 0 of Cell:
    // Columns are the header captions of row 1; N records and F fields give
    // N + 6 rows and F + 3 columns, the first F - 2 fields written from row 2
    // (the last two are the unit and person keys). False ("查询语句为空") for
    // an empty statement.
    bool RunQueryToCell(Workbook &Cell, const QStringList &Columns, const QString &Statement, const QString &Tail,
                        const QVariantList &Values = {});
    // The same with the captions in column 0 of the display list's rows.
    bool RunQueryToCell(Workbook &Cell, const TreeListModel &Columns, const QString &Statement, const QString &Tail,
                        const QVariantList &Values = {});
    // Fills Config from the stored searcher Config.QueryID ("没有查询信息!"
    // and nothing else when it is empty).
    void BuildSearcherSql(TQueryConfig &Config);
    // The statement texts of Config from its Wheres and Displays; Calculates
    // and IsGroups are the FCalculate and FIsGroup of each display column.
    void ComposeSearcherSql(TQueryConfig &Config, const QStringList &Calculates, const QStringList &IsGroups,
                            bool SqlServer) const;
    // The condition text of the values in Config.Wheres, " and (c1 or c2 ...) ",
    // with its bound values; empty when no value is set. An invoice-number
    // value that is no whole number throws EConvertError.
    TSqlStatement SearcherConditionSql(const TQueryConfig &Config) const;
    // The SQL function of a stored calculation word ("求和(SUM)", "计数(COUNT)",
    // or the bare SUM or COUNT); any other word throws EDatabaseError.
    static QString AggregateFunction(const QString &Calculate);
    bool RunSearcherToCell(Workbook &Cell, const TQueryConfig &Config);
    // Mode 0: column k holds field k; mode 1: columns 1 to F - 1 hold fields
    // 0 to F - 2 (column 0 is the check column).
    void RunSearcherToTreeList(TreeListModel &TreeList, const TQueryConfig &Config, const TCurInfo &CurInfo, int Mode);
    void SetPageQuery(const QString &PageCode, const QString &QueryID);
    void ClearQueryPages(const QString &QueryID);
    // "-1" when the searcher is bound to no page.
    void GetQueryPage(const QString &QueryID, QString &PageCode);
    // Empty when the page has no searcher or its searcher is gone.
    void GetPageQueryID(const QString &PageCode, QString &QueryID);
    // The same for many pages in one statement: page code -> searcher, for
    // the pages that have one. Codes are matched as the database compares
    // them (case and trailing blanks aside): look them up with PageCodeKey.
    QHash<QString, QString> GetPageQueryIDs(const QStringList &PageCodes);
    static QString PageCodeKey(const QString &PageCode);
    void GetQueryGroupIDs(const QString &QueryID, QStringList &List);
    // ---- end Queries ----
    // ---- Persons ----
    // Person records of the person pages (SysVar.PersionInfoManager): reads
    // into the table entries' Columns and Rows, the save of one page from the
    // record dialog's field editors, row and person deletes with their change
    // orders, and moves to another unit. Key lists are plain key values, each
    // bound on its own. Saves, deletes and moves run in one transaction (the
    // caller's when one is open) and report failures through the message
    // routine; reads and DeletePageRow let database errors (EDatabaseError)
    // pass to the caller.

    // Change orders (t_sysorder) for the rows of TableName whose KeyField is
    // one of KeyValues and whose flag is 1, written by one INSERT ... SELECT
    // (org_unit rows give their Remote_Unit_ID). A non-empty ParentID limits
    // the rows to that unit, as the person deletes do. The pieces run in one
    // transaction whatever UseTransaction says (the caller's when one is open).
    // Returns the error's message, empty on success; shows nothing.
    QString AddDeleteOrders(const QStringList &KeyValues, const QString &TableName, const QString &KeyField,
                            bool UseTransaction, const QString &OrderType = QStringLiteral("delete"),
                            const QString &ParentID = QString());
    // The statement AddDeleteOrders runs for one piece of the key list.
    TSqlStatement DeleteOrdersStatement(const QStringList &KeyValues, const QString &TableName, const QString &KeyField,
                                        const QString &OrderType, const QString &ParentID, const QDateTime &Now) const;
    // Always true; every table entry of every page gets the person's rows.
    bool LoadPersonData(const QString &ParentID, const QString &PersonID);
    // The names (a01.A0101) of the persons, by person ID; a person not found has none.
    QHash<QString, QString> PersonNames(const QStringList &PersonIDs);
    // The persons of a unit (and organisation, when UnitID is not empty) into
    // the list page's first table entry; false when there is none.
    // Meanwhile, when given, runs while the server works on the statement
    // (the caller drops its old list then; it must run no statement).
    bool LoadPersonList(const QString &ParentID, const QString &UnitID, const std::function<void()> &Meanwhile = {});
    // The person list's search: the persons of the unit CurInfo.parentID
    // that the searcher's conditions (on its table Config.TableID) find, read
    // as LoadPersonList reads the list, into the same table entry, so that
    // the list and every action on its rows take the same keys and values.
    bool LoadPersonListBySearcher(const TQueryConfig &Config, const TCurInfo &CurInfo,
                                  const std::function<void()> &Meanwhile = {});
    // A grid page's search: the rows of the person CurInfo.personID in the
    // page's first table that the searcher's conditions find, read as
    // LoadPersonData reads them, into that table entry; false when none.
    bool LoadPageRowsBySearcher(int PageIndex, const TQueryConfig &Config, const TCurInfo &CurInfo);
    // The statement of one table of a page. ParentText and PersonText that
    // are "%s" stay in the text as placeholders; any other value is bound (a
    // "?" mark and an entry of Values). The "?" marks of the dictionary joins
    // come first, in text order; Values (may be null) receives their values.
    // Sql is unchanged when the page or table is not found.
    bool BuildPersonTableSql(const QString &ParentText, const QString &PersonText, const QString &TableID,
                             int PageIndex, QString &Sql, const QString &ByParentOnly,
                             QVariantList *Values = nullptr);
    // Writes every saved table of page PageIndex from the field editors in one
    // transaction; IsEdit edits row RowIndex of the loaded rows (a table with
    // no row yet gets one). Searched values of QueryConfig replace typed ones.
    // Two clerks on one database: the unit's row (and the organisation's) is
    // read under a shared lock first, and a save into a unit or organisation
    // that is gone is refused ("该单位已被其他操作员删除，不能保存!", or
    // "该机构…") with nothing written. An edited row is read again under an
    // exclusive lock and compared, field by field of the page, with the row
    // as loaded; a row changed or deleted since it was loaded refuses the
    // whole save with RecordChangedText() (information), nothing written.
    // A save for a person already there (an edit, or a further table's new
    // row) first locks the person's base row (a01, in the unit): a person
    // deleted or moved away meanwhile refuses it with PersonGoneText(). A
    // table that had no row when the page was loaded gets one only while it
    // still has none (else RecordChangedText()), and the base row itself is
    // never made by an edit. A lock conflict runs the save again whole
    // (TTransactionScope::Run).
    bool SavePersonPage(const QList<const class TFieldEditor *> &Controls, const struct TCurInfo &CurInfo,
                        int PageIndex, bool IsEdit, int RowIndex, const struct TQueryConfig &QueryConfig);
    // "该记录已被其他操作员修改，请重新读取后再保存".
    static QString RecordChangedText();
    // A person's base row is gone from the unit the clerk saw it in.
    static QString PersonGoneText();
    // Reads the org_unit row of UnitID under a shared lock that holds until
    // the transaction ends: false when it is gone. Whatever writes under a
    // unit calls it first in its transaction, so a delete of the unit waits
    // for the write, and a write after the delete finds the unit gone.
    bool LockUnitRow(const QString &UnitID);
    // The persons of PersonIDs that have a base row (a01) in unit ParentID,
    // each once, their rows locked exclusively until the transaction ends.
    QStringList LockPersonRows(const QString &ParentID, const QStringList &PersonIDs);
    // The next sort number of TableID within the unit ParentID, as text.
    QString NextSortNumber(const QString &TableID, const QString &ParentID);
    virtual TSqlStatement NextSortNumberStatement(const QString &TableID, const QString &ParentID) const = 0;
    // At most Limit of the persons with a row in TableID within the unit
    // ParentID, each once, read with locks that keep other sessions from
    // adding or changing such rows until the transaction ends.
    virtual TSqlStatement UnitPersonsLockedStatement(const QString &TableID, const QString &ParentID,
                                                     int Limit) const = 0;
    // The dialect's expression of a new record key (36 characters, upper case).
    virtual QString NewGuidSql() const = 0;
    bool DeletePageRow(int PageIndex, const QString &RowID);
    // The person editor's delete of one grid row: the change order of the row
    // (when it was reported) and the row's delete in one transaction (the
    // caller's when one is open). Returns true when both succeeded. A failed
    // order fills OrderError and deletes nothing; a failed delete fills
    // RowError and rolls the order back. Shows nothing.
    bool DeletePageRowWithOrder(int PageIndex, const QString &RowID, QString &OrderError, QString &RowError);
    // The persons of UnitID (PersonIDs: chosen persons of the unit; empty: all
    // persons of the unit, UnitKind "0", or of the organisation, any other
    // kind), with change orders for the reported rows. An empty UnitID deletes
    // nothing and returns false. It runs in one transaction whatever
    // UseTransaction says: the caller's when one is open, else its own.
    // Chosen persons are locked first: when one of them is gone already
    // (deleted or moved away by another clerk) nothing is deleted and the
    // clerk is told so. A lock conflict runs the delete again whole.
    bool DeletePersons(const QString &UnitID, const QStringList &PersonIDs, const QString &UnitKind,
                       bool UseTransaction);
    // Every row of every person table, without change orders (registration);
    // true also when there is no person table.
    bool DeleteAllPersons(bool UseTransaction);
    // Moves the persons PersonIDs of unit SourceParentID to unit ParentID and
    // organisation UnitID (empty: the unit itself); the moved rows count as
    // changed. Rows of other units with the same person IDs stay. The target
    // unit and organisation are locked first and the move is refused when
    // either is gone, or when one of the persons is no longer in the source
    // unit; nothing is moved then. A lock conflict runs the move again whole.
    bool MovePersons(const QStringList &PersonIDs, const QString &SourceParentID, const QString &ParentID,
                     const QString &UnitID);
    // ---- end Persons ----
    // ---- Reports ----
    // Report modules (xsmodulerpt), their display items (xsmodulemapping) and
    // groups (xsmodulegroup): loading a module into the report-module cache,
    // running the statements of its data sets, and the lists, saves and
    // deletes of the metadata designer. Loads, fills, lists and saves let
    // database errors (EDatabaseError) pass to the caller; the deletes show
    // "删除错误:" with the error and return false. Every save and delete of a
    // module or display item clears the program's cache (ReportPreview).

    // The module's index in the cache (ReportPreview, or Cache), or -1 when no
    // xsmodulerpt row has that moduleID. A cached module is taken from the
    // cache without any statement. The module found or loaded becomes current.
    int LoadReportModule(const QString &ModuleID);
    int LoadReportModule(const QString &ModuleID, class TQvReportPreview &Cache);
    // Runs the Sql of every data set of the current module (with its bound
    // Values) into its Rows:
    // binary columns (the BLOB family) as upper-case hex, others as trimmed
    // text. False without a current module.
    bool FillReportData();
    bool FillReportData(class TQvReportPreview &Cache);
    // The data sets of several fills of Module (a batch of persons), read one
    // after another: Prepare(Fill) makes the data sets' Sql and Values of
    // that fill (false: there is none), as FillReportData would run them.
    // For each fill every data set's Rows are cleared and those with a
    // statement read as FillReportData reads them; then Filled(Fill) runs,
    // while the server already runs the next fill's first statement. Filled
    // returns false to stop. A failing statement (or Prepare) throws, with
    // the text FillReportData gives, once the fills before it are done.
    // False, with nothing read, when the first fill has no statement.
    bool FillReportDataEach(class TQvReportModule &Module, const std::function<bool(int Fill)> &Prepare,
                            const std::function<bool(int Fill)> &Filled);
    // Designer tree: one node per module below ParentNode (null: top level),
    // image 28, values moduleName, moduleID, context, mtext, type, flag,
    // useable, sort; below each its display items (FillMappingNodes), all read
    // with two statements. The template (value 2) is not read here:
    // LoadModuleNodeContext reads it when a node needs it.
    bool FillModuleNodes(class TreeListModel *TreeList, class TreeListNode *ParentNode);
    // Display-item nodes of one module, image 24, values fieldName, ID,
    // moduleID, pageName, tableID, fieldID, dicID, mrow, mcol, type, flag,
    // RecordType, fieldKey. True when there were items.
    bool FillMappingNodes(class TreeListModel *TreeList, class TreeListNode *ParentNode, const QString &ModuleID);
    // Reads the template of a module node into its value 2 once (the node's
    // data becomes true) and returns it.
    QString LoadModuleNodeContext(class TreeListModel *TreeList, class TreeListNode *ModuleNode);
    // The template text of a module, empty when there is none.
    QString GetModuleContext(const QString &ModuleID);
    // IsEdit: updates the module ModuleID (one another designer deleted
    // meanwhile throws ERowGone with RecordDeletedText()). Otherwise adds a
    // module under the next free eight-digit ID. ErrorText stays empty.
    // KeepContext (an update): the stored template stays as it is and Context
    // is not written.
    void SaveModule(const QString &ModuleID, const QString &ModuleName, const QString &MText, const QString &Type,
                    const QString &Flag, const QString &Useable, const QString &Sort, const QString &Context,
                    bool IsEdit, QString &ErrorText, bool KeepContext = false);
    // A module or display item another designer deleted already shows
    // AlreadyDeletedText("报表模块") or AlreadyDeletedText("显示项") and gives
    // false, *Gone true; other failures show "删除错误:".
    bool DeleteModule(const QString &ModuleID, bool *Gone = nullptr);
    // IsEdit with an empty ID: ErrorText "ID 不能为空", nothing written. The
    // module's row is locked first: a module another designer deleted
    // meanwhile throws ERowGone with ModuleGoneText(), an edited item that is
    // gone with RecordDeletedText(); nothing written.
    static QString ModuleGoneText();
    void SaveMapping(const QString &ID, const QString &FieldKey, const QString &ModuleID, const QString &PageName,
                     const QString &TableID, const QString &FieldID, const QString &FieldName, const QString &DicID,
                     const QString &MRow, const QString &MCol, const QString &Type, const QString &Flag,
                     const QString &RecordType, bool IsEdit, QString &ErrorText);
    bool DeleteMapping(const QString &ID, bool *Gone = nullptr);
    // Combo fills: the model is cleared and gets one row per entry, captioned
    // and carrying a TIdName in Qt::UserRole (what QComboBox::itemData reads).
    // Tables: Name tableName, Id tableID; prompt "(请选择表)" Id "-1".
    bool FillTableCombo(class QStandardItemModel *Combo, bool WithPrompt);
    // Fields: Name name, Id fieldID, Extra1 tableID, Extra2 type, Extra3 dicID;
    // prompt "(请选择字段)" Id "-2", Extra1 "-1".
    bool FillFieldCombo(class QStandardItemModel *Combo, const QString &TableID, bool WithPrompt);
    // Usable modules by sort: Name moduleName, Id moduleID, Extra1 type. 1 filled, 0 none.
    int FillModuleCombo(class QStandardItemModel *Combo);
    void GetTableName(const QString &TableID, QString &TableName);
    void GetFieldName(const QString &TableID, const QString &FieldID, QString &Name);
    // ---- end Reports ----
    // ---- Table structure ----
    // The physical tables and columns of the information tables, as the
    // metadata designer creates, alters and drops them. The statement texts
    // come from the dialect and check their names (EDatabaseError); a
    // column's description goes in as a bound value, which
    // ExecStructureStatements writes into the text as a literal escaped by the
    // client library for the connection's character set.
    //
    // A new table: the standard columns (ID the primary key, unitID, parentID,
    // personID, sort, flag, flag1, cDate), the field's column and the person
    // tables' indexes.
    virtual QList<TSqlStatement> CreateFieldTableStatements(const struct TFieldColumn &Column) const = 0;
    virtual TSqlStatement AddColumnStatement(const struct TFieldColumn &Column) const = 0;
    // The column again with the field's kind, length, default and description.
    virtual TSqlStatement ChangeColumnStatement(const struct TFieldColumn &Column) const = 0;
    // Drops the table when it exists.
    virtual TSqlStatement DropTableStatement(const QString &TableID) const = 0;
    virtual TSqlStatement DropColumnStatement(const QString &TableID, const QString &FieldID) const = 0;
    // Runs table-structure statements in order (recorded). They commit any
    // open transaction on the server, so they are refused (EDatabaseError,
    // nothing run) while one is open; run them before the data transaction.
    void ExecStructureStatements(const QList<TSqlStatement> &Statements);
    // The ID the next field added to TableID gets, as SaveField gives it;
    // HasStandardColumns tells whether the table has its standard-column rows.
    // Throws EDatabaseError when the table takes no further field.
    QString NextFieldID(const QString &TableID, bool *HasStandardColumns = nullptr);
    // The stored kind, length and description of a field; false when it has no row.
    bool StoredFieldColumn(const QString &TableID, const QString &FieldID, struct TFieldColumn &Column);
    // ---- end Table structure ----
    // ---- Online report ----
    // The tables the online report uploads (xstable types 1, 2 and 4, never a
    // protected table) and the condition fields of one of them, in sort order. Database errors
    // (EDatabaseError) pass to the caller.
    QList<struct TOnlineReportTable> OnlineReportTables();
    QList<struct TOnlineReportField> OnlineReportConditionFields(const QString &TableID);
    // ---- end Online report ----
    // ---- Person packages ----
    // What the person files and unit person packages read and delete (the
    // package flow itself is TPersonPackage of the exchange library). Every
    // table and field ID comes from the metadata and is checked (a bad one
    // throws EDatabaseError); values are bound. Reads let database errors
    // (EDatabaseError) pass to the caller.

    // The person tables (xstable tableType "1" or "2", in database order, never
    // a protected table) with their registered fields.
    QList<struct TExportTable> ExportPersonTables();
    // The information tables of the given xstable types, never a protected
    // table whatever xstable says: lower-case table ID -> the ID as registered.
    QHash<QString, QString> InformationTableIDs(const QStringList &TableTypes);
    // The physical columns of TableID (an empty select of it).
    QList<struct TTableColumn> TableColumns(const QString &TableID);
    // The picture table and field: the first item of type "4" on the person
    // main page "0000000001"; false when there is none.
    bool PersonPictureField(QString &TableID, QString &FieldID);
    // "select <fields> from <table> where 1=1" and Filter; a long person list
    // gives one statement per piece that fits the parameter limit.
    QList<TSqlStatement> PersonRowsStatements(const struct TExportTable &Table,
                                              const struct TPersonRowFilter &Filter) const;
    // "select personID, <field> from <table> where 1 = 1" and Filter.
    QList<TSqlStatement> PersonPicturesStatements(const QString &TableID, const QString &FieldID,
                                                  const struct TPersonRowFilter &Filter) const;
    // The organisations below UnitID (sysType "1", at any depth through
    // organisations), depth first in tree order, from one read of org_unit
    // mapped by Parent_ID.
    QList<struct TOrgSubtreeNode> OrganisationSubtree(const QString &UnitID);
    // The whole org_unit rows of UnitIDs: Columns as the table names them,
    // Rows keyed by Unit_ID, values as text.
    void ReadOrgUnitRows(const QStringList &UnitIDs, QStringList &Columns, QHash<QString, QStringList> &Rows);
    // Deletes the persons of the unit (column 3 of Node, or UnitID) and of its
    // organisations from every person table and the photo table, and the
    // organisations of its subtree; the unit's own row and its sub-units stay.
    // Joins the caller's transaction (the caller rolls back on false). False
    // when a statement failed.
    bool DeleteUnitTreeData(const TreeListNode *Node);
    bool DeleteUnitTreeData(const QString &UnitID);
    // The statements DeleteUnitTreeData runs for the unit and its subtree.
    QList<TSqlStatement> DeleteUnitTreeStatements(const QString &UnitID, const QList<struct TOrgSubtreeNode> &Orgs,
                                                  const QStringList &PersonTables) const;
    // The person list of the person-file export: nothing when both IDs are
    // empty; otherwise List is cleared and gets a check column, one column per
    // export-shown field of the basic table (caption its name, 100 wide) and a
    // hidden last column "PersonID", and one node per person of OrgID (when
    // given) or of the unit UnitID.
    void FillExportPersonList(const QString &UnitID, const QString &OrgID, TreeListModel &List);
    // ---- end Person packages ----
    // ---- Unit data packages ----
    // What the unit data packages (TDataPackage of the exchange library) read,
    // collect and delete. Table and column names come from the metadata and
    // are checked and quoted; values and keys are bound. Long key lists go
    // into a key table of the session (FillKeyTable) that the statements join,
    // never into the statement text. Database errors (EDatabaseError) pass to
    // the caller unless said otherwise.

    // The tableID of every xstable row of tableType "2" or "1" that names no
    // protected table, in database order.
    void GetPersonTableIDs(QStringList &List);
    // The unit itself (IncludeSelf) and, WithChildren, every unit below it
    // through Parent_ID, depth first (each child followed by its subtree),
    // from one read of org_unit.
    void CollectUnitIDs(const QString &UnitID, QStringList &List, bool WithChildren, bool IncludeSelf);
    // The personID of every a01 row whose parentID is one of UnitIDs; with
    // IncrementalOnly only rows whose flag1 is not 1 (empty and NULL count as not 1).
    void CollectPersonIDs(QStringList &PersonIDs, const QStringList &UnitIDs, bool IncrementalOnly);
    // The personID of the first row of a01 (by key); empty when there is none.
    void GetFirstPersonID(QString &PersonID);
    // Multi-row INSERTs of the rows of DataSet into TableName, every field a
    // column in its order, values bound (NULL stays NULL). With SkipSent a row
    // whose flag1 reads "1" is passed over. A field name that is no valid
    // name shows a message (information) and gives false; a value that does not
    // fit its column throws EValueRefused (TColumnCheck).
    bool RowsToInsertSql(const QString &TableName, const class DataPacket &DataSet, QList<TSqlStatement> &Statements,
                         bool SkipSent);
    // The local Unit_ID of each package unit ID: the unit whose LowerLevel is
    // that ID, or a new record key when there is none (one read of org_unit).
    QHash<QString, QString> MapPackageUnits(const QStringList &UnitIDs);
    QString MapPackageUnit(const QString &UnitID);
    // Deletes the org_unit rows whose LowerLevel is one of PackageIDs.
    void DeleteMappedUnits(const QStringList &PackageIDs);
    // Empties List and fills it from xsPagePeriod ("year" and "detail" rows,
    // any case).
    void LoadPagePeriods(TPagePeriodList &List);
    // The period filter of TableName from PagePeriodList: empty when the table
    // has none; else " and 1=1 " and the year and period parts, the columns
    // checked and quoted and the year and codes bound. A part whose column the
    // entry lacks is left out; a column (or Alias) that is no name throws
    // EDatabaseError, naming it. Alias, when given, qualifies the columns ("t"
    // gives t.`C0201`).
    void PeriodCondition(const QString &TableName, const QString &Year, const QString &Details,
                         TSqlStatement &Condition, const QString &Alias = QString());
    // The item codes of dictionary "ND", ascending, as the combo's items.
    void FillYearCombo(class QStandardItemModel *Combo);
    // One row per item of dictionary "GPM", ascending by code: the item text,
    // then the code.
    void FillPeriodList(class QStandardItemModel *ListView);
    // The period filters the unit data export uses (the export dialog loads them).
    TPagePeriodList PagePeriodList;
    // A key table of the session named Name (made again, empty) holding Keys
    // (duplicates once); its one column is ID. Returns the name to use in
    // statements (the dialect's form of a session table).
    QString FillKeyTable(const QString &Name, const QStringList &Keys);
    void DropKeyTable(const QString &Name);
    virtual QString KeyTableName(const QString &Name) const = 0;
    virtual QStringList CreateKeyTableSql(const QString &Name) const = 0;
    virtual QString DropKeyTableSql(const QString &Name) const = 0;
    // ---- end Unit data packages ----
    // ---- Person import ----
    // The pages that take person data from workbooks (flag1 3, pageLevel 2, by
    // sort), each with its fields other than kind 3 in page order; names and
    // captions half-width, nothing selected. An error is shown
    // ("读取配置出错! 详细:\r\n" + its text) and gives false (Pages is then empty).
    bool LoadImportPages(PersonImport::TArrImportPerson &Pages);
    // Removes carriage returns, line feeds, blanks and commas.
    static void CleanCellText(QString &Text);
    // Whether the person has a row in TableID within the unit ParentID, and
    // the delete of every such row (errors pass to the caller).
    bool PersonRowExists(const QString &TableID, const QString &ParentID, const QString &PersonID);
    void DeletePersonRow(const QString &TableID, const QString &ParentID, const QString &PersonID);
    // The same for many persons at once, the keys bound in pieces: those of
    // PersonIDs that have a row in TableID within ParentID, and their delete.
    // The delete is true when it left the unit no row in the table (every
    // person the unit had there was one of PersonIDs).
    QStringList PersonsWithRows(const QString &TableID, const QString &ParentID, const QStringList &PersonIDs);
    bool DeletePersonRows(const QString &TableID, const QString &ParentID, const QStringList &PersonIDs);
    // Imported rows of one table, all of one unit.
    struct TImportedRows
    {
        QString TableID;
        QList<const PersonImport::TSQLInfo *> Rows;
        // The unit has no row left in the table (DeletePersonRows said so in
        // this transaction): its sort starts at 1 without a read.
        bool UnitHasNone = false;
    };
    // Writes imported rows of the unit ParentID, entry by entry, in multi-row
    // inserts: each row its columns and values, a new key ID, flag and flag1
    // 0, cDate now and the next sort of its table within the unit (read once
    // per table before the first insert, and going on where a table comes
    // again). A column another row of the entry writes and this one does not
    // keeps its default. Each insert is made while the server runs the one
    // before. Done, when given, runs for every entry in order once its last
    // insert has run. Errors pass to the caller; run it inside a transaction.
    // When the rows of one import come in several calls, State carries the
    // next sort of each table and the rows' cDate from one call to the next.
    struct TImportedRowsState
    {
        QHash<QString, qlonglong> Sorts; // lower-case table -> its next sort in the unit
        QDateTime Now;
    };
    void InsertImportedRows(const QString &ParentID, const QList<TImportedRows> &Tables,
                            const std::function<void(qsizetype Entry)> &Done = {},
                            TImportedRowsState *State = nullptr);
    // The same for rows that come in parts (a file's batches as it is read):
    // NextPart gives the entries of the next part, false when none is left.
    // It is asked once the inserts of the part before are all made (its rows
    // are not looked at again), while the server runs the last of them, so
    // that the server does not wait between parts; what it throws then passes
    // on once that insert is answered (a failure of the insert comes first).
    // A part with a table whose next sort must be read waits for the inserts
    // before it. Done runs with the part's number (from 0) and the entry's.
    void InsertImportedRowParts(const QString &ParentID,
                                const std::function<bool(QList<TImportedRows> &Tables)> &NextPart,
                                const std::function<void(qsizetype Part, qsizetype Entry)> &Done = {},
                                TImportedRowsState *State = nullptr);
    // The description and items ("code|text", in GetDicItemList's order) of
    // each of DicIDs, read at once: one statement for the descriptions and
    // one for the items of them all (the keys bound in pieces); a
    // dictionary without items is missing from the result, as GetDicItemList
    // gives it no description; keyed by the lower-case ID (IDs compare
    // without regard to case in the database).
    // Errors pass to the caller.
    struct TDicItems
    {
        QString Description;
        QStringList Items;
    };
    QHash<QString, TDicItems> GetDicItemLists(const QStringList &DicIDs);
    // ---- end Person import ----
    // ---- Table-structure file ----
    // The data-centre steps of the table-structure file ".PRP" and the
    // database repair (the flow itself is TConfigPackage of the exchange
    // library). Database errors (EDatabaseError) pass to the caller.

    // The eight metadata tables a structure file carries, in writing order.
    static const QStringList &ConfigPackageTables();
    // Tables that a structure statement never touches, that no received file
    // may register and that no receive writes, whatever a metadata row
    // registers: the system, operator, change-order and metadata tables.
    static bool IsProtectedTable(const QString &TableID);

    // The bar advanced by StepProgress (set by InitProgress).
    TPartProgress *FProgressBar = nullptr;
    // Parts 0: returns 0 and changes nothing. Otherwise FProgressBar becomes
    // ProgressBar, the count 0 and the step Total div Parts, which it returns.
    int InitProgress(int Total, int Parts, TPartProgress *ProgressBar);
    // Counts one record; every FProgressStep + 1 records the bar gets one
    // more completed part. Nothing without a bar.
    void StepProgress();

    // Saves every row of TableName (all columns) as Folder + TableName +
    // ".mta" in ADO's XML rowset form; false (and no file) when the table has
    // no rows. A failed save throws EDatabaseError with the reason.
    bool ExportMetaTable(const QString &TableName, const QString &Folder);
    // Replaces the rows of TableName by Rows when it has at least one (else
    // nothing changes): the old rows deleted, Bar one more part, then each
    // record appended in order with the fields the local table also has,
    // except auto-increment ones, and only the values that are not empty (the
    // others keep the column's default). With progress, InitProgress(the
    // record count, Bar's total parts - 11) and StepProgress per record. Run it
    // inside the caller's transaction.
    void ReplaceTableFromMta(const QString &TableName, const AdoXml::Recordset &Rows, bool WithProgress,
                             TPartProgress *Bar);

    // The structure work plans against the physical columns of each table,
    // read once per table (RepairForget drops what was read) and kept up to
    // date by the planned statements, so that a table created by the plan
    // takes its further columns by ADD. Names are compared without regard to
    // case.
    void RepairForget();
    bool RepairTableExists(const QString &TableID);
    bool RepairFieldExists(const QString &TableID, const QString &FieldID);
    // Whether the column's type is not the field's type with its length
    // ("varchar(50)", "decimal(20,2)"; a length-free kind alone).
    bool RepairFieldTypeDiffers(const QString &TableID, const QString &FieldID, const QString &Type,
                                const QString &Length);
    // The statements of the structure repair (they run later, through
    // ExecStructureStatements), each appended to Plan. Every field is checked
    // first (TFieldColumn::CheckForStatement: names, a designer kind, a
    // designer length); EDatabaseError otherwise.
    void RepairCreateTable(const TFieldColumn &Field, QList<TSqlStatement> &Plan);
    void RepairAddColumn(const TFieldColumn &Field, QList<TSqlStatement> &Plan);
    void RepairChangeColumn(const TFieldColumn &Field, QList<TSqlStatement> &Plan);
    // The dialect's forms of those statements, and of the read of a table's
    // columns (rows: name, type text as "varchar(50)").
    virtual TSqlStatement RepairColumnsStatement(const QString &TableID) const = 0;
    virtual TSqlStatement RepairCreateTableStatement(const TFieldColumn &Field) const = 0;
    virtual TSqlStatement RepairAddColumnStatement(const TFieldColumn &Field) const = 0;
    virtual TSqlStatement RepairChangeColumnStatement(const TFieldColumn &Field) const = 0;
    // The column type the repair writes and compares: the kind in lower case,
    // with "(length)" for kinds that take one (the designer's length rule: an
    // empty length is 50).
    static QString RepairColumnType(const TFieldColumn &Field);
    // ---- end Table-structure file ----

protected:
    // LoadPersonList, with the searcher's conditions when Search is given.
    bool loadPersonList(const QString &ParentID, const QString &UnitID, const std::function<void()> &Meanwhile,
                        const TQueryConfig *Search);
    // Opens FConnection from FConnectionString; on failure returns false with
    // the driver's message and native error code.
    bool OpenConnection(QString *ErrorText, QString *NativeCode);
    // Opens the connection again after it was lost (the runner does, once).
    virtual bool ReopenConnection(QString *ErrorText);
    friend class TSqlRunner;
    virtual void PrepareConnection(QSqlDatabase &Db, const class TConnectionText &Text) = 0;
    virtual void AfterOpen() {}
    // Session settings that table-structure statements need (run before each batch).
    virtual void PrepareStructureSession() {}
    void CloseConnection();
    QStringList PrimaryKeyColumns(const QString &TableName);
    // Whether every person the unit ParentID has in TableID is one of Wanted
    // (sorted, each once), read with locks up to one more than Wanted holds.
    bool unitPersonsAmong(const QString &TableID, const QString &ParentID, const QStringList &Wanted);

    QString m_connectionName;
    TSqlRunner m_runner{*this};
    // The lock wait this session is set to (0: none set yet; the next open
    // sets SysVar.LockWaitSeconds).
    int m_lockWaitSeconds = 0;
    // The structure work's view of the physical columns: lower-case table ->
    // lower-case column -> type text (lower case).
    QHash<QString, QHash<QString, QString>> m_repairColumns;
    // The rooms read: lower-case table -> lower-case column -> room (a table
    // the server does not have keeps no columns).
    QHash<QString, QHash<QString, TColumnRoom>> m_columnRooms;
    void readColumnRooms(const QStringList &Tables);
};
