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

QStringList TBaseDataCenter::PersonsWithRows(const QString &TableID, const QString &ParentID,
                                             const QStringList &PersonIDs)
{
    CheckName(TableID);
    QStringList found;
    QSet<QString> seen;
    for (const QStringList &piece : KeyPieces(PersonIDs, MaxParameters(), 1)) {
        QVariantList values{BindText(ParentID)};
        for (const QString &k : piece)
            values << BindText(k);
        QSqlQuery q = OpenForwardOnly(QStringLiteral("SELECT DISTINCT PERSONID FROM ") + QuoteName(TableID)
                                          + QStringLiteral(" WHERE PARENTID=? AND PERSONID IN (")
                                          + ParameterMarks(piece.size()) + u')',
                                      values);
        while (q.next()) {
            const QString k = q.value(0).toString();
            if (!seen.contains(k)) {
                seen.insert(k);
                found << k;
            }
        }
    }
    return found;
}

void TBaseDataCenter::DeletePersonRows(const QString &TableID, const QString &ParentID, const QStringList &PersonIDs)
{
    CheckName(TableID);
    for (const QStringList &piece : KeyPieces(PersonIDs, MaxParameters(), 1)) {
        QVariantList values{BindText(ParentID)};
        for (const QString &k : piece)
            values << BindText(k);
        ExecSqlOn(QStringLiteral("DELETE FROM ") + QuoteName(TableID)
                      + QStringLiteral(" WHERE PARENTID=? AND PERSONID IN (") + ParameterMarks(piece.size()) + u')',
                  FQuery2, QString(), values);
    }
}

void TBaseDataCenter::InsertImportedRows(const QString &TableID, const QString &ParentID,
                                         const QList<const TSQLInfo *> &Rows)
{
    if (Rows.isEmpty())
        return;
    CheckName(TableID);
    static const QStringList Standard{QStringLiteral("ID"), QStringLiteral("flag"), QStringLiteral("flag1"),
                                      QStringLiteral("cDate"), QStringLiteral("sort")};
    // Every column any row writes, in order of first use, the standard ones last.
    QStringList columns;
    QHash<QString, int> position; // lower-case name -> index in columns
    const auto add = [&](const QString &c) {
        const QString key = c.toLower();
        if (position.contains(key))
            return;
        CheckName(c);
        position.insert(key, int(columns.size()));
        columns << c;
    };
    // Rows of one sheet mostly write the same columns: each new list is
    // looked at once.
    const QStringList *previous = nullptr;
    for (const TSQLInfo *r : Rows) {
        if (previous && *previous == r->Columns)
            continue;
        previous = &r->Columns;
        for (const QString &c : r->Columns)
            if (!Standard.contains(c, Qt::CaseInsensitive))
                add(c);
    }
    for (const QString &c : Standard)
        add(c);
    const int width = int(columns.size());
    const int standardAt = width - int(Standard.size());

    qlonglong sort = NextSortNumber(TableID, ParentID).toLongLong();
    const QDateTime now = QDateTime::currentDateTime();
    QString head = QStringLiteral("insert into ") + QuoteName(TableID) + QStringLiteral(" (");
    for (int c = 0; c < width; ++c)
        head += (c ? QStringLiteral(",") : QString()) + QuoteName(columns.at(c));
    head += QStringLiteral(") values ");

    const int batch = qMax(1, qMin(MaxRowsPerInsert(), MaxParameters() / width));
    const qsizetype total = Rows.size();
    std::vector<int> slot(static_cast<size_t>(width));
    const QStringList *slotOf = nullptr; // the column list slot was made for
    for (qsizetype first = 0; first < total; first += batch) {
        const int rows = int(qMin<qsizetype>(batch, total - first));
        TSqlStatement st;
        st.Sql = head;
        st.Sql.reserve(head.size() + qsizetype(rows) * width * 2 + rows * 3);
        st.Values.reserve(qsizetype(rows) * width);
        for (int r = 0; r < rows; ++r) {
            const TSQLInfo *row = Rows.at(first + r);
            if (!slotOf || *slotOf != row->Columns) {
                slotOf = &row->Columns;
                std::fill(slot.begin(), slot.end(), -1);
                for (qsizetype k = 0; k < row->Columns.size(); ++k) {
                    const int c = position.value(row->Columns.at(k).toLower(), -1);
                    if (c >= 0 && c < standardAt)
                        slot[size_t(c)] = int(k);
                }
            }
            st.Sql += r ? QStringLiteral(",(") : QStringLiteral("(");
            for (int c = 0; c < width; ++c) {
                if (c)
                    st.Sql += u',';
                if (c >= standardAt) {
                    st.Sql += u'?';
                    switch (c - standardAt) {
                    case 0: st.Values << NewGuidText(); break;
                    case 1:
                    case 2: st.Values << 0; break;
                    case 3: st.Values << now; break;
                    default: st.Values << sort++; break;
                    }
                } else if (slot[size_t(c)] >= 0 && slot[size_t(c)] < row->Values.size()) {
                    st.Sql += u'?';
                    st.Values << row->Values.at(slot[size_t(c)]);
                } else {
                    // Left out by this row: the column keeps its default.
                    st.Sql += QStringLiteral("DEFAULT");
                }
            }
            st.Sql += u')';
        }
        if (SysVar.IsDebugMode())
            RecordSql(head + QStringLiteral("(...) x %1 rows").arg(rows));
        m_runner.RunUnrecorded(FQuery2, st);
    }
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
