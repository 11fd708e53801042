#include "TPersonPackage.h"
#include "TTableEngines.h"

#include "CheckedSaveFile.h"
#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "GbkCodec.h"
#include "MessageRoutine.h"
#include "PackageXml.h"
#include "ReaderBudget.h"
#include "TBaseDataCenter.h"
#include "TBatchInsert.h"
#include "TColumnCheck.h"
#include "TBatchQueue.h"
#include "TCompressClass.h"
#include "TExportTable.h"
#include "TNodeData.h"
#include "TOrgSubtreeNode.h"
#include "TPackageLog.h"
#include "TPackageWorkFolder.h"
#include "TPackageXmlWriter.h"
#include "TReceiveTarget.h"
#include "TPersonRowFilter.h"
#include "TSysVar.h"
#include "TTableColumn.h"
#include "TreeListNode.h"
#include "TrimText.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

using DataCenterSql::BindText;

namespace {

const QString kPersonData = QStringLiteral("persondata.xml");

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

// The hourglass while an operation runs (only where there is a screen).
class BusyCursor
{
public:
    BusyCursor() : m_on(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_on;
};

QString workFolderOf(const QString &Set)
{
    return Set.isEmpty() ? SysVar.SysPath + QStringLiteral("PersonCurrentTemp/") : Set;
}

// An empty value: an empty text in a text column, NULL in any other.
QVariant columnValue(const TTableColumn &Column, const QString &Value)
{
    if (Value.isEmpty())
        return Column.IsText ? QVariant(BindText(QString())) : QVariant();
    return BindText(Value);
}

// The columns of a table by lower-case name.
QHash<QString, int> columnIndex(const QList<TTableColumn> &Columns)
{
    QHash<QString, int> out;
    for (int i = 0; i < Columns.size(); ++i)
        out.insert(Columns.at(i).Name.toLower(), i);
    return out;
}

// Attributes by lower-case name (the first of a name wins).
QHash<QString, QString> attributeMap(const QXmlStreamAttributes &Attributes)
{
    QHash<QString, QString> out;
    for (const QXmlStreamAttribute &a : Attributes) {
        const QString name = a.qualifiedName().toString().toLower();
        if (!out.contains(name))
            out.insert(name, a.value().toString());
    }
    return out;
}

// Person IDs of the file and the new IDs given to them, in the order met.
// The IDs are the sender's texts: what the map holds is kept within the
// budget of a received file, and a file past it is refused.
class PersonMap
{
public:
    void Clear()
    {
        m_ids.clear();
        m_order.clear();
        m_held = heldBudget();
    }
    // Adds the pair unless FileID is mapped already (the first pair wins).
    void Add(const QString &FileID, const QString &NewID)
    {
        if (m_ids.contains(FileID))
            return;
        if (!m_held.charge(2 * (FileID.size() + NewID.size()) + 96))
            throw PackageError(m_held.error() + u8(", 文件未接收"));
        m_ids.insert(FileID, NewID);
        m_order << FileID;
    }
    bool Contains(const QString &FileID) const { return m_ids.contains(FileID); }
    QString Value(const QString &FileID) const { return m_ids.value(FileID); }
    const QStringList &Order() const { return m_order; }

private:
    static ReaderBudget heldBudget() { return ReaderBudget::Held(u8("文件中的人员代码"), ReceiveHeldLimit()); }

    QHash<QString, QString> m_ids;
    QStringList m_order;
    ReaderBudget m_held = heldBudget();
};

// The photo table and field as this database has them, and the columns a
// photo row is written with.
struct PictureTarget
{
    QString TableID;
    QString FieldID;
    QStringList Columns;             // the physical names, in the order below
    QList<int> Roles;                // per column: see Role
    qint64 MaxBytes = 0;             // the most one photo may hold: its column's size within the budget
    std::unique_ptr<TBatchInsert> Batch;
    enum Role { Id, Parent, Unit, Person, Picture, Flag };
};

// Resolves the photo table's columns from the table's own (Columns); false
// when the field is no column. The batch is left to the caller.
bool pictureColumns(const QList<TTableColumn> &Columns, const QString &TableID, const QString &FieldID,
                    PictureTarget &Target)
{
    const QHash<QString, int> index = columnIndex(Columns);
    const auto field = index.constFind(FieldID.toLower());
    if (field == index.constEnd())
        return false;
    Target.TableID = TableID;
    Target.FieldID = Columns.at(*field).Name;
    const std::pair<const char *, int> wanted[] = {{"id", PictureTarget::Id},        {"parentid", PictureTarget::Parent},
                                                   {"unitid", PictureTarget::Unit},  {"personid", PictureTarget::Person},
                                                   {"flag", PictureTarget::Flag},    {"flag1", PictureTarget::Flag}};
    for (const auto &[name, role] : wanted) {
        const auto it = index.constFind(QLatin1String(name));
        if (it != index.constEnd() && *it != *field) {
            Target.Columns << Columns.at(*it).Name;
            Target.Roles << role;
        }
    }
    Target.Columns << Target.FieldID;
    Target.Roles << PictureTarget::Picture;
    const qint64 column = Columns.at(*field).MaxBytes;
    Target.MaxBytes = column > 0 && column < ReceiveHeldLimit() ? column : ReceiveHeldLimit();
    return true;
}

// Resolves the photo table's columns; false when the field is no column.
bool makePictureTarget(TBaseDataCenter &Dc, const QString &TableID, const QString &FieldID, PictureTarget &Target)
{
    if (!pictureColumns(Dc.TableColumns(TableID), TableID, FieldID, Target))
        return false;
    Target.Batch = std::make_unique<TBatchInsert>(Dc, TableID, Target.Columns);
    return true;
}

// The photo row of a picture file, in the target's columns (no connection).
QVariantList pictureRow(const PictureTarget &Target, const QString &ParentID, const QVariant &UnitID,
                        const QString &PersonID, const QString &FileName)
{
    QString error;
    const QByteArray bytes = TPersonPackage::ReadPicture(FileName, Target.FieldID, Target.MaxBytes, error);
    if (!error.isEmpty())
        throw PackageError(error);
    QVariantList row;
    row.reserve(Target.Roles.size());
    for (int role : std::as_const(Target.Roles)) {
        switch (role) {
        case PictureTarget::Id: row << NewGuidText(); break;
        case PictureTarget::Parent: row << BindText(ParentID); break;
        case PictureTarget::Unit: row << UnitID; break;
        case PictureTarget::Person: row << BindText(PersonID); break;
        case PictureTarget::Flag: row << 0; break;
        case PictureTarget::Picture: row << bytes; break;
        }
    }
    return row;
}

void addPicture(PictureTarget &Target, const QString &ParentID, const QVariant &UnitID, const QString &PersonID,
                const QString &FileName)
{
    Target.Batch->Add(pictureRow(Target, ParentID, UnitID, PersonID, FileName));
}

// The lines of one part of an export: the rows of every person table
// matching Filter, and the photos (as files, and for a unit person package
// as image elements after a blank line). Row lines are built in GBK bytes
// straight from the driver's cells; the files go through Files, which
// deflates them for the pack while the rows are read.
struct PartWriter
{
    TBaseDataCenter &Dc;
    TPackageXmlWriter &Writer;
    TPackageWorkFolder &Folder;
    TPackedFileWriter &Files;
    const QList<TExportTable> &Tables;
    QList<QStringList> LowerNames; // per table: the field IDs in lower case
    bool UnitPackage = false;      // ".dpsn": flag left out, image elements
    QString PictureTable, PictureField;

    void line(const QString &Line)
    {
        if (!Writer.WriteLine(Line))
            throw PackageError(Writer.errorString());
    }

    // Per table: "<row tableid="..."" and per field " name="" in GBK (empty
    // for a field left out).
    struct RowHeads
    {
        QByteArray Head;
        QList<QByteArray> Names;
    };
    QList<RowHeads> heads() const
    {
        QList<RowHeads> out;
        for (qsizetype t = 0; t < Tables.size(); ++t) {
            RowHeads h;
            h.Head = "<row tableid=\"" + GbkCodec::fromUnicode(XmlAttributeText(Tables.at(t).TableID)) + '"';
            for (const QString &name : LowerNames.at(t))
                h.Names << (UnitPackage && name == QLatin1String("flag")
                                ? QByteArray()
                                : ' ' + GbkCodec::fromUnicode(name) + "=\"");
            out << h;
        }
        return out;
    }

    // The rows of every table of one part, the tables' statements run one
    // after another with the next on its way while the lines of one are made.
    void rows(const TPersonRowFilter &Filter)
    {
        if (m_heads.isEmpty())
            m_heads = heads();
        QList<TSqlStatement> statements;
        QList<int> tableOf; // per statement: its table
        for (qsizetype t = 0; t < Tables.size(); ++t)
            for (const TSqlStatement &s : Dc.PersonRowsStatements(Tables.at(t), Filter)) {
                statements << s;
                tableOf << int(t);
            }
        QByteArray l;
        l.reserve(4096);
        Dc.Runner().ReadRowsEach(statements, [&](int S, const TSqlRow &R) {
            const RowHeads &h = m_heads.at(tableOf.at(S));
            l.resize(0);
            l += h.Head;
            for (int c = 0; c < h.Names.size(); ++c) {
                const QByteArray &name = h.Names.at(c);
                if (name.isEmpty())
                    continue;
                const char *v = nullptr;
                qsizetype n = 0;
                if (R.Utf8(c, v, n)) {
                    if (Utf8TrimsEmpty(v, n))
                        continue;
                    l += name;
                    AppendXmlAttributeGbk(l, v, n);
                } else {
                    const QString text = R.Text(c);
                    if (TrimText(text).isEmpty())
                        continue;
                    l += name;
                    bool ok = true;
                    l += GbkCodec::fromUnicode(XmlAttributeText(text), &ok);
                    if (!ok)
                        throw PackageError(QStringLiteral("a character without a GBK form reached the file"));
                }
                l += '"';
            }
            l += "/>";
            if (!Writer.WriteGbkLine(l))
                throw PackageError(Writer.errorString());
        });
    }

    void pictures(const TPersonRowFilter &Filter, const QString &UnitID, const QString &OrgID)
    {
        if (PictureTable.isEmpty())
            return;
        for (const TSqlStatement &s : Dc.PersonPicturesStatements(PictureTable, PictureField, Filter)) {
            Dc.Runner().ReadRows(s, [&](const TSqlRow &R) {
                const QByteArray photo = R.Bytes(1);
                if (photo.isEmpty())
                    return;
                const QString person = R.Text(0);
                const QString name = TPersonPackage::PictureFileName(UnitID, OrgID, person);
                if (!TPackageWorkFolder::IsBareFileName(name))
                    throw PackageError(u8("照片文件名无效: ") + name);
                TPackedFileWriter::File *f = Files.Open(Folder.Path() + name);
                Files.Write(f, photo.constData(), photo.size());
                Files.Close(f);
                if (UnitPackage)
                    line(XmlStartTag(QStringLiteral("image"),
                                     {QStringLiteral("tableid"), QStringLiteral("fieldname"), QStringLiteral("unitid"),
                                      QStringLiteral("orgid"), QStringLiteral("personid"),
                                      QStringLiteral("imagefilename")},
                                     {PictureTable, PictureField, UnitID, OrgID, person, name}, true));
            });
        }
    }

    QList<RowHeads> m_heads;
};

QList<QStringList> lowerNames(const QList<TExportTable> &Tables)
{
    QList<QStringList> out;
    for (const TExportTable &t : Tables) {
        QStringList names;
        for (const QString &f : t.FieldIDs)
            names << f.toLower();
        out << names;
    }
    return out;
}

// The first pass over a received document (read from its file as it goes):
// well-formed, within the reader's limits, and whether its document element
// has a child element.
bool checkDocument(const QString &Path, bool &HasChild, QString &Error)
{
    PackageXmlStream stream(Path);
    HasChild = false;
    if (!stream.Open()) {
        Error = stream.ErrorString();
        return false;
    }
    QXmlStreamReader &xr = stream.Xml();
    int depth = 0;
    bool root = false;
    while (!xr.atEnd()) {
        xr.readNext();
        if (xr.isStartElement()) {
            if (depth == 0 && root) {
                Error = QStringLiteral("more than one document element");
                return false;
            }
            if (depth == 0)
                root = true;
            if (depth == 1)
                HasChild = true;
            ++depth;
        } else if (xr.isEndElement()) {
            --depth;
        }
    }
    if (stream.HasError()) {
        Error = stream.ErrorString();
        return false;
    }
    if (!root) {
        Error = QStringLiteral("no document element");
        return false;
    }
    return true;
}

// Unpacks FileName into Folder and finds its persondata.xml (Xml), and with
// HasChild checks the document too; false after the log lines.
bool unpackDocument(TPackageWorkFolder &Folder, const QString &FileName, QString &Xml, bool *HasChild,
                    TPackageLog *Log, const std::function<void()> &Unpacked = {})
{
    if (!Folder.Prepare()) {
        AppendLog(Log, u8("解压文件出错!"));
        return false;
    }
    TCompressClass pack;
    pack.SetMaxInflated(PackageInflatedLimit());
    const bool unpacked = pack.UnpackFile(FileName, Folder.Path());
    Xml = Folder.FindFile(kPersonData);
    if (!unpacked || Xml.isEmpty()) {
        AppendLog(Log, u8("解压文件出错!"));
        if (!unpacked && !pack.errorString().isEmpty())
            AppendLog(Log, pack.errorString());
        return false;
    }
    if (Unpacked)
        Unpacked();
    QString error;
    if (HasChild && !checkDocument(Xml, *HasChild, error)) {
        AppendLog(Log, u8("从文件取数据出错! 详细\r\n") + error);
        return false;
    }
    return true;
}

// Moves the reader to the document element.
void toDocumentElement(QXmlStreamReader &Xr)
{
    while (!Xr.atEnd() && !Xr.isStartElement())
        Xr.readNext();
}

} // namespace

TPersonPackage::TPersonPackage(TBaseDataCenter &Dc) : m_dc(Dc) {}

QByteArray TPersonPackage::ReadPicture(const QString &FileName, const QString &FieldID, qint64 MaxBytes,
                                      QString &Error)
{
    // A photo its column cannot hold is refused by its size, before it is
    // read; the read takes at most one byte more than the column holds, in
    // case the file grew meanwhile.
    QFile f(FileName);
    const auto tooLarge = [&](qint64 Size) {
        Error = u8("照片文件 %1 有%2字节, 超过了照片字段 %3 能存放的%4字节, 文件未接收")
                    .arg(SenderText(QFileInfo(FileName).fileName()))
                    .arg(Size)
                    .arg(FieldID)
                    .arg(MaxBytes);
        return QByteArray();
    };
    if (f.size() > MaxBytes)
        return tooLarge(f.size());
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString() + QStringLiteral(": ") + FileName;
        return QByteArray();
    }
    const QByteArray bytes = f.read(MaxBytes + 1);
    if (f.error() != QFileDevice::NoError) {
        Error = f.errorString() + QStringLiteral(": ") + FileName;
        return QByteArray();
    }
    if (bytes.size() > MaxBytes)
        return tooLarge(bytes.size());
    Error.clear();
    return bytes;
}

QString TPersonPackage::PictureFileName(const QString &UnitID, const QString &OrgID, const QString &PersonID)
{
    return UnitID + u'_' + OrgID + u'_' + PersonID + QStringLiteral(".jpg");
}

// ---- ".psn" -----------------------------------------------------------------------

bool TPersonPackage::ExportPersonPackage(const TNodeData &NodeData)
{
    BusyCursor busy;
    TPackageWorkFolder folder(workFolderOf(WorkFolder));
    TPackedFileWriter files;
    try {
        if (!folder.Prepare())
            throw PackageError(folder.errorString());
        const QList<TExportTable> tables = m_dc.ExportPersonTables();
        TPersonRowFilter filter;
        filter.ParentID = NodeData.UnitID;
        filter.OrgID = NodeData.OrgID;
        filter.PersonIDs = NodeData.PersonIDs;

        TPackageXmlWriter writer(files, folder.Path() + kPersonData);
        if (!writer.Open())
            throw PackageError(writer.errorString());
        PartWriter part{m_dc, writer, folder, files, tables, lowerNames(tables), false, QString(), QString(), {}};
        part.line(QString::fromLatin1(PackageXmlDeclaration));
        part.line(QStringLiteral("<personie>"));
        part.line(XmlStartTag(QStringLiteral("unitnode"),
                              {QStringLiteral("unitid"), QStringLiteral("unitname"), QStringLiteral("orgid"),
                               QStringLiteral("orgname")},
                              {NodeData.UnitID, NodeData.UnitName, NodeData.OrgID, NodeData.OrgName}, false));
        part.rows(filter);
        part.line(QStringLiteral("</unitnode>"));
        part.line(QStringLiteral("</personie>"));
        if (!writer.Commit())
            throw PackageError(writer.errorString());
        if (m_dc.PersonPictureField(part.PictureTable, part.PictureField))
            part.pictures(filter, NodeData.UnitID, NodeData.OrgID);
        if (!files.Finish())
            throw PackageError(files.errorString());
    } catch (const std::exception &e) {
        ShowMsg(u8("生成文件时出错! 详细:\r\n") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    if (!PackFolderToFile(folder.Path(), NodeData.FileName, files.Files())) {
        ShowMsg(u8("压缩文件出错!"), 2);
        return false;
    }
    return true;
}

bool TPersonPackage::ImportPersonPackage(TNodeData &NodeData, TPackageLog *Log)
{
    LastSkippedRows = 0;
    if (!TTableEngines::ReadyForRollback(m_dc))
        return false;
    BusyCursor busy;
    AppendLog(Log, u8("人员信息文件:"));
    AppendLog(Log, NodeData.FileName);
    AppendLog(Log, u8("目标单位或机构:"));
    AppendLog(Log, NodeData.UnitName + QStringLiteral("  ") + NodeData.OrgName);
    AppendLog(Log, QString());

    TPackageWorkFolder folder(workFolderOf(WorkFolder));
    QString xml;
    bool hasChild = false;
    QList<TExportTable> tables;
    bool configRead = true;
    QString configError;
    if (!unpackDocument(folder, NodeData.FileName, xml, &hasChild, Log, [&] {
            AppendLog(Log, u8("解压人员信息文件."));
            AppendLog(Log, QString());
            try {
                tables = m_dc.ExportPersonTables();
            } catch (const std::exception &e) {
                configRead = false;
                configError = DataCenterSql::ErrorText(e);
                return;
            }
            AppendLog(Log, u8("读取配置信息完成!"));
            AppendLog(Log, QString());
        }))
        return false;
    if (!configRead) {
        AppendLog(Log, u8("接收数据出错! 详细\r\n") + configError);
        return false;
    }
    AppendLog(Log, u8("读取文件中的人员信息"));
    AppendLog(Log, QString());

    TSkippedRows skipped;
    try {
        // The tables as this database has them: the registered fields that are
        // columns of the table, in registration order.
        struct Target
        {
            QList<TTableColumn> Columns;
            QStringList Lower;
            bool Basic = false;
            std::unique_ptr<TBatchInsert> Batch;
        };
        QHash<QString, std::shared_ptr<Target>> targets;
        for (const TExportTable &t : std::as_const(tables)) {
            auto target = std::make_shared<Target>();
            const QList<TTableColumn> physical = m_dc.TableColumns(t.TableID);
            const QHash<QString, int> index = columnIndex(physical);
            QSet<QString> named;
            for (const QString &f : t.FieldIDs) {
                const auto it = index.constFind(f.toLower());
                if (it == index.constEnd() || named.contains(f.toLower()))
                    continue;
                named.insert(f.toLower());
                target->Columns << physical.at(*it);
                target->Lower << f.toLower();
            }
            if (target->Columns.isEmpty())
                continue;
            QStringList names;
            for (const TTableColumn &c : std::as_const(target->Columns))
                names << c.Name;
            target->Basic = t.TableID.compare(QLatin1String("a01"), Qt::CaseInsensitive) == 0;
            target->Batch = std::make_unique<TBatchInsert>(m_dc, t.TableID, names);
            targets.insert(t.TableID.toLower(), target);
        }
        QString pictureTable, pictureField;
        PictureTarget picture;
        const bool hasPicture = m_dc.PersonPictureField(pictureTable, pictureField)
                                && makePictureTarget(m_dc, pictureTable, pictureField, picture);
        AppendLog(Log, u8("开始接收数据..."));

        TLongLockWait longWait(m_dc);
        TTransactionScope transaction = m_dc.Transaction();
        // The unit received into stays until the receive ends, as a person
        // save into it keeps it.
        if (!m_dc.LockUnitRow(NodeData.UnitID))
            throw ERowGone(TReceiveTarget::GoneText());
        PersonMap map;
        PackageXmlStream stream(xml);
        if (!stream.Open())
            throw PackageError(stream.ErrorString());
        QXmlStreamReader &xr = stream.Xml();
        toDocumentElement(xr);
        while (xr.readNextStartElement()) { // the unitnode
            const QXmlStreamAttributes unit = xr.attributes();
            NodeData.SourceUnitID = GetXmlAttribute(unit, QStringLiteral("unitid"));
            NodeData.SourceUnitName = GetXmlAttribute(unit, QStringLiteral("unitname"));
            NodeData.SourceOrgID = GetXmlAttribute(unit, QStringLiteral("orgid"));
            NodeData.SourceOrgName = GetXmlAttribute(unit, QStringLiteral("orgname"));
            while (xr.readNextStartElement()) {
                const QHash<QString, QString> attributes = attributeMap(xr.attributes());
                xr.skipCurrentElement();
                const QString tableID = attributes.value(QStringLiteral("tableid"));
                const auto found = targets.constFind(tableID.toLower());
                if (found == targets.constEnd()) {
                    skipped.Add(u8("未接收: 表 \"%1\" 不是本机的人员信息表").arg(SenderText(tableID)));
                    continue;
                }
                Target &t = **found;
                QVariantList row;
                row.reserve(t.Columns.size());
                for (int c = 0; c < t.Columns.size(); ++c) {
                    const QString &name = t.Lower.at(c);
                    if (name == QLatin1String("id")) {
                        row << NewGuidText();
                    } else if (name == QLatin1String("parentid")) {
                        row << BindText(NodeData.UnitID);
                    } else if (name == QLatin1String("flag") || name == QLatin1String("flag1")) {
                        row << 0;
                    } else if (name == QLatin1String("unitid")) {
                        row << BindText(NodeData.OrgID);
                    } else if (name == QLatin1String("personid")) {
                        const QString fileID = attributes.value(name);
                        if (t.Basic) {
                            if (map.Contains(fileID)) {
                                row << BindText(fileID);
                            } else {
                                const QString id = NewGuidText();
                                map.Add(fileID, id);
                                row << id;
                            }
                        } else {
                            row << BindText(map.Contains(fileID) ? map.Value(fileID) : fileID);
                        }
                    } else {
                        row << columnValue(t.Columns.at(c), attributes.value(name));
                    }
                }
                t.Batch->Add(row);
            }
        }
        if (stream.HasError())
            throw PackageError(stream.ErrorString());
        for (const auto &t : std::as_const(targets))
            t->Batch->Flush();
        if (hasPicture) {
            for (const QString &fileID : map.Order()) {
                const QString name = PictureFileName(NodeData.SourceUnitID, NodeData.SourceOrgID, fileID);
                const QString path = folder.FindFile(name);
                if (!path.isEmpty())
                    addPicture(picture, NodeData.UnitID, BindText(NodeData.OrgID), map.Value(fileID), path);
            }
            picture.Batch->Flush();
        }
        transaction.Commit();
    } catch (const std::exception &e) {
        AppendLog(Log, u8("接收数据出错! 详细\r\n") + DataCenterSql::ErrorText(e));
        return false;
    }
    LastSkippedRows = skipped.Count();
    for (const QString &line : skipped.Lines())
        AppendLog(Log, line);
    AppendLog(Log, u8("接收人员信息完成!"));
    if (skipped.Count() > 0)
        AppendLog(Log, skipped.Summary());
    return true;
}

// ---- ".dpsn" ----------------------------------------------------------------------

bool TPersonPackage::ExportUnitPersonPackage(const TreeListNode *Node, const TNodeData &NodeData, TPackageLog *Log)
{
    BusyCursor busy;
    const QString unitID = !NodeData.UnitID.isEmpty() ? NodeData.UnitID : (Node ? Node->text(3) : QString());
    TPackageWorkFolder folder(workFolderOf(WorkFolder));
    TPackedFileWriter files;
    bool partFailed = false;
    try {
        if (!folder.Prepare())
            throw PackageError(folder.errorString());
        const QList<TExportTable> tables = m_dc.ExportPersonTables();
        AppendLog(Log, u8("读取配置完成!"));
        AppendLog(Log, QString());
        AppendLog(Log, u8("请稍等,开始生成文件..."));

        const QList<TOrgSubtreeNode> orgs = m_dc.OrganisationSubtree(unitID);
        QStringList ids{unitID};
        for (const TOrgSubtreeNode &o : orgs)
            ids << o.UnitID;
        QStringList columns;
        QHash<QString, QStringList> unitRows;
        m_dc.ReadOrgUnitRows(ids, columns, unitRows);
        if (!unitRows.contains(unitID))
            throw PackageError(u8("没有找到单位 ") + unitID);
        // The org_unit attributes: tableid, then every column but flag.
        QList<int> kept;
        QStringList names{QStringLiteral("tableid")};
        for (int c = 0; c < columns.size(); ++c)
            if (columns.at(c).compare(QLatin1String("flag"), Qt::CaseInsensitive) != 0) {
                kept << c;
                names << columns.at(c);
            }
        const auto unitTag = [&](const QString &Element, const QString &ID) {
            const QStringList &row = unitRows[ID];
            QStringList values{QStringLiteral("org_unit")};
            for (int c : std::as_const(kept))
                values << row.value(c);
            return XmlStartTag(Element, names, values, false);
        };

        TPackageXmlWriter writer(files, folder.Path() + kPersonData);
        if (!writer.Open())
            throw PackageError(writer.errorString());
        PartWriter part{m_dc, writer, folder, files, tables, lowerNames(tables), true, QString(), QString(), {}};
        m_dc.PersonPictureField(part.PictureTable, part.PictureField);
        const auto writePart = [&, &logged = partFailed](const TPersonRowFilter &Filter, const QString &OrgID) {
            try {
                part.rows(Filter);
                part.line(QString());
                part.pictures(Filter, unitID, OrgID);
            } catch (const EDatabaseError &e) {
                // A package without this part would replace the receiver's
                // persons by fewer: the export fails.
                AppendLog(Log, u8("读取数据出错! 详细\r\n") + e.Message);
                logged = true;
                throw;
            }
            part.line(QString());
        };

        part.line(QString::fromLatin1(PackageXmlDeclaration));
        part.line(QStringLiteral("<personie>"));
        part.line(unitTag(QStringLiteral("unitnode"), unitID));
        TPersonRowFilter own;
        own.ParentID = unitID;
        own.OwnPersonsOnly = true;
        writePart(own, QString());
        int open = 0; // organisations whose end tag is still to come
        for (const TOrgSubtreeNode &o : orgs) {
            for (; open >= o.Depth; --open)
                part.line(QStringLiteral("</orgnode>"));
            if (!unitRows.contains(o.UnitID))
                continue; // gone since the tree was read
            part.line(unitTag(QStringLiteral("orgnode"), o.UnitID));
            ++open;
            TPersonRowFilter filter;
            filter.ParentID = unitID;
            filter.OrgID = o.UnitID;
            writePart(filter, o.UnitID);
        }
        for (; open > 0; --open)
            part.line(QStringLiteral("</orgnode>"));
        part.line(QStringLiteral("</unitnode>"));
        part.line(QStringLiteral("</personie>"));
        if (!writer.Commit())
            throw PackageError(writer.errorString());
        if (!files.Finish())
            throw PackageError(files.errorString());
    } catch (const std::exception &e) {
        if (!partFailed)
            AppendLog(Log, u8("生成文件时出错! 详细:\r\n") + DataCenterSql::ErrorText(e));
        return false;
    }
    if (!PackFolderToFile(folder.Path(), NodeData.FileName, files.Files())) {
        AppendLog(Log, u8("压缩文件出错!"));
        return false;
    }
    return true;
}

namespace {

// What a unit person package receive writes into one table.
struct RowTarget
{
    enum Kind { Plain, Id, Person, Unit, Parent, Flag };
    QString TableID;
    QList<TTableColumn> Columns;
    QList<int> Kinds;      // per column
    QVariantList Empty;    // per column: the value of a column no attribute names
    QHash<QString, int> Index;
    bool Basic = false;
    std::unique_ptr<TBatchInsert> Batch;
    // The column of the attribute at each position, as last seen (the rows of
    // one table name their attributes alike): the name and its column, -1
    // for none.
    QStringList SeenNames;
    QList<int> SeenColumns;

    int columnOf(qsizetype Position, QStringView Name)
    {
        if (Position < SeenNames.size() && SeenNames.at(Position) == Name)
            return SeenColumns.at(Position);
        const int c = Index.value(Name.toString().toLower(), -1);
        const int column = c >= 0 && Kinds.at(c) == Plain ? c : -1;
        while (SeenNames.size() <= Position) {
            SeenNames << QString();
            SeenColumns << -1;
        }
        SeenNames[Position] = Name.toString();
        SeenColumns[Position] = column;
        return column;
    }
};

// One piece of a unit person package receive that the reading thread hands
// to the connection's thread: a batch of rows, a photo row, an organisation
// insert, or a log line (the log belongs to the connection's thread too).
struct ReceiveItem
{
    enum Kind { Rows, Picture, Org, Log };
    Kind What = Log;
    int Target = -1;     // Rows: the row target; Picture: the photo target
    TRowBatch Batch;     // Rows
    QString Text;        // Log: the line; Picture, Org: the table
    QStringList Columns; // Picture, Org
    QVariantList Values; // Picture, Org: the row
};

// The document failed its check (the failure is logged already).
struct DocumentRefused
{
};

// The reader stops: the connection's side has cancelled.
struct ReceiveStopped
{
};

// Receives a unit person package's document. Everything that needs the
// connection (the tables' columns, the statements' limits) is looked up
// before the document is read; the document is then read, and its rows made
// ready for their statements, on a thread of its own while this one runs
// them, so that our reading overlaps the server's work. The organisations,
// rows, photos and log lines reach this thread in the document's order.
class UnitReceiver
{
public:
    // Before runs before anything reaches the log or the messages (it may throw).
    UnitReceiver(TBaseDataCenter &Dc, TPackageWorkFolder &Folder, const QString &UnitID, TPackageLog *Log,
                 std::function<void()> Before)
        : m_dc(Dc), m_folder(Folder), m_unitID(UnitID), m_log(Log), m_before(std::move(Before)), m_queue(1)
    {
        m_rowTables = Dc.InformationTableIDs({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
        m_orgTables = Dc.InformationTableIDs({QStringLiteral("3")});
        // Every registered person table is in the subtree delete, so each exists.
        QStringList keys = m_rowTables.keys();
        keys.sort();
        for (const QString &key : std::as_const(keys)) {
            const QString &id = m_rowTables.value(key);
            auto t = std::make_unique<RowTarget>();
            t->TableID = id;
            t->Columns = m_dc.TableColumns(id);
            QStringList names;
            for (const TTableColumn &c : std::as_const(t->Columns)) {
                names << c.Name;
                const QString lower = c.Name.toLower();
                t->Kinds << (lower == QLatin1String("id")         ? RowTarget::Id
                             : lower == QLatin1String("personid") ? RowTarget::Person
                             : lower == QLatin1String("unitid")   ? RowTarget::Unit
                             : lower == QLatin1String("parentid") ? RowTarget::Parent
                             : lower == QLatin1String("flag") || lower == QLatin1String("flag1") ? RowTarget::Flag
                                                                                                   : RowTarget::Plain);
                t->Empty << columnValue(c, QString());
            }
            t->Index = columnIndex(t->Columns);
            t->Basic = key == QLatin1String("a01");
            if (!names.isEmpty())
                t->Batch = std::make_unique<TBatchInsert>(m_dc, id, names, TBatchInsert::Gathering::Elsewhere);
            m_targetIndex.insert(key, int(m_targets.size()));
            m_targets.push_back(std::move(t));
        }
        // An organisation table that cannot be read fails the receive only
        // when the document names it.
        for (auto it = m_orgTables.constBegin(); it != m_orgTables.constEnd(); ++it) {
            OrgTarget o;
            try {
                o.Columns = m_dc.TableColumns(*it);
                o.Index = columnIndex(o.Columns);
            } catch (...) {
                o.Error = std::current_exception();
            }
            m_orgs.insert(it.key(), o);
        }
    }

    // Reads the document in the file Xml as it goes and writes what it
    // holds; throws on the first failure of either side, after the log lines
    // that came before it.
    void Receive(const QString &Xml)
    {
        const auto read = [this, &Xml] {
            try {
                PackageXmlStream stream(Xml);
                if (!stream.Open())
                    throw PackageError(stream.ErrorString());
                QXmlStreamReader &xr = stream.Xml();
                toDocumentElement(xr);
                while (xr.readNextStartElement()) {
                    if (xr.name().compare(QLatin1String("unitnode"), Qt::CaseInsensitive) == 0)
                        receiveUnitNode(xr);
                    else
                        xr.skipCurrentElement();
                }
                if (stream.HasError())
                    throw PackageError(stream.ErrorString());
                for (size_t k = 0; k < m_pending.size(); ++k)
                    if (!m_pending.at(k).IsEmpty())
                        pushRows(int(k));
                for (const QString &line : m_skipped.Lines())
                    logLine(line);
                m_queue.Finish(nullptr);
            } catch (const ReceiveStopped &) {
                m_queue.Finish(nullptr);
            } catch (...) {
                m_queue.Finish(std::current_exception());
            }
        };
        m_pending.resize(m_targets.size());
        m_started.assign(m_targets.size(), false);
        RunQueued(m_queue, 1, read, [this](ReceiveItem &Item) { run(Item); });
        for (auto &[target, p] : m_pictureBatches)
            p.Insert->Run(p.Rows);
    }

    // After Receive: what the document's reading passed over.
    const TSkippedRows &Skipped() const { return m_skipped; }

private:
    struct OrgTarget
    {
        QList<TTableColumn> Columns;
        QHash<QString, int> Index;
        std::exception_ptr Error;
    };

    // ---- the connection's thread ----
    void run(ReceiveItem &Item)
    {
        switch (Item.What) {
        case ReceiveItem::Rows: m_targets.at(Item.Target)->Batch->Run(Item.Batch); break;
        case ReceiveItem::Picture: {
            // Gathered here as the rows are elsewhere: a statement of photos
            // is sized like one of rows and written straight from the batch.
            PictureBatch &p = m_pictureBatches[Item.Target];
            if (!p.Insert) {
                p.Insert = std::make_unique<TBatchInsert>(m_dc, Item.Text, Item.Columns,
                                                          TBatchInsert::Gathering::Elsewhere);
                p.Rows = p.Insert->NewBatch();
            }
            if (!p.Rows.Add(Item.Values))
                throw PackageError(u8("数据包的表 %1 有不能写入的值").arg(Item.Text));
            if (p.Insert->Full(p.Rows)) {
                p.Insert->Run(p.Rows);
                p.Rows = p.Insert->NewBatch();
            }
            break;
        }
        case ReceiveItem::Org:
            TColumnCheck(m_dc, Item.Text, Item.Columns).Check(Item.Values);
            m_before(); // a failed insert shows its message
            if (!m_dc.ExecSaveSql(m_dc.InsertRowsSql(Item.Text, Item.Columns, 1), Item.Values))
                throw PackageError(QString()); // its message is shown
            break;
        case ReceiveItem::Log:
            m_before();
            AppendLog(m_log, Item.Text);
            break;
        }
    }

    // ---- the reading thread ----
    void push(ReceiveItem &&Item)
    {
        if (!m_queue.Push(std::move(Item)))
            throw ReceiveStopped{};
    }

    void pushRows(int Target)
    {
        ReceiveItem item;
        item.What = ReceiveItem::Rows;
        item.Target = Target;
        m_pendingBytes -= m_pending.at(Target).Bytes();
        item.Batch = std::move(m_pending[Target]);
        m_pending[Target] = m_targets.at(Target)->Batch->NewBatch();
        push(std::move(item));
    }

    // Receives the children of the unitnode the reader is on.
    void receiveUnitNode(QXmlStreamReader &Xr)
    {
        m_map.Clear();
        QList<QString> parents{QString()}; // the enclosing organisation; null directly under the unit
        while (!parents.isEmpty()) {
            if (!Xr.readNextStartElement()) {
                parents.removeLast();
                continue;
            }
            const QString element = Xr.name().toString().toLower();
            const QXmlStreamAttributes attributes = Xr.attributes();
            if (element == QLatin1String("orgnode")) {
                const QString newOrg = org(attributes, parents.last());
                if (newOrg.isEmpty())
                    Xr.skipCurrentElement();
                else
                    parents.append(newOrg);
                continue;
            }
            Xr.skipCurrentElement();
            if (element == QLatin1String("row"))
                row(attributes, parents.last());
            else if (element == QLatin1String("image"))
                image(attributes, parents.last());
        }
    }

    // Counted, and logged once per reason when the document is read.
    void skipped(const QString &Why) { m_skipped.Add(Why); }

    void logLine(const QString &Line)
    {
        ReceiveItem item;
        item.What = ReceiveItem::Log;
        item.Text = Line;
        push(std::move(item));
    }

    void row(const QXmlStreamAttributes &Attributes, const QString &ParentOrg)
    {
        QString tableID, fileID;
        bool hasTable = false, hasPerson = false;
        for (const QXmlStreamAttribute &a : Attributes) {
            const QStringView n = a.qualifiedName();
            if (!hasTable && n.compare(QLatin1String("tableid"), Qt::CaseInsensitive) == 0) {
                tableID = a.value().toString();
                hasTable = true;
            } else if (!hasPerson && n.compare(QLatin1String("personid"), Qt::CaseInsensitive) == 0) {
                fileID = a.value().toString();
                hasPerson = true;
            }
        }
        const int k = m_targetIndex.value(tableID.toLower(), -1);
        RowTarget *t = k >= 0 ? m_targets.at(k).get() : nullptr;
        if (!t || t->Columns.isEmpty()) {
            skipped(u8("未接收: 表 \"%1\" 不是本机的人员信息表").arg(SenderText(tableID)));
            return;
        }
        QString person;
        if (t->Basic) {
            person = NewGuidText();
            m_map.Add(fileID, person);
        } else if (m_map.Contains(fileID)) {
            person = m_map.Value(fileID);
        } else {
            skipped(u8("未接收: 表 %1 中人员在文件中没有基本信息的行").arg(t->TableID));
            return;
        }
        QVariantList values = t->Empty;
        const qsizetype count = values.size();
        for (qsizetype c = 0; c < count; ++c) {
            switch (t->Kinds.at(c)) {
            case RowTarget::Id: values[c] = NewGuidText(); break;
            case RowTarget::Person: values[c] = person; break;
            case RowTarget::Unit: values[c] = ParentOrg.isNull() ? QVariant() : QVariant(ParentOrg); break;
            case RowTarget::Parent: values[c] = BindText(m_unitID); break;
            case RowTarget::Flag: values[c] = 0; break;
            default: break;
            }
        }
        // The first attribute of a column gives its value.
        QVarLengthArray<bool, 128> given(count, false);
        for (qsizetype i = 0; i < Attributes.size(); ++i) {
            const QXmlStreamAttribute &a = Attributes.at(i);
            const int c = t->columnOf(i, a.qualifiedName());
            if (c < 0 || given[c])
                continue;
            given[c] = true;
            if (!a.value().isEmpty())
                values[c] = a.value().toString();
        }
        if (!m_started.at(k)) {
            m_pending[k] = t->Batch->NewBatch();
            m_started[k] = true;
        }
        TRowBatch &batch = m_pending[k];
        const qint64 was = batch.Bytes();
        if (!batch.Add(values))
            throw PackageError(u8("数据包的表 %1 有不能写入的值").arg(t->TableID));
        m_pendingBytes += batch.Bytes() - was;
        if (t->Batch->Full(batch)) {
            pushRows(k);
        } else if (m_pendingBytes >= TBatchInsert::StatementBytes) {
            // The person tables fill side by side: the largest goes now, so
            // that the server has work long before any one table's is full.
            size_t largest = 0;
            for (size_t j = 1; j < m_pending.size(); ++j)
                if (m_pending.at(j).Bytes() > m_pending.at(largest).Bytes())
                    largest = j;
            pushRows(int(largest));
        }
    }

    void image(const QXmlStreamAttributes &Attributes, const QString &ParentOrg)
    {
        const QHash<QString, QString> a = attributeMap(Attributes);
        const QString tableID = a.value(QStringLiteral("tableid"));
        const QString fieldName = a.value(QStringLiteral("fieldname"));
        const QString fileName = a.value(QStringLiteral("imagefilename"));
        const int k = m_targetIndex.value(tableID.toLower(), -1);
        if (k < 0 || !TBaseDataCenter::IsValidName(fieldName)) {
            skipped(u8("未接收: 照片表 \"%1\" 或字段 \"%2\" 在本机没有").arg(SenderText(tableID), SenderText(fieldName)));
            return;
        }
        if (!TPackageWorkFolder::IsBareFileName(fileName)) {
            skipped(u8("未接收: 照片文件名无效的照片"));
            return;
        }
        const QString path = m_folder.FindFile(fileName);
        if (path.isEmpty())
            return; // no such picture file: no photo
        const QString fileID = a.value(QStringLiteral("personid"));
        if (!m_map.Contains(fileID)) {
            skipped(u8("未接收: 人员在文件中没有基本信息的照片"));
            return;
        }
        const RowTarget &table = *m_targets.at(k);
        const QString key = table.TableID.toLower() + u'.' + fieldName.toLower();
        auto it = m_pictureIndex.constFind(key);
        if (it == m_pictureIndex.constEnd()) {
            PictureTarget p;
            if (!pictureColumns(table.Columns, table.TableID, fieldName, p)) {
                skipped(u8("未接收: 照片表 \"%1\" 或字段 \"%2\" 在本机没有").arg(SenderText(tableID), SenderText(fieldName)));
                return;
            }
            it = m_pictureIndex.insert(key, int(m_pictures.size()));
            m_pictures.push_back(std::move(p));
        }
        const PictureTarget &p = m_pictures.at(*it);
        ReceiveItem item;
        item.What = ReceiveItem::Picture;
        item.Target = *it;
        item.Text = p.TableID;
        item.Columns = p.Columns;
        item.Values = pictureRow(p, m_unitID, ParentOrg.isNull() ? QVariant() : QVariant(ParentOrg),
                                 m_map.Value(fileID), path);
        push(std::move(item));
    }

    // Gives the organisation its new Unit_ID and has it inserted; returns the
    // ID, or an empty text when the element was skipped. A failed insert fails
    // the receive on the connection's thread (after its message).
    QString org(const QXmlStreamAttributes &Attributes, const QString &ParentOrg)
    {
        const QString tableID = GetXmlAttribute(Attributes, QStringLiteral("tableid"));
        const auto id = m_orgTables.constFind(tableID.toLower());
        if (id == m_orgTables.constEnd()) {
            skipped(u8("未接收: 表 \"%1\" 不是本机的单位信息表").arg(SenderText(tableID)));
            return QString();
        }
        const OrgTarget &target = m_orgs[id.key()];
        if (target.Error)
            std::rethrow_exception(target.Error);
        const QString newOrg = NewGuidText();
        ReceiveItem item;
        item.What = ReceiveItem::Org;
        item.Text = *id;
        QSet<QString> done;
        const auto put = [&](const QString &Lower, const QVariant &Value) {
            const auto c = target.Index.constFind(Lower);
            if (c == target.Index.constEnd() || done.contains(Lower))
                return;
            done.insert(Lower);
            item.Columns << target.Columns.at(*c).Name;
            item.Values << Value;
        };
        put(QStringLiteral("unit_id"), newOrg);
        put(QStringLiteral("parent_id"), BindText(ParentOrg.isNull() ? m_unitID : ParentOrg));
        put(QStringLiteral("flag"), 0);
        put(QStringLiteral("flag1"), 0);
        for (const QXmlStreamAttribute &a : Attributes) {
            const QString name = a.qualifiedName().toString().toLower();
            if (name == QLatin1String("tableid"))
                continue;
            const auto c = target.Index.constFind(name);
            if (c == target.Index.constEnd())
                continue;
            put(name, columnValue(target.Columns.at(*c), a.value().toString()));
        }
        push(std::move(item));
        return newOrg;
    }

    TBaseDataCenter &m_dc;
    TPackageWorkFolder &m_folder;
    QString m_unitID;
    TPackageLog *m_log;
    std::function<void()> m_before;
    QHash<QString, QString> m_rowTables, m_orgTables;
    // Made before the reading starts; then read by both threads (the reader
    // alone changes a target's last-seen attribute names).
    std::vector<std::unique_ptr<RowTarget>> m_targets;
    QHash<QString, int> m_targetIndex;
    QHash<QString, OrgTarget> m_orgs;
    TBatchQueue<ReceiveItem> m_queue;
    // The reader's own.
    PersonMap m_map;
    TSkippedRows m_skipped;
    std::vector<TRowBatch> m_pending; // per row target: the batch being filled
    std::vector<bool> m_started;
    qint64 m_pendingBytes = 0; // of all the batches being filled
    std::vector<PictureTarget> m_pictures;
    QHash<QString, int> m_pictureIndex;
    // The connection's own: per photo target, its inserts and the photos
    // gathered for the next.
    struct PictureBatch
    {
        std::unique_ptr<TBatchInsert> Insert;
        TRowBatch Rows;
    };
    std::map<int, PictureBatch> m_pictureBatches;
};

// An organisation insert failed: its message was shown already.
bool isShownFailure(const std::exception &E)
{
    return dynamic_cast<const PackageError *>(&E) && QString::fromUtf8(E.what()).isEmpty();
}

} // namespace

bool TPersonPackage::ImportUnitPersonPackage(const TreeListNode *Node, const TNodeData &NodeData, TPackageLog *Log)
{
    LastSkippedRows = 0;
    if (!TTableEngines::ReadyForRollback(m_dc))
        return false;
    BusyCursor busy;
    const QString unitID = !NodeData.UnitID.isEmpty() ? NodeData.UnitID : (Node ? Node->text(3) : QString());
    TPackageWorkFolder folder(workFolderOf(WorkFolder));
    // The package is unpacked, and then its document checked, on a thread of
    // their own while the unit's old rows are deleted and the receive gets
    // going. Nothing reaches the log, the messages or the commit before the
    // unpack has ended (Unpacked) and the check has passed (Checked); a
    // package that fails either is refused with the receive rolled back, so
    // that the log reads as if both had come first.
    struct Unpack
    {
        bool Ok = false;
        QString Xml;
        QStringList Lines; // the unpack's log lines, for the log's own thread
    };
    struct Check
    {
        bool Ok = false, HasChild = false;
        QString Error;
    };
    std::promise<Unpack> unpackPromise;
    std::future<Unpack> unpacking = unpackPromise.get_future();
    std::future<Check> checking =
        std::async(std::launch::async, [&folder, &NodeData, promise = std::move(unpackPromise)]() mutable {
            Unpack u;
            try {
                TPackageLogLines lines;
                u.Ok = unpackDocument(folder, NodeData.FileName, u.Xml, nullptr, &lines);
                u.Lines = std::move(lines.Lines);
            } catch (...) {
                promise.set_exception(std::current_exception());
                return Check{};
            }
            const QString xml = u.Xml;
            const bool ok = u.Ok;
            promise.set_value(std::move(u));
            Check c;
            if (ok)
                c.Ok = checkDocument(xml, c.HasChild, c.Error);
            return c;
        });
    QString xml;
    std::optional<bool> unpackedOk;
    const auto unpacked = [&]() -> bool {
        if (!unpackedOk) {
            Unpack u = unpacking.get();
            for (const QString &line : std::as_const(u.Lines))
                AppendLog(Log, line);
            xml = std::move(u.Xml);
            unpackedOk = u.Ok;
        }
        return *unpackedOk;
    };
    bool checked = false;
    const auto passed = [&]() -> bool {
        if (checked)
            return true;
        if (!unpacked())
            return false;
        const Check c = checking.get();
        if (!c.Ok) {
            AppendLog(Log, u8("从文件取数据出错! 详细\r\n") + c.Error);
            return false;
        }
        if (!c.HasChild) {
            AppendLog(Log, u8("未在文件中发现数据!"));
            return false;
        }
        AppendLog(Log, u8("读取人员信息文件完成!"));
        AppendLog(Log, u8("请稍等,开始接收数据..."));
        checked = true;
        return true;
    };
    const auto Checked = [&] {
        if (!passed())
            throw DocumentRefused{};
    };
    qint64 skipped = 0;
    QString summary;
    try {
        TLongLockWait longWait(m_dc);
        TTransactionScope transaction = m_dc.Transaction();
        // The unit stays until the receive ends: its row is locked before the
        // first write, as a unit delete locks it.
        if (!TReceiveTarget::Lock(m_dc, unitID)) {
            if (!passed())
                return false; // the scope rolls back
            AppendLog(Log, TReceiveTarget::GoneText());
            ShowMsg(TReceiveTarget::GoneText(), 2);
            return false;
        }
        const bool deleted = m_dc.DeleteUnitTreeData(unitID);
        if (!unpacked())
            return false; // the scope rolls back
        if (!deleted) {
            Checked();
            ShowMsg(u8("导入数据出错!!"), 2);
            return false;
        }
        UnitReceiver receiver(m_dc, folder, unitID, Log, Checked);
        receiver.Receive(xml);
        Checked();
        skipped = receiver.Skipped().Count();
        summary = receiver.Skipped().Summary();
        // The unit shows children exactly when it has some left or received.
        TReceiveTarget::SetHasChild(m_dc, unitID);
        transaction.Commit();
    } catch (const DocumentRefused &) {
        return false; // the scope has rolled back
    } catch (const std::exception &e) {
        if (!passed())
            return false;
        if (!isShownFailure(e))
            AppendLog(Log, u8("接收数据出错! 详细\r\n") + DataCenterSql::ErrorText(e));
        return false;
    }
    LastSkippedRows = skipped;
    if (skipped > 0)
        AppendLog(Log, summary);
    return true;
}
