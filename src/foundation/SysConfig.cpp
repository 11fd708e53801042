/*
 * Reads and writes the program's configuration file, config.dat, which sits beside the executable,
 * and keeps the results in the shared SysVar. LoadSysConfig must run first: it sets SysPath, on
 * which ConfigFileName and so every read and write here depend. It then fills SysVar from the sys
 * and srvconfig sections, applying defaults and range checks. Host names resolve to IPv4 addresses
 * through HostResolver. ResolveServerAddress remembers each good answer in SysVar and in the file,
 * and falls back to the last remembered one. SetProgramPathOverride replaces the executable's path
 * that places the file.
 */
#include "SysConfig.h"

#include "HiddenText.h"
#include "HostResolver.h"
#include "IniFile.h"
#include "MainExeNameStore.h"
#include "MessageRoutine.h"
#include "TBuildSettings.h"
#include "TSysVar.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString g_programPathOverride;

const QString kSys = QStringLiteral("sys");
const QString kSrv = QStringLiteral("srvconfig");

QString programPath()
{
    // A relative override is made absolute against the current directory.
    if (!g_programPathOverride.isEmpty())
        return QFileInfo(g_programPathOverride).absoluteFilePath();
    return QCoreApplication::applicationFilePath();
}

} // namespace

void SetProgramPathOverride(const QString &ExePath)
{
    g_programPathOverride = ExePath;
}

QString ConfigFileName()
{
    // Before LoadSysConfig has set SysPath, this is the bare "config.dat", relative to the current
    // directory.
    return SysVar.SysPath + QStringLiteral("config.dat");
}

bool WriteConfigString(const QString &Section, const QString &Key, const QString &Value, QString *Error)
{
    // Values are written in GBK, as the file is kept.
    return IniFile::WriteString(ConfigFileName(), Section, Key, Value, IniFile::Encoding::Gbk, Error);
}

bool WriteConfigInteger(const QString &Section, const QString &Key, int Value, QString *Error)
{
    return WriteConfigString(Section, Key, QString::number(Value), Error);
}

QString ReadConfigString(const QString &Section, const QString &Key, const QString &Default)
{
    return IniFile::ReadString(ConfigFileName(), Section, Key, Default);
}

QString ResolveHost(const QString &Host)
{
    const QStringList addresses = HostResolver::current().lookupIPv4(Host);
    // Takes the last address when the lookup gives several; no address gives an empty text.
    return addresses.isEmpty() ? QString() : addresses.last();
}

QString ResolveServerAddress(const QString &Host, const QString &KeyName)
{
    const bool serverKey = KeyName == QLatin1String("ServerIP");
    const QString answer = ResolveHost(Host).trimmed();
    // An answer equal to the provider's redirect address counts as a failed lookup and is neither
    // stored nor returned.
    if (!answer.isEmpty() && answer != TBuildSettings::ProviderRedirectAddress()) {
        if (serverKey) {
            SysVar.LastServerIP = answer;
            WriteConfigString(kSrv, QStringLiteral("LastServerIP"), answer);
        } else {
            SysVar.LastDataBaseIP = answer;
            WriteConfigString(kSrv, QStringLiteral("LastDataBaseIP"), answer);
        }
        return answer;
    }
    // The remembered address may itself be empty when no lookup has yet succeeded.
    return (serverKey ? SysVar.LastServerIP : SysVar.LastDataBaseIP).trimmed();
}

QString LoadSysConfig()
{
    TSysVar &v = SysVar;
    // Every field is reset before reading, so a second call starts from the same state as the
    // first.
    v.IsInited = false;
    v.IsRootUnit = QStringLiteral("0");
    v.DataBaseConnected = false;
    v.MenuDisvisibleIsGray = true;
    v.VersionType = QStringLiteral("-1");
    v.DebugPWPassed = false;
    v.RegUnitType = 0;
    v.ExeName = programPath();
    v.SysDir = QFileInfo(v.ExeName).absolutePath();
    // The trailing slash lets file names be appended directly, as ConfigFileName does.
    v.SysPath = v.SysDir.endsWith(u'/') ? v.SysDir : v.SysDir + u'/';
    v.SqlRecorder.clear();

    // Other tools find the program through this value; written at every start.
    // Nothing of the program's own depends on it: a failure is only logged.
    QString exeNameError;
    if (!MainExeNameStore::write(v.ExeName, &exeNameError))
        qWarning("cannot save the program's name in %s: %s", qPrintable(MainExeNameStore::fileName()),
                 qPrintable(exeNameError));

    const IniFile ini(ConfigFileName());
    auto str = [&ini](const QString &section, const char *key, const QString &def) {
        return ini.readString(section, QLatin1String(key), def);
    };
    auto sys = [&str](const char *key, const char *def) { return str(kSys, key, QLatin1String(def)); };
    auto num = [&ini](const char *key, int def) { return ini.readInteger(kSys, QLatin1String(key), def); };

    const QString isInited = sys("IsInited", "0");
    const QString dataBaseType = sys("DataBaseType", "0");
    const QString initWay = sys("InitWay", "0");
    const QString menuGray = sys("MenuDisvisibleIsGray", "1");
    v.DispEditButton = sys("DispEditButton", "0");
    v.DataBase = str(kSrv, "DataBase", QStringLiteral("127.0.0.1"));
    v.DataBasePort = str(kSrv, "DataBasePort", QStringLiteral("1433"));
    v.ServerIP = str(kSrv, "ServerIP", QStringLiteral("127.0.0.1"));
    v.ServerPort = str(kSrv, "ServerPort", QStringLiteral("56880"));
    v.LastServerIP = str(kSrv, "LastServerIP", QString());
    v.LastDataBaseIP = str(kSrv, "LastDataBaseIP", QString());
    const int deadline = ini.readInteger(kSrv, QStringLiteral("ReplyDeadline"), 120);
    // A deadline of zero or below, or a value that reads as such, falls back to 120 seconds.
    v.ReplyDeadlineSeconds = deadline >= 1 ? deadline : 120;
    // DecryptText returns a text that is not in the hidden form unchanged, so plain values and the
    // empty default pass through.
    v.ConnectionString = DecryptText(sys("ConnectionString", ""));

    // Only database type "1" needs a resolved address. An early return leaves every field read
    // after this point at its reset value, and returns "-1" (no address) or "-2" (lookup failed)
    // instead of the empty success text.
    if (dataBaseType == QLatin1String("1")) {
        if (v.DataBase.isEmpty()) {
            ShowMsg(QString::fromUtf8("没有数据库地址，请在服务器设置中进行设置"), 2);
            return QStringLiteral("-1");
        }
        const QString address = ResolveHost(v.DataBase);
        if (address.isEmpty()) {
            ShowMsg(QString::fromUtf8("域名") + v.DataBase
                        + QString::fromUtf8("解析不成功，请重试或服务器设置中进行设置"),
                    2);
            return QStringLiteral("-2");
        }
        // The configured connection text ends where the server address goes.
        v.ConnectionString += address;
    }

    v.MustProofIntelli = sys("MustProofIntelli", "0");
    v.DataBaseServiceName = DecryptText(sys("DataBaseServiceName", "mysql"));
    v.MainMenuType = sys("MainMenuType", "0");
    v.CollectUnitModifyData = sys("CollectUnitModifyData", "0");
    v.LastEditData = sys("LastEditData", "");
    v.HaveSysYear = sys("HaveSysYear", "1");
    v.LastReportYear = sys("LastReportYear", "");
    v.DispUnitSelfUnit = sys("DispUnitSelfUnit", "0");
    v.RegisterUser = sys("RegisterUser", "1");
    v.DispUnitCode = sys("DispUnitCode", "1");
    // The plain default passes through DecryptText unchanged, because it is not in the hidden
    // form.
    v.DBFolder = DecryptText(sys("DBFolder", "velmdb_c"));
    v.BeforePostChangeSql = sys("BeforePostChangeSql", "0");
    // Debug mode is never switched on by the file.
    v.VersionType = DecryptText(sys("VersionType", "1"));
    if (v.VersionType == QLatin1String("0"))
        v.VersionType = QStringLiteral("1");

    v.MenuDisvisibleIsGray = menuGray == QLatin1String("1");
    // The file's "0", "1" and "2" map to 1, 2 and 3. Anything else, including a missing key read
    // as its default "0"… only an unknown value, gives 0.
    if (initWay == QLatin1String("0"))
        v.InitWay = 1;
    else if (initWay == QLatin1String("1"))
        v.InitWay = 2;
    else if (initWay == QLatin1String("2"))
        v.InitWay = 3;
    else
        v.InitWay = 0;
    // "1" gives type 2; every other value gives 1.
    v.DataBaseType = dataBaseType == QLatin1String("1") ? 2 : 1;
    // IsInited is set only after the address checks, so an early return leaves it false.
    v.IsInited = isInited == QLatin1String("1");

    v.AutoReportRelation = sys("AutoReportRelation", "0");
    v.SysNewUpdate = sys("SysNewUpdate", "0");
    v.LoginPicType = sys("LoginPicType", "0");

    v.UserNameLeft = num("UserNameLeft", 420);
    v.UserNameTop = num("UserNameTop", 319);
    v.PWLeft = num("PWLeft", 420);
    v.PWTop = num("PWTop", 351);
    v.YearLeft = num("YearLeft", 420);
    v.YearTop = num("YearTop", 312);
    v.EditShowCaption = sys("EditShowCaption", "0");
    v.EditShowCaptionColor = sys("EditShowCaptionColor", "000000");
    v.BtnLoginLeft = num("BtnLoginLeft", 369);
    v.BtnLoginTop = num("BtnLoginTop", 399);
    v.BtnCancelLeft = num("BtnCancelLeft", 462);
    v.BtnCancelTop = num("BtnCancelTop", 399);
    v.LoginFormWidth = num("LoginFormWidth", 668);
    v.LoginFormHeight = num("LoginFormHeight", 470);
    v.imgSpitLineVisible = sys("imgSpitLineVisible", "0");
    v.imgSpitLineLeft = num("imgSpitLineLeft", 275);
    v.imgSpitLineTop = num("imgSpitLineTop", 310);
    v.imgSpitLineWidth = num("imgSpitLineWidth", 1);
    v.imgSpitLineHeight = num("imgSpitLineHeight", 78);
    v.labVersionColor = sys("labVersionColor", "FFFFFF");
    v.palVersonColor = sys("palVersonColor", "00ED5800");
    v.palVersonLeft = num("palVersonLeft", 9);
    v.palVersonTop = num("palVersonTop", 8);
    v.palVersonWidth = num("palVersonWidth", 107);
    v.palVersonHeight = num("palVersonHeight", 17);
    v.palDispProcessVisible = sys("palDispProcessVisible", "0");
    v.palDispProcessLeft = num("palDispProcessLeft", 0);
    v.palDispProcessTop = num("palDispProcessTop", 407);
    v.palDispProcessWidth = num("palDispProcessWidth", 362);
    v.palDispProcessHeight = num("palDispProcessHeight", 20);
    v.labDispTextLeft = num("labDispTextLeft", 0);
    v.labDispTextTop = num("labDispTextTop", 407);

    v.MainHeadPicType = sys("MainHeadPicType", "0");
    v.MainLabUserVisible = sys("MainLabUserVisible", "0");
    v.MainLabUserLeft = num("MainLabUserLeft", 725);
    v.MainLabUserTop = num("MainLabUserTop", 13);
    v.MainLabTimeVisible = sys("MainLabTimeVisible", "0");
    v.MainLabTimeLeft = num("MainLabTimeLeft", 725);
    v.MainLabTimeTop = num("MainLabTimeTop", 37);
    v.MainHeadPicWidth = num("MainHeadPicWidth", 700);
    v.MainHeadPic2Width = num("MainHeadPic2Width", 235);
    v.labLeftDispText = sys("labLeftDispText", "");
    v.labLeftDispTextColor = sys("labLeftDispTextColor", "FF0000");
    v.MainHeadLogoHeight = num("MainHeadLogoHeight", 60);
    v.ShowConfigLabel = sys("ShowConfigLabel", "");
    // Not given: -1, the login window then places the link by itself (at
    // 0, 0 it would lie on the version badge).
    v.ConfigLabelLeft = num("ConfigLabelLeft", -1);
    v.ConfigLabelTop = num("ConfigLabelTop", -1);

    v.RegUnitType = num("RegUnitType", 1);
    {
        bool ok = false;
        // An empty, non-numeric, zero or negative value gives the built-in default.
        const qint64 mb = sys("MaxPackInflatedMB", "").trimmed().toLongLong(&ok);
        v.MaxPackInflatedMB = ok && mb > 0 ? mb : TSysVar::DefaultMaxPackInflatedMB;
    }
    {
        bool ok = false;
        const qint64 mb = sys("MaxReceiveHeldMB", "").trimmed().toLongLong(&ok);
        v.MaxReceiveHeldMB = ok && mb > 0 ? mb : TSysVar::DefaultMaxReceiveHeldMB;
    }
    {
        const int wait = num("LockWaitSeconds", TSysVar::DefaultLockWaitSeconds);
        // Waits below one second fall back to the defaults, each wait checked separately.
        v.LockWaitSeconds = wait >= 1 ? wait : TSysVar::DefaultLockWaitSeconds;
        const int longWait = num("LongLockWaitSeconds", TSysVar::DefaultLongLockWaitSeconds);
        v.LongLockWaitSeconds = longWait >= 1 ? longWait : TSysVar::DefaultLongLockWaitSeconds;
    }
    // An empty text means success; the callers see "-1" or "-2" only from the address checks
    // above.
    return QString();
}
