#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TBuildSettings.h"
#include "TDataCenterFactory.h"
#include "TFormMain.h"
#include "TMessageBoxSink.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"

#include <QApplication>
#include <QTimer>

// Until the start-up and the login window exist, the program logs in as
// "admin" with the initial operator password by itself and opens the main
// window. QV_SCREENSHOT=<file.png> saves a picture of the window shortly after
// it is shown and ends the run (used to check the window's look).
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Qorvel"));

    TMessageBoxSink messageBoxes;
    SetMessageSink(&messageBoxes);

    if (!LoadSysConfig().isEmpty())
        return 1;
    TUnitInfo unitInfo;
    SysVar.UnitInfo = &unitInfo;
    SysVar.DataCenter = DataCenterInstance();
    SysVar.UserCenter = UserCenterInstance();
    if (!SysVar.DataCenter || !SysVar.UserCenter)
        return 1;

    QString error;
    SysVar.DataCenter->Connect(error);
    if (!error.isEmpty()) {
        ShowMsg(QStringLiteral("连接数据库失败!"), 1, error);
        return 1;
    }
    SysVar.UserCenter->UserLoginName = QStringLiteral("admin");
    SysVar.UserCenter->UserPassWord = TBuildSettings::InitialOperatorPassword();
    try {
        if (!SysVar.UserCenter->Login()) {
            ShowMsg(SysVar.LastErrorMsg, 1);
            return 1;
        }
        SysVar.UserCenter->LoadRights();
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
        return 1;
    }

    TFormMain window;
    window.show();

    const QString shot = qEnvironmentVariable("QV_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, shot] {
            window.grab().save(shot);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
