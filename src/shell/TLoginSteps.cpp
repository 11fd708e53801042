#include "TLoginSteps.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "SysConfig.h"
#include "THeldMessages.h"
#include "TBaseDataCenter.h"
#include "TDataCenterFactory.h"
#include "TOnlineManager.h"
#include "TProgramStart.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "TformServerCfg.h"

#include <exception>
#include <utility>

namespace {

const QString kSys = QStringLiteral("sys");

} // namespace

TLoginSteps::TLoginSteps()
{
    ServerConfig = [] { return TformServerCfg::ShowServerConfig(1); };
    Terminate = &TProgramStart::RequestTerminate;
}

void TLoginSteps::ShowStatus(const QString &Text)
{
    if (Status)
        Status(Text);
}

void TLoginSteps::SetMeter(int Position)
{
    MeterPosition = Position;
    if (Meter)
        Meter(MeterPosition, MeterMaximum);
}

TUserCenter *TLoginSteps::User() const
{
    return SysVar.UserCenter ? SysVar.UserCenter : UserCenterInstance();
}

bool TLoginSteps::RunPreChecks()
{
    SetMeter(1);
    if (!SysVar.DataBaseConnected) {
        ShowStatus(QStringLiteral("连接数据库..."));
        QString error;
        TBaseDataCenter *dc = SysVar.DataCenter ? SysVar.DataCenter : DataCenterInstance();
        dc->Connect(error);
        if (!error.isEmpty()) {
            ShowMsg(error, 2);
            if (SysVar.DataBaseType == 2 && ServerConfig && ServerConfig() && Terminate)
                Terminate();
            ShowStatus(QStringLiteral("数据库未连接"));
            return false;
        }
        ShowStatus(QStringLiteral("数据库已经连接"));
    }
    StepMeter();
    ShowStatus(QStringLiteral("检查状态..."));
    const int online = SysVar.OnlineManager ? SysVar.OnlineManager->CheckOnline() : 0;
    if (OnlineText)
        OnlineText(online != 0 ? QStringLiteral("连机") : QStringLiteral("单机"));
    ShowStatus(QStringLiteral("状态检查完成， 请登陆..."));
    StepMeter();
    PreChecksDone = true;
    return true;
}

TLoginSteps::Result TLoginSteps::Ok(const QString &YearText, int YearCount, const QString &Name,
                                    const QString &Password)
{
    Result result;
    MeterMaximum = 8;
    SetMeter(1);
    if (!PreChecksDone && !RunPreChecks())
        return result;

    if (!SysVar.IsInited && FirstRun && FirstRun())
        return result;

    StepMeter();
    if (SysVar.HaveSysYear == QLatin1String("1")) {
        const QString year = YearText.trimmed();
        if (year.isEmpty() && YearCount > 0) {
            ShowMsg(QStringLiteral("报表年度不能为空"), 2);
            SetMeter(0);
            result.FocusOn = Focus::Year;
            return result;
        }
        SysVar.SysYear = year;
    } else {
        SysVar.SysYear.clear();
    }

    if (Name.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("用户名不能为空"), 2);
        SetMeter(0);
        result.FocusOn = Focus::Name;
        return result;
    }
    if (Password.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("密码不能为空"), 2);
        SetMeter(0);
        result.FocusOn = Focus::Password;
        return result;
    }

    TBaseDataCenter *dc = SysVar.DataCenter ? SysVar.DataCenter : DataCenterInstance();
    if (SysVar.SysNewUpdate == QLatin1String("1")) {
        ShowStatus(QStringLiteral("同步人员表..."));
        bool granted = false;
        try {
            granted = dc->GrantAllFunctions();
        } catch (const EDatabaseError &e) {
            // The grant's failure ends this press; the next one tries again.
            ShowMsg(e.Message, 1);
            SetMeter(0);
            return result;
        }
        QString error;
        if (granted && !WriteConfigString(kSys, QStringLiteral("SysNewUpdate"), QStringLiteral("0"), &error))
            ShowMsg(QStringLiteral("配置保存失败：") + error, 1);
    }

    ShowStatus(QStringLiteral("用户登陆..."));
    // The rights, the unit and the prepared main window are loaded while the
    // password is checked; they count only once it matched, and a failure of
    // theirs is reported at its own step, as if they had run after the check.
    enum Stage { Rights, Unit, Prepared };
    Stage reached = Rights;
    std::exception_ptr failure;
    THeldMessages held;
    const auto meanwhile = [&] {
        try {
            held.Hold();
            User()->LoadRights();
            reached = Unit;
            dc->LoadUnitInfo();
            reached = Prepared;
        } catch (...) {
            failure = std::current_exception();
            held.Release();
            return;
        }
        // A main window that cannot be prepared is made after the login as usual.
        try {
            if (PrepareWhileChecking)
                PrepareWhileChecking();
        } catch (...) {
            if (DiscardPrepared)
                DiscardPrepared();
        }
        held.Release();
    };
    if (!DoLogin(Name, Password, result.FocusOn, meanwhile)) {
        held.Drop();
        return result;
    }

    ShowStatus(QStringLiteral("用户登陆成功"));
    StepMeter();
    ShowStatus(QStringLiteral("取得用户权限..."));
    if (failure && reached == Rights) {
        // What the failing step said before it failed is shown, as it would
        // have been had the step run after the check.
        held.Show();
        std::rethrow_exception(failure);
    }
    ShowStatus(QStringLiteral("用户权限取得成功"));
    StepMeter();
    ShowStatus(QStringLiteral("取得用户单位信息..."));
    if (failure) {
        held.Show();
        std::rethrow_exception(failure);
    }
    ShowStatus(QStringLiteral("用户单位信息取得成功"));
    StepMeter();

    SysVar.LastReportYear = YearText;
    // The login stands when these cannot be kept; the operator is told once.
    QString error;
    const bool nameWritten = WriteConfigString(kSys, QStringLiteral("UserLoginName"), User()->UserLoginName, &error);
    QString yearError;
    const bool yearWritten = WriteConfigString(kSys, QStringLiteral("LastReportYear"), SysVar.LastReportYear, &yearError);
    if (!nameWritten || !yearWritten)
        ShowMsg(QStringLiteral("配置保存失败：") + (nameWritten ? yearError : error), 1);
    held.Show();
    result.LoggedIn = true;
    return result;
}

bool TLoginSteps::DoLogin(const QString &Name, const QString &Password, Focus &FocusOn,
                          const std::function<void()> &Meanwhile)
{
    TUserCenter *user = User();
    // Every character stays: the login compares them as data, never as statement text.
    user->UserLoginName = Name.trimmed();
    user->UserPassWord = Password.trimmed();
    TBaseDataCenter *dc = SysVar.DataCenter ? SysVar.DataCenter : DataCenterInstance();
    if (dc->Login(*user, Meanwhile))
        return true;
    // Nothing made for the operator before the check failed stays.
    if (Meanwhile && DiscardPrepared)
        DiscardPrepared();
    const QString text = QStringLiteral("登陆失败，") + SysVar.LastErrorMsg;
    ShowStatus(text);
    ShowMsg(text, 2);
    FocusOn = SysVar.LoginErrorKind != 0 ? Focus::Password : Focus::Name;
    return false;
}
