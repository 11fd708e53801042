// The data centre's part of the person import from workbooks: the importable
// pages, and the checks, deletes and inserts of the imported rows.

#include "TBaseDataCenter.h"

#include "CommonHelpers.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TSysVar.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <deque>
#include <limits>
#include <numeric>
#include <vector>

using DataCenterSql::BindText;
using DataCenterSql::KeyPieces;
using DataCenterSql::ParameterMarks;
using PersonImport::TArrImportPerson;
using PersonImport::TImportPerson;
using PersonImport::TShowField;
using PersonImport::TSQLInfo;

bool TBaseDataCenter::LoadImportPages(TArrImportPerson &Pages)
{
    Pages.clear();
    try {
        TArrImportPerson pages;
        {
            TQueryCloser closer(FQuery);
            OpenSql(QStringLiteral("select pageCode,pageName from xspagenation where flag1=3 and pagelevel=2 order by sort"));
            while (FQuery.next()) {
                TImportPerson p;
                p.pageCode = FQuery.value(0).toString();
                p.pageName = ToHalfWidth(FQuery.value(1).toString());
                pages.append(p);
            }
        }
        for (TImportPerson &p : pages) {
            TQueryCloser closer(FQuery);
            OpenSql(QStringLiteral(" select a.tableID,a.fieldID,a.textName,a.Type, b.saveRequired,b.dicID "
                                   " from xslistnation a, xstableitem b "
                                   " where a.tableID=b.tableID and a.fieldID=b.fieldID and a.pagecode=? and a.type<>3"
                                   " order by a.sort"),
                    {p.pageCode});
            while (FQuery.next()) {
                TShowField f;
                f.tableID = FQuery.value(0).toString();
                f.fieldID = FQuery.value(1).toString();
                f.textName = ToHalfWidth(FQuery.value(2).toString());
                f.type = FQuery.value(3).toString();
                f.saveRequired = FQuery.value(4).toString();
                f.DicID = FQuery.value(5).toString();
                p.Fields.append(f);
            }
        }
        Pages = pages;
        return true;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("读取配置出错! 详细:\r\n") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

void TBaseDataCenter::CleanCellText(QString &Text)
{
    Text.remove(u'\r');
    Text.remove(u'\n');
    Text.remove(u' ');
    Text.remove(u',');
}

bool TBaseDataCenter::PersonRowExists(const QString &TableID, const QString &ParentID, const QString &PersonID)
{
    CheckName(TableID);
    QSqlQuery q = OpenForwardOnly(QStringLiteral("SELECT 1 FROM ") + QuoteName(TableID)
                                      + QStringLiteral(" WHERE PARENTID=? AND PERSONID=?"),
                                  {BindText(ParentID), BindText(PersonID)});
    return q.next();
}

void TBaseDataCenter::DeletePersonRow(const QString &TableID, const QString &ParentID, const QString &PersonID)
{
    CheckName(TableID);
    ExecSqlOn(QStringLiteral("DELETE FROM ") + QuoteName(TableID) + QStringLiteral(" WHERE PARENTID=? AND PERSONID=?"),
              FQuery2, QString(), {BindText(ParentID), BindText(PersonID)});
}

namespace {

// The persons of one check or delete: the client holds every value bound to a
// statement while it runs, so an import of many persons checks them a few
// thousand at a time and stays light; the round trips stay few.
constexpr int PersonKeysPerStatement = 10000;

// The keys sorted, each once (as they are spelt: compared exactly).
QStringList sortedKeys(QStringList Keys)
{
    std::sort(Keys.begin(), Keys.end());
    Keys.erase(std::unique(Keys.begin(), Keys.end()), Keys.end());
    return Keys;
}

} // namespace

bool TBaseDataCenter::unitPersonsAmong(const QString &TableID, const QString &ParentID, const QStringList &Wanted)
{
    // One more than Wanted can hold tells that the unit has others.
    const int limit = int(qMin<qsizetype>(Wanted.size(), std::numeric_limits<int>::max() - 1)) + 1;
    bool among = true;
    int read = 0;
    Runner().ReadRows(UnitPersonsLockedStatement(TableID, ParentID, limit), [&](const TSqlRow &Row) {
        ++read;
        // Keys are compared exactly: one the server would take for another
        // (spelt in another case) leaves the delete to the keys.
        if (among && !std::binary_search(Wanted.cbegin(), Wanted.cend(), Row.Text(0)))
            among = false;
    });
    return among && read < limit;
}

QStringList TBaseDataCenter::PersonsWithRows(const QString &TableID, const QString &ParentID,
                                             const QStringList &PersonIDs)
{
    CheckName(TableID);
    if (PersonIDs.isEmpty())
        return {};
    QStringList found;
    QSet<QString> seen;
    const QStringList keys = sortedKeys(PersonIDs);
    for (const QStringList &piece : KeyPieces(keys, qMin(MaxParameters(), PersonKeysPerStatement + 1), 1)) {
        QVariantList values{BindText(ParentID)};
        for (const QString &k : piece)
            values << BindText(k);
        // Straight from the client library: a person number each, no value
        // objects made for them.
        Runner().ReadRows({QStringLiteral("SELECT DISTINCT PERSONID FROM ") + QuoteName(TableID)
                               + QStringLiteral(" WHERE PARENTID=? AND PERSONID IN (") + ParameterMarks(piece.size())
                               + u')',
                           values},
                          [&](const TSqlRow &Row) {
                              QString k = Row.Text(0);
                              if (!seen.contains(k)) {
                                  seen.insert(k);
                                  found << std::move(k);
                              }
                          });
    }
    return found;
}

bool TBaseDataCenter::DeletePersonRows(const QString &TableID, const QString &ParentID, const QStringList &PersonIDs)
{
    CheckName(TableID);
    if (PersonIDs.isEmpty())
        return false;
    // When every person the unit has in the table is one of PersonIDs, one
    // delete of the unit's rows removes the same rows, and the server walks
    // one range instead of looking each key up. The persons are read with
    // locks, so no other session's row can slip in before the delete.
    const QStringList keys = sortedKeys(PersonIDs);
    if (unitPersonsAmong(TableID, ParentID, keys)) {
        ExecSqlOn(QStringLiteral("DELETE FROM ") + QuoteName(TableID) + QStringLiteral(" WHERE PARENTID=?"), FQuery2,
                  QString(), {BindText(ParentID)});
        return true;
    }
    for (const QStringList &piece : KeyPieces(keys, qMin(MaxParameters(), PersonKeysPerStatement + 1), 1)) {
        QVariantList values{BindText(ParentID)};
        for (const QString &k : piece)
            values << BindText(k);
        ExecSqlOn(QStringLiteral("DELETE FROM ") + QuoteName(TableID)
                      + QStringLiteral(" WHERE PARENTID=? AND PERSONID IN (") + ParameterMarks(piece.size()) + u')',
                  FQuery2, QString(), values);
    }
    return false;
}

namespace {

// How the rows of one entry are written: the columns any row writes, in order
// of first use, the standard ones last.
struct TImportedTableForm
{
    QString head; // "insert into t (a,b,...) values "
    QHash<QString, int> position; // lower-case name -> index in columns
    int width = 0;
    int standardAt = 0;
};

} // namespace

void TBaseDataCenter::InsertImportedRows(const QString &ParentID, const QList<TImportedRows> &Tables,
                                         const std::function<void(qsizetype Entry)> &Done, TImportedRowsState *State)
{
    bool given = false;
    InsertImportedRowParts(
        ParentID,
        [&](QList<TImportedRows> &Part) {
            if (given)
                return false;
            given = true;
            Part = Tables;
            return true;
        },
        [&](qsizetype, qsizetype Entry) {
            if (Done)
                Done(Entry);
        },
        State);
}

void TBaseDataCenter::InsertImportedRowParts(const QString &ParentID,
                                             const std::function<bool(QList<TImportedRows> &Tables)> &NextPart,
                                             const std::function<void(qsizetype Part, qsizetype Entry)> &Done,
                                             TImportedRowsState *State)
{
    static const QStringList Standard{QStringLiteral("ID"), QStringLiteral("flag"), QStringLiteral("flag1"),
                                      QStringLiteral("cDate"), QStringLiteral("sort")};
    const auto formOf = [&](const TImportedRows &Entry) {
        TImportedTableForm f;
        QStringList columns;
        const auto add = [&](const QString &c) {
            const QString key = c.toLower();
            if (f.position.contains(key))
                return;
            CheckName(c);
            f.position.insert(key, int(columns.size()));
            columns << c;
        };
        // Rows of one sheet mostly write the same columns: each new list is
        // looked at once.
        const QStringList *previous = nullptr;
        for (const TSQLInfo *r : Entry.Rows) {
            if (previous && *previous == r->Columns)
                continue;
            previous = &r->Columns;
            for (const QString &c : r->Columns)
                if (!Standard.contains(c, Qt::CaseInsensitive))
                    add(c);
        }
        for (const QString &c : Standard)
            add(c);
        f.width = int(columns.size());
        f.standardAt = f.width - int(Standard.size());
        f.head = QStringLiteral("insert into ") + QuoteName(Entry.TableID) + QStringLiteral(" (");
        for (int c = 0; c < f.width; ++c)
            f.head += (c ? QStringLiteral(",") : QString()) + QuoteName(columns.at(c));
        f.head += QStringLiteral(") values ");
        return f;
    };

    TImportedRowsState local;
    TImportedRowsState &state = State ? *State : local;
    QHash<QString, qlonglong> &sorts = state.Sorts;
    if (!state.Now.isValid())
        state.Now = QDateTime::currentDateTime();
    const QDateTime now = state.Now;

    // The part being written and where its entries stand among all the
    // entries taken (each entry of each part has one number, in order).
    QList<TImportedRows> tables;
    qsizetype part = -1;
    qsizetype offset = 0;
    qsizetype taken = 0;
    // The parts whose entries are not all reported done: number, first entry, size.
    struct Taken
    {
        qsizetype Part, First, Size;
    };
    std::deque<Taken> unreported;
    // Every table's name is checked and its next sort read before the first
    // insert of a part goes out: no other statement may run while inserts are
    // on their way. While they are (InFlight), a part whose sort must be read
    // is left to wait for them: false, nothing read.
    const auto prepare = [&](bool InFlight) {
        for (const TImportedRows &e : std::as_const(tables)) {
            CheckName(e.TableID);
            const QString key = e.TableID.toLower();
            if (e.Rows.isEmpty() || sorts.contains(key))
                continue;
            if (InFlight && !e.UnitHasNone)
                return false;
            sorts.insert(key, e.UnitHasNone ? 1 : NextSortNumber(e.TableID, ParentID).toLongLong());
        }
        return true;
    };
    // The next part (its rows are the part before's no more); false when none is left.
    const auto take = [&] {
        tables.clear();
        if (!NextPart(tables))
            return false;
        ++part;
        offset = taken;
        taken += tables.size();
        unreported.push_back({part, offset, tables.size()});
        return true;
    };

    qsizetype entry = -1;
    qsizetype first = 0;
    qsizetype lastWithRows = -1; // of the part
    TImportedTableForm form;
    qlonglong *sort = nullptr;
    int batch = 1;
    std::vector<int> slot;
    const QStringList *slotOf = nullptr; // the column list slot was made for
    // For each statement sent and not yet answered: the entry it ends (its
    // number among all), or -1. The last insert of a part ends the part's
    // entries without rows after it too.
    std::deque<qsizetype> ends;
    // A part to write once the inserts on their way are answered (its sorts
    // to be read), and what went wrong taking the next part while they were:
    // it passes on once they are answered, as it would have after them.
    bool waiting = false;
    std::exception_ptr failedTaking;
    const auto begin = [&] {
        entry = -1;
        first = 0;
        lastWithRows = -1;
        for (qsizetype e = 0; e < tables.size(); ++e)
            if (!tables.at(e).Rows.isEmpty())
                lastWithRows = e;
    };
    const auto next = [&](TSqlStatement &St, QString &Recorded) {
        while (entry < 0 || first >= tables.at(entry).Rows.size()) {
            if (++entry >= tables.size()) {
                // The part is made: the next one is taken while the server
                // runs its last insert.
                try {
                    if (!take())
                        return false;
                    if (!prepare(true)) {
                        waiting = true;
                        return false;
                    }
                } catch (...) {
                    failedTaking = std::current_exception();
                    return false;
                }
                begin();
                continue;
            }
            first = 0;
            if (tables.at(entry).Rows.isEmpty())
                continue;
            form = formOf(tables.at(entry));
            sort = &sorts[tables.at(entry).TableID.toLower()];
            batch = qMax(1, qMin(qMin(ImportBatchRows, MaxRowsPerInsert()), MaxParameters() / form.width));
            slot.assign(size_t(form.width), -1);
            slotOf = nullptr;
        }
        const QList<const TSQLInfo *> &all = tables.at(entry).Rows;
        const int rows = int(qMin<qsizetype>(batch, all.size() - first));
        const int width = form.width;
        St.Sql = form.head;
        St.Sql.reserve(form.head.size() + qsizetype(rows) * width * 2 + rows * 3);
        St.Values.clear();
        St.Values.reserve(qsizetype(rows) * width);
        for (int r = 0; r < rows; ++r) {
            const TSQLInfo *row = all.at(first + r);
            if (!slotOf || *slotOf != row->Columns) {
                slotOf = &row->Columns;
                std::fill(slot.begin(), slot.end(), -1);
                for (qsizetype k = 0; k < row->Columns.size(); ++k) {
                    const int c = form.position.value(row->Columns.at(k).toLower(), -1);
                    if (c >= 0 && c < form.standardAt)
                        slot[size_t(c)] = int(k);
                }
            }
            St.Sql += r ? QStringLiteral(",(") : QStringLiteral("(");
            for (int c = 0; c < width; ++c) {
                if (c)
                    St.Sql += u',';
                if (c >= form.standardAt) {
                    St.Sql += u'?';
                    switch (c - form.standardAt) {
                    case 0: St.Values << NewGuidText(); break;
                    case 1:
                    case 2: St.Values << 0; break;
                    case 3: St.Values << now; break;
                    default: St.Values << (*sort)++; break;
                    }
                } else if (slot[size_t(c)] >= 0 && slot[size_t(c)] < row->Values.size()) {
                    St.Sql += u'?';
                    St.Values << row->Values.at(slot[size_t(c)]);
                } else {
                    // Left out by this row: the column keeps its default.
                    St.Sql += QStringLiteral("DEFAULT");
                }
            }
            St.Sql += u')';
        }
        first += rows;
        ends.push_back(first < all.size() ? -1 : offset + (entry == lastWithRows ? tables.size() - 1 : entry));
        Recorded = SysVar.IsDebugMode() ? form.head + QStringLiteral("(...) x %1 rows").arg(rows) : QString();
        return true;
    };
    // Entries are done in order: an entry without rows with the one before it.
    qsizetype reported = 0;
    const auto doneUpTo = [&](qsizetype Last) {
        for (; reported <= Last; ++reported) {
            while (!unreported.empty() && reported >= unreported.front().First + unreported.front().Size)
                unreported.pop_front();
            if (Done && !unreported.empty())
                Done(unreported.front().Part, reported - unreported.front().First);
        }
    };
    const auto answered = [&] {
        const qsizetype ended = ends.front();
        ends.pop_front();
        if (ended >= 0)
            doneUpTo(ended);
    };
    if (!take())
        return;
    prepare(false);
    begin();
    for (;;) {
        m_runner.RunSequence(next, answered);
        if (failedTaking)
            std::rethrow_exception(failedTaking);
        if (!waiting)
            break;
        waiting = false;
        prepare(false);
        begin();
    }
    doneUpTo(taken - 1);
}

QHash<QString, TBaseDataCenter::TDicItems> TBaseDataCenter::GetDicItemLists(const QStringList &DicIDs)
{
    QHash<QString, TDicItems> out;
    for (const QStringList &piece : KeyPieces(DicIDs, MaxParameters(), 0)) {
        QVariantList values;
        for (const QString &k : piece)
            values << BindText(k);
        const QString marks = ParameterMarks(piece.size());
        // Only a dictionary that xsdic holds has items, as in GetDicItemList's join.
        QHash<QString, QString> described;
        Runner().ReadRows({QStringLiteral("select dicID, dicDescription from xsdic where dicID in (") + marks
                               + u')',
                           values},
                          [&](const TSqlRow &Row) { described.insert(Row.Text(0).toLower(), Row.Text(1)); });
        if (described.isEmpty())
            continue;
        // The items come in the primary key's order, which the server reads
        // without sorting (sorting thousands of items by rootFlag on the
        // server cost more than the rest of the read); GetDicItemList's order
        // by rootFlag, then dicItemID, is made here by a stable sort on
        // rootFlag (NULL first, as the server sorts it). The joined text is
        // built by the server; an item without a text joins to NULL and is
        // left out, as in GetDicItemList.
        struct Reading
        {
            TDicItems *Dic = nullptr;
            std::vector<qint64> *Flags = nullptr;
        };
        QHash<QString, std::vector<qint64>> flags;
        QByteArray lastID;
        Reading current;
        Runner().ReadRows({QStringLiteral("select dicID, rootFlag, concat(dicItemID, '|', dicItemIllus) from xsdicitem"
                                          " where dicID in (")
                               + marks + QStringLiteral(") order by dicID, dicItemID"),
                           values},
                          [&](const TSqlRow &Row) {
                              const QByteArray id = Row.Bytes(0);
                              if (id != lastID || !current.Flags) {
                                  lastID = id;
                                  const QString key = QString::fromUtf8(id).toLower();
                                  const auto d = described.constFind(key);
                                  if (d == described.constEnd()) {
                                      current = {};
                                      return;
                                  }
                                  auto it = out.find(key);
                                  if (it == out.end())
                                      it = out.insert(key, TDicItems{d.value(), {}});
                                  current = {&it.value(), &flags[key]};
                              }
                              if (Row.IsNull(2))
                                  return;
                              bool isNumber = false;
                              const qint64 flag = Row.Integer(1, &isNumber);
                              current.Dic->Items.append(Row.Text(2));
                              current.Flags->push_back(isNumber ? flag : std::numeric_limits<qint64>::min());
                          });
        for (auto it = flags.begin(); it != flags.end(); ++it) {
            const std::vector<qint64> &f = it.value();
            if (std::is_sorted(f.begin(), f.end()))
                continue;
            std::vector<qsizetype> order(f.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&f](qsizetype a, qsizetype b) { return f[a] < f[b]; });
            QStringList &items = out[it.key()].Items;
            QStringList sorted;
            sorted.reserve(items.size());
            for (const qsizetype i : order)
                sorted.append(std::move(items[i]));
            items = std::move(sorted);
        }
    }
    return out;
}
