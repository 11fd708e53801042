/*
 * Supports complex-query tests against a MySQL schema of their own. Two helpers drive a
 * TQueryDesignFrame the way a user would: they pick combo box entries by caption and run the
 * matching change handler. The fixture connects a new data centre to the schema and points SysVar
 * at it and at its own page manager. It then seeds persons, résumé rows and a dictionary, and
 * optionally query pages. Its destructor puts back the four SysVar fields it replaced.
 */
#pragma once

#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TPersionInfoManager.h"
#include "TQueryDesignFrame.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QTreeView>

#include <memory>
#include <stdexcept>

// The condition pickers of a query frame on a page and a field, by caption.
inline void ChooseQueryField(TQueryDesignFrame &Frame, const QString &Page, const QString &Field)
{
    // findText gives -1 for an unknown caption, which leaves the combo box with no current item.
    // The handler is called directly afterwards so cbItem holds that page's fields before the
    // field is looked up.
    Frame.cbPageInfo->setCurrentIndex(Frame.cbPageInfo->findText(Page));
    Frame.cbPageInfoChange();
    Frame.cbItem->setCurrentIndex(Frame.cbItem->findText(Field));
    Frame.cbItemChange();
}

// Adds the source fields of a page with these captions to the display list.
inline void ShowQueryFields(TQueryDesignFrame &Frame, const QString &Page, const QStringList &Captions)
{
    Frame.cbSourcePageInfo->setCurrentIndex(Frame.cbSourcePageInfo->findText(Page));
    Frame.cbSourcePageInfoChange();
    QItemSelectionModel *sel = Frame.tlSourceView->selectionModel();
    // The selection is cleared first so only the named captions are added, and only top-level
    // source nodes are matched.
    sel->clearSelection();
    for (int i = 0; i < Frame.tlSource->topLevelCount(); ++i)
        if (Captions.contains(Frame.tlSource->topLevelNode(i)->text(0)))
            sel->select(Frame.tlSource->indexOf(Frame.tlSource->topLevelNode(i), 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Adds the rows selected above to the display list.
    Frame.btnAddClick();
}

// Four persons in a01 with rows in c01, a sex dictionary on a01.A0104, and
// (with Pages) a level-"2" page over both tables, on a schema of their own;
// the data centre and the page manager of the settings record point at them.
struct ComplexQueryFixture
{
    explicit ComplexQueryFixture(bool Pages = false) : db(qvtest::TestDb::Schema)
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        // Captured before anything is overwritten so the destructor restores exactly these values.
        saved = {SysVar.ConnectionString, SysVar.DataCenter, SysVar.PersionInfoManager, SysVar.DataBaseType};
        SysVar.ConnectionString = t.ToText();
        SysVar.DataBaseType = 1;
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        // A failed connection throws, so no table is created or seeded.
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = dc.get();
        SysVar.PersionInfoManager = &manager;

        db.exec(QStringLiteral("CREATE TABLE c01 (ID varchar(36) NOT NULL PRIMARY KEY, parentID varchar(36), "
                               "personID varchar(36), C0101 varchar(50), C0102 varchar(20)) ENGINE=InnoDB"));
        // The data holds a doubled quote (O'Brien), and c01 below holds '%' and '_' as literal
        // characters next to plain values.
        db.exec(QString::fromUtf8(
            "INSERT INTO a01 (ID, parentID, personID, A0101, A0104) VALUES "
            "('1','U1','P1','张三','1'), ('2','U1','P2','李四','2'), ('3','U2','P3','O''Brien','1'), "
            "('4','U2','P4','王五','2')"));
        db.exec(QString::fromUtf8(
            "INSERT INTO c01 (ID, parentID, personID, C0101, C0102) VALUES "
            "('1','U1','P1','abc','10'), ('2','U1','P2','a%c','20'), ('3','U2','P3','a_c','30'), "
            "('4','U2','P4','xyz','20')"));
        // XB gives the texts for the codes 1 and 2 stored in A0104; MZ is an entry no person
        // refers to.
        db.exec(QString::fromUtf8("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus) VALUES "
                                  "('XB','1','男'), ('XB','2','女'), ('MZ','1','汉族')"));
        if (Pages)
            addPages();
    }
    ~ComplexQueryFixture()
    {
        SysVar.ConnectionString = saved.connection;
        SysVar.DataCenter = saved.dataCenter;
        SysVar.PersionInfoManager = saved.manager;
        SysVar.DataBaseType = saved.dataBaseType;
    }

    void addPages() const
    {
        db.exec(QString::fromUtf8(
            "INSERT INTO xstable (tableID, tableName, tableType) VALUES ('a01','基本信息','1'), ('c01','简历','2')"));
        db.exec(QString::fromUtf8(
            "INSERT INTO xstableitem (tableID, fieldID, Name, type, dicID) VALUES "
            "('a01','A0101','姓名','varchar',''), ('a01','A0104','性别','varchar','XB'), "
            "('a01','A0103','出生日期','datetime',''), ('c01','C0101','单位','varchar',''), "
            "('c01','C0102','级别','varchar','')"));
        // Pages 1 and 2 are the level-"2" pages over a01 and c01; page 3 is a level-"1" list page.
        db.exec(QString::fromUtf8(
            "INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
            "(1, '0000000001', '基本信息', '1', '2', 1, '3'), (2, '0000000002', '简历', '2', '2', 2, '3'), "
            "(3, '0000000003', '人员列表', '2', '1', 3, '2')"));
        // Each row ties a page code to one table field, and sort sets its order on that page.
        db.exec(QString::fromUtf8(
            "INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
            "(11,'0000000001','a01','A0101','姓名','2','1',0), (12,'0000000001','a01','A0104','性别','2','1',1), "
            "(13,'0000000001','a01','A0103','出生日期','2','1',2), "
            "(21,'0000000002','c01','C0101','单位','2','1',0), (22,'0000000002','c01','C0102','级别','2','1',1), "
            "(31,'0000000003','a01','A0101','姓名','2','1',0)"));
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TMySQLDataCenter> dc;
    TPersionInfoManager manager;
    // The SysVar fields in force before the fixture replaced them.
    struct
    {
        QString connection;
        TBaseDataCenter *dataCenter;
        TPersionInfoManager *manager;
        int dataBaseType;
    } saved;
};
