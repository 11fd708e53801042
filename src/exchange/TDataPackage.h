#pragma once

#include "IniFile.h"

#include <QString>

class TBaseDataCenter;
class TPackageLog;
struct TNodeData;

// Unit data packages ".dps": the rows of one unit (optionally with every unit
// below it) carried from a lower installation to a higher one. A package is
// a pack file (TCompressClass) of a work folder holding
//   "maindata.ini"    [SYS] SysVersion, AllData, DataType, UnitID, UnitName,
//                     DataYear, DataDetail, TableNames, TableFileNames (GBK)
//   "cxorg_unit.xml"  the org_unit rows of the package's units
//   "cx<table>.xml"   one file per person table (the ID in lower case)
// each ".xml" an XML data packet (DataPacketXml) of every column of the table.
// A full package carries every row, an incremental one the persons with a row
// not yet sent (flag1 not 1, within the period filter) in any of the tables,
// with all their rows within the filter; those rows are marked sent by their
// keys once the pack is written.
//
// A receive runs in one transaction: units are re-keyed (LowerLevel keeps the
// sender's ID, so that a later incremental package maps onto them) and placed
// below or as the receiving unit; person rows keep their keys and replace
// their earlier copies. Every delete runs before the first row is inserted.
// Only person tables the local xstable registers (types 1 and 2) and org_unit
// are written, and only columns the local table has; a package naming any
// other table, a field name that is no valid name, an unknown DataType,
// TableNames and TableFileNames of different lengths or a file name that is
// not bare fail the receive with nothing written. Key lists go to session key
// tables joined by the statements; files are read row by row. What the
// receive holds of the package at once (its maindata.ini, read within
// IniLimits, its units and the keys of its persons, and what is built of
// them: the map of the units, the lists of their IDs, the unit rows for the
// statements, which go a slice at a time) is held to one budget
// (MaxReceiveHeldMB); a package past it is refused by name, nothing written.
class TDataPackage
{
public:
    explicit TDataPackage(TBaseDataCenter &Dc);

    // Writes NodeData.FileName: the package of NodeData.UnitID (named
    // NodeData.UnitName). Details is the comma-separated list of period codes.
    // False after a log line ("没找到数据!", "生成文件失败!") or, for a
    // database error, after its message.
    bool ExportDataPackage(const TNodeData &NodeData, bool IncludeSubUnits, bool Incremental, TPackageLog *Log,
                           const QString &Year, const QString &Details);
    // Receives NodeData.FileName into the unit NodeData.UnitID, whose depth in
    // the unit tree plus 1 is TargetLevel. False after a log line ("解压文件出错!" and the like),
    // or with ErrorText for any other error; nothing is then written.
    bool ImportDataPackage(int TargetLevel, const TNodeData &NodeData, TPackageLog *Log, bool DeleteOld,
                           bool NotUnder, bool Under, QString &ErrorText);

    // The work folder (SysVar.SysPath + "PersonCurrentTemp/" unless set).
    QString WorkFolder;

    // What a received maindata.ini may hold when the receive may hold
    // HeldBytes in all (ReceiveHeldLimit()): a thousand lines, a value of
    // 1 MB, 4 MB in all and never more than a sixth of HeldBytes.
    static IniFile::Limits IniLimits(qint64 HeldBytes);
    // What each byte of a read ini is charged to the receive's budget.
    static constexpr qint64 IniHeldPerByte = 6;

private:
    TBaseDataCenter &m_dc;
};
