#include "TTableEngines.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TMetadataNumbering.h"
#include "TMySQLDataCenter.h"

#include <QSet>
#include <QSqlQuery>

const QStringList &TTableEngines::ProgramTables()
{
    static const QStringList tables = {
        QStringLiteral("xstable"),         QStringLiteral("xstableitem"),     QStringLiteral("xspagenation"),
        QStringLiteral("xspageperiod"),    QStringLiteral("xslistnation"),    QStringLiteral("org_unit"),
        QStringLiteral("a01"),             QStringLiteral("xspictures"),      QStringLiteral("managers"),
        QStringLiteral("operator_role"),   QStringLiteral("operators"),       QStringLiteral("dic_area"),
        QStringLiteral("unit_type"),       QStringLiteral("unit_dep"),        QStringLiteral("sysfunction"),
        QStringLiteral("xsdic"),           QStringLiteral("xsdicitem"),       QStringLiteral("xscomplex"),
        QStringLiteral("xscomplexquery"),  QStringLiteral("xscomplexresult"), QStringLiteral("xsquery"),
        QStringLiteral("xsquerywhere"),    QStringLiteral("xsqueryfields"),   QStringLiteral("xspagesheetconfig"),
        QStringLiteral("xsmodulerpt"),     QStringLiteral("xsmodulemapping"), QStringLiteral("xsmodulegroup"),
        QStringLiteral("t_sysorder"),
    };
    return tables;
}

QStringList TTableEngines::RegisteredTables(TBaseDataCenter &Dc)
{
    QSet<QString> names(ProgramTables().cbegin(), ProgramTables().cend());
    if (Dc.TableExists(QStringLiteral("xstable"))) {
        QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select tableID from xstable"));
        while (q.next()) {
            const QString id = q.value(0).toString().trimmed().toLower();
            if (!id.isEmpty())
                names.insert(id);
        }
    }
    QStringList result(names.cbegin(), names.cend());
    result.sort();
    return result;
}

bool TTableEngines::IsProgramTableName(const QString &Name)
{
    return Name == Name.toLower() && (ProgramTables().contains(Name) || TMetadataNumbering::IsDesignerTableID(Name));
}

QStringList TTableEngines::TablesNotIn(TBaseDataCenter &Dc, const QString &Engine)
{
    QStringList tables;
    QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select table_name, engine from information_schema.TABLES"
                                                    " where table_schema = database() and table_type = 'BASE TABLE'"
                                                    " order by table_name"));
    while (q.next())
        if (q.value(1).toString().compare(Engine, Qt::CaseInsensitive) != 0)
            tables << q.value(0).toString();
    return tables;
}

void TTableEngines::Change(TBaseDataCenter &Dc, const QStringList &Tables, const QString &Engine,
                           const std::function<void(int Done)> &AfterEach)
{
    if (Tables.isEmpty())
        return;
    TBaseDataCenter::CheckName(Engine);
    // Wide person tables are only accepted by InnoDB with its strict checks off.
    Dc.ExecSql(QStringLiteral("set session innodb_strict_mode=0"));
    int done = 0;
    for (const QString &table : Tables) {
        TBaseDataCenter::CheckName(table);
        Dc.ExecSql(QStringLiteral("alter table %1 engine=%2").arg(Dc.QuoteName(table), Engine));
        if (AfterEach)
            AfterEach(++done);
    }
}

QStringList TTableEngines::ChangeBackToInnoDb(TBaseDataCenter &Dc)
{
    const QStringList tables = TablesNotIn(Dc, QStringLiteral("InnoDB"));
    Change(Dc, tables, QStringLiteral("InnoDB"));
    return tables;
}

int TTableEngines::DropStoredCode(TBaseDataCenter &Dc)
{
    // The names come from the server's own catalogue; any name is quoted
    // (backticks doubled), so that also a strange one is dropped.
    const auto quoted = [](const QString &Name) { return u'`' + QString(Name).replace(u'`', QStringLiteral("``")) + u'`'; };
    QStringList drops;
    const struct
    {
        const char *select;
        const char *drop;
    } kinds[] = {
        {"select table_name, '' from information_schema.VIEWS where table_schema = database()", "drop view if exists %1"},
        {"select trigger_name, '' from information_schema.TRIGGERS where trigger_schema = database()",
         "drop trigger if exists %1"},
        {"select event_name, '' from information_schema.EVENTS where event_schema = database()",
         "drop event if exists %1"},
        {"select routine_name, routine_type from information_schema.ROUTINES where routine_schema = database()",
         "drop %2 if exists %1"},
    };
    for (const auto &k : kinds) {
        QSqlQuery q = Dc.OpenForwardOnly(QString::fromLatin1(k.select));
        while (q.next()) {
            const QString type = q.value(1).toString().toLower();
            if (!type.isEmpty() && type != QLatin1String("procedure") && type != QLatin1String("function"))
                continue; // packages only exist in the other SQL mode; their routines are listed too
            drops << QString::fromLatin1(k.drop).arg(quoted(q.value(0).toString()), type);
        }
    }
    for (const QString &sql : std::as_const(drops))
        Dc.ExecSql(sql);
    return int(drops.size());
}

QString TTableEngines::InnoDbRefusal(TBaseDataCenter &Dc)
{
    if (!dynamic_cast<TMySQLDataCenter *>(&Dc))
        return QString();
    const QStringList tables = TablesNotIn(Dc, QStringLiteral("InnoDB"));
    if (tables.isEmpty())
        return QString();
    // A login repairs what an interrupted backup noted; a backup repairs any table.
    return QString::fromUtf8("数据表 %1 不是 InnoDB 表，不能保证出错时全部撤销，操作没有开始。"
                             "请重新登录；仍然如此时请执行一次备份，备份会把所有数据表改回 InnoDB。")
        .arg(tables.join(QStringLiteral(", ")));
}

bool TTableEngines::ReadyForRollback(TBaseDataCenter &Dc)
{
    QString refusal;
    try {
        refusal = InnoDbRefusal(Dc);
    } catch (const std::exception &e) {
        refusal = DataCenterSql::ErrorText(e);
    }
    if (refusal.isEmpty())
        return true;
    ShowMsg(refusal, 1);
    return false;
}

void TTableEngines::LogChangedBack(const QStringList &Tables, const QString &Why)
{
    if (Tables.isEmpty())
        return;
    qWarning("%s: %lld tables changed back to InnoDB: %s", qUtf8Printable(Why), qlonglong(Tables.size()),
             qUtf8Printable(Tables.join(QStringLiteral(", "))));
}
