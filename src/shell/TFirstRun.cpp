#include "TFirstRun.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TBuildSettings.h"
#include "TCxCreateControl1.h"
#include "TSysVar.h"
#include "TWebDataCenter.h"

#include <exception>

namespace {

const QString kSys = QStringLiteral("sys");

} // namespace

TFirstRun::TFirstRun()
{
    Download = [] {
        TWebDataCenter *web = SysVar.WebDataCenter ? SysVar.WebDataCenter : WebDataCenterInstance();
        return web->DownloadInitData();
    };
}

void TFirstRun::ShowStatus(const QString &Text) const
{
    if (Status)
        Status(Text);
}

QString TFirstRun::RememberText()
{
    return QStringLiteral("请记住初始用户名为“") + InitUserName() + QStringLiteral("”，密码为“")
           + TBuildSettings::InitialOperatorPassword() + QStringLiteral("”");
}

QString TFirstRun::RegisteredText()
{
    return QStringLiteral("单位信息注册成功，初始用户名为“") + InitUserName() + QStringLiteral("”，密码为“")
           + TBuildSettings::InitialOperatorPassword() + QStringLiteral("”，请登陆");
}

QString TFirstRun::DownloadedText()
{
    return QStringLiteral("数据初始化成功，初始密码为“") + TBuildSettings::InitialOperatorPassword()
           + QStringLiteral("”，请登陆");
}

void TFirstRun::Ask()
{
    if (SysVar.IsInited || SysVar.ShowConfigLabel != QLatin1String("1"))
        return;
    if (ShowMsg(QStringLiteral("是否要在本机初始一个新的单位信息"), 3))
        return;
    SysVar.IsInited = true;
    QString error;
    if (!WriteConfigString(kSys, QStringLiteral("IsInited"), QStringLiteral("1"), &error))
        ShowMsg(QStringLiteral("配置保存失败：") + error, 1);
}

TFirstRun::Layout TFirstRun::ShowLayout()
{
    if (SysVar.IsInited)
        return Layout::Login;
    // InitWay 2 (no initialisation) and unknown ways keep the name and
    // password boxes: the login goes on at once there, so it must be typable.
    switch (SysVar.InitWay) {
    case 1: return Layout::Register;
    case 3: return Layout::Download;
    default: return Layout::Login;
    }
}

TFirstRun::Outcome TFirstRun::Ok(TCxCreateControl1 *Page)
{
    if (SysVar.IsInited)
        return Outcome::Continue;
    ShowStatus(QStringLiteral("数据数据初始化..."));
    switch (SysVar.InitWay) {
    case 1:
        // Without a page (its fields could not be read) there is nothing to register.
        if (!Page || !Register(*Page))
            return Outcome::Stopped;
        return Outcome::Registered;
    case 3:
        ShowStatus(QStringLiteral("连机下载初始化信息..."));
        if (!Download || !Download())
            return Outcome::Stopped;
        return Outcome::Downloaded;
    default:
        return Outcome::Continue;
    }
}

bool TFirstRun::Register(TCxCreateControl1 &Page)
{
    ShowStatus(QStringLiteral("注册单位信息..."));
    if (!Page.ValidateControls())
        return false;
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc)
        return false;
    try {
        // The unit, its operator and its first person: all or nothing. Each
        // step joins this transaction and reports its own failure.
        TLongLockWait longWait(*dc);
        TTransactionScope tx = dc->Transaction();
        QString unitID;
        if (!Page.InsertUnit(QStringLiteral("-1"), unitID, 0))
            return false;
        if (!dc->RegisterUnit(unitID, InitUserName(), TBuildSettings::InitialOperatorPassword()))
            return false;
        if (SysVar.RegUnitType == 0)
            dc->InsertFirstPerson(unitID);
        tx.Commit();
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("单位注册失败! 详细：") + DataCenterSql::ErrorText(e), 1);
        return false;
    }

    // The database is registered; the settings follow it. A setting that
    // cannot be written is reported; this run goes on as initialised.
    SysVar.IsInited = true;
    SysVar.IsRootUnit = QStringLiteral("1");
    QString error;
    bool written = WriteConfigInteger(kSys, QStringLiteral("RegUnitType"), SysVar.RegUnitType, &error);
    written = written && WriteConfigString(kSys, QStringLiteral("IsInited"), QStringLiteral("1"), &error);
    if (!written)
        ShowMsg(QStringLiteral("配置保存失败：") + error, 1);
    return true;
}
