// A picture of the online report window for the documentation: its condition
// tabs and the server's unit tree fetched from a fake reporting server on
// 127.0.0.1, one unit opened. Run under xvfb-run with a program folder whose
// config.dat reaches a database:
//   online_report_screenshot <program folder> <picture.png>
// The program folder is left as it is: the tool works on a copy of its
// config.dat (the fetch remembers the server's address there), and the
// condition fields it shows are added inside a transaction that is rolled back.
#include "ToolSession.h"
#include "FakeReportingServer.h"
#include "DataPacket.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TMainControl.h"
#include "TMessageBoxSink.h"
#include "TProgramStart.h"
#include "TServerUnitTreeModel.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TformOnlineReport.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

namespace {

QByteArray units(const QList<QStringList> &Rows)
{
    DataPacket set;
    for (const char *name : {"unit_name", "Unit_Type_ID", "unit_code", "unit_ID", "Parent_ID", "Flag_define", "SysType",
                             "FUserID", "FPassWord", "hasChildS"})
        set.fields.append({QString::fromLatin1(name), DataPacket::Text, 40});
    for (const QStringList &r : Rows) {
        QVariantList row;
        for (const QString &v : r)
            row << v;
        set.rows << row;
    }
    QByteArray bytes;
    set.encode(&bytes);
    return qvtest::FakeReportingServer::packet(101, {{0x01, "1"}, {0x5c, ""}, {0x60, bytes}});
}

QStringList unit(const char *Name, const char *ID, const char *Parent, const char *HasChild)
{
    return {QString::fromUtf8(Name), QStringLiteral("1"), QString::fromLatin1(ID), QString::fromLatin1(ID),
            QString::fromLatin1(Parent), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("demo"),
            QStringLiteral("demo"), QString::fromLatin1(HasChild)};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program folder> <picture.png>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir copy;
    if (!copy.isValid() || !QFile::copy(folder.filePath(QStringLiteral("config.dat")), copy.filePath(QStringLiteral("config.dat"))))
        return 1;
    QDir(copy.path()).mkdir(QStringLiteral("image"));
    QFile::copy(folder.filePath(QStringLiteral("image/tree.png")), copy.filePath(QStringLiteral("image/tree.png")));

    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(copy.path());
    if (!control)
        return 1;
    TBaseDataCenter &dc = *SysVar.DataCenter;
    // The login would name the operator's unit: the first top unit here.
    if (SysVar.UnitInfo && SysVar.UnitInfo->UnitID.isEmpty()) {
        QSqlQuery q = dc.OpenForwardOnly(QStringLiteral("select Unit_ID from org_unit where Parent_ID = '-1' order by Unit_ID"));
        if (q.next()) {
            SysVar.UnitInfo->UnitID = q.value(0).toString();
            SysVar.UnitInfo->ParentID = QStringLiteral("-1");
        }
    }
    qvtest::FakeReportingServer dispatcher;
    qvtest::FakeReportingServer processing;
    const QByteArray toProcessing =
        qvtest::FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"), QString::number(processing.port()));
    dispatcher.script({{toProcessing}, {toProcessing}});
    processing.script({{units({unit("省社会保障局", "S00", "-1", "1"), unit("市人力资源局", "S10", "-1", "0")})},
                       {units({unit("区社保中心", "S01", "S00", "0"), unit("县社保中心", "S02", "S00", "0")})}});
    SysVar.ServerIP = QStringLiteral("127.0.0.1");
    SysVar.ServerPort = QString::number(dispatcher.port());

    bool saved = false;
    try {
        TformOnlineReport form;
        form.show();
        {
            // Condition fields of a further table, seen by this connection
            // only: the scope is never committed, so it rolls them back.
            TTransactionScope scope(dc);
            dc.ExecSql(QStringLiteral("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c91', ?, '2', '1')"),
                       {QStringLiteral("学历信息")});
            dc.ExecSql(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name, type, dicID, useable, sort, "
                                      "TransFieldKey, TransMuti) VALUES ('c91','C9101',?,'varchar','','1',1,1,0), "
                                      "('c91','C9102',?,'varchar','XB','1',2,1,1), ('c91','C9103',?,'varchar','','1',3,1,0)"),
                       {QStringLiteral("毕业学校"), QStringLiteral("性别"), QStringLiteral("学位")});
            form.FormShow();
        }
        form.edtUserID->setText(QStringLiteral("demo"));
        form.edtPW->setText(QStringLiteral("demo"));
        form.btn1->click();
        TServerUnitTreeModel *tree = form.ServerTree();
        if (tree->topLevelCount() > 0) {
            const QModelIndex top = tree->indexOf(tree->topLevelNode(0));
            form.tlOnlineUnit->expand(top);
            if (tree->topLevelNode(0)->childCount() > 0)
                form.tlOnlineUnit->setCurrentIndex(tree->indexOf(tree->topLevelNode(0)->child(0)));
        }
        if (form.LocalTree()->topLevelCount() > 0)
            form.tlUnit->setCurrentIndex(form.LocalTree()->indexOf(form.LocalTree()->topLevelNode(0)));
        wait(800);
        saved = form.grab().save(QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return saved ? 0 : 1;
}
