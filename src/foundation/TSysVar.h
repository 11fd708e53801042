#pragma once

#include <QString>
#include <QStringList>

class TUnitInfo;
class TBaseDataCenter;
class TWebDataCenter;
class TUserCenter;
class TOnlineManager;
class TQvCommandManager;
class TPersionInfoManager;

// The settings of the run and the references to its shared objects. Filled
// once by LoadSysConfig from "config.dat"; afterwards read directly by every
// window. Only the user-interface thread touches it. The shared objects are
// owned by the start-up code, never by this record.
class TSysVar
{
public:
    QString VersionType = QStringLiteral("-1"); // "0" debug mode, anything else ordinary operation
    QString ExeName;
    QString IsRootUnit = QStringLiteral("0");
    bool IsInited = false;
    quint8 InitWay = 0; // 1 register locally, 2 no initialisation, 3 download; 0 unknown
    bool MenuDisvisibleIsGray = true;
    QString SysPath; // program folder with a trailing separator
    QString SysDir;  // program folder without it
    int LoginErrorKind = 0; // 1 wrong password, 0 unknown operator
    QString LastErrorMsg;
    bool DataBaseConnected = false;
    TUnitInfo *UnitInfo = nullptr;
    QString DispEditButton = QStringLiteral("0");
    QString ConnectionString;
    QString MustProofIntelli = QStringLiteral("0");
    QString DataBaseServiceName = QStringLiteral("mysql");
    QString MainMenuType = QStringLiteral("0");
    QString CollectUnitModifyData = QStringLiteral("0");
    QString LastEditData;
    QString HaveSysYear = QStringLiteral("1");
    QString SysYear;
    QString LastReportYear;
    QString DispUnitSelfUnit = QStringLiteral("0");
    QString RegisterUser = QStringLiteral("1");
    QString DispUnitCode = QStringLiteral("1");
    QString AutoReportRelation = QStringLiteral("0");
    int RegUnitType = 0; // 1 organisation with a unit tree, 0 single person
    QString SysNewUpdate = QStringLiteral("0");
    QString LoginPicType = QStringLiteral("0");

    // Login window layout.
    int UserNameLeft = 420;
    int UserNameTop = 319;
    int PWLeft = 420;
    int PWTop = 351;
    int YearLeft = 420;
    int YearTop = 312;
    QString EditShowCaption = QStringLiteral("0");
    QString EditShowCaptionColor = QStringLiteral("000000");
    int BtnLoginLeft = 369;
    int BtnLoginTop = 399;
    int BtnCancelLeft = 462;
    int BtnCancelTop = 399;
    int LoginFormWidth = 668;
    int LoginFormHeight = 470;
    QString imgSpitLineVisible = QStringLiteral("0");
    int imgSpitLineLeft = 275;
    int imgSpitLineTop = 310;
    int imgSpitLineWidth = 1;
    int imgSpitLineHeight = 78;
    QString labVersionColor = QStringLiteral("FFFFFF");
    QString palVersonColor = QStringLiteral("00ED5800");
    int palVersonLeft = 9;
    int palVersonTop = 8;
    int palVersonWidth = 107;
    int palVersonHeight = 17;
    QString palDispProcessVisible = QStringLiteral("0");
    int palDispProcessLeft = 0;
    int palDispProcessTop = 407;
    int palDispProcessWidth = 362;
    int palDispProcessHeight = 20;
    int labDispTextLeft = 0;
    int labDispTextTop = 407;

    // Main window head and the configuration link of the login window.
    QString MainHeadPicType = QStringLiteral("0");
    QString MainLabUserVisible = QStringLiteral("0");
    int MainLabUserLeft = 725;
    int MainLabUserTop = 13;
    QString MainLabTimeVisible = QStringLiteral("0");
    int MainLabTimeLeft = 725;
    int MainLabTimeTop = 37;
    int MainHeadPicWidth = 700;
    int MainHeadPic2Width = 235;
    QString labLeftDispText;
    QString labLeftDispTextColor = QStringLiteral("FF0000");
    int MainHeadLogoHeight = 60;
    QString ShowConfigLabel; // only "1" shows the login window's configuration link
    int ConfigLabelLeft = -1; // -1: not given, the login window places the link
    int ConfigLabelTop = -1;

    TBaseDataCenter *DataCenter = nullptr;
    TWebDataCenter *WebDataCenter = nullptr;
    quint8 DataBaseType = 1; // 1 MySQL, 2 SQL Server
    TUserCenter *UserCenter = nullptr;
    TOnlineManager *OnlineManager = nullptr;
    TQvCommandManager *CommandManager = nullptr;
    TPersionInfoManager *PersionInfoManager = nullptr;
    bool DebugPWPassed = false;
    QStringList SqlRecorder; // statements recorded in debug mode
    QString AppTitle;
    QString DBFolder = QStringLiteral("velmdb_c");
    QString BeforePostChangeSql = QStringLiteral("0");
    QString ServerIP = QStringLiteral("127.0.0.1");
    QString ServerPort = QStringLiteral("56880");
    QString DataBase = QStringLiteral("127.0.0.1");
    QString DataBasePort = QStringLiteral("1433");
    QString LastServerIP;
    QString LastDataBaseIP;
    // The most one received pack file (a person file, a data package, a
    // structure file) may inflate to, in MB ([sys] MaxPackInflatedMB). The
    // default leaves room for several times the largest package of a whole
    // large installation (a 200,000-person database inflates to about 4 GB).
    qint64 MaxPackInflatedMB = DefaultMaxPackInflatedMB;
    static constexpr qint64 DefaultMaxPackInflatedMB = 16384;
    // The most memory one receive (a person file, a unit person package, a
    // data package with its ini, a structure file across all its parts, the
    // first-run download's tables, a reporting-server reply) may hold at once
    // of what it received, in MB ([sys] MaxReceiveHeldMB): what its readers
    // hold and what it builds from that before writing (maps, ID lists, rows
    // for the statements), whatever the file's size, shape or encoding; a
    // file that needs more is refused by name and nothing of it is written.
    // The driver's copy of the statement being sent is not counted. The receive of the whole
    // large benchmark installation (200,000 persons, one data package of the
    // top unit) grows by about 150 MB in all, most of it the driver's and the
    // statements' own; what its readers hold is a small part of that.
    qint64 MaxReceiveHeldMB = DefaultMaxReceiveHeldMB;
    static constexpr qint64 DefaultMaxReceiveHeldMB = 512;
    // How long one reply of the reporting server may take as a whole, and so
    // sending one request as a whole, besides the limit on each read or write
    // ([srvconfig] ReplyDeadline, seconds).
    int ReplyDeadlineSeconds = 120;
    // How long a statement of the program's session waits for rows another
    // operator's transaction holds before it gives up, in seconds ([sys]
    // LockWaitSeconds): a clerk's action is told at once that another
    // operator's work holds its rows instead of freezing its window.
    int LockWaitSeconds = DefaultLockWaitSeconds;
    static constexpr int DefaultLockWaitSeconds = 10;
    // The same for long work (receives, imports, engine changes), which may
    // wait for another operator's long work to end ([sys] LongLockWaitSeconds).
    int LongLockWaitSeconds = DefaultLongLockWaitSeconds;
    static constexpr int DefaultLongLockWaitSeconds = 600;

    // True in debug mode (VersionType "0").
    bool IsDebugMode() const { return VersionType == QLatin1String("0"); }
};

// The one settings record of the run.
extern TSysVar SysVar;
