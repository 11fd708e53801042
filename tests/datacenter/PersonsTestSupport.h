#pragma once

#include "MetadataTestSupport.h"
#include "TCurInfo.h"
#include "TFieldValue.h"
#include "TPersionInfoManager.h"
#include "TQueryConfig.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"

#include <QSqlQuery>

namespace persontest {

// Page positions after the load (by sort): the seed's basic form, then the
// two pages added here.
constexpr int BasicPage = 0;
constexpr int FormPage = 1; // a01 and c01 fields, a form page
constexpr int GridPage = 2; // c01 only, a grid page ordered by sort and ID

// Tags (xslistnation IDs) of the form page's fields.
enum Tag {
    NameTag = 101,  // a01.A0101 varchar
    MemoTag = 102,  // a01.A0110 mediumtext
    BirthTag = 103, // a01.A0103 datetime
    YearsTag = 104, // c01.C0102 int
    PayTag = 105,   // c01.C0103 decimal
    NoteTag = 106,  // c01.C0104 mediumtext
    ImageTag = 107, // c01.C0105 blob
    SexTag = 108,   // c01.C0101 dictionary XB
    DayTag = 109,   // c01.C0106 datetime
    PhoneTag = 110, // a01.A0109 shown only (saveflag 0)
    SchoolTag = 201, // grid page: c01.C0107 varchar
    GridYearsTag = 202,
};

// The seed plus a further person table c01, a form page over a01 and c01
// and a grid page over c01; the configuration loaded into a manager that the
// settings record points to.
struct PersonFixture : metatest::MetaFixture
{
    PersonFixture() : MetaFixture(qvtest::TestDb::SchemaAndSeed)
    {
        db.exec(QStringLiteral(
            "CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
            "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
            "C0101 varchar(20), C0102 int, C0103 decimal(10,2), C0104 mediumtext, C0105 blob, C0106 datetime, "
            "C0107 varchar(50), PRIMARY KEY (ID), KEY ix_c01_pp (parentID, personID), KEY ix_c01_u (unitID)) "
            "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        db.exec(QStringLiteral("INSERT INTO xstable (tableID, tableName, tableType, useable, cDate) VALUES "
                               "('c01', '履历', '2', '1', NOW())"));
        db.exec(QString::fromUtf8(
            "INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, saveRequired, sort) VALUES "
            "('c01','C0101','性别','varchar','20','XB','1','0',1), ('c01','C0102','年数','int','10','','1','0',2), "
            "('c01','C0103','金额','decimal','10','','1','0',3), ('c01','C0104','说明','mediumtext','','','1','0',4), "
            "('c01','C0105','图片','blob','','','1','0',5), ('c01','C0106','日期','datetime','','','1','0',6), "
            "('c01','C0107','学校','varchar','50','','1','0',7)"));
        db.exec(QString::fromUtf8(
            "INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
            "(5, '0000000005', '综合', '1', '1', 5, '3'), (6, '0000000006', '学历', '2', '1', 6, '3')"));
        db.exec(QString::fromUtf8(
            "INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
            "(101,'0000000005','a01','A0101','姓名','2','1',0), (102,'0000000005','a01','A0110','备注','2','1',1), "
            "(103,'0000000005','a01','A0103','出生日期','2','1',2), (104,'0000000005','c01','C0102','年数','2','1',3), "
            "(105,'0000000005','c01','C0103','金额','2','1',4), (106,'0000000005','c01','C0104','说明','2','1',5), "
            "(107,'0000000005','c01','C0105','图片','2','1',6), (108,'0000000005','c01','C0101','性别','2','1',7), "
            "(109,'0000000005','c01','C0106','日期','2','1',8), (110,'0000000005','a01','A0109','电话','2','0',9), "
            "(201,'0000000006','c01','C0107','学校','2','1',0), (202,'0000000006','c01','C0102','年数','2','1',1)"));
        savedManager = SysVar.PersionInfoManager;
        SysVar.PersionInfoManager = &manager;
        dc->LoadPersonPages(manager);
        if (manager.Pages.size() != 3)
            throw std::runtime_error("the person pages did not load");
        rec.clear();
    }
    ~PersonFixture() { SysVar.PersionInfoManager = savedManager; }

    TQvPersonTable *table(int page, const char *tableID) const
    {
        return manager.Pages.at(page)->FindTable(QString::fromLatin1(tableID));
    }
    // The value of a column in a loaded row ("" when the column is missing).
    static QString cell(const TQvPersonTable *t, int row, const QString &column)
    {
        const qsizetype c = t->Columns.indexOf(column);
        return c < 0 || row >= t->Rows.size() ? QStringLiteral("<none>") : t->Rows.at(row).at(c);
    }
    // One column of every row of a statement, as texts.
    QStringList column(const QString &sql) const
    {
        QSqlQuery q(db.db());
        if (!q.exec(sql))
            throw std::runtime_error(sql.toStdString());
        QStringList out;
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return out;
    }

    TPersionInfoManager manager;
    TPersionInfoManager *savedManager = nullptr;
    TQueryConfig noSearch;
};

inline QList<const TFieldEditor *> editors(const QList<TFieldValue> &values)
{
    QList<const TFieldEditor *> out;
    for (const TFieldValue &v : values)
        out << &v;
    return out;
}

} // namespace persontest
