/*
 * Provides a database-backed fixture for person import tests. Its constructor fills the schema
 * with units, an extra table c01, and table, item, page, list and dictionary metadata. It then
 * installs the fixture's data center in SysVar.DataCenter and loads the importable pages, throwing
 * if exactly three do not load. The destructor puts back the previous data center. Helpers write
 * the pages' template to a workbook in a temporary folder and optionally fill it, write one row of
 * values to a sheet, and read one result column from a query.
 */
#pragma once

#include "MetadataTestSupport.h"
#include "TExcelApplication.h"
#include "TImportPerson.h"
#include "TformPersonExcelModel.h"

#include <QTemporaryDir>

#include <functional>

namespace importtest {

// Short form for building a QString from a UTF-8 literal, used throughout the fixture's SQL.
inline QString S(const char *s)
{
    return QString::fromUtf8(s);
}

// Importable pages over a01 and a further table c01: the basic page
// "0000000002" (a dictionary field, a picture item, an item of kind 3 that is
// never imported), a page with a full-width name over c01 (the basic page's
// dictionary again, and another dictionary described alike), a page without
// fields; and pages that are not importable (a list page, another flag1, a
// page level 1).
struct ImportFixture : metatest::MetaFixture, ::testing::Test
{
    ImportFixture() : MetaFixture(qvtest::TestDb::Schema)
    {
        // The unit the importers write into (its row is read under a lock).
        db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType) VALUES ('UNIT1', '-1', '0'), "
                  "('ORG1', 'UNIT1', '1')"));
        // A column left out of an insert into c01 reads back as 'none' rather than null, so a test
        // can see whether an import wrote C0104.
        db.exec(S("CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
                  "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
                  "C0101 varchar(50), C0102 varchar(20), C0103 varchar(20), C0104 varchar(50) DEFAULT 'none', "
                  "PRIMARY KEY (ID), KEY ix_c01_pp (parentID, personID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        db.exec(S("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES "
                  "('a01','基本信息','1','1'), ('c01','履历','2','1')"));
        // Only A0101 is marked saveRequired; A0102 and C0102 both use dictionary XB, and C0103
        // uses MZ2.
        db.exec(S("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, saveRequired, sort) "
                  "VALUES ('a01','A0101','姓名','varchar','50','','1','1',1), ('a01','A0102','性别','varchar','20','XB','1','0',2), "
                  "('a01','A0108','学历','varchar','20','','1','0',3), ('a01','A0109','照片','varchar','50','','1','0',4), "
                  "('a01','A0110','备注','mediumtext','','','1','0',5), "
                  "('c01','C0101','学校','varchar','50','','1','0',1), ('c01','C0102','性别','varchar','20','XB','1','0',2), "
                  "('c01','C0103','民族','varchar','20','MZ2','1','0',3), ('c01','C0104','说明','varchar','50','','1','0',4)"));
        db.exec(S("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
                  "(1,'0000000001','照片页','2','2',0,'1'), (2,'0000000002','基本信息','2','2',1,'3'), "
                  "(3,'0000000003','履历ＡＢ','2','2',2,'3'), (4,'0000000004','空页','2','2',3,'3'), "
                  "(5,'0000000005','人员列表','2','1',4,'2'), (6,'0000000006','单位页','1','1',5,'3')"));
        db.exec(S("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
                  "(11,'0000000002','a01','A0101','姓名','2','1',0), (12,'0000000002','a01','A0102','性别','2','1',1), "
                  "(13,'0000000002','a01','A0110','备注','2','1',2), (14,'0000000002','a01','A0109','照片','4','1',3), "
                  "(15,'0000000002','a01','A0108','学历','3','1',4), "
                  "(21,'0000000003','c01','C0101','学校','2','1',0), (22,'0000000003','c01','C0102','性别','2','1',1), "
                  "(23,'0000000003','c01','C0103','民族','2','1',2), (24,'0000000003','c01','C0104','说明','2','1',3), "
                  "(31,'0000000001','a01','A0101','姓名','2','1',0), (51,'0000000005','a01','A0101','姓名','2','1',0), "
                  "(61,'0000000006','a01','A0101','姓名','2','1',0)"));
        db.exec(S("INSERT INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES "
                  "('XB','性别','0','1'), ('MZ2','性别','0','1')"));
        db.exec(S("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, rootFlag) VALUES "
                  "('XB','01','男','0','XB','0',1), ('XB','02','女','0','XB','0',2), "
                  "('MZ2','01','汉族','0','MZ2','0',1), ('MZ2','02','回族','0','MZ2','0',2), ('MZ2','03','满族','0','MZ2','0',3)"));
        // The previous data center is kept so the destructor can restore it; the fixture's center
        // stays installed from here until then.
        saved = SysVar.DataCenter;
        SysVar.DataCenter = dc.get();
        // A constructor that throws makes the test fail before its body runs.
        if (!dc->LoadImportPages(pages) || pages.size() != 3)
            throw std::runtime_error("the import pages did not load");
        rec.clear();
    }
    ~ImportFixture() { SysVar.DataCenter = saved; }

    // The template of the pages in a file of the test's folder, filled by Fill
    // (given the open workbook).
    QString workbook(const QString &Name, const std::function<void(TExcelWorkbook &)> &Fill = {}) const
    {
        const QString file = dir.filePath(Name);
        // The template is rewritten on every call, so reusing a name replaces the earlier file.
        TformPersonExcelModel::WriteTemplate(pages, *dc, file);
        if (Fill) {
            TExcelApplication x;
            TExcelWorkbook &b = x.WorkBooks().Open(file);
            Fill(b);
            // The filled workbook is saved back over the template's own path, so the returned name
            // always points at the final content.
            b.SaveAs(file);
            x.Quit();
        }
        return file;
    }
    static void row(TExcelWorkbook &B, const char *Sheet, int Row, const QStringList &Values)
    {
        // Values become one row starting at column 1 of the row given, on the sheet named Sheet.
        B.WorkSheets(S(Sheet)).Cells(Row, 1).SetValues({Values});
    }
    QStringList column(const QString &sql) const
    {
        QSqlQuery q(db.db());
        // A failing query throws with its SQL text, which stops the test.
        if (!q.exec(sql))
            throw std::runtime_error(sql.toStdString());
        QStringList out;
        while (q.next())
            out << (q.value(0).isNull() ? S("<null>") : q.value(0).toString());
        return out;
    }

    // Filled in the constructor by LoadImportPages, and used by workbook() to write the template.
    PersonImport::TArrImportPerson pages;
    QTemporaryDir dir;
    // Null until the constructor saves SysVar.DataCenter; the destructor writes it back.
    TBaseDataCenter *saved = nullptr;
};

} // namespace importtest
