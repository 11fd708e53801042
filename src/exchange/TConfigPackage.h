#pragma once

#include <QString>

class TBaseDataCenter;
class TPartProgress;

// Table-structure files ".PRP" and the database repair.
//
// A ".PRP" file is a pack file (TCompressClass) holding one "<table>.mta" per
// metadata table that had rows (xstable, xstableitem, xslistnation,
// xspagenation, xsmodulerpt, xsmodulemapping, xsdic, xsdicitem), each every
// row of the table in ADO's XML rowset form (AdoXmlRecordset.h). Entries are
// found without regard to case.
//
// Import (Mode 0): the file is unpacked and every ".mta" read and checked
// (one after another) before anything changes. The fields of the file's xstableitem whose kind or
// length differs from the local row bring the physical tables in line (create
// the table, add or change the column); then the eight tables' rows are
// replaced in one transaction. Repair (Mode 1): the same structure work from
// the local xstableitem against the physical columns. Structure statements
// are only made for tables that the file's xstable (repair: the local one)
// registers as information tables (tableType 1 to 4), never for a system or
// metadata table; other fields get none and the import goes on. Names, kinds
// and lengths are accepted only in the metadata designer's forms.
//
// Structure statements commit implicitly in MariaDB, so they run after every
// check and before the row transaction: a failure while they run leaves the
// columns made so far (they are what the metadata asks for, and the next
// import or repair finds them), a failure in the rows leaves every row as it
// was. With SQL Server no structure statement can be made: only an import
// whose fields all match the local ones completes.
//
// Failures after the work folder was prepared show "导入错误：" (Mode 0) or
// "数据库修复错误：" (Mode 1) with the reason through the message routine, and
// give false. The work folder ("temp/tempPersonRpt/" of the program folder)
// is emptied first and left in place after a success; a refused or failed
// import or repair removes it with everything the file inflated.
//
// Memory: the ".mta" files are read one after another, never together, each
// within the one budget of a received file (MaxReceiveHeldMB); a file whose
// recordset needs more is refused by name before anything changes.
class TConfigPackage
{
public:
    explicit TConfigPackage(TBaseDataCenter &Dc);

    // Database errors while a table is read or saved pass to the caller
    // (EDatabaseError); a failed pack shows "导出错误：" and why, and gives false.
    bool ExportConfigPackage(const QString &FileName, TPartProgress *ProgressBar);
    bool ImportConfigPackage(const QString &FileName, TPartProgress *ProgressBar, int Mode);

    // The work folder (SysVar.SysPath + "temp/tempPersonRpt/" unless set).
    QString WorkFolder;
    // The structure statements of the last import or repair (as they ran).
    int LastStructureStatements = 0;

private:
    bool importOrRepair(const QString &FileName, TPartProgress *Bar, int Mode);
    QString workFolder() const;

    TBaseDataCenter &m_dc;
};
