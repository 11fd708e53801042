#include "TWebDataCenter.h"
#include "TTableEngines.h"

#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "IMyHello.h"
#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TBuildSettings.h"
#include "CheckedSaveFile.h"
#include "ReaderBudget.h"
#include "TOperatorClass.h"
#include "TPackageWorkFolder.h"
#include "TQvSingletonFactory.h"
#include "TSysVar.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QSqlQuery>

#include <exception>

namespace {

// The downloaded tables bring "operators", not "managers", which the login
// reads: an installation left without any operator gets "admin" with the
// initial password and every usable function, so that it can be logged into.
void addAdminWhenNoOperator(TBaseDataCenter &Dc)
{
    QSqlQuery count = Dc.OpenForwardOnly(QStringLiteral("select count(*) from managers"));
    const bool none = count.next() && count.value(0).toLongLong() == 0;
    count.finish();
    if (!none)
        return;
    const QString codes = Dc.UsableFunctionCodes();
    QSqlQuery top = Dc.OpenForwardOnly(
        QStringLiteral("select Unit_ID from org_unit where Parent_ID = ? order by Unit_ID"), {QStringLiteral("-1")});
    const QString unitID = top.next() ? top.value(0).toString() : QString();
    top.finish();

    TOperatorClass admin;
    admin.ManagersID = NewGuidText();
    admin.UnitID = unitID;
    admin.UserName = QStringLiteral("admin");
    admin.PassWord = TBuildSettings::InitialOperatorPassword();
    admin.FunAcl = codes;
    QString error;
    if (!Dc.InsertOperator(admin, error))
        throw EDatabaseError(error);
}

} // namespace

TWebDataCenter::TWebDataCenter() : Service(CreateMyHelloClient(false, QString())) {}

TWebDataCenter::~TWebDataCenter() = default;

TWebDataCenter *WebDataCenterInstance()
{
    return TQvSingletonFactory::GetInstance<TWebDataCenter>();
}

QStringList TWebDataCenter::DownloadTables()
{
    return {QStringLiteral("dic_area"), QStringLiteral("operator_role"), QStringLiteral("unit_type"),
            QStringLiteral("org_unit"), QStringLiteral("unit_dep"), QStringLiteral("operators"),
            QStringLiteral("sysfunction")};
}

bool TWebDataCenter::DownloadInitData()
{
    const QStringList tables = DownloadTables();
    // Every table is fetched before any is imported; held together the
    // packets could pass the budget of a received file, so each goes to a
    // scratch file of its own as it comes, and each reply is read within
    // that budget.
    QTemporaryDir spool;
    QStringList files;
    try {
        if (!Service)
            throw EMyHelloError(QStringLiteral("没有网络服务"));
        if (!spool.isValid())
            throw EMyHelloError(QStringLiteral("不能建立保存下载数据的临时文件夹: ") + spool.errorString());
        for (const QString &table : tables) {
            ReaderBudget held = ReaderBudget::Held(QStringLiteral("首次下载的数据"), ReceiveHeldLimit());
            const QString file = spool.filePath(table + QStringLiteral(".dat"));
            QString error;
            if (!CheckedSaveFile::saveScratch(file, Service->GetData(table, held), &error))
                throw EMyHelloError(QStringLiteral("不能保存下载的数据: ") + error);
            files << file;
        }
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("远程服务器连接不成功，请重试\n\n详细：") + DataCenterSql::ErrorText(e), 2);
        return false;
    }

    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc) {
        ShowMsg(QStringLiteral("数据库没有连接"), 2);
        return false;
    }
    if (!TTableEngines::ReadyForRollback(*dc))
        return false;
    try {
        TLongLockWait longWait(*dc);
        TTransactionScope tx = dc->Transaction();
        dc->ClearSystemTables();
        // One table at a time: its packet and its rows within the budget.
        for (int i = 0; i < tables.size(); ++i) {
            QFile packet(files.at(i));
            if (!packet.open(QIODevice::ReadOnly))
                throw EDatabaseError(QStringLiteral("不能读取下载的数据: ") + packet.errorString());
            if (packet.size() == 0)
                continue; // the table keeps its rows
            dc->ImportTableFromStream(packet, tables.at(i));
        }
        addAdminWhenNoOperator(*dc);
        tx.Commit();
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
        return false;
    }

    SysVar.IsInited = true;
    QString error;
    if (!WriteConfigString(QStringLiteral("sys"), QStringLiteral("IsInited"), QStringLiteral("1"), &error))
        ShowMsg(QStringLiteral("配置保存失败：") + error, 1);
    return true;
}
