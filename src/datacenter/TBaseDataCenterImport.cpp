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
        // The joined text is built by the server; an item without a text
        // joins to NULL and is left out, as in GetDicItemList.
        Runner().ReadRows({QStringLiteral("select a.dicID, a.dicDescription, concat(b.dicItemID, '|', b.dicItemIllus)"
                                          " from xsdic a inner join xsdicitem b on a.dicID = b.dicID"
                                          " where b.dicID in (")
                               + ParameterMarks(piece.size()) + QStringLiteral(") order by b.dicID, b.rootFlag, b.dicItemID"),
                           values},
                          [&](const TSqlRow &Row) {
                              TDicItems &d = out[Row.Text(0).toLower()];
                              if (d.Items.isEmpty() && d.Description.isEmpty())
                                  d.Description = Row.Text(1);
                              if (!Row.IsNull(2))
                                  d.Items.append(Row.Text(2));
                          });
    }
    return out;
}
