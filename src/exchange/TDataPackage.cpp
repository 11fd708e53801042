#include "TDataPackage.h"
#include "TTableEngines.h"

#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "DataPacket.h"
#include "DataPacketXml.h"
#include "EDatabaseError.h"
#include "IniFile.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TBatchInsert.h"
#include "TBatchQueue.h"
#include "TCompressClass.h"
#include "TNodeData.h"
#include "TPackageLog.h"
#include "TPackageWorkFolder.h"
#include "TPackageXmlWriter.h"
#include "TReceiveTarget.h"
#include "TSysVar.h"
#include "TTableColumn.h"
#include "ReaderBudget.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlRecord>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using DataCenterSql::BindText;

namespace {

const QString kIni = QStringLiteral("maindata.ini");
const QString kUnits = QStringLiteral("cxorg_unit.xml");
const QString kSys = QStringLiteral("SYS");
// Session key tables of the statements.
const QString kUnitKeys = QStringLiteral("qv_dps_units");
const QString kPersonKeys = QStringLiteral("qv_dps_persons");
const QString kSentKeys = QStringLiteral("qv_dps_sent");
const QString kBelowKeys = QStringLiteral("qv_dps_below");
const QString kGoneKeys = QStringLiteral("qv_dps_gone");
const QString kA01Keys = QStringLiteral("qv_dps_a01");

QString u8(const char *Text)
{
    return QString::fromUtf8(Text);
}

// A failure of the package itself (not of a statement).
class PackageError : public std::runtime_error
{
public:
    explicit PackageError(const QString &Message) : std::runtime_error(Message.toStdString()) {}
};

QString workFolderOf(const QString &Set)
{
    return Set.isEmpty() ? SysVar.SysPath + QStringLiteral("PersonCurrentTemp/") : Set;
}

QString fileNameOf(const QString &TableID)
{
    return QStringLiteral("cx") + TableID.toLower() + QStringLiteral(".xml");
}

bool isBasic(const QString &TableID)
{
    return TableID.compare(QLatin1String("a01"), Qt::CaseInsensitive) == 0;
}

// The fields of TableID as an empty select of it gives them.
QList<DataPacket::Field> tableFields(TBaseDataCenter &Dc, const QString &TableID)
{
    QSqlQuery probe = Dc.OpenForwardOnly(Dc.EmptySelectSql(TableID));
    const bool mysql = probe.driver() && probe.driver()->dbmsType() == QSqlDriver::MySqlServer;
    const QList<DataPacket::Field> fields = DataPacket::fieldsOf(probe.record(), mysql);
    probe.finish();
    for (const DataPacket::Field &f : fields)
        TBaseDataCenter::CheckName(f.name);
    return fields;
}

int fieldIndex(const QList<DataPacket::Field> &Fields, const char *Name)
{
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields.at(i).name.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Removes the session key tables when the operation ends, on every path.
class KeyTables
{
public:
    explicit KeyTables(TBaseDataCenter &Dc) : m_dc(Dc) {}
    ~KeyTables()
    {
        for (const QString &n : std::as_const(m_names)) {
            try {
                m_dc.DropKeyTable(n);
            } catch (...) {
                // the session's tables go with the connection anyway
            }
        }
    }
    KeyTables(const KeyTables &) = delete;
    KeyTables &operator=(const KeyTables &) = delete;

    QString Fill(const QString &Name, const QStringList &Keys)
    {
        if (!m_names.contains(Name))
            m_names << Name;
        return m_dc.FillKeyTable(Name, Keys);
    }

private:
    TBaseDataCenter &m_dc;
    QStringList m_names;
};

// flag1 of a row an incremental package is being made of: unsent still, as
// every value but 1 is, until the mark after the package.
constexpr int BeingSent = 2;

// Writes one table's rows as an XML data packet; with SentKeys the value of
// the ID column of every row written is kept. Incremental: flag1 is written
// as "0"; BeingSentUnsent: flag1 is written as "0" where it holds BeingSent,
// as stored elsewhere.
void writePacket(TBaseDataCenter &Dc, TPackedFileWriter &Files, const QString &FileName,
                 const QList<DataPacket::Field> &Fields, const TSqlStatement &Select, bool Incremental,
                 QStringList *SentKeys, bool BeingSentUnsent = false)
{
    TPackageXmlWriter writer(Files, FileName);
    if (!writer.Open())
        throw PackageError(writer.errorString());
    const auto line = [&](const QString &Line) {
        if (!writer.WriteLine(Line))
            throw PackageError(writer.errorString());
    };
    for (const QString &l : DataPacketXml::HeaderLines(Fields))
        line(l);
    const int id = fieldIndex(Fields, "ID");
    const int flag1 = Incremental || BeingSentUnsent ? fieldIndex(Fields, "flag1") : -1;
    const QString beingSent = QString::number(BeingSent);
    QList<QByteArray> heads;
    for (const DataPacket::Field &f : Fields)
        heads << DataPacketXml::AttributeHead(f);
    QString error;
    QByteArray unsent; // flag1 as every row of an incremental package has it
    if (flag1 >= 0 && !DataPacketXml::AppendValue(Fields.at(flag1), heads.at(flag1), QStringLiteral("0"), unsent, &error))
        throw PackageError(error);
    // Row lines are built in GBK bytes straight from the driver's cells where
    // a value's text is in its type's plain form; the others (and blobs) go
    // through the value's text as the codec's RowLine takes them.
    QByteArray l;
    l.reserve(4096);
    Dc.Runner().ReadRows(Select, [&](const TSqlRow &R) {
        l.resize(0);
        l += "<ROW";
        for (int c = 0; c < Fields.size(); ++c) {
            if (c == flag1 && (Incremental || (!R.IsNull(c) && R.Text(c) == beingSent))) {
                l += unsent;
                continue;
            }
            if (R.IsNull(c))
                continue;
            const DataPacket::Field &f = Fields.at(c);
            const char *v = nullptr;
            qsizetype n = 0;
            if (f.type != DataPacket::Blob && R.Utf8(c, v, n) && v
                && DataPacketXml::AppendUtf8Value(f, heads.at(c), v, n, l))
                continue;
            QVariant value;
            if (f.type == DataPacket::Blob) {
                value = R.Bytes(c);
            } else {
                const QString text = R.Text(c);
                // A date the calendar does not have (the zero date a lenient
                // server leaves) reads empty: it goes out as no date, as the
                // person file sends it.
                if (text.isEmpty()
                    && (f.type == DataPacket::Date || f.type == DataPacket::Time || f.type == DataPacket::DateTime))
                    continue;
                value = text;
            }
            if (value.isNull())
                continue;
            if (!DataPacketXml::AppendValue(f, heads.at(c), value, l, &error))
                throw PackageError(error);
        }
        l += "/>";
        if (SentKeys && id >= 0)
            *SentKeys << (id == flag1 ? QStringLiteral("0") : R.IsNull(id) ? QString() : R.Text(id));
        if (!writer.WriteGbkLine(l))
            throw PackageError(writer.errorString());
    });
    for (const QString &l : DataPacketXml::FooterLines())
        line(l);
    if (!writer.Commit())
        throw PackageError(writer.errorString());
}

} // namespace

TDataPackage::TDataPackage(TBaseDataCenter &Dc) : m_dc(Dc) {}

bool TDataPackage::ExportDataPackage(const TNodeData &NodeData, bool IncludeSubUnits, bool Incremental,
                                     TPackageLog *Log, const QString &Year, const QString &Details)
{
    if (NodeData.UnitID.isEmpty())
        return false;
    TPackageWorkFolder folder(workFolderOf(WorkFolder));
    const bool withChildren = IncludeSubUnits && SysVar.RegUnitType != 0;
    QStringList tables;
    QHash<QString, QStringList> sent; // table -> keys of the rows written (incremental)
    KeyTables keys(m_dc);
    TPackedFileWriter files;
    try {
        if (!folder.Prepare())
            throw PackageError(folder.errorString());
        m_dc.GetPersonTableIDs(tables);
        for (const QString &t : std::as_const(tables))
            TBaseDataCenter::CheckName(t);
        m_dc.LoadPagePeriods(m_dc.PagePeriodList);

        QStringList units;
        m_dc.CollectUnitIDs(NodeData.UnitID, units, withChildren, true);
        const QString unitKeys = keys.Fill(kUnitKeys, units);

        // The persons: in a full package every person of the units' a01 rows;
        // in an incremental one those among them with an unsent row, within
        // the period filter, in any table of the package.
        QStringList persons;
        m_dc.CollectPersonIDs(persons, units, false);
        if (Incremental && !persons.isEmpty()) {
            const QString all = keys.Fill(kPersonKeys, persons);
            QSet<QString> chosen;
            for (const QString &t : std::as_const(tables)) {
                TSqlStatement p;
                m_dc.PeriodCondition(t, Year, Details, p, QStringLiteral("t"));
                TSqlStatement s;
                s.Sql = QStringLiteral("select distinct t.personID from %1 t inner join %2 u on t.parentID = u.ID "
                                       "inner join %3 p on t.personID = p.ID where (t.flag1 is null or t.flag1 <> 1)")
                            .arg(m_dc.QuoteName(t), unitKeys, all)
                        + p.Sql;
                s.Values = p.Values;
                m_dc.Runner().ReadRows(s, [&](const TSqlRow &R) { chosen.insert(R.Text(0)); });
            }
            QStringList kept;
            for (const QString &p : std::as_const(persons))
                if (chosen.contains(p))
                    kept << p;
            persons = kept;
        }
        if (persons.isEmpty()) {
            AppendLog(Log, u8("没找到数据!"));
            return false;
        }
        const QString personKeys = keys.Fill(kPersonKeys, persons);
        if (Incremental) {
            // The unsent rows of the persons are marked as being sent before
            // they are read (an incremental package writes flag1 as "0"
            // whatever is stored, so the mark is not seen by its reader). A
            // save meanwhile sets flag1 to 0 again, and the mark after the
            // package takes only rows still so marked: an edit made after the
            // read goes next time. The units' unsent rows likewise (their
            // file writes the mark as "0", and the others as stored).
            m_dc.ExecSql(QStringLiteral("update org_unit set flag1 = %2 where Unit_ID in (select ID from %1) "
                                        "and (flag1 is null or flag1 <> 1)")
                             .arg(unitKeys)
                             .arg(BeingSent));
            for (const QString &t : std::as_const(tables)) {
                TSqlStatement p;
                m_dc.PeriodCondition(t, Year, Details, p, QStringLiteral("t"));
                m_dc.ExecSql(QStringLiteral("update %1 set flag1 = %4 where ID in (select t.ID from %1 t inner join %2 u "
                                            "on t.parentID = u.ID inner join %3 p on t.personID = p.ID "
                                            "where (t.flag1 is null or t.flag1 <> 1)")
                                     .arg(m_dc.QuoteName(t), unitKeys, personKeys)
                                     .arg(BeingSent)
                                 + p.Sql + u')',
                             p.Values);
            }
        }

        writePacket(m_dc, files, folder.Path() + kUnits, tableFields(m_dc, QStringLiteral("org_unit")),
                    {QStringLiteral("select o.* from org_unit o inner join %1 u on o.Unit_ID = u.ID").arg(unitKeys), {}},
                    false, nullptr, Incremental);
        QStringList fileNames;
        for (const QString &t : std::as_const(tables)) {
            TSqlStatement p;
            m_dc.PeriodCondition(t, Year, Details, p, QStringLiteral("t"));
            TSqlStatement s;
            s.Sql = QStringLiteral("select t.* from %1 t inner join %2 u on t.parentID = u.ID").arg(m_dc.QuoteName(t), unitKeys);
            if (Incremental || !isBasic(t))
                s.Sql += QStringLiteral(" inner join %1 p on t.personID = p.ID").arg(personKeys);
            s.Sql += QStringLiteral(" where 1=1") + p.Sql;
            s.Values = p.Values;
            fileNames << fileNameOf(t);
            writePacket(m_dc, files, folder.Path() + fileNames.last(), tableFields(m_dc, t), s, Incremental,
                        Incremental ? &sent[t] : nullptr);
        }

        const QString ini = folder.Path() + kIni;
        const QList<QPair<QString, QString>> entries{
            {QStringLiteral("SysVersion"), QString::number(SysVar.RegUnitType)},
            {QStringLiteral("AllData"), withChildren ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("DataType"), Incremental ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("UnitID"), NodeData.UnitID},
            {QStringLiteral("UnitName"), NodeData.UnitName},
            {QStringLiteral("DataYear"), Year},
            {QStringLiteral("DataDetail"), Details},
            {QStringLiteral("TableNames"), tables.join(u',')},
            {QStringLiteral("TableFileNames"), fileNames.join(u',')}};
        for (const auto &[key, value] : entries) {
            QString error;
            if (!IniFile::WriteString(ini, kSys, key, value, IniFile::Encoding::Gbk, &error))
                throw PackageError(error);
        }
        if (!files.Finish())
            throw PackageError(files.errorString());
    } catch (const std::exception &e) {
        ShowMsg(u8("生成文件时出错! 详细:\r\n") + DataCenterSql::ErrorText(e), 1);
        return false;
    }
    if (!PackFolderToFile(folder.Path(), NodeData.FileName, files.Files())) {
        AppendLog(Log, u8("生成文件失败!"));
        return false;
    }
    if (Incremental) {
        // What was sent is marked, by the keys of the rows written, one
        // statement a table and each on its own: a mark that fails leaves the
        // others standing and only sends its rows again next time, which the
        // log says.
        const auto mark = [&](const QString &Table, const std::function<void()> &Run) {
            try {
                Run();
            } catch (const std::exception &e) {
                AppendLog(Log, u8("表%1的记录未能标记为已发送，下次将再次发送: ").arg(Table)
                                   + DataCenterSql::ErrorText(e));
            }
        };
        mark(QStringLiteral("org_unit"), [&] {
            m_dc.ExecSql(QStringLiteral("update org_unit set flag1 = 1 where Unit_ID in (select ID from %1) and flag1 = %2")
                             .arg(m_dc.KeyTableName(kUnitKeys))
                             .arg(BeingSent));
        });
        for (const QString &t : std::as_const(tables)) {
            const QStringList &ids = sent[t];
            if (ids.isEmpty())
                continue;
            mark(t, [&] {
                const QString sentKeys = keys.Fill(kSentKeys, ids);
                m_dc.ExecSql(QStringLiteral("update %1 set flag1 = 1 where ID in (select ID from %2) and flag1 = %3")
                                 .arg(m_dc.QuoteName(t), sentKeys)
                                 .arg(BeingSent));
            });
        }
    }
    return true;
}

namespace {

// Whether a package row takes part: every row of a full package; in an
// incremental one the rows whose flag1 is "0", empty or NULL.
bool takesPart(bool Incremental, const QVariantList &Row, int Flag1)
{
    if (!Incremental || Flag1 < 0)
        return true;
    const QString f = Row.at(Flag1).toString().trimmed();
    return f.isEmpty() || f == QLatin1String("0");
}

// The local columns a package file's fields go to: per field its column, or
// -1 when the local table has none. A field name that is no valid name fails.
struct ColumnMap
{
    QStringList Columns;     // local names, in the order written
    QList<int> FromField;    // per column: the field read, or -1 (a value set here)
    QHash<QString, int> Pos; // lower-case name -> position in Columns

    ColumnMap(const QList<DataPacket::Field> &Fields, const QList<TTableColumn> &Local, const QStringList &Extra)
    {
        QHash<QString, QString> local;
        for (const TTableColumn &c : Local)
            local.insert(c.Name.toLower(), c.Name);
        for (int f = 0; f < Fields.size(); ++f) {
            const QString &name = Fields.at(f).name;
            if (!TBaseDataCenter::IsValidName(name))
                throw PackageError(u8("数据包的字段名无效: ") + name.left(80));
            const QString key = name.toLower();
            const auto it = local.constFind(key);
            if (it == local.constEnd() || Pos.contains(key))
                continue;
            Pos.insert(key, int(Columns.size()));
            Columns << *it;
            FromField << f;
        }
        for (const QString &e : Extra) {
            const QString key = e.toLower();
            const auto it = local.constFind(key);
            if (it == local.constEnd() || Pos.contains(key))
                continue;
            Pos.insert(key, int(Columns.size()));
            Columns << *it;
            FromField << -1;
        }
    }
    int at(const char *Name) const { return Pos.value(QString::fromLatin1(Name).toLower(), -1); }
    QVariantList values(const QVariantList &Row) const
    {
        QVariantList out(Columns.size());
        for (int c = 0; c < Columns.size(); ++c)
            if (FromField.at(c) >= 0)
                out[c] = Row.at(FromField.at(c));
        return out;
    }
};

// One person file of the package, read row by row.
class PacketFile
{
public:
    explicit PacketFile(const QString &Path) : m_file(Path) {}
    void Open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw PackageError(m_file.errorString() + QStringLiteral(": ") + m_file.fileName());
        m_reader = std::make_unique<DataPacketXml::Reader>(m_file, m_file.size());
        if (!m_reader->ReadHeader())
            throw PackageError(u8("读取文件 %1 出错: ").arg(QFileInfo(m_file).fileName()) + m_reader->errorString());
    }
    const QList<DataPacket::Field> &Fields() const { return m_reader->Fields(); }
    bool Next(QVariantList &Row)
    {
        if (m_reader->ReadRow(Row))
            return true;
        if (m_reader->HasError())
            throw PackageError(u8("读取文件 %1 出错: ").arg(QFileInfo(m_file).fileName()) + m_reader->errorString());
        return false;
    }

private:
    QFile m_file;
    std::unique_ptr<DataPacketXml::Reader> m_reader;
};

} // namespace

IniFile::Limits TDataPackage::IniLimits(qint64 HeldBytes)
{
    // A dozen keys, two of them lists of the package's tables (a thousand
    // table IDs of 64 characters are 65 KB); each byte, once read, is held
    // as its line, name and value, the last two as text.
    IniFile::Limits limits{4ll * 1024 * 1024, 1000, 1024 * 1024};
    limits.MaxBytes = qMax<qint64>(1, qMin(limits.MaxBytes, HeldBytes / IniHeldPerByte));
    return limits;
}

bool TDataPackage::ImportDataPackage(int TargetLevel, const TNodeData &NodeData, TPackageLog *Log, bool DeleteOld,
                                     bool NotUnder, bool Under, QString &ErrorText)
{
    ErrorText.clear();
    if (!TTableEngines::ReadyForRollback(m_dc))
        return false;
    AppendLog(Log, QStringLiteral("   "));
    TPackageWorkFolder folder(workFolderOf(WorkFolder));
    const int R = SysVar.RegUnitType;
    const QString target = NodeData.UnitID;
    try {
        TLongLockWait longWait(m_dc);
        TTransactionScope transaction = m_dc.Transaction();
        KeyTables keys(m_dc);
        const auto stop = [&](const QString &Line) {
            AppendLog(Log, Line);
            ErrorText = Line;
            return false; // the scope rolls back
        };
        if (!folder.Prepare())
            throw PackageError(folder.errorString());
        AppendLog(Log, u8("正在解压文件..."));
        const bool unpacked = UnpackFileToFolder(NodeData.FileName, folder.Path(), PackageInflatedLimit());
        const QString iniPath = folder.FindFile(kIni);
        if (!unpacked || iniPath.isEmpty())
            return stop(u8("解压文件出错!"));

        // One budget for what the receive holds of the package: its ini, then
        // its units, both held to the end.
        ReaderBudget held = ReaderBudget::Held(u8("数据包 ") + SenderText(QFileInfo(NodeData.FileName).fileName()),
                                               ReceiveHeldLimit());
        const IniFile ini(iniPath, IniFile::Encoding::Gbk, IniLimits(held.limit()));
        if (ini.refused())
            return stop(u8("数据包 %1 的 %2 超过了读取的上限, 文件未接收: ")
                            .arg(SenderText(QFileInfo(NodeData.FileName).fileName()), kIni)
                        + ini.errorString());
        held.charge(QFileInfo(iniPath).size(), IniHeldPerByte);
        AppendLog(Log, u8("正在读取数据..."));
        AppendLog(Log, u8("数据包中单位名称: ") + SenderText(ini.readString(kSys, QStringLiteral("UnitName"))));
        const QString allData = ini.readString(kSys, QStringLiteral("AllData"));
        if (allData == QLatin1String("0"))
            AppendLog(Log, u8("当前单位数据数据"));
        else if (allData == QLatin1String("1"))
            AppendLog(Log, u8("当前单位下所有数据(包括所有的子单位及其数据)"));
        const QString dataYear = ini.readString(kSys, QStringLiteral("DataYear"));
        const QString dataDetail = ini.readString(kSys, QStringLiteral("DataDetail"));
        AppendLog(Log, u8("年度: ") + SenderText(dataYear));
        AppendLog(Log, u8("季度: ") + SenderText(dataDetail));
        const int S = ini.readInteger(kSys, QStringLiteral("SysVersion"), 1);
        if (S == 0) {
            NotUnder = true;
            Under = false;
        }
        const QString dataType = ini.readString(kSys, QStringLiteral("DataType"));
        if (dataType == QLatin1String("0"))
            AppendLog(Log, u8("非增量"));
        else if (dataType == QLatin1String("1"))
            AppendLog(Log, u8("增量"));
        const QString P = ini.readString(kSys, QStringLiteral("UnitID"));

        const auto split = [](const QString &Text) {
            QStringList out;
            for (const QString &s : Text.split(u',', Qt::SkipEmptyParts))
                if (!s.trimmed().isEmpty())
                    out << s.trimmed();
            return out;
        };
        const QStringList tables = split(ini.readString(kSys, QStringLiteral("TableNames")));
        if (tables.isEmpty())
            return stop(u8("读取文件中表格数据出错1!"));
        const QStringList files = split(ini.readString(kSys, QStringLiteral("TableFileNames")));
        if (files.isEmpty())
            return stop(u8("读取文件中表格数据出错2!"));
        if (dataType != QLatin1String("0") && dataType != QLatin1String("1"))
            throw PackageError(u8("数据包的类型未知: DataType = ") + SenderText(dataType));
        if (tables.size() != files.size())
            throw PackageError(u8("数据包的表 (TableNames) 与文件 (TableFileNames) 数目不同"));
        const bool incremental = dataType == QLatin1String("1");

        // Every table must be a person table registered here; every file a
        // bare name present in the package.
        const QHash<QString, QString> personTables = m_dc.InformationTableIDs({QStringLiteral("1"), QStringLiteral("2")});
        QStringList localTables, paths;
        QSet<QString> seenTables;
        for (int i = 0; i < tables.size(); ++i) {
            const auto it = personTables.constFind(tables.at(i).toLower());
            if (it == personTables.constEnd())
                throw PackageError(u8("数据包的表 \"%1\" 不是本机的人员信息表").arg(SenderText(tables.at(i))));
            if (seenTables.contains(it->toLower()))
                throw PackageError(u8("数据包的表 \"%1\" 出现两次").arg(*it));
            seenTables.insert(it->toLower());
            if (!TPackageWorkFolder::IsBareFileName(files.at(i)))
                throw PackageError(u8("数据包的文件名无效: ") + SenderText(files.at(i)));
            const QString path = folder.FindFile(files.at(i));
            if (path.isEmpty())
                throw PackageError(u8("数据包中没有文件 ") + SenderText(files.at(i)));
            localTables << *it;
            paths << path;
        }
        const QString unitsPath = folder.FindFile(kUnits);
        if (unitsPath.isEmpty())
            throw PackageError(u8("数据包中没有文件 ") + kUnits);

        // The units, read whole (one row per unit).
        DataPacket unitRows;
        {
            QFile f(unitsPath);
            if (!f.open(QIODevice::ReadOnly))
                throw PackageError(f.errorString());
            DataPacketXml::Reader reader(f, f.size());
            if (!reader.ReadHeader())
                throw PackageError(u8("读取文件 %1 出错: ").arg(kUnits) + reader.errorString());
            unitRows.fields = reader.Fields();
            QVariantList row;
            while (reader.ReadRow(row)) {
                // The row, and its room in the list of rows (which grows by as much again).
                if (!held.charge(DataPacket::HeldRowBytes(row) + qint64(sizeof(QVariantList))))
                    throw PackageError(u8("读取文件 %1 出错: ").arg(kUnits) + held.error());
                unitRows.rows.append(row);
            }
            if (reader.HasError())
                throw PackageError(u8("读取文件 %1 出错: ").arg(kUnits) + reader.errorString());
        }
        const ColumnMap unitColumns(unitRows.fields, m_dc.TableColumns(QStringLiteral("org_unit")),
                                    {QStringLiteral("Unit_ID"), QStringLiteral("Parent_ID"),
                                     QStringLiteral("LowerLevel"), QStringLiteral("Flag_Use"),
                                     QStringLiteral("Flag_Order"), QStringLiteral("flag"), QStringLiteral("flag1"),
                                     QStringLiteral("FLevel"), QStringLiteral("cDate")});
        const int uId = unitRows.fieldIndex(QStringLiteral("Unit_ID"));
        const int uParent = unitRows.fieldIndex(QStringLiteral("Parent_ID"));
        const int uLevel = unitRows.fieldIndex(QStringLiteral("FLevel"));
        const int uFlag1 = unitRows.fieldIndex(QStringLiteral("flag1"));
        if (uId < 0)
            throw PackageError(u8("文件 %1 没有字段 Unit_ID").arg(kUnits));

        QString first;
        if (R == 0)
            m_dc.GetFirstPersonID(first);

        // The target unit stays until the receive ends: its row is locked
        // before the first write, as a unit delete locks it, so a delete
        // either came first and is seen here, or waits for the commit.
        if (!TReceiveTarget::Lock(m_dc, target))
            return stop(TReceiveTarget::GoneText());

        // ---- the deletes, every one before the first insert ----
        if (R == 0) {
            for (const QString &t : std::as_const(localTables))
                if (!isBasic(t))
                    m_dc.ExecSql(QStringLiteral("delete from %1 where personID = ?").arg(m_dc.QuoteName(t)),
                                 {BindText(first)});
        }
        if (S != 0 && DeleteOld) {
            if (NotUnder) {
                for (const QString &t : std::as_const(localTables))
                    if (!isBasic(t))
                        m_dc.ExecSql(QStringLiteral("delete from %1 where parentID = ? and personID in "
                                                    "(select personID from a01 where parentID = ?)")
                                         .arg(m_dc.QuoteName(t)),
                                     {BindText(target), BindText(target)});
                if (R != 0)
                    m_dc.ExecSql(QStringLiteral("delete from a01 where parentID = ?"), {BindText(target)});
            }
            QStringList below;
            m_dc.CollectUnitIDs(target, below, true, false);
            if (!below.isEmpty()) {
                QStringList gone;
                m_dc.CollectPersonIDs(gone, below, false);
                const QString belowKeys = keys.Fill(kBelowKeys, below);
                m_dc.ExecSql(QStringLiteral("delete o from org_unit o inner join %1 b on o.Unit_ID = b.ID").arg(belowKeys));
                if (!gone.isEmpty()) {
                    const QString goneKeys = keys.Fill(kGoneKeys, gone);
                    for (const QString &t : std::as_const(localTables))
                        if (!isBasic(t))
                            m_dc.ExecSql(QStringLiteral("delete t from %1 t inner join %2 b on t.parentID = b.ID "
                                                        "inner join %3 g on t.personID = g.ID")
                                             .arg(m_dc.QuoteName(t), belowKeys, goneKeys));
                    if (R != 0)
                        m_dc.ExecSql(QStringLiteral("delete a from a01 a inner join %1 b on a.parentID = b.ID")
                                         .arg(belowKeys));
                }
            }
        }

        // ---- the units: mapped, re-keyed and placed ----
        // What is built from the units is held to the same budget as they
        // are: the map, the lists of IDs and the rows for their statements.
        const auto charge = [&](qint64 Bytes) {
            if (!held.charge(Bytes))
                throw PackageError(u8("读取文件 %1 出错: ").arg(kUnits) + held.error());
        };
        // An entry of a list of IDs that share the rows' texts, with the
        // list's room to grow; an entry of the map with its node and the
        // hash's room for it, and the local ID's text.
        const qint64 listEntry = 2 * ReaderBudget::TextObjectBytes;
        const auto mapEntry = [](const QString &Local) {
            return 4 * ReaderBudget::TextObjectBytes + ReaderBudget::ArrayBytes(Local.size(), 2, 1);
        };
        QHash<QString, QString> map; // package Unit_ID -> local Unit_ID
        int level = 0;
        for (qsizetype r = 0; r < unitRows.rows.size(); ++r) {
            QVariantList &row = unitRows.rows[r];
            if (row.at(uId).toString() != P)
                continue;
            level = uLevel >= 0 ? row.at(uLevel).toInt() : 0;
            if (P == target) {
                Under = false;
                NotUnder = true;
            }
            if (Under && uParent >= 0)
                row[uParent] = BindText(target);
            if (NotUnder) {
                map.insert(P, target);
                unitRows.rows.removeAt(r);
            }
            break;
        }
        QStringList rest;
        for (const QVariantList &row : std::as_const(unitRows.rows))
            if (!map.contains(row.at(uId).toString())) {
                charge(listEntry);
                rest << row.at(uId).toString();
            }
        if (incremental) {
            const QHash<QString, QString> mapped = m_dc.MapPackageUnits(rest);
            for (auto it = mapped.constBegin(); it != mapped.constEnd(); ++it) {
                // The answer, and the map made of it.
                charge(2 * mapEntry(it.value()));
                map.insert(it.key(), it.value());
            }
        } else {
            for (const QString &id : std::as_const(rest))
                if (!map.contains(id)) {
                    const QString local = NewGuidText();
                    charge(mapEntry(local));
                    map.insert(id, local);
                }
        }
        const int offset = TargetLevel - level - (NotUnder ? 1 : 0);
        const QDateTime now = QDateTime::currentDateTime();
        DataPacket unitInsert;
        for (const QString &c : unitColumns.Columns)
            unitInsert.fields.append({c, DataPacket::Text});
        QStringList written; // package IDs of the unit rows written
        // Each unit row gives way to its row for the statements, so that the
        // two are never held whole together.
        for (QVariantList &row : unitRows.rows) {
            if (!takesPart(incremental, row, uFlag1)) {
                row = QVariantList();
                continue;
            }
            QVariantList v = unitColumns.values(row);
            charge(std::max<qint64>(0, DataPacket::HeldRecordBytes(int(v.size())) - DataPacket::HeldRecordBytes(int(row.size())))
                   + qint64(sizeof(QVariantList)) + listEntry);
            const QString id = row.at(uId).toString();
            const auto set = [&](const char *Name, const QVariant &Value) {
                const int c = unitColumns.at(Name);
                if (c >= 0)
                    v[c] = Value;
            };
            set("Unit_ID", map.value(id));
            set("LowerLevel", id);
            set("Flag_Use", QStringLiteral("1"));
            set("Flag_Order", 1);
            set("flag", 0);
            set("flag1", 0);
            set("FLevel", (uLevel >= 0 ? row.at(uLevel).toInt() : 0) + offset);
            set("cDate", now);
            if (uParent >= 0) {
                const auto p = map.constFind(row.at(uParent).toString());
                if (p != map.constEnd())
                    set("Parent_ID", *p);
            }
            written << id;
            unitInsert.rows.append(v);
            row = QVariantList();
        }
        unitRows = DataPacket();

        // ---- the persons received: their earlier copies go ----
        QStringList a01Keys;
        for (int i = 0; i < localTables.size(); ++i) {
            if (!isBasic(localTables.at(i)))
                continue;
            PacketFile file(paths.at(i));
            file.Open();
            const int id = fieldIndex(file.Fields(), "ID");
            const int flag1 = fieldIndex(file.Fields(), "flag1");
            QVariantList row;
            while (file.Next(row))
                if (id >= 0 && takesPart(incremental, row, flag1)) {
                    a01Keys << row.at(id).toString();
                    if (!held.charge(ReaderBudget::TextBytes(a01Keys.last().size()) + ReaderBudget::TextObjectBytes))
                        throw PackageError(u8("读取文件 %1 出错: ").arg(QFileInfo(paths.at(i)).fileName()) + held.error());
                }
        }
        if (incremental)
            m_dc.DeleteMappedUnits(written);
        if (!a01Keys.isEmpty()) {
            // The earlier copies of the received persons' rows go; in a table
            // the package carries for some report periods only, only the rows
            // of those periods (the others are not in the package and would
            // be lost).
            const QString a01 = keys.Fill(kA01Keys, a01Keys);
            m_dc.LoadPagePeriods(m_dc.PagePeriodList);
            for (const QString &t : std::as_const(localTables)) {
                if (isBasic(t))
                    continue;
                TSqlStatement p;
                m_dc.PeriodCondition(t, dataYear, dataDetail, p, QStringLiteral("t"));
                m_dc.ExecSql(QStringLiteral("delete t from %1 t inner join a01 a on t.parentID = a.parentID and "
                                            "t.personID = a.personID inner join %2 k on a.ID = k.ID where 1=1")
                                     .arg(m_dc.QuoteName(t), a01)
                                 + p.Sql,
                             p.Values);
            }
            if (R != 0)
                m_dc.ExecSql(QStringLiteral("delete a from a01 a inner join %1 k on a.ID = k.ID").arg(a01));
        }

        // ---- the inserts ----
        if (R != 0) {
            // A slice of the rows at a time: the statements of all of them
            // would hold every value once more.
            constexpr qsizetype SliceRows = 2000;
            DataPacket slice;
            slice.fields = unitInsert.fields;
            for (qsizetype from = 0; from < unitInsert.rows.size(); from += SliceRows) {
                slice.rows = unitInsert.rows.mid(from, SliceRows);
                QList<TSqlStatement> statements;
                if (!m_dc.RowsToInsertSql(QStringLiteral("org_unit"), slice, statements, false))
                    throw PackageError(u8("生成单位数据的语句出错"));
                for (const TSqlStatement &s : std::as_const(statements))
                    m_dc.ExecSql(s.Sql, s.Values);
            }
            unitInsert = DataPacket();
        }
        // Each file's columns, known before the first row is read.
        struct Part
        {
            QString Path;
            std::shared_ptr<const ColumnMap> Columns;
            int Flag1 = -1, Parent = -1, Person = -1, Unit = -1, Flag = -1, Flag1Column = -1, Date = -1;
            std::unique_ptr<TBatchInsert> Insert;
        };
        std::vector<Part> parts;
        for (int i = 0; i < localTables.size(); ++i) {
            const QString &t = localTables.at(i);
            const bool basic = isBasic(t);
            PacketFile file(paths.at(i));
            file.Open();
            auto columns = std::make_shared<const ColumnMap>(
                file.Fields(), m_dc.TableColumns(t),
                QStringList{QStringLiteral("flag"), QStringLiteral("flag1"), QStringLiteral("cDate")});
            if (R == 0 && basic)
                continue; // a single-person installation keeps its own person
            if (columns->Columns.isEmpty())
                continue;
            Part part;
            part.Path = paths.at(i);
            part.Flag1 = fieldIndex(file.Fields(), "flag1");
            part.Parent = columns->at("parentID");
            part.Person = columns->at("personID");
            part.Unit = columns->at("unitID");
            part.Flag = columns->at("flag");
            part.Flag1Column = columns->at("flag1");
            part.Date = columns->at("cDate");
            part.Insert = std::make_unique<TBatchInsert>(m_dc, t, columns->Columns, TBatchInsert::Gathering::Elsewhere);
            part.Columns = std::move(columns);
            parts.push_back(std::move(part));
        }

        // The rows are read, mapped and made ready for their statements on
        // threads of their own (a file each at a time) while this one runs the
        // statements, so that the reading overlaps the server's work; the
        // connection and the transaction stay on this thread, and a few
        // batches at a time are held between them. The order of the inserts
        // does not matter: every delete has run, and the rows keep their keys.
        const QString targetText = BindText(target), firstText = BindText(first);
        const QHash<QString, QString> &units = map;
        const int readerCount = int(qBound<size_t>(1, parts.size(), 2));
        TBatchQueue<std::pair<int, TRowBatch>> queue(readerCount);
        std::atomic<int> nextPart{0};
        const auto read = [&] {
            try {
                for (int k = nextPart++; k < int(parts.size()); k = nextPart++) {
                    const Part &part = parts.at(k);
                    const ColumnMap &columns = *part.Columns;
                    PacketFile file(part.Path);
                    file.Open();
                    TRowBatch batch = part.Insert->NewBatch();
                    QVariantList row;
                    while (file.Next(row)) {
                        if (!takesPart(incremental, row, part.Flag1))
                            continue;
                        QVariantList v = columns.values(row);
                        if (R != 0) {
                            if (part.Parent >= 0) {
                                if (S != 0) {
                                    const auto p = units.constFind(v.at(part.Parent).toString());
                                    if (p != units.constEnd())
                                        v[part.Parent] = *p;
                                } else {
                                    v[part.Parent] = targetText;
                                }
                            }
                            if (part.Unit >= 0 && !v.at(part.Unit).isNull()) {
                                const auto p = units.constFind(v.at(part.Unit).toString());
                                if (p != units.constEnd())
                                    v[part.Unit] = *p;
                            }
                        } else {
                            if (part.Parent >= 0)
                                v[part.Parent] = targetText;
                            if (part.Person >= 0)
                                v[part.Person] = firstText;
                        }
                        if (part.Flag >= 0)
                            v[part.Flag] = 0;
                        if (part.Flag1Column >= 0)
                            v[part.Flag1Column] = 0;
                        if (part.Date >= 0)
                            v[part.Date] = now;
                        if (!batch.Add(v))
                            throw PackageError(u8("数据包的表 %1 有不能写入的值").arg(part.Insert->TableID()));
                        if (part.Insert->Full(batch)) {
                            if (!queue.Push({k, std::move(batch)})) {
                                queue.Finish(nullptr);
                                return;
                            }
                            batch = part.Insert->NewBatch();
                        }
                    }
                    if (!batch.IsEmpty() && !queue.Push({k, std::move(batch)})) {
                        queue.Finish(nullptr);
                        return;
                    }
                }
                        queue.Finish(nullptr);
            } catch (...) {
                queue.Finish(std::current_exception());
            }
        };
        RunQueued(queue, readerCount, read,
                  [&](const std::pair<int, TRowBatch> &Item) { parts.at(Item.first).Insert->Run(Item.second); });
        // The target shows children exactly when it has some left or received.
        TReceiveTarget::SetHasChild(m_dc, target);
        transaction.Commit();
    } catch (const std::exception &e) {
        ErrorText = DataCenterSql::ErrorText(e);
        return false;
    }
    return true;
}
