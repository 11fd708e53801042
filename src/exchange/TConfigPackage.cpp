#include "TConfigPackage.h"
#include "TTableEngines.h"

#include "AdoXmlRecordset.h"
#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TCompressClass.h"
#include "TFieldChange.h"
#include "TFieldColumn.h"
#include "TPackageLog.h"
#include "TPackageWorkFolder.h"
#include "TPartProgress.h"
#include "TQvReportPreview.h"
#include "TSysVar.h"
#include "TrimText.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>


namespace {

QString u8(const char *Text)
{
    return QString::fromUtf8(Text);
}

// A failure of the import's own checks (the file, not the database).
class ConfigError : public std::runtime_error
{
public:
    explicit ConfigError(const QString &Text) : std::runtime_error(Text.toStdString()), m_text(Text) {}
    QString Text() const { return m_text; }

private:
    QString m_text;
};

QString errorText(const std::exception &E)
{
    if (const auto *c = dynamic_cast<const ConfigError *>(&E))
        return c->Text();
    return DataCenterSql::ErrorText(E);
}

int requiredField(const AdoXml::Recordset &Rows, const char *Table, const char *Name)
{
    const int i = Rows.FieldIndex(QString::fromLatin1(Name));
    if (i < 0)
        throw ConfigError(u8("%1.mta 中没有字段 %2").arg(QString::fromLatin1(Table), QString::fromLatin1(Name)));
    return i;
}

QString cell(const QVariantList &Row, int Index)
{
    return TrimText(Row.value(Index).toString());
}

// The tables of an xstable recordset that may take structure statements:
// lower-case ID -> ID. A registered information table with a name that
// cannot stand in a statement is an error. A received file (Received) that
// registers a system or metadata table, of any type, is refused whole: its
// xstable rows would otherwise land here and open that table to every later
// receive; so is one that registers a second basic table (type 1). The local
// registration (the repair) passes such a row over.
QHash<QString, QString> registeredTables(const QList<std::pair<QString, QString>> &Rows, bool Received)
{
    static const QSet<QString> types = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                        QStringLiteral("4")};
    QHash<QString, QString> out;
    QString basic; // the file's basic table: the person lists and exports read one
    for (const auto &[table, type] : Rows) {
        if (Received && TBaseDataCenter::IsProtectedTable(table))
            throw ConfigError(u8("xstable.mta 登记了系统表\"%1\"，不能导入").arg(table));
        if (Received && type == QLatin1String("1")) {
            if (!basic.isEmpty() && basic.compare(table, Qt::CaseInsensitive) != 0)
                throw ConfigError(
                    u8("xstable.mta 登记了第二个基本信息表\"%1\"(已有\"%2\")，不能导入").arg(table, basic));
            basic = table;
        }
        if (!types.contains(type) || TBaseDataCenter::IsProtectedTable(table))
            continue;
        if (!TBaseDataCenter::IsValidName(table))
            throw ConfigError(u8("表名\"%1\"不正确").arg(table));
        out.insert(table.toLower(), table);
    }
    return out;
}

// The local registrations (tableID, tableType) and field rows, trimmed.
QList<std::pair<QString, QString>> localRegistrations(TBaseDataCenter &Dc)
{
    QList<std::pair<QString, QString>> out;
    QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select tableID, tableType from xstable"));
    while (q.next())
        out.append({DataCenterSql::TrimmedCell(q, 0), DataCenterSql::TrimmedCell(q, 1)});
    return out;
}

QList<TFieldColumn> localFieldRows(TBaseDataCenter &Dc)
{
    QList<TFieldColumn> out;
    QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select tableID, fieldID, type, length from xstableitem"));
    while (q.next()) {
        TFieldColumn f;
        f.TableID = DataCenterSql::TrimmedCell(q, 0);
        f.FieldID = DataCenterSql::TrimmedCell(q, 1);
        f.Type = DataCenterSql::TrimmedCell(q, 2);
        f.Length = DataCenterSql::TrimmedCell(q, 3);
        out << f;
    }
    return out;
}

QString key(const QString &Table, const QString &Field)
{
    return Table.toLower() + u'|' + Field.toLower();
}

bool isID(const TFieldColumn &F)
{
    return F.FieldID.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
}

} // namespace

TConfigPackage::TConfigPackage(TBaseDataCenter &Dc) : m_dc(Dc) {}

QString TConfigPackage::workFolder() const
{
    return WorkFolder.isEmpty() ? SysVar.SysPath + QStringLiteral("temp/tempPersonRpt/") : WorkFolder;
}

bool TConfigPackage::ExportConfigPackage(const QString &FileName, TPartProgress *ProgressBar)
{
    TPartProgressState none;
    TPartProgress &bar = ProgressBar ? *ProgressBar : none;
    bar.Start(11, 0, 1);
    TPackageWorkFolder folder(workFolder());
    folder.KeepAfterUse();
    if (!folder.Prepare()) {
        ShowMsg(u8("导出错误：") + folder.errorString(), 2);
        return false;
    }
    for (const QString &table : TBaseDataCenter::ConfigPackageTables())
        if (m_dc.ExportMetaTable(table, folder.Path()))
            bar.SetPercent(bar.Percent() + 1);
    TCompressClass pack;
    const bool ok = pack.PackFolder(folder.Path(), FileName);
    bar.SetPercent(100);
    if (!ok)
        ShowMsg(u8("导出错误：") + pack.errorString(), 2);
    return ok;
}

bool TConfigPackage::ImportConfigPackage(const QString &FileName, TPartProgress *ProgressBar, int Mode)
{
    if (!TTableEngines::ReadyForRollback(m_dc))
        return false;
    TPartProgressState none;
    TPartProgress &bar = ProgressBar ? *ProgressBar : none;
    bool ok = false;
    try {
        ok = importOrRepair(FileName, &bar, Mode);
    } catch (const std::exception &e) {
        ShowMsg((Mode == 0 ? u8("导入错误：") : u8("数据库修复错误：")) + errorText(e), 2);
    }
    m_dc.FProgressBar = nullptr;
    m_dc.RepairForget();
    return ok;
}

bool TConfigPackage::importOrRepair(const QString &FileName, TPartProgress *Bar, int Mode)
{
    LastStructureStatements = 0;
    Bar->Start(25, 0, 1);
    // Kept only once the work has succeeded: a refused or failed file leaves
    // nothing of what it inflated.
    TPackageWorkFolder folder(workFolder());
    if (!folder.Prepare())
        throw ConfigError(folder.errorString());

    const QStringList &tables = TBaseDataCenter::ConfigPackageTables();
    // Mode 0: every file read and checked before anything changes. The files
    // are read one after another, each within the one budget of a received
    // file, and only what the structure work needs is kept of them (the
    // registrations and the field definitions); their rows are read again,
    // one file at a time, when they replace the local ones.
    QHash<QString, QString> paths; // table -> its .mta
    const qint64 held = ReceiveHeldLimit();
    const auto readPart = [&](const QString &Table, AdoXml::Recordset &Rows) {
        QString error;
        if (!AdoXml::ReadFile(paths.value(Table), Rows, error, held))
            throw ConfigError(u8("%1.mta 无法读取, 文件 %2 未接收: %3")
                                  .arg(Table, SenderText(QFileInfo(FileName).fileName()), error));
    };
    QList<std::pair<QString, QString>> registered;
    QList<TFieldColumn> fileFields; // the file's xstableitem rows, trimmed
    if (Mode == 0) {
        TCompressClass pack;
        pack.SetMaxInflated(PackageInflatedLimit());
        if (!pack.UnpackFile(FileName, folder.Path()))
            throw ConfigError(u8("无法解开文件 %1: %2").arg(FileName, pack.errorString()));
        for (const QString &table : tables) {
            const QString path = folder.FindFile(table + QStringLiteral(".mta"));
            if (path.isEmpty())
                continue;
            paths.insert(table, path);
            AdoXml::Recordset rows;
            readPart(table, rows);
            // Field, page and report rows of a system or metadata table would
            // let pages and reports reach it: the whole file is refused.
            if (table != QLatin1String("xstable")) {
                const int tableColumn = rows.FieldIndex(QStringLiteral("tableID"));
                for (const QVariantList &row : std::as_const(rows.Rows))
                    if (tableColumn >= 0 && TBaseDataCenter::IsProtectedTable(cell(row, tableColumn)))
                        throw ConfigError(u8("%1.mta 登记了系统表\"%2\"的记录，不能导入").arg(table, cell(row, tableColumn)));
            }
            if (table == QLatin1String("xstable")) {
                const int id = requiredField(rows, "xstable", "tableID"),
                          type = requiredField(rows, "xstable", "tableType");
                for (const QVariantList &row : std::as_const(rows.Rows))
                    registered.append({cell(row, id), cell(row, type)});
            } else if (table == QLatin1String("xstableitem")) {
                const int id = requiredField(rows, "xstableitem", "tableID"),
                          field = requiredField(rows, "xstableitem", "fieldID"),
                          type = requiredField(rows, "xstableitem", "type"),
                          length = requiredField(rows, "xstableitem", "length");
                for (const QVariantList &row : std::as_const(rows.Rows)) {
                    TFieldColumn f;
                    f.TableID = cell(row, id);
                    f.FieldID = cell(row, field);
                    f.Type = cell(row, type);
                    f.Length = cell(row, length);
                    fileFields << f;
                }
            }
        }
        if (paths.isEmpty())
            throw ConfigError(u8("文件 %1 中没有表结构数据 (.mta)").arg(FileName));
    }
    Bar->IncPartsByOne();

    // The fields that need structure work, in order, checked.
    QList<TSqlStatement> plan;
    QList<TFieldColumn> changed; // the columns changed, checked against what they hold
    m_dc.RepairForget();
    if (Mode == 0) {
        // What stands after the import: the file's registrations and field
        // rows where it carries them, the local ones where it does not. A
        // registered table without a field row would be left without its
        // table: the whole file is refused, naming it.
        const bool fileRegisters = paths.contains(QStringLiteral("xstable"));
        const bool fileDescribes = paths.contains(QStringLiteral("xstableitem"));
        const QHash<QString, QString> information =
            registeredTables(fileRegisters ? registered : localRegistrations(m_dc), fileRegisters);
        const QList<TFieldColumn> localFields = localFieldRows(m_dc);
        QHash<QString, std::pair<QString, QString>> local;
        for (const TFieldColumn &f : localFields)
            local.insert(key(f.TableID, f.FieldID), {f.Type, f.Length});
        const QList<TFieldColumn> &fields = fileDescribes ? fileFields : localFields;
        QSet<QString> described;
        for (const TFieldColumn &f : fields)
            described.insert(f.TableID.toLower());
        QStringList names = information.values();
        names.sort(Qt::CaseInsensitive);
        for (const QString &t : std::as_const(names))
            if (!described.contains(t.toLower()))
                throw ConfigError(u8("表\"%1\"已登记为信息表 (xstable)，但没有字段记录 (xstableitem)，不能导入").arg(t));
        // A registered table that does not exist here is made whole, even
        // where the local field rows already match the file's.
        QSet<QString> absent;
        for (const QString &t : std::as_const(names))
            if (!m_dc.RepairTableExists(t))
                absent.insert(t.toLower());
        for (const TFieldColumn &f : fields) {
            if (!information.contains(f.TableID.toLower()))
                continue;
            const bool made = absent.contains(f.TableID.toLower());
            if (!fileDescribes && !made)
                continue; // the local definitions stay as they are
            f.CheckForStatement();
            const auto it = local.constFind(key(f.TableID, f.FieldID));
            if (!made && it != local.constEnd() && it->first == f.Type && it->second == f.Length)
                continue;
            if (!m_dc.RepairTableExists(f.TableID)) {
                m_dc.RepairCreateTable(f, plan);
                if (!isID(f))
                    m_dc.RepairAddColumn(f, plan);
            } else if (m_dc.RepairFieldExists(f.TableID, f.FieldID)) {
                m_dc.RepairChangeColumn(f, plan);
                changed << f;
            } else {
                m_dc.RepairAddColumn(f, plan);
            }
        }
    } else {
        const QHash<QString, QString> information = registeredTables(localRegistrations(m_dc), false);
        const QList<TFieldColumn> fields = localFieldRows(m_dc);
        if (!fields.isEmpty())
            m_dc.InitProgress(int(fields.size()), Bar->TotalParts() - 2, Bar);
        for (const TFieldColumn &f : std::as_const(fields)) {
            if (information.contains(f.TableID.toLower())) {
                f.CheckForStatement();
                if (!m_dc.RepairTableExists(f.TableID)) {
                    m_dc.RepairCreateTable(f, plan);
                    if (!isID(f))
                        m_dc.RepairAddColumn(f, plan);
                } else if (!m_dc.RepairFieldExists(f.TableID, f.FieldID)) {
                    m_dc.RepairAddColumn(f, plan);
                } else if (m_dc.RepairFieldTypeDiffers(f.TableID, f.FieldID, f.Type, f.Length)) {
                    m_dc.RepairChangeColumn(f, plan);
                    changed << f;
                }
            }
            m_dc.StepProgress();
        }
        m_dc.FProgressBar = nullptr;
    }

    // A column change that would round, cut or fail to convert values
    // already stored refuses the whole file before any statement.
    for (const TFieldColumn &f : std::as_const(changed))
        if (const qint64 unfit = TFieldChange::UnfitRows(m_dc, f); unfit > 0)
            throw ConfigError(u8("表 %1 的字段 %2 已有 %3 行数据放不进类型 %4(%5)(会被舍入、截断或不能转换)，没有修改")
                                  .arg(f.TableID, f.FieldID)
                                  .arg(unfit)
                                  .arg(f.Type, f.Length));

    // Structure first: the statements commit implicitly, so they run before
    // the row transaction (which they would otherwise commit half-way).
    m_dc.RepairForget();
    m_dc.ExecStructureStatements(plan);
    LastStructureStatements = int(plan.size());
    Bar->IncPartsByOne();

    if (Mode == 0) {
        TLongLockWait longWait(m_dc);
        TTransactionScope scope = m_dc.Transaction();
        for (const QString &table : tables) {
            if (!paths.contains(table))
                continue;
            AdoXml::Recordset rows;
            readPart(table, rows);
            m_dc.ReplaceTableFromMta(table, rows, table == QLatin1String("xsdicitem"), Bar);
        }
        m_dc.FProgressBar = nullptr;
        Bar->SetPercent(100);
        scope.Commit();
        // The report templates and dictionary texts were replaced: cached ones would show the old.
        if (ReportPreview)
            ReportPreview->ClearModules();
        m_dc.ClearDicTextCache();
    } else {
        Bar->SetPercent(100);
    }
    folder.KeepAfterUse();
    return true;
}
