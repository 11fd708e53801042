/*
 * Gathers the local rows an online report sends, sends them to the reporting server and marks what
 * was sent. Run calls Prepare first. Prepare checks the choice, builds the entries, asks the
 * operator and reads org_unit, t_sysorder and each tab's table into DataSets, queuing in Sent the
 * keys to mark and in Updates the units' new server IDs. Run then sends DataSets, Entries,
 * Parameters and TableNames in one request. Only when the server returns no error does Run call
 * MarkSent, which in one transaction marks the rows still as read and stores the server IDs.
 */
#include "TOnlineReportUpload.h"

#include "ClientRequests.h"
#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "OnlineReportEntries.h"
#include "TBaseDataCenter.h"
#include "TServerUnitTreeModel.h"
#include "TrimText.h"

#include <QHash>
#include <QSet>

#include <exception>

using DataCenterSql::BindText;
using DataCenterSql::KeyPieces;
using DataCenterSql::ParameterMarks;

namespace {

// An index outside the row, such as a field index of -1, gives an empty text.
QString cellText(const DataPacket &Set, const QVariantList &Row, int Field)
{
    if (Field < 0 || Field >= Row.size())
        return QString();
    return DataPacket::valueText(Row.at(Field), Set.fields.at(Field).type);
}

// Puts a text into a cell of the sent copy as its field's kind holds it.
void setCell(const DataPacket &Set, QVariantList &Row, int Field, const QString &Text)
{
    if (Field < 0 || Field >= Row.size())
        return;
    // Integer kinds take the number parsed from Text, and a text that is not a number becomes 0.
    // Every other kind keeps the text itself.
    switch (Set.fields.at(Field).type) {
    case DataPacket::Integer:
    case DataPacket::LargeInt: Row[Field] = Text.toLongLong(); break;
    default: Row[Field] = Text; break;
    }
}

// Throws instead of returning -1, so a table that lacks a column stops the read before any cell is
// used.
int requiredField(const DataPacket &Set, const QString &Table, const QString &Name)
{
    const int i = Set.fieldIndex(Name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("表 %1 没有 %2 列").arg(Table, Name));
    return i;
}

} // namespace

void TOnlineReportUpload::CollectSubUnitIds(TBaseDataCenter &Dc, const QString &UnitID, QStringList &IdList)
{
    Dc.CollectUnitIDs(UnitID, IdList, true, false);
}

bool TOnlineReportUpload::FetchServerUnits(TServerUnitTreeModel &Tree, TreeListNode *Node, const QString &ParentID,
                                           const QString &UserName, const QString &Password)
{
    DataPacket units;
    QString error;
    // The request fills units and error; a non-empty error stops the fetch before the tree is
    // touched.
    RunSelectRequest(QStringLiteral("ctSelectNextsUnitByUserPW"), {ParentID}, {UserName, Password}, error, {&units});
    if (!error.isEmpty()) {
        ShowMsg(error, 2);
        return false;
    }
    // An empty result with no error is reported as a wrong user name or password.
    if (units.isEmpty()) {
        ShowMsg(QStringLiteral("用户名或密码不正确，查询结果为空"), 2);
        return false;
    }
    // A ParentID of "-1" adds the units at the top level of the tree; any other adds them under
    // Node.
    Tree.AddUnits(units, ParentID == QLatin1String("-1") ? nullptr : Node);
    return true;
}

TOnlineReportUpload::Outcome TOnlineReportUpload::Run(const TOnlineReportChoice &Choice)
{
    const Outcome prepared = Prepare(Choice);
    // Every outcome other than Done already showed its message, or was cancelled by the operator.
    if (prepared != Outcome::Done)
        return prepared;
    QString error;
    try {
        // The request takes pointers into DataSets, which nothing changes until the next Prepare,
        // so they stay valid through the call.
        QList<const DataPacket *> sets;
        for (const DataPacket &set : std::as_const(DataSets))
            sets << &set;
        RunReportRequest(QStringLiteral("ctReportDataPerson"), Entries, Parameters, error, sets, TableNames);
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("上传失败，详细：") + DataCenterSql::ErrorText(e), 1);
        return Outcome::Failed;
    }
    if (!error.isEmpty()) {
        ShowMsg(QStringLiteral("上报不成功。\r\n服务器返回信息：") + error, 1);
        // Nothing is marked after a refusal, so the next upload reads the same rows again.
        return Outcome::Refused;
    }
    try {
        MarkSent();
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("上传标志更新不成功，详细：") + DataCenterSql::ErrorText(e), 1);
        // The server accepted the data, but the local marks and server IDs were not stored; a
        // separate outcome lets the caller tell this case apart from a refusal.
        return Outcome::MarkFailed;
    }
    ShowMsg(QStringLiteral("在线上报完成!"), 2);
    return Outcome::Done;
}

TOnlineReportUpload::Outcome TOnlineReportUpload::Prepare(const TOnlineReportChoice &Choice)
{
    // Each run starts from nothing, so no key or data set from an earlier upload is marked or sent
    // again.
    Stop = TOnlineReportStop();
    Entries.clear();
    Parameters.clear();
    TableNames.clear();
    DataSets.clear();
    Updates.clear();
    Sent.clear();

    if (!Choice.HasLocalUnit) {
        ShowMsg(QStringLiteral("请选择本地单位!"), 2);
        return Outcome::Stopped;
    }
    if (!Choice.HasServerUnit) {
        ShowMsg(QStringLiteral("请选择目标单位!"), 2);
        return Outcome::Stopped;
    }
    QStringList entries;
    if (!OnlineReportEntries::BuildEntries(Choice.Tabs, entries, Stop)) {
        ShowMsg(Stop.Message, 2);
        return Outcome::Stopped;
    }

    // Subunits are included only when asked for and when the local unit has any.
    const bool include = Choice.IncludeSub && Choice.LocalHasChildren;
    QString rebuild = include && Choice.Rebuild ? QStringLiteral("1") : QStringLiteral("0");
    // Kind 3 asks the operator; only a rebuild gets the warning about data lost on the server.
    const bool asked = rebuild == QLatin1String("1")
                           ? ShowMsg(QStringLiteral("重新建立服务端子单位树, 会使服务端所有子单位下原有数据丢失，确定吗"), 3)
                           : ShowMsg(QStringLiteral("确要上传吗"), 3);
    if (!asked)
        return Outcome::Cancelled;
    // A rebuild reads every row whether it is marked or not; readUnits may also turn this on.
    bool sendAll = rebuild == QLatin1String("1");

    try {
        QStringList units{Choice.LocalUnitID};
        if (include)
            CollectSubUnitIds(m_dc, Choice.LocalUnitID, units);
        // readUnits returns false only when the operator declines a changed unit mapping, and the
        // partial reads are then dropped.
        if (!readUnits(Choice, units, sendAll, rebuild)) {
            DataSets.clear();
            Updates.clear();
            Sent.clear();
            return Outcome::Cancelled;
        }
        readOrders();
        for (const TOnlineReportTab &tab : Choice.Tabs)
            readTable(tab, units, sendAll);
    } catch (const std::exception &e) {
        DataSets.clear();
        Updates.clear();
        Sent.clear();
        ShowMsg(QStringLiteral("上传失败，详细：") + DataCenterSql::ErrorText(e), 1);
        return Outcome::Failed;
    }
    // These are set only after every read succeeded, so after a failed Prepare they stay empty
    // from the reset.
    Entries = entries;
    TableNames = OnlineReportEntries::TableNames(entries);
    // Parameter order: include flag, local unit, server unit, rebuild flag, server user and
    // password.
    Parameters = {include ? QStringLiteral("1") : QStringLiteral("0"), Choice.LocalUnitID, Choice.ServerUnitID,
                  rebuild, Choice.ServerUserID, Choice.ServerPassword};
    return Outcome::Done;
}

// Reads Head + marks + ')' + Tail for the keys in pieces, binding each piece's keys before Tail's
// values. KeyPieces gets MaxParameters and Tail's value count. The first piece's packet supplies
// the fields, and later pieces add only their rows.
void TOnlineReportUpload::readPieces(const QString &Head, const QStringList &Keys, const TSqlStatement &Tail,
                                     DataPacket &Into)
{
    bool first = true;
    for (const QStringList &piece : KeyPieces(Keys, m_dc.MaxParameters(), int(Tail.Values.size()))) {
        QVariantList values;
        for (const QString &k : piece)
            values << BindText(k);
        values << Tail.Values;
        DataPacket part;
        m_dc.Runner().ReadPacket({Head + ParameterMarks(piece.size()) + u')' + Tail.Sql, values}, part);
        if (first) {
            Into = std::move(part);
            first = false;
        } else {
            Into.rows << part.rows;
        }
    }
}

bool TOnlineReportUpload::readUnits(const TOnlineReportChoice &Choice, const QStringList &Units, bool &SendAll,
                                    QString &Rebuild)
{
    DataPacket set;
    readPieces(QStringLiteral(" select * from org_unit where unit_ID in ("), Units, {}, set);
    const QString table = QStringLiteral("org_unit");
    const int id = requiredField(set, table, QStringLiteral("Unit_ID"));
    const int parent = requiredField(set, table, QStringLiteral("Parent_ID"));
    const int remote = requiredField(set, table, QStringLiteral("Remote_Unit_ID"));
    const int flag = requiredField(set, table, QStringLiteral("flag"));

    // Only the chosen local unit's row is checked. If a different server ID was stored last time
    // and the operator confirms, the upload becomes a rebuild that sends everything.
    for (const QVariantList &row : std::as_const(set.rows)) {
        if (cellText(set, row, id) != Choice.LocalUnitID)
            continue;
        // A blank earlier ID means the unit was never sent, so no question is asked.
        const QString last = TrimText(cellText(set, row, remote));
        if (!last.isEmpty() && last != Choice.ServerUnitID) {
            if (!ShowMsg(QStringLiteral("当前所对应单位编码和上一次不一样，确定选择对应关系是正确的吗"), 3))
                return false;
            SendAll = true;
            Rebuild = QStringLiteral("1");
        }
        break;
    }

    QStringList reported;
    QList<std::pair<QString, QString>> renamed; // unit ID, server ID
    // The edits change the sent copy only: the local rows keep their
    // Parent_ID, and learn their server IDs through the queued updates. The
    // rows as read are kept to be compared at the marking.
    const DataPacket asRead = set;
    // The local unit gets the chosen server unit and parent. Other units get a new GUID as their
    // server ID when everything is sent or when they never had one.
    for (QVariantList &row : set.rows) {
        const QString key = NewGuidText();
        const QString unitID = cellText(set, row, id);
        const QString before = cellText(set, row, remote);
        if (unitID == Choice.LocalUnitID) {
            setCell(set, row, remote, Choice.ServerUnitID);
            setCell(set, row, parent, Choice.ServerParentID);
            if (SendAll)
                setCell(set, row, flag, QStringLiteral("0"));
        } else if (SendAll) {
            setCell(set, row, remote, key);
            setCell(set, row, flag, QStringLiteral("0"));
        } else if (TrimText(before).isEmpty()) {
            setCell(set, row, remote, key);
        }
        const QString after = cellText(set, row, remote);
        // The list takes rows whose flag reads "0" after the edits: every row in a rebuild,
        // otherwise only rows already flagged "0".
        if (cellText(set, row, flag) == QLatin1String("0"))
            reported << unitID;
        // For example, a subunit with a blank Remote_Unit_ID gets a new GUID and is queued for the
        // update.
        if (after != before)
            renamed.append({unitID, after});
    }
    // The reported mark as the other tables get theirs: only on a row still
    // as read. The server IDs are stored whatever the mark: the server now
    // knows the unit by them, and an edited unit goes again under the same.
    if (!reported.isEmpty())
        Sent.append({table, reported, -1, QStringLiteral("Unit_ID"), asRead});
    queueUnitUpdates(renamed);
    DataSets.append(std::move(set));
    return true;
}

// The units' new server IDs, a statement per piece of units rather than one
// per unit.
void TOnlineReportUpload::queueUnitUpdates(const QList<std::pair<QString, QString>> &Units)
{
    // Each unit takes three parameters: two in the case and one in the in-list. For example, a
    // limit of 999 gives 333 units per statement, and a limit of 2 still gives 1.
    const qsizetype piece = qMax(1, m_dc.MaxParameters() / 3);
    for (qsizetype first = 0; first < Units.size(); first += piece) {
        const QList<std::pair<QString, QString>> part = Units.mid(first, piece);
        TSqlStatement st;
        st.Sql = QStringLiteral(" update org_unit set Remote_Unit_ID = case unit_ID");
        for (const auto &[unitID, remote] : part) {
            st.Sql += QStringLiteral(" when ? then ?");
            st.Values << BindText(unitID) << BindText(remote);
        }
        // The else keeps any row the case does not name, and the in-list limits the update to this
        // piece's units.
        st.Sql += QStringLiteral(" else Remote_Unit_ID end where unit_ID in (") + ParameterMarks(part.size()) + u')';
        for (const auto &unit : part)
            st.Values << BindText(unit.first);
        Updates.append(st);
    }
}

void TOnlineReportUpload::readOrders()
{
    DataPacket set;
    // Rows whose flag is not 1, null or empty count as unreported and are sent; all their IDs are
    // queued for marking, even in a rebuild.
    m_dc.Runner().ReadPacket(
        {QStringLiteral(" select * from t_sysorder where (flag <> 1) or (flag is NULL) or (flag = '') order by FType, FTableID "),
         {}},
        set);
    const int id = requiredField(set, QStringLiteral("t_sysorder"), QStringLiteral("ID"));
    QStringList keys;
    for (const QVariantList &row : std::as_const(set.rows))
        keys << cellText(set, row, id);
    queueMarking(QStringLiteral("t_sysorder"), keys);
    DataSets.append(std::move(set));
}

void TOnlineReportUpload::readTable(const TOnlineReportTab &Tab, const QStringList &Units, bool SendAll)
{
    // The name is checked before it is quoted into the SQL below.
    TBaseDataCenter::CheckName(Tab.TableID);
    TSqlStatement tail = OnlineReportEntries::ConditionSql(Tab, m_dc);
    // Without a rebuild only unreported rows are read; the tab's condition text follows after "
    // and ".
    QString sql = SendAll ? QString() : QStringLiteral(" and (flag <> 1 or flag is null or flag = '')");
    if (!tail.Sql.isEmpty())
        sql += QStringLiteral(" and ") + tail.Sql;
    tail.Sql = sql;
    DataPacket set;
    readPieces(QStringLiteral(" select * from ") + m_dc.QuoteName(Tab.TableID) + QStringLiteral(" where ParentID in ("),
               Units, tail, set);
    QStringList keys;
    // An empty result skips the column checks, and queueMarking then queues nothing.
    if (!set.rows.isEmpty()) {
        const int id = requiredField(set, Tab.TableID, QStringLiteral("ID"));
        const int flag = requiredField(set, Tab.TableID, QStringLiteral("flag"));
        // Rows sent again with everything else (a rebuild) are reported already.
        for (const QVariantList &row : std::as_const(set.rows))
            if (TrimText(cellText(set, row, flag)) != QLatin1String("1"))
                keys << cellText(set, row, id);
    }
    queueMarking(Tab.TableID, keys);
    DataSets.append(std::move(set));
}

// The rows that were sent, by their keys, with the data set about to be
// appended that holds them as read.
void TOnlineReportUpload::queueMarking(const QString &Table, const QStringList &Keys)
{
    if (!Keys.isEmpty())
        Sent.append({Table, Keys, DataSets.size()});
}

// Marks the rows of Rows that are still as the upload read them: each read
// again under an exclusive lock (nobody changes it before the commit) and
// compared cell by cell with the row sent. A row saved since (by another
// clerk, or deleted) is left as it is: its unsent mark sends it next time.
void TOnlineReportUpload::markUnchanged(const TSentRows &Rows)
{
    const DataPacket &read = Rows.DataSet < 0 ? Rows.AsRead : DataSets.at(Rows.DataSet);
    const int id = requiredField(read, Rows.Table, Rows.KeyField);
    QHash<QString, const QVariantList *> asRead;
    asRead.reserve(read.rows.size());
    // Rows as read are indexed by key; if a key repeats, the last row replaces the earlier one.
    for (const QVariantList &row : read.rows)
        asRead.insert(cellText(read, row, id), &row);
    const QString key = m_dc.QuoteName(Rows.KeyField);
    QStringList unchanged;
    for (const QStringList &piece : KeyPieces(Rows.Keys, m_dc.MaxParameters(), 0)) {
        QVariantList values;
        for (const QString &k : piece)
            values << BindText(k);
        DataPacket now;
        m_dc.Runner().ReadPacket(m_dc.LockedSelectStatement(Rows.Table, QStringLiteral("*"),
                                                            key + QStringLiteral(" in (") + ParameterMarks(piece.size())
                                                                + u')',
                                                            values, true),
                                 now);
        const int nowID = requiredField(now, Rows.Table, Rows.KeyField);
        for (const QVariantList &row : std::as_const(now.rows)) {
            const QString k = cellText(now, row, nowID);
            // A key that was not read before gives null and is skipped.
            const QVariantList *was = asRead.value(k);
            // The whole row is compared, so any changed cell keeps the row unmarked.
            if (was && *was == row)
                unchanged << k;
        }
    }
    const QString head = QStringLiteral(" update ") + m_dc.QuoteName(Rows.Table) + QStringLiteral(" set flag = 1 where ")
                         + key + QStringLiteral(" in (");
    // Only keys found unchanged are set to 1; with none left, no update runs.
    for (const QStringList &piece : KeyPieces(unchanged, m_dc.MaxParameters(), 0)) {
        TSqlStatement st{head + ParameterMarks(piece.size()) + u')', {}};
        for (const QString &k : piece)
            st.Values << BindText(k);
        m_dc.ExecSql(st.Sql, st.Values);
    }
}

void TOnlineReportUpload::MarkSent()
{
    // With nothing queued, no transaction is opened.
    if (Updates.isEmpty() && Sent.isEmpty())
        return;
    TTransactionScope scope(m_dc);
    // The marks first: each compares its rows as read with the rows as they
    // are, before the server IDs below change a unit row.
    for (const TSentRows &rows : std::as_const(Sent))
        markUnchanged(rows);
    // Each update is sent and the next one written while the server runs it.
    qsizetype next = 0;
    // Returning false ends the sequence. Each update is recorded with RecordSql before it is
    // handed over to run.
    m_dc.Runner().RunSequence([&](TSqlStatement &St, QString &Recorded) {
        if (next >= Updates.size())
            return false;
        St = Updates.at(next++);
        m_dc.RecordSql(St.Sql, St.Values, St.HasSecrets);
        Recorded.clear();
        return true;
    });
    // The commit comes only after every mark and update ran; an exception from either leaves the
    // scope without reaching it.
    scope.Commit();
}
