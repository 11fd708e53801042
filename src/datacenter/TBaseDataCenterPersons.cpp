// Person records of the person pages: reading a person's rows and a unit's
// person list into the page configuration, the statement of a page's search
// bar, the save of one page from the record dialog, row and person deletes
// with the change orders of reported rows, and moves to another unit.

#include "TBaseDataCenter.h"

#include "CommonHelpers.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "SheetHelpers.h"
#include "TCurInfo.h"
#include "TFieldEditor.h"
#include "TPersionInfoManager.h"
#include "TQueryConfig.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TSysVar.h"
#include "TrimText.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QSqlRecord>
#include <typeinfo>

namespace {

using DataCenterSql::BindText;
using DataCenterSql::KeyPieces;
using DataCenterSql::ParameterMarks;

bool isOrgUnit(const QString &TableID)
{
    return TableID.compare(QLatin1String("org_unit"), Qt::CaseInsensitive) == 0;
}

const QDateTime &zeroDate()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

// A cell's text form as the record dialog's editors read it back: dates as
// the shared reader gives them (the date alone at midnight), times as
// "hh:mm:ss", and decimals in their shortest form ("3.50" reads "3.5"),
// which the other lists do not need.
QString cellText(const TSqlRow &Row, int Column, bool Decimal)
{
    const QString text = Row.Text(Column, DataCenterSql::DateForm::DateAtMidnight);
    return Decimal ? ShortestDecimalText(text) : text;
}

enum class ColumnKind { Blob, Unchanged, Trimmed };

// A cell as the person-page load keeps it: the one conversion the load and
// the check of a row changed since it was loaded both use.
QString cellOfKind(const TSqlRow &R, int Column, ColumnKind Kind, bool Decimal)
{
    switch (Kind) {
    case ColumnKind::Blob: return R.IsNull(Column) ? QString() : StreamToHex(R.Bytes(Column));
    case ColumnKind::Unchanged: return cellText(R, Column, Decimal);
    case ColumnKind::Trimmed: break;
    }
    return TrimText(cellText(R, Column, Decimal));
}

// Reads every row of the statement into Table as the server sends them, each
// column converted by its kind (decided once, from the first row's names).
template <typename KindOf>
void readRows(TBaseDataCenter &Dc, const TSqlStatement &Statement, TQvPersonTable &Table, KindOf kindOf,
              const std::function<void()> &Meanwhile = {})
{
    Table.Columns.clear();
    Table.Rows.clear();
    TArray columns;
    QList<ColumnKind> kinds;
    QList<bool> decimals;
    Dc.Runner().ReadRows(Statement, [&](const TSqlRow &R) {
        const int count = R.Count();
        if (kinds.size() != count) {
            for (int c = 0; c < count; ++c) {
                columns << R.Name(c);
                kinds << kindOf(columns.last());
                decimals << R.IsDecimal(c);
            }
        }
        TArray row;
        row.reserve(count);
        for (int c = 0; c < count; ++c)
            row << cellOfKind(R, c, kinds.at(c), decimals.at(c));
        Table.Rows.append(row);
    }, QString(), true, Meanwhile);
    if (!Table.Rows.isEmpty())
        Table.Columns = columns;
}

// How the person-page load reads the column Name of page PageIndex.
ColumnKind loadedKind(const TPersionInfoManager &Manager, int PageIndex, const QString &Name)
{
    const TQvPersonField *f = Manager.FindField(Name, PageIndex);
    const QString type = f ? f->DispType.toLower() : QString();
    if (type == QLatin1String("blob"))
        return ColumnKind::Blob;
    if (type == QLatin1String("mediumtext"))
        return ColumnKind::Unchanged;
    return ColumnKind::Trimmed;
}

QList<const TQvPersonField *> fieldsOn(const TQvPersonPage &Page, const QString &TableID)
{
    QList<const TQvPersonField *> out;
    for (const TQvPersonField *f : Page.Fields)
        if (f->tableID == TableID)
            out << f;
    return out;
}

// The join alias of a dictionary field.
QString dicAlias(const QString &FieldID)
{
    return QStringLiteral("xsdicitem") + FieldID;
}

// The select list, joins and bound dictionary IDs of one table of a page.
struct TableSelect
{
    QStringList items;
    QString joins;
    QVariantList values;
    QString type; // the type of the table's last field
};

TableSelect tableSelect(const TBaseDataCenter &Dc, const TQvPersonPage &Page, const QString &TableID, bool FieldItems,
                        bool DicTexts, bool PictureFlags = false)
{
    TableSelect s;
    TBaseDataCenter::CheckName(TableID);
    const QString t = Dc.QuoteName(TableID);
    QSet<QString> aliases;
    for (const TQvPersonField *f : fieldsOn(Page, TableID)) {
        TBaseDataCenter::CheckName(f->fieldID);
        const QString column = t + u'.' + Dc.QuoteName(f->fieldID);
        const bool dic = !f->dicID.isEmpty();
        if (PictureFlags && (f->OtherType == QLatin1String("1") || f->type == QLatin1String("4"))) {
            // A list shows only whether a picture is stored: its bytes are never read.
            s.items << QStringLiteral("(case when ") + column + QStringLiteral(" is null then 0 else 1 end) ")
                           + Dc.QuoteName(f->fieldID);
            s.type = f->type;
            continue;
        }
        if (FieldItems || !dic)
            s.items << column;
        if (dic && DicTexts) {
            const QString alias = dicAlias(f->fieldID);
            if (!aliases.contains(alias.toLower())) {
                aliases.insert(alias.toLower());
                const QString a = Dc.QuoteName(alias);
                s.items << a + QStringLiteral(".dicItemIllus ") + Dc.QuoteName(f->fieldID + QStringLiteral("_DIC"));
                s.joins += QStringLiteral(" left join (select dicItemID, dicItemIllus from xsdicitem where dicID=?) ")
                           + a + QStringLiteral(" on ") + column + u'=' + a + QStringLiteral(".dicItemID ");
                s.values << f->dicID;
            }
        }
        s.type = f->type;
    }
    return s;
}

QStringList keyItems(const TBaseDataCenter &Dc, const QString &TableID)
{
    const QString t = Dc.QuoteName(TableID);
    return {t + u'.' + Dc.QuoteName(QStringLiteral("personID")), t + u'.' + Dc.QuoteName(QStringLiteral("unitID")),
            t + u'.' + Dc.QuoteName(QStringLiteral("parentID")),
            t + u'.' + Dc.QuoteName(QStringLiteral("ID")) + u' ' + Dc.QuoteName(TableID + QStringLiteral("_ID"))};
}

TPersionInfoManager *manager()
{
    return SysVar.PersionInfoManager;
}

const TQvPersonPage *pageAt(int PageIndex)
{
    TPersionInfoManager *m = manager();
    if (!m || PageIndex < 0 || PageIndex >= m->Pages.size())
        return nullptr;
    return m->Pages.at(PageIndex);
}

// Whether some field of the page on the table is written by a save.
bool PageSavesTable(const TQvPersonPage &Page, const QString &TableID)
{
    for (const TQvPersonField *f : Page.Fields)
        if (f->tableID == TableID && f->saveflag == QLatin1String("1"))
            return true;
    return false;
}

// The field of the page whose item ID is the tag.
const TQvPersonField *FindPageFieldByTag(const TQvPersonPage &Page, int Tag)
{
    const QString id = QString::number(Tag);
    for (const TQvPersonField *f : Page.Fields)
        if (f->ID == id)
            return f;
    return nullptr;
}

// The key of row RowIndex of the table's loaded rows; empty when there is none.
QString GetEditedRowID(const TQvPersonTable &Table, int RowIndex)
{
    const qsizetype column = Table.Columns.indexOf(Table.tableID + QStringLiteral("_ID"));
    if (column < 0 || RowIndex < 0 || RowIndex >= Table.Rows.size())
        return QString();
    const TArray &row = Table.Rows.at(RowIndex);
    return column < row.size() ? row.at(column) : QString();
}

// A searched value replaces the typed one in a field that is a condition of
// the page's searcher, when the search bar holds a value for it.
QString GetConditionValue(const TQvPersonPage &Page, const QString &TableID, int Tag, const QString &Value,
                          const TQueryConfig &QueryConfig)
{
    const QString id = QString::number(Tag);
    const TQvPersonField *field = nullptr;
    for (const TQvPersonField *f : Page.Fields)
        if (f->tableID == TableID && f->ID == id) {
            field = f;
            break;
        }
    if (!field)
        return Value;
    for (const TWhereRecord &w : QueryConfig.Wheres)
        if (w.fieldID == field->fieldID)
            return w.value.isEmpty() ? Value : w.value;
    return Value;
}

// The picture as JPEG data: JPEG bytes as they are, other pictures converted.
QByteArray jpegOf(const QByteArray &Picture)
{
    if (Picture.startsWith("\xFF\xD8\xFF"))
        return Picture;
    QImage image;
    if (!image.loadFromData(Picture))
        throw EDatabaseError(QStringLiteral("图片转换错误: 无法读取图片"));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", StoredJpegQuality))
        throw EDatabaseError(QStringLiteral("图片转换错误: 无法转换为 JPEG"));
    return out;
}

// The columns of one row to write, in order; a later value of the same
// column (any case) replaces the earlier one.
class RowValues
{
public:
    void set(const QString &Column, const QVariant &Value)
    {
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns.at(i).compare(Column, Qt::CaseInsensitive) == 0) {
                m_values[i] = Value;
                return;
            }
        m_columns << Column;
        m_values << Value;
    }
    const QStringList &columns() const { return m_columns; }
    const QVariantList &values() const { return m_values; }

private:
    QStringList m_columns;
    QVariantList m_values;
};

// How a person page's read takes each column: a picture as hexadecimal
// text, a memo as stored, anything else trimmed.
std::function<ColumnKind(const QString &)> pageColumnKind(const TPersionInfoManager &M, int PageIndex)
{
    return [&M, PageIndex](const QString &name) { return loadedKind(M, PageIndex, name); };
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// The text a control hands the save for its field (a searched value in place
// of a typed one where the page's searcher has it).
QString savedText(const TQvPersonPage &Page, const TQvPersonField &Field, const TFieldEditor &Control,
                  const TQueryConfig &QueryConfig)
{
    if (Control.EditorKind() == TFieldEditor::Memo)
        return Control.Text();
    return GetConditionValue(Page, Field.tableID, Control.Tag(), TrimText(Control.Text()), QueryConfig);
}

// The day a date control holds: its date, else its text read as a date.
QDateTime savedDate(const TFieldEditor &Control)
{
    const QDateTime d = Control.DateValue();
    if (d.isValid())
        return d;
    QDate day;
    return ReadDateText(Control.Text(), &day) == DateReading::Day ? QDateTime(day, QTime(0, 0)) : QDateTime();
}

// A date column's text as a date-time: a typed day, or a date-time as the
// data centre's own texts carry one ("yyyy-MM-dd hh:mm:ss"); invalid when it
// is neither.
QDateTime textDateTime(const QString &Text)
{
    QDate day;
    if (ReadDateText(Text, &day) == DateReading::Day)
        return QDateTime(day, QTime(0, 0));
    return QDateTime::fromString(TrimText(Text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The message that refuses the first value of the page that does not read,
// before anything is written: a date that is no date, a text that is no
// number in a number column, a value that does not fit its column as the
// server holds it (ValueRefusal: more places, a larger number, a longer text); empty
// when every value reads. The server's mode never decides what such a text
// becomes.
QString refusedValue(TBaseDataCenter &Dc, const TQvPersonPage &Page, const QList<const TFieldEditor *> &Controls,
                     const TQueryConfig &QueryConfig)
{
    for (const TFieldEditor *control : Controls) {
        if (!control || control->Tag() < 1)
            continue;
        const TQvPersonField *field = FindPageFieldByTag(Page, control->Tag());
        if (!field || field->saveflag != QLatin1String("1"))
            continue;
        const QString type = field->DispType.toLower();
        switch (control->EditorKind()) {
        case TFieldEditor::Date:
            if (!savedDate(*control).isValid() && ReadDateText(control->Text()) == DateReading::Refused)
                return BadDateMessage(field->textName);
            break;
        case TFieldEditor::DicButton:
        case TFieldEditor::LineEdit:
        case TFieldEditor::Memo: {
            const QString saved = savedText(Page, *field, *control, QueryConfig);
            const QString text = TrimText(saved);
            if (text.isEmpty())
                break;
            if (IsNumberType(type) && !IsNumberText(text, IsWholeNumberType(type)))
                return BadNumberMessage(field->textName);
            if (type == QLatin1String("datetime") && !textDateTime(text).isValid())
                return BadDateMessage(field->textName);
            if (type == QLatin1String("datetime"))
                break;
            // A number goes in trimmed, any other text as it is.
            // A memo is measured without the trailing blanks the server
            // drops from a text that would not fit with them.
            const QString measured = IsNumberType(type) ? text
                                     : control->EditorKind() == TFieldEditor::Memo ? TrimTrailingText(saved)
                                                                                    : saved;
            const QString refusal = Dc.ValueRefusal(field->tableID, field->fieldID, measured, field->textName);
            if (!refusal.isEmpty())
                return refusal;
            break;
        }
        default: break;
        }
    }
    return QString();
}

} // namespace

// ---- change orders --------------------------------------------------------------------

TSqlStatement TBaseDataCenter::DeleteOrdersStatement(const QStringList &KeyValues, const QString &TableName,
                                                     const QString &KeyField, const QString &OrderType,
                                                     const QString &ParentID, const QDateTime &Now) const
{
    CheckName(TableName);
    CheckName(KeyField);
    // org_unit rows are known to the server by their remote key, which may be empty.
    const QString value = isOrgUnit(TableName) ? QStringLiteral("coalesce(") + QuoteName(QStringLiteral("Remote_Unit_ID"))
                                                     + QStringLiteral(", '')")
                                               : QuoteName(KeyField);
    TSqlStatement st;
    st.Sql = QStringLiteral("insert into t_sysorder (ID, FType, FTableID, FKeyFieldID, FKeyFieldValue, FDate, Flag, "
                            "Flag1) select ")
             + NewGuidSql() + QStringLiteral(", ?, ?, ?, ") + value + QStringLiteral(", ?, '0', '0' from ")
             + QuoteName(TableName) + QStringLiteral(" where ") + QuoteName(KeyField) + QStringLiteral(" in (")
             + ParameterMarks(KeyValues.size()) + QStringLiteral(") and flag = 1");
    st.Values = {OrderType, TableName, KeyField, Now};
    for (const QString &k : KeyValues)
        st.Values << k;
    if (!ParentID.isEmpty()) {
        st.Sql += QStringLiteral(" and ParentID = ?");
        st.Values << ParentID;
    }
    return st;
}

QString TBaseDataCenter::AddDeleteOrders(const QStringList &KeyValues, const QString &TableName,
                                         const QString &KeyField, bool UseTransaction, const QString &OrderType,
                                         const QString &ParentID)
{
    try {
        CheckName(TableName);
        CheckName(KeyField);
        if (KeyValues.isEmpty())
            return QString();
        Q_UNUSED(UseTransaction) // a write always runs in a transaction (see DataCenterSql.h)
        TTransactionScope tx(*this);
        const QDateTime now = QDateTime::currentDateTime();
        TQueryCloser closer(FQuery2);
        for (const QStringList &part : KeyPieces(KeyValues, MaxParameters(), 5))
            ExecStatement(DeleteOrdersStatement(part, TableName, KeyField, OrderType, ParentID, now), FQuery2);
        tx.Commit();
        return QString();
    } catch (const std::exception &e) {
        TTransactionScope::PassOnLockConflict(*this, e);
        return DataCenterSql::ErrorText(e);
    }
}

// ---- reads ------------------------------------------------------------------------------

namespace {

// The statement that reads Table's rows of a person on Page, made once per
// table and dialect: the same text every time a person is shown.
const TQvPersonTable::TReadStatement &keptRead(const TBaseDataCenter &Dc, const TQvPersonPage &Page,
                                               TQvPersonTable &Table, std::size_t Dialect)
{
    TQvPersonTable::TReadStatement &r = Table.Read;
    if (r.Dialect == Dialect)
        return r;
    r = {};
    TableSelect s = tableSelect(Dc, Page, Table.tableID, true, true);
    r.Empty = s.items.isEmpty();
    const QString t = Dc.QuoteName(Table.tableID);
    QString where;
    QString order;
    r.Values = s.values;
    if (s.type == QLatin1String("3")) {
        where = t + QStringLiteral(".unitID=?");
    } else {
        s.items << keyItems(Dc, Table.tableID);
        where = t + QStringLiteral(".parentID=? and ") + t + QStringLiteral(".personID=?");
        r.ByPerson = true;
        order = QStringLiteral(" order by ") + t + QStringLiteral(".sort");
        if (Page.type == QLatin1String("2"))
            order += QStringLiteral(", ") + t + QStringLiteral(".ID");
    }
    r.Sql = QStringLiteral(" select ") + s.items.join(u',') + QStringLiteral(" from ") + t + u' ' + s.joins
            + QStringLiteral(" where ") + where;
    r.Order = order;
    r.Dialect = Dialect;
    return r;
}

} // namespace

bool TBaseDataCenter::LoadPersonData(const QString &ParentID, const QString &PersonID)
{
    TPersionInfoManager *m = manager();
    if (!m)
        return true;
    const std::size_t dialect = typeid(*this).hash_code(); // what the kept statements were made for
    for (int i = 0; i < m->Pages.size(); ++i) {
        TQvPersonPage *page = m->Pages.at(i);
        if (page->Fields.isEmpty())
            continue;
        for (TQvPersonTable *table : std::as_const(page->Tables)) {
            const TQvPersonTable::TReadStatement &r = keptRead(*this, *page, *table, dialect);
            if (r.Empty)
                continue;
            QVariantList values = r.Values;
            values << ParentID;
            if (r.ByPerson)
                values << PersonID;
            readRows(*this, {r.Sql + r.Order, values}, *table, pageColumnKind(*m, i));
        }
    }
    return true;
}

QHash<QString, QString> TBaseDataCenter::PersonNames(const QStringList &PersonIDs)
{
    QHash<QString, QString> names;
    for (const QStringList &part : KeyPieces(PersonIDs, MaxParameters(), 0)) {
        TSqlStatement st{QStringLiteral("select PersonID, A0101 from a01 where PersonID in (") + ParameterMarks(part.size())
                             + u')',
                         {}};
        for (const QString &id : part)
            st.Values << id;
        Runner().ReadRows(st, [&](const TSqlRow &R) { names.insert(R.Text(0), R.Text(1).trimmed()); });
    }
    return names;
}

bool TBaseDataCenter::LoadPageRowsBySearcher(int PageIndex, const TQueryConfig &Config, const TCurInfo &CurInfo)
{
    TPersionInfoManager *m = manager();
    TQvPersonPage *page = m && PageIndex >= 0 && PageIndex < m->Pages.size() ? m->Pages.at(PageIndex) : nullptr;
    if (!page || page->Tables.isEmpty() || page->Fields.isEmpty())
        return false;
    TQvPersonTable *table = page->Tables.at(0);
    const TQvPersonTable::TReadStatement &r = keptRead(*this, *page, *table, typeid(*this).hash_code());
    if (r.Empty)
        return false;
    const TSqlStatement where = SearcherConditionSql(Config);
    // The rows the person's load reads: a table kept per unit by the unit alone.
    QVariantList values = r.Values;
    values << CurInfo.parentID;
    if (r.ByPerson)
        values << CurInfo.personID;
    values += where.Values;
    readRows(*this, {r.Sql + where.Sql + r.Order, values}, *table, pageColumnKind(*m, PageIndex));
    return !table->Rows.isEmpty();
}

bool TBaseDataCenter::LoadPersonList(const QString &ParentID, const QString &UnitID,
                                     const std::function<void()> &Meanwhile)
{
    return loadPersonList(ParentID, UnitID, Meanwhile, nullptr);
}

bool TBaseDataCenter::LoadPersonListBySearcher(const TQueryConfig &Config, const TCurInfo &CurInfo,
                                               const std::function<void()> &Meanwhile)
{
    // The search covers the whole unit, organisations included.
    return loadPersonList(CurInfo.parentID, QString(), Meanwhile, &Config);
}

bool TBaseDataCenter::loadPersonList(const QString &ParentID, const QString &UnitID,
                                     const std::function<void()> &Meanwhile, const TQueryConfig *Search)
{
    TPersionInfoManager *m = manager();
    if (!m || !m->ListPage || m->ListPage->Tables.isEmpty())
        return false;
    const TQvPersonPage &list = *m->ListPage;
    TQvPersonTable *first = list.Tables.at(0);
    // The old rows are freed while the server works on the new ones.
    QList<TArrayWide2> old;
    for (TQvPersonTable *t : list.Tables) {
        t->Columns.clear();
        old.append(std::exchange(t->Rows, {}));
    }
    const auto meanwhile = [&] {
        old.clear();
        if (Meanwhile)
            Meanwhile();
    };
    TableSelect s = tableSelect(*this, list, first->tableID, true, true, true);
    const QString t0 = QuoteName(first->tableID);
    QString joins = s.joins;
    for (int k = 1; k < list.Tables.size(); ++k) {
        const QString &id = list.Tables.at(k)->tableID;
        const TableSelect further = tableSelect(*this, list, id, true, false, true);
        s.items << further.items;
        const QString tk = QuoteName(id);
        joins += QStringLiteral(" left join ") + tk + QStringLiteral(" on ") + t0 + QStringLiteral(".parentID=") + tk
                 + QStringLiteral(".parentID and ") + t0 + QStringLiteral(".personID=") + tk + QStringLiteral(".personID ");
    }
    s.items << keyItems(*this, first->tableID);
    QString sql = QStringLiteral(" select ") + s.items.join(u',') + QStringLiteral(" from ") + t0 + u' ' + joins
                  + QStringLiteral(" where ") + t0 + QStringLiteral(".parentID=?");
    QVariantList values = s.values;
    values << ParentID;
    if (!UnitID.isEmpty()) {
        sql += QStringLiteral(" and ") + t0 + QStringLiteral(".unitID=?");
        values << UnitID;
    }
    if (Search) {
        // The conditions name the searcher's table: the list's own rows when
        // it is the list's first table, else a row of it of the same person.
        const TSqlStatement where = SearcherConditionSql(*Search);
        CheckName(Search->TableID);
        if (Search->TableID.compare(first->tableID, Qt::CaseInsensitive) == 0) {
            sql += where.Sql;
        } else if (!where.Sql.isEmpty()) {
            const QString ts = QuoteName(Search->TableID);
            sql += QStringLiteral(" and exists (select 1 from ") + ts + QStringLiteral(" where ") + ts
                   + QStringLiteral(".parentID=") + t0 + QStringLiteral(".parentID and ") + ts
                   + QStringLiteral(".personID=") + t0 + QStringLiteral(".personID ") + where.Sql + u')';
        }
        values += where.Values;
    }
    if (list.type == QLatin1String("2") || Search)
        sql += QStringLiteral(" order by ") + t0 + QStringLiteral(".sort, ") + t0 + QStringLiteral(".ID");
    readRows(*this, {sql, values}, *first, [](const QString &) { return ColumnKind::Trimmed; }, meanwhile);
    return !first->Rows.isEmpty();
}

bool TBaseDataCenter::BuildPersonTableSql(const QString &ParentText, const QString &PersonText, const QString &TableID,
                                          int PageIndex, QString &Sql, const QString &ByParentOnly,
                                          QVariantList *Values)
{
    const TQvPersonPage *page = pageAt(PageIndex);
    if (!page || !page->FindTable(TableID))
        return true;
    TableSelect s = tableSelect(*this, *page, TableID, false, true);
    if (s.items.isEmpty())
        return true;
    QVariantList values = s.values;
    // "%s" stays a placeholder for the caller; anything else is a bound value.
    const auto mark = [&values](const QString &Text) {
        if (Text == QLatin1String("%s"))
            return Text;
        values << Text;
        return QStringLiteral("?");
    };
    const QString t = QuoteName(TableID);
    QString where;
    if (s.type == QLatin1String("3")) {
        where = t + QStringLiteral(".unitID=") + mark(ParentText);
    } else {
        s.items << keyItems(*this, TableID);
        where = t + QStringLiteral(".parentID=") + mark(ParentText);
        if (ByParentOnly.isEmpty())
            where += QStringLiteral(" and ") + t + QStringLiteral(".personID=") + mark(PersonText);
    }
    Sql = QStringLiteral(" select ") + s.items.join(u',') + QStringLiteral(" from ") + t + u' ' + s.joins
          + QStringLiteral(" where ") + where;
    if (Values)
        *Values = values;
    return true;
}

// ---- the save ---------------------------------------------------------------------------

namespace {

// Locks the rows of the unit and of the organisation (when there is one) of
// a save until its transaction ends; shows why and gives false when one is gone.
bool unitRowsStay(TBaseDataCenter &Dc, const TCurInfo &CurInfo)
{
    if (!Dc.LockUnitRow(CurInfo.parentID)) {
        ShowMsg(QStringLiteral("该单位已被其他操作员删除，不能保存!"), 2);
        return false;
    }
    if (!CurInfo.unitID.isEmpty() && !Dc.LockUnitRow(CurInfo.unitID)) {
        ShowMsg(QStringLiteral("该机构已被其他操作员删除，不能保存!"), 2);
        return false;
    }
    return true;
}

// Whether TableID has a row of the person in the unit, read under an
// exclusive lock (a locking read sees what others committed).
bool personHasRow(TBaseDataCenter &Dc, const QString &TableID, const QString &ParentID, const QString &PersonID)
{
    bool found = false;
    Dc.Runner().ReadRows(Dc.LockedSelectStatement(TableID, Dc.QuoteName(QStringLiteral("ID")),
                                                  Dc.QuoteName(QStringLiteral("parentID")) + QStringLiteral(" = ? and ")
                                                      + Dc.QuoteName(QStringLiteral("personID")) + QStringLiteral(" = ?"),
                                                  {BindText(ParentID), BindText(PersonID)}, true, QString(), true),
                         [&](const TSqlRow &) { found = true; });
    return found;
}

bool isBaseTable(const QString &TableID)
{
    return TableID.compare(QLatin1String("a01"), Qt::CaseInsensitive) == 0;
}

// Whether row RowIndex of Table as loaded is still what the table holds in
// every column of the page's fields: the row read again with an exclusive
// lock (kept until the save ends, so nobody changes it in between), each
// value converted as the load converts it. False when the row is gone.
bool loadedRowCurrent(TBaseDataCenter &Dc, const TQvPersonPage &Page, int PageIndex, const TQvPersonTable &Table,
                      int RowIndex, const QString &RowID)
{
    TPersionInfoManager *m = manager();
    const TArray &loaded = Table.Rows.at(RowIndex);
    const QString t = Dc.QuoteName(Table.tableID);
    QStringList items{t + u'.' + Dc.QuoteName(QStringLiteral("ID"))};
    QList<qsizetype> positions;
    QList<ColumnKind> kinds;
    for (const TQvPersonField *f : fieldsOn(Page, Table.tableID)) {
        qsizetype at = -1;
        for (qsizetype c = 0; c < Table.Columns.size() && at < 0; ++c)
            if (Table.Columns.at(c).compare(f->fieldID, Qt::CaseInsensitive) == 0)
                at = c;
        if (at < 0 || at >= loaded.size() || positions.contains(at))
            continue;
        TBaseDataCenter::CheckName(f->fieldID);
        items << t + u'.' + Dc.QuoteName(f->fieldID);
        positions << at;
        kinds << (m ? loadedKind(*m, PageIndex, f->fieldID) : ColumnKind::Trimmed);
    }
    bool found = false;
    bool same = true;
    Dc.Runner().ReadRows(Dc.LockedSelectStatement(Table.tableID, items.join(u','),
                                                  Dc.QuoteName(QStringLiteral("ID")) + QStringLiteral(" = ?"),
                                                  {BindText(RowID)}, true),
                         [&](const TSqlRow &R) {
                             found = true;
                             for (int k = 0; k < positions.size() && same; ++k)
                                 same = cellOfKind(R, k + 1, kinds.at(k), R.IsDecimal(k + 1)) == loaded.at(positions.at(k));
                         });
    return found && same;
}

} // namespace

QString TBaseDataCenter::RecordChangedText()
{
    return QStringLiteral("该记录已被其他操作员修改，请重新读取后再保存");
}

QString TBaseDataCenter::PersonGoneText()
{
    return QStringLiteral("该人员已被其他操作员删除或调到其他单位，不能保存，请重新读取!");
}

bool TBaseDataCenter::LockUnitRow(const QString &UnitID)
{
    return LockRowIfThere(QStringLiteral("org_unit"), QuoteName(QStringLiteral("Unit_ID")) + QStringLiteral(" = ?"),
                          {BindText(UnitID)}, false);
}

QStringList TBaseDataCenter::LockPersonRows(const QString &ParentID, const QStringList &PersonIDs)
{
    QStringList found;
    QSet<QString> seen;
    const QString person = QuoteName(QStringLiteral("personID"));
    for (const QStringList &part : KeyPieces(PersonIDs, MaxParameters(), 1)) {
        QVariantList values{BindText(ParentID)};
        for (const QString &k : part)
            values << k;
        Runner().ReadRows(LockedSelectStatement(QStringLiteral("a01"), person,
                                                QuoteName(QStringLiteral("parentID")) + QStringLiteral(" = ? and ")
                                                    + person + QStringLiteral(" in (") + ParameterMarks(part.size())
                                                    + u')',
                                                values, true),
                          [&](const TSqlRow &R) {
                              const QString k = R.Text(0);
                              if (!seen.contains(k)) {
                                  seen.insert(k);
                                  found << k;
                              }
                          });
    }
    return found;
}

QString TBaseDataCenter::NextSortNumber(const QString &TableID, const QString &ParentID)
{
    const TSqlStatement st = NextSortNumberStatement(TableID, ParentID);
    TQueryCloser closer(FQuery3);
    OpenSqlOn(st.Sql, FQuery3, st.Values);
    if (!FQuery3.next() || FQuery3.value(0).isNull())
        return QStringLiteral("1");
    return QString::number(FQuery3.value(0).toLongLong());
}

bool TBaseDataCenter::SavePersonPage(const QList<const TFieldEditor *> &Controls, const TCurInfo &CurInfo,
                                     int PageIndex, bool IsEdit, int RowIndex, const TQueryConfig &QueryConfig)
{
    const TQvPersonPage *page = pageAt(PageIndex);
    if (!page || page->Tables.isEmpty())
        return false;
    QString refused;
    try {
        refused = refusedValue(*this, *page, Controls, QueryConfig);
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("保存失败: ") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    if (!refused.isEmpty()) {
        ShowMsg(refused, 2);
        return false;
    }
    const bool saved = TTransactionScope::Run(*this, [&](TTransactionScope &tx) {
        // The unit (and the organisation) stay while the save writes into
        // them: a delete of either waits for this save, and a save after such
        // a delete finds the row gone and writes nothing.
        if (!unitRowsStay(*this, CurInfo))
            return false;
        // A save for a person already there (an edit, or a new row of a
        // further table) holds the person's base row: a delete or move of
        // the person waits for the save, and a save after either finds the
        // person gone from the unit and writes nothing. It also takes two
        // clerks making the person's first row of a table one at a time.
        bool existingPerson = IsEdit;
        for (const TQvPersonTable *table : page->Tables)
            if (PageSavesTable(*page, table->tableID)) {
                existingPerson = existingPerson || !isBaseTable(table->tableID);
                break;
            }
        if (existingPerson
            && (CurInfo.personID.isEmpty() || LockPersonRows(CurInfo.parentID, {CurInfo.personID}).isEmpty())) {
            ShowMsg(CurInfo.personID.isEmpty() ? QStringLiteral("personID 为空") : PersonGoneText(), 2);
            return false;
        }
        QString newPersonID;
        for (const TQvPersonTable *table : page->Tables) {
            const QString &tableID = table->tableID;
            if (!PageSavesTable(*page, tableID))
                continue;
            CheckName(tableID);
            const QString t = QuoteName(tableID);

            bool editing = false;
            QString rowID;
            if (IsEdit) {
                rowID = GetEditedRowID(*table, RowIndex);
                if (!rowID.isEmpty()) {
                    // The row as loaded must still be what the table holds:
                    // another clerk's save or delete since then refuses this
                    // one, which would overwrite or bring back that row.
                    if (!loadedRowCurrent(*this, *page, PageIndex, *table, RowIndex, rowID)) {
                        ShowMsg(RecordChangedText(), 2);
                        return false;
                    }
                    editing = true;
                }
            }
            QString personID;
            if (!editing && IsEdit) {
                // The table had no row of the person when the page was read.
                // The base row is never made here (the person is there, so
                // its row was not loaded: moved in or out since); another
                // table's first row only while there is still none.
                if (isBaseTable(tableID) || personHasRow(*this, tableID, CurInfo.parentID, CurInfo.personID)) {
                    ShowMsg(RecordChangedText(), 2);
                    return false;
                }
            }
            if (!editing) {
                if (IsEdit) {
                    personID = CurInfo.personID;
                } else {
                    // The first saved table decides the person key of the whole save.
                    if (newPersonID.isEmpty())
                        newPersonID = tableID.compare(QLatin1String("a01"), Qt::CaseInsensitive) == 0
                                          ? NewGuidText()
                                          : CurInfo.personID;
                    personID = newPersonID;
                }
                if (personID.isEmpty()) {
                    // Nothing of the page is kept without its person.
                    ShowMsg(QStringLiteral("personID 为空"), 2);
                    return false;
                }
            }

            RowValues row;
            if (!editing) {
                row.set(QStringLiteral("ID"), NewGuidText());
                row.set(QStringLiteral("personID"), BindText(personID));
                row.set(QStringLiteral("parentID"), BindText(CurInfo.parentID));
                if (!CurInfo.unitID.isEmpty())
                    row.set(QStringLiteral("unitID"), CurInfo.unitID);
                row.set(QStringLiteral("sort"), NextSortNumber(tableID, CurInfo.parentID).toLongLong());
            }
            row.set(QStringLiteral("flag"), 0);
            row.set(QStringLiteral("flag1"), 0);
            row.set(QStringLiteral("cDate"), QDateTime::currentDateTime());

            for (const TFieldEditor *control : Controls) {
                if (!control || control->Tag() < 1)
                    continue;
                const TQvPersonField *field = FindPageFieldByTag(*page, control->Tag());
                if (!field || field->tableID != tableID || field->saveflag != QLatin1String("1"))
                    continue;
                CheckName(field->fieldID);
                const QString type = field->DispType.toLower();
                // A text that is empty goes into a number column as 0 and into a
                // date column as no date, whichever control it came from: the
                // server refuses an empty text for either.
                // A date text goes in as its day and a number as its trimmed
                // text (both read before the transaction began).
                const auto setText = [&](const QString &Value) {
                    if (TrimText(Value).isEmpty() && IsNumberType(type))
                        row.set(field->fieldID, BindText(QStringLiteral("0")));
                    else if (TrimText(Value).isEmpty() && type == QLatin1String("datetime"))
                        row.set(field->fieldID, nullText());
                    else if (type == QLatin1String("datetime"))
                        row.set(field->fieldID, textDateTime(Value));
                    else if (IsNumberType(type))
                        row.set(field->fieldID, BindText(TrimText(Value)));
                    else
                        row.set(field->fieldID, BindText(Value));
                };
                switch (control->EditorKind()) {
                case TFieldEditor::Date: {
                    const QDateTime d = savedDate(*control);
                    row.set(field->fieldID, d.isValid() ? d : zeroDate());
                    break;
                }
                case TFieldEditor::DicButton:
                case TFieldEditor::LineEdit:
                case TFieldEditor::Memo: setText(savedText(*page, *field, *control, QueryConfig)); break;
                case TFieldEditor::Image:
                    // A picture the operator did not touch keeps its stored bytes.
                    if (control->PictureChanged()) {
                        const QByteArray picture = control->Picture();
                        row.set(field->fieldID, picture.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray))
                                                                  : QVariant(jpegOf(picture)));
                    }
                    break;
                case TFieldEditor::Other: break;
                }
            }

            QStringList names;
            for (const QString &c : row.columns())
                names << QuoteName(c);
            if (editing) {
                QStringList sets;
                for (const QString &n : std::as_const(names))
                    sets << n + QStringLiteral("=?");
                QVariantList values = row.values();
                values << rowID;
                const int found = ExecSql(QStringLiteral("update ") + t + QStringLiteral(" set ") + sets.join(u',')
                                              + QStringLiteral(" where ID=?"),
                                          values);
                if (found != 1)
                    throw EDatabaseError(QStringLiteral("记录已被其他用户删除"));
            } else {
                ExecSql(QStringLiteral("insert into ") + t + QStringLiteral(" (") + names.join(u',')
                            + QStringLiteral(") values (") + ParameterMarks(names.size()) + u')',
                        row.values());
            }
        }
        FQuery.finish();
        tx.Commit();
        return true;
    }, [](const QString &Error) { ShowMsg(QStringLiteral("保存失败: ") + Error, 2); });
    FQuery.finish();
    return saved;
}

// ---- deletes and moves --------------------------------------------------------------------

bool TBaseDataCenter::DeletePageRow(int PageIndex, const QString &RowID)
{
    if (RowID.isEmpty()) {
        ShowMsg(QStringLiteral("ID 为空"), 2);
        return false;
    }
    const TQvPersonPage *page = pageAt(PageIndex);
    if (!page || page->Tables.isEmpty())
        return false;
    const QString &table = page->Tables.at(0)->tableID;
    CheckName(table);
    ExecSql(QStringLiteral(" delete from ") + QuoteName(table) + QStringLiteral(" where id=?"), {RowID});
    return true;
}

bool TBaseDataCenter::DeletePageRowWithOrder(int PageIndex, const QString &RowID, QString &OrderError,
                                             QString &RowError)
{
    OrderError.clear();
    RowError.clear();
    const TQvPersonPage *page = pageAt(PageIndex);
    if (!page || page->Tables.isEmpty()) {
        RowError = QStringLiteral("页面没有表");
        return false;
    }
    const QString table = page->Tables.at(0)->tableID;
    return TTransactionScope::Run(*this, [&](TTransactionScope &scope) {
        OrderError.clear();
        RowError.clear();
        OrderError = AddDeleteOrders({RowID}, table, QStringLiteral("id"), true);
        if (!OrderError.isEmpty())
            return false;
        if (!DeletePageRow(PageIndex, RowID)) {
            RowError = QStringLiteral("ID 为空");
            return false;
        }
        scope.Commit();
        return true;
    }, [&](const QString &Error) { RowError = Error; });
}

namespace {

// The person tables: every table of a page item that is not kept per unit.
QStringList personTables(TBaseDataCenter &Dc)
{
    QStringList tables;
    TQueryCloser closer(Dc.FQuery);
    Dc.OpenSql(QStringLiteral(" select distinct tableID from xslistnation where type <> '3' "));
    while (Dc.FQuery.next()) {
        const QString t = TrimText(Dc.FQuery.value(0).toString());
        if (t.isEmpty() || tables.contains(t, Qt::CaseInsensitive))
            continue;
        TBaseDataCenter::CheckName(t);
        tables << t;
    }
    return tables;
}

} // namespace

namespace {

// Locks the base rows of the chosen persons in their unit; false, with the
// clerk told what was not done, when one of them is gone from it.
bool allPersonsHere(TBaseDataCenter &Dc, const QString &UnitID, const QStringList &PersonIDs, const QString &What)
{
    QStringList wanted = PersonIDs;
    wanted.removeDuplicates();
    const qsizetype found = Dc.LockPersonRows(UnitID, wanted).size();
    if (found >= wanted.size())
        return true;
    ShowMsg(QStringLiteral("所选人员中有 %1 人已被其他操作员删除或调到其他单位，没有%2，请重新读取后再试!")
                .arg(wanted.size() - found)
                .arg(What),
            2);
    return false;
}

} // namespace

bool TBaseDataCenter::DeletePersons(const QString &UnitID, const QStringList &PersonIDs, const QString &UnitKind,
                                    bool UseTransaction)
{
    Q_UNUSED(UseTransaction) // a write always runs in a transaction (see DataCenterSql.h)
    if (UnitID.isEmpty()) {
        ShowMsg(QStringLiteral("执行错误：") + QStringLiteral("单位ID为空"), 2);
        return false;
    }
    return TTransactionScope::Run(*this, [&](TTransactionScope &tx) {
        const QStringList tables = personTables(*this);
        if (tables.isEmpty())
            return false;
        // The chosen persons' base rows first, so a save or move of one of
        // them waits for the delete (and then finds the person gone).
        if (!PersonIDs.isEmpty() && !allPersonsHere(*this, UnitID, PersonIDs, QStringLiteral("删除")))
            return false;
        TQueryCloser closer(FQuery2);
        const auto orders = [this](const QStringList &Keys, const QString &Table, const QString &Field,
                                   const QString &Parent) {
            const QString error = AddDeleteOrders(Keys, Table, Field, false, QStringLiteral("delete"), Parent);
            if (!error.isEmpty())
                throw EDatabaseError(error);
        };
        for (const QString &table : tables) {
            const QString t = QuoteName(table);
            if (!PersonIDs.isEmpty()) {
                for (const QStringList &part : KeyPieces(PersonIDs, MaxParameters(), 6)) {
                    orders(part, table, QStringLiteral("PersonID"), UnitID);
                    QVariantList values{UnitID};
                    for (const QString &k : part)
                        values << k;
                    ExecSqlOn(QStringLiteral(" delete from ") + t + QStringLiteral(" where ParentID =? and PersonID in (")
                                  + ParameterMarks(part.size()) + u')',
                              FQuery2, QString(), values);
                }
            } else if (UnitKind != QLatin1String("0")) {
                orders({UnitID}, table, QStringLiteral("UnitID"), QString());
                ExecSqlOn(QStringLiteral(" delete from ") + t + QStringLiteral(" where UnitID =?"), FQuery2, QString(),
                          {UnitID});
            } else {
                orders({UnitID}, table, QStringLiteral("ParentID"), QString());
                ExecSqlOn(QStringLiteral(" delete from ") + t + QStringLiteral(" where ParentID =?"), FQuery2, QString(),
                          {UnitID});
            }
        }
        tx.Commit();
        return true;
    }, [](const QString &Error) { ShowMsg(QStringLiteral("执行错误：") + Error, 2); });
}

bool TBaseDataCenter::DeleteAllPersons(bool UseTransaction)
{
    Q_UNUSED(UseTransaction)
    try {
        // A database without person tables has nothing to delete: no failure.
        const QStringList tables = personTables(*this);
        TTransactionScope tx(*this);
        TQueryCloser closer(FQuery2);
        for (const QString &table : tables)
            ExecSqlOn(QStringLiteral(" delete from ") + QuoteName(table), FQuery2, QString());
        tx.Commit();
        return true;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("执行错误：") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

bool TBaseDataCenter::MovePersons(const QStringList &PersonIDs, const QString &SourceParentID, const QString &ParentID,
                                  const QString &UnitID)
{
    if (PersonIDs.isEmpty())
        return false;
    return TTransactionScope::Run(*this, [&](TTransactionScope &tx) {
        const QStringList tables = personTables(*this);
        if (tables.isEmpty())
            return false;
        // Into a unit (and organisation) that stays until the move ends, and
        // only persons still in the source unit.
        if (!LockUnitRow(ParentID)) {
            ShowMsg(QStringLiteral("目标单位已被其他操作员删除，不能调动!"), 2);
            return false;
        }
        if (!UnitID.isEmpty() && !LockUnitRow(UnitID)) {
            ShowMsg(QStringLiteral("目标机构已被其他操作员删除，不能调动!"), 2);
            return false;
        }
        if (!allPersonsHere(*this, SourceParentID, PersonIDs, QStringLiteral("调动")))
            return false;
        TQueryCloser closer(FQuery2);
        for (const QString &table : tables) {
            for (const QStringList &part : KeyPieces(PersonIDs, MaxParameters(), 3)) {
                QVariantList values{BindText(ParentID), BindText(UnitID), SourceParentID};
                for (const QString &k : part)
                    values << k;
                ExecSqlOn(QStringLiteral(" update ") + QuoteName(table)
                              + QStringLiteral(" set flag = 0, flag1 = 0, ParentID =?, unitID =? where ParentID =? and "
                                               "PersonID in (")
                              + ParameterMarks(part.size()) + u')',
                          FQuery2, QString(), values);
            }
        }
        tx.Commit();
        return true;
    }, [](const QString &Error) { ShowMsg(QStringLiteral("执行错误：") + Error, 2); });
}
