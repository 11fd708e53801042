// The data-centre steps of the table-structure file and the database repair:
// the progress counting, the export of one metadata table, the replacement of
// one table's rows, and the planning of the structure statements against the
// physical columns.

#include "TBaseDataCenter.h"

#include "AdoXmlRecordset.h"
#include "EDatabaseError.h"
#include "TBatchInsert.h"
#include "TFieldColumn.h"
#include "TPartProgress.h"
#include "TrimText.h"

#include <QSet>

using DataCenterSql::TrimmedCell;
#include <QSqlField>
#include <QSqlRecord>

const QStringList &TBaseDataCenter::ConfigPackageTables()
{
    static const QStringList tables = {
        QStringLiteral("xstable"),     QStringLiteral("xstableitem"),     QStringLiteral("xslistnation"),
        QStringLiteral("xspagenation"), QStringLiteral("xsmodulerpt"),    QStringLiteral("xsmodulemapping"),
        QStringLiteral("xsdic"),       QStringLiteral("xsdicitem"),
    };
    return tables;
}

bool TBaseDataCenter::IsProtectedTable(const QString &TableID)
{
    static const QSet<QString> protectedTables = {
        QStringLiteral("managers"),        QStringLiteral("operators"),         QStringLiteral("operator_role"),
        QStringLiteral("sysfunction"),     QStringLiteral("t_sysorder"),        QStringLiteral("xstable"),
        QStringLiteral("xstableitem"),     QStringLiteral("xspagenation"),      QStringLiteral("xslistnation"),
        QStringLiteral("xsdic"),           QStringLiteral("xsdicitem"),         QStringLiteral("xsmodulerpt"),
        QStringLiteral("xsmodulemapping"), QStringLiteral("xsmodulegroup"),     QStringLiteral("xscomplex"),
        QStringLiteral("xscomplexquery"),  QStringLiteral("xscomplexresult"),   QStringLiteral("xsquery"),
        QStringLiteral("xsquerywhere"),    QStringLiteral("xsqueryfields"),     QStringLiteral("xspagesheetconfig"),
        QStringLiteral("xspageperiod"),    QStringLiteral("dic_area"),        QStringLiteral("unit_type"),         QStringLiteral("unit_dep"),
    };
    return protectedTables.contains(TrimText(TableID).toLower());
}

// ---- progress -----------------------------------------------------------------

int TBaseDataCenter::InitProgress(int Total, int Parts, TPartProgress *ProgressBar)
{
    // With Parts at zero nothing changes, not even the bar, and 0 comes back, so StepProgress
    // keeps the previous bar and step.
    if (Parts == 0)
        return 0;
    FProgressBar = ProgressBar;
    FProgressCount = 0;
    // The step is the number of rows per part, by integer division: Total 100 over Parts 8 gives
    // 12.
    FProgressStep = Total / Parts;
    return FProgressStep;
}

// The bar moves one part on every (FProgressStep + 1)th call: with a step of 12, calls 1 to 12
// only count and call 13 resets the count and moves the bar.
void TBaseDataCenter::StepProgress()
{
    if (!FProgressBar)
        return;
    if (FProgressCount < FProgressStep) {
        ++FProgressCount;
        return;
    }
    FProgressCount = 0;
    FProgressBar->IncPartsByOne();
}

// ---- export ---------------------------------------------------------------------

bool TBaseDataCenter::ExportMetaTable(const QString &TableName, const QString &Folder)
{
    // The name is checked before it is put into any statement or into the file name.
    CheckName(TableName);
    QList<AdoXml::Field> fields;
    {
        // An empty select reads only the column descriptions, which give the field kinds for the
        // file header and tell which columns are written as bytes.
        QSqlQuery probe(FConnection);
        TQueryCloser closer(probe);
        OpenSqlOn(EmptySelectSql(TableName), probe);
        fields = AdoXml::FieldsFromSql(probe.record());
    }
    // The folder gets a trailing slash only when it has none, so "out" and "out/" both give
    // "out/<table>.mta".
    QString folder = Folder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString fileName = folder + TableName + QStringLiteral(".mta");
    // The writer opens its file at the first row, so an empty table leaves none.
    std::unique_ptr<AdoXml::Writer> writer;
    bool failed = false;
    QVariantList values;
    m_runner.ReadRows(
        {QStringLiteral("select * from ") + QuoteName(TableName), {}},
        [&](const TSqlRow &Row) {
            // After the first failure the rest of the rows are read but ignored, and the error is
            // raised once after the read.
            if (failed)
                return;
            if (!writer) {
                writer = std::make_unique<AdoXml::Writer>(fileName);
                if (!writer->Begin(fields)) {
                    failed = true;
                    return;
                }
            }
            // Values are taken by column position, so the row's columns are taken to follow the
            // order of the probe's fields; a column beyond the probe's fields is written as text.
            values.resize(Row.Count());
            for (int c = 0; c < Row.Count(); ++c) {
                if (Row.IsNull(c))
                    values[c] = QVariant();
                else if (c < fields.size() && fields.at(c).Kind == AdoXml::Type::Binary)
                    values[c] = Row.Bytes(c);
                else if (const QString text = Row.Text(c); text.isNull())
                    values[c] = QVariant(); // a zero date: no date, as the packages send it
                else
                    values[c] = text;
            }
            if (!writer->WriteRow(values))
                failed = true;
        });
    // No row was read: no file exists and false is returned, which tells the caller the table was
    // empty rather than that it failed.
    if (!writer)
        return false;
    // A failed Begin, a failed row or a failed Commit all raise the same error, naming the file
    // and the writer's own message.
    if (failed || !writer->Commit())
        throw EDatabaseError(QStringLiteral("保存 %1 出错: %2").arg(fileName, writer->errorString()));
    return true;
}

// ---- import of rows -------------------------------------------------------------

void TBaseDataCenter::ReplaceTableFromMta(const QString &TableName, const AdoXml::Recordset &Rows, bool WithProgress,
                                          TPartProgress *Bar)
{
    // An empty recordset returns before the delete, so the local rows are kept.
    if (Rows.Rows.isEmpty())
        return;
    CheckName(TableName);
    // The file's fields that the local table also has, except auto-increment
    // ones: file position -> local name.
    QList<int> filePositions;
    QStringList localNames;
    {
        QSqlQuery probe(FConnection);
        TQueryCloser closer(probe);
        OpenSqlOn(EmptySelectSql(TableName), probe);
        const QSqlRecord record = probe.record();
        QHash<QString, QString> local;
        for (int c = 0; c < record.count(); ++c) {
            const QSqlField f = record.field(c);
            // Auto-increment columns are left out so the database numbers the rows, and only
            // columns with valid names can be quoted into the insert.
            if (!f.isAutoValue() && IsValidName(f.name()))
                local.insert(f.name().toLower(), f.name());
        }
        QSet<QString> taken;
        // Names match without regard to case; when the file names a column twice, only its first
        // position is used.
        for (qsizetype i = 0; i < Rows.Fields.size(); ++i) {
            const QString key = Rows.Fields.at(i).Name.toLower();
            const auto it = local.constFind(key);
            if (it == local.constEnd() || taken.contains(key))
                continue;
            taken.insert(key);
            filePositions << int(i);
            localNames << *it;
        }
    }
    // Every local row goes before any file row is written; the bar moves one part for the delete.
    ExecSql(DeleteAllSql(TableName));
    if (Bar)
        Bar->IncPartsByOne();
    // The bar's total parts less 11 gives the parts over which the rows are counted; without a
    // bar, Parts is zero and InitProgress leaves the counting off.
    if (WithProgress)
        InitProgress(int(Rows.Rows.size()), Bar ? Bar->TotalParts() - 11 : 0, Bar);
    // Rows that set the same columns go out together; a row that sets other
    // columns starts a new batch, so rows keep the file's order (and the
    // auto-increment keys follow it).
    std::unique_ptr<TBatchInsert> batch;
    QStringList columns;
    QVariantList values;
    for (const QVariantList &row : Rows.Rows) {
        QStringList rowColumns;
        values.clear();
        for (qsizetype k = 0; k < filePositions.size(); ++k) {
            const QVariant &v = row.value(filePositions.at(k));
            // A value counts as empty when it is invalid, null, or an empty byte array or string;
            // its column is left out of the row, so the database gives it its default.
            const bool empty = !v.isValid() || v.isNull()
                               || (v.typeId() == QMetaType::QByteArray ? v.toByteArray().isEmpty()
                                                                        : v.toString().isEmpty());
            if (empty)
                continue;
            rowColumns << localNames.at(k);
            values << v;
        }
        // The batch is flushed before this insert so that earlier rows reach the table first and
        // the file's order holds.
        if (rowColumns.isEmpty()) {
            // Every value empty: a row of defaults.
            if (batch)
                batch->Flush();
            batch.reset();
            ExecSql(QStringLiteral("insert into ") + QuoteName(TableName) + QStringLiteral(" () values ()"));
        } else {
            // For example rows setting (name, code), (name, code), then (name) give two batches:
            // the first two rows together and the third alone.
            if (!batch || rowColumns != columns) {
                if (batch)
                    batch->Flush();
                columns = rowColumns;
                batch = std::make_unique<TBatchInsert>(*this, TableName, columns);
            }
            batch->Add(values);
        }
        if (WithProgress)
            StepProgress();
    }
    // The last open batch holds rows not yet sent.
    if (batch)
        batch->Flush();
}

// ---- structure ------------------------------------------------------------------

QString TBaseDataCenter::RepairColumnType(const TFieldColumn &Field)
{
    // Types that take a length are written as kind(length), so a kind "varchar" with an effective
    // length of 50 becomes "varchar(50)"; other types are the kind alone.
    if (TFieldColumn::TypeTakesLength(Field.Type))
        return Field.Kind() + u'(' + Field.EffectiveLength() + u')';
    return Field.Kind();
}

void TBaseDataCenter::RepairForget()
{
    // The next check of any table reads its columns from the database again.
    m_repairColumns.clear();
}

bool TBaseDataCenter::RepairTableExists(const QString &TableID)
{
    const QString table = TrimText(TableID);
    CheckName(table);
    const QString key = table.toLower();
    // Each table's columns are read at most once until RepairForget; a table that does not exist
    // is cached as an empty map, so it is not read again and counts as missing.
    auto it = m_repairColumns.find(key);
    if (it == m_repairColumns.end()) {
        QHash<QString, QString> columns;
        const TSqlStatement s = RepairColumnsStatement(table);
        QSqlQuery read = OpenForwardOnly(s.Sql, s.Values);
        // Both the name and the type are lowercased, so later lookups use lowercased keys.
        while (read.next())
            columns.insert(TrimmedCell(read, 0).toLower(), TrimmedCell(read, 1).toLower());
        it = m_repairColumns.insert(key, columns);
    }
    return !it->isEmpty();
}

bool TBaseDataCenter::RepairFieldExists(const QString &TableID, const QString &FieldID)
{
    if (!RepairTableExists(TableID))
        return false;
    // RepairTableExists fills the cache first, so value() here finds the table's map.
    return m_repairColumns.value(TrimText(TableID).toLower()).contains(TrimText(FieldID).toLower());
}

bool TBaseDataCenter::RepairFieldTypeDiffers(const QString &TableID, const QString &FieldID, const QString &Type,
                                             const QString &Length)
{
    // A column that is missing counts as differing, so the caller plans a statement for it.
    if (!RepairFieldExists(TableID, FieldID))
        return true;
    TFieldColumn f;
    f.Type = Type;
    f.Length = Length;
    const QString have = m_repairColumns.value(TrimText(TableID).toLower()).value(TrimText(FieldID).toLower());
    // The type string is built the same way as the cached types of planned columns, and the
    // comparison ignores case.
    return have.compare(RepairColumnType(f), Qt::CaseInsensitive) != 0;
}

void TBaseDataCenter::RepairCreateTable(const TFieldColumn &Field, QList<TSqlStatement> &Plan)
{
    Field.CheckForStatement();
    // The statement is only planned, not run: the cache below stands for its result, so later
    // checks in the same plan see the new table as existing.
    Plan << RepairCreateTableStatement(Field);
    const bool isID = Field.FieldID.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
    QHash<QString, QString> columns;
    // The new table is recorded with one column, "id" when the field is ID and "pagecode"
    // otherwise, under the field's own type.
    columns.insert(isID ? QStringLiteral("id") : QStringLiteral("pagecode"), RepairColumnType(Field));
    m_repairColumns.insert(TrimText(Field.TableID).toLower(), columns);
}

void TBaseDataCenter::RepairAddColumn(const TFieldColumn &Field, QList<TSqlStatement> &Plan)
{
    Field.CheckForStatement();
    Plan << RepairAddColumnStatement(Field);
    // The cache takes the planned column and type, so a later RepairFieldTypeDiffers on the same
    // field finds no difference.
    m_repairColumns[TrimText(Field.TableID).toLower()].insert(TrimText(Field.FieldID).toLower(),
                                                              RepairColumnType(Field));
}

void TBaseDataCenter::RepairChangeColumn(const TFieldColumn &Field, QList<TSqlStatement> &Plan)
{
    Field.CheckForStatement();
    Plan << RepairChangeColumnStatement(Field);
    // As with an added column, the cache takes the planned type at once.
    m_repairColumns[TrimText(Field.TableID).toLower()].insert(TrimText(Field.FieldID).toLower(),
                                                              RepairColumnType(Field));
}
