#pragma once

#include <QString>

class TBaseDataCenter;
class TPackageLog;
class TreeListNode;
struct TNodeData;

// Person files ".psn" (the persons of one unit or organisation, all or a
// chosen few, received into another with new keys) and unit person packages
// ".dpsn" (a unit with its organisation subtree and all their persons; a
// receive first deletes the receiving unit's persons and organisations).
//
// Both are pack files (TCompressClass) of a work folder holding
// "persondata.xml" and one picture file "<unit>_<org>_<personID>.jpg" per
// stored photo. The XML (see PackageXml.h) is GBK under a GB2312
// declaration, CR LF, one element per line:
//   <personie>
//   <unitnode unitid=".." unitname=".." orgid=".." orgname="..">      (.psn)
//   <unitnode tableid="org_unit" Unit_ID=".." ...>  (.dpsn: the org_unit row, flag left out)
//   <row tableid="a01" id=".." personid=".." a0101=".."/>  (fields empty after
//        trimming left out; a .dpsn also leaves out flag)
//   <image tableid=".." fieldname=".." unitid=".." orgid=".." personid=".." imagefilename=".."/>  (.dpsn)
//   <orgnode tableid="org_unit" ...> ... </orgnode>                   (.dpsn, nested)
//   </unitnode>
//   </personie>
// Files are written as they are read (a .dpsn of a top unit is the whole
// database) and read in two passes over the decoded text: the first checks
// the document, the second receives it in one transaction.
//
// What a receive writes: only the tables the local xstable registers as
// information tables (rows and photos: types 1, 2 and 4; organisations: type
// 3), only columns the local table has (names compared without regard to
// case, checked and quoted; other attributes are ignored), every value bound.
// An empty or missing value is an empty text in a text column and NULL in any
// other. Every received row gets a new ID, flag and flag1 0; photos are
// matched by bare file names only. The work folder is the program folder's
// "PersonCurrentTemp/", emptied first and deleted on every path. A photo
// larger than its column holds refuses the whole file (by its size, before
// it is read), and nothing is written.
class TPersonPackage
{
public:
    explicit TPersonPackage(TBaseDataCenter &Dc);

    // Writes NodeData.FileName: the persons of NodeData.UnitID (and of
    // NodeData.OrgID when given; only NodeData.PersonIDs when given). A
    // failure shows its message and returns false.
    bool ExportPersonPackage(const TNodeData &NodeData);
    // Receives NodeData.FileName into NodeData.UnitID / OrgID (and fills the
    // Source fields from the file); progress and failures go to Log.
    bool ImportPersonPackage(TNodeData &NodeData, TPackageLog *Log);
    // Writes a ".dpsn" of the unit NodeData.UnitID (or Node's column 3) and
    // its organisation subtree, read from org_unit.
    bool ExportUnitPersonPackage(const TreeListNode *Node, const TNodeData &NodeData, TPackageLog *Log);
    // Receives a ".dpsn" into the unit NodeData.UnitID (or Node's column 3):
    // its persons and organisations are deleted first, in the same
    // transaction as the rows received.
    bool ImportUnitPersonPackage(const TreeListNode *Node, const TNodeData &NodeData, TPackageLog *Log);

    // The bytes of a received photo file for a field (FieldID, for the
    // message) that holds at most MaxBytes: refused by its size before it
    // is read, and never read past MaxBytes and one byte. Error (naming the
    // file) is empty unless it was refused or unreadable.
    static QByteArray ReadPicture(const QString &FileName, const QString &FieldID, qint64 MaxBytes, QString &Error);
    // "<unit>_<org>_<personID>.jpg".
    static QString PictureFileName(const QString &UnitID, const QString &OrgID, const QString &PersonID);
    // The work folder (SysVar.SysPath + "PersonCurrentTemp/" unless set).
    QString WorkFolder;
    // The rows and elements the last successful receive passed over (tables
    // or photo fields not here, rows of persons without a basic row); each
    // reason is logged once with its count, before the closing line, and a
    // receive that passed over any ends its log saying how many.
    qint64 LastSkippedRows = 0;

private:
    TBaseDataCenter &m_dc;
};
