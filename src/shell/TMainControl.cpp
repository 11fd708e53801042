#include "TMainControl.h"
#include "TWebDataCenter.h"

#include "TBaseDataCenter.h"
#include "TDataCenterFactory.h"
#include "TOnlineManager.h"
#include "TPersionInfoManager.h"
#include "TQvCommandManager.h"
#include "TQvReportPreview.h"
#include "TQvSingletonRespository.h"
#include "TShellSettings.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"

#include <QDir>

#include <algorithm>

namespace {

// The registry hands out its objects once; the run frees them here, so their
// entries go too and nothing can be handed a freed object afterwards.
void forgetSingleton(TQvBaseSingleton *Object)
{
    if (!Object)
        return;
    auto &items = SingletonRespository().Items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [Object](const auto &item) { return item->Instance == Object; }),
                items.end());
}

} // namespace

TMainControl::TMainControl(const QString &FirstArgument)
{
    CreateSharedObjects(FirstArgument);
}

TMainControl::~TMainControl()
{
    FreeSharedObjects();
}

QStringList TMainControl::WorkFolders()
{
    return {QStringLiteral("temp/"), QStringLiteral("temp/Template/"), QStringLiteral("temp/TemplateCover/"),
            QStringLiteral("temp/UnitTemplate/"), QStringLiteral("temp/other/"), QStringLiteral("databak/")};
}

void TMainControl::CreateWorkFolders(const QString &SysPath)
{
    const QDir root(SysPath);
    for (const QString &folder : WorkFolders()) {
        if (!root.exists(folder))
            root.mkdir(folder); // one level: "temp/" is made before its subfolders
    }
}

void TMainControl::CreateSharedObjects(const QString &FirstArgument)
{
    SysVar.UnitInfo = new TUnitInfo();
    // Exactly the access code, character for character; a restart ("R") can
    // never carry it, since only the first argument counts.
    if (FirstArgument == TShellSettings::DebugAccessCode())
        SysVar.VersionType = QStringLiteral("0");
    SysVar.DataCenter = DataCenterInstance();
    SysVar.UserCenter = UserCenterInstance();
    SysVar.OnlineManager = new TOnlineManager();
    SysVar.WebDataCenter = WebDataCenterInstance();
    SysVar.CommandManager = new TQvCommandManager();
    SysVar.PersionInfoManager = new TPersionInfoManager();
    ReportPreview = new TQvReportPreview();
    CreateWorkFolders(SysVar.SysPath);
}

void TMainControl::FreeSharedObjects()
{
    forgetSingleton(SysVar.DataCenter);
    delete SysVar.DataCenter;
    SysVar.DataCenter = nullptr;
    forgetSingleton(SysVar.UserCenter);
    delete SysVar.UserCenter;
    SysVar.UserCenter = nullptr;
    delete SysVar.OnlineManager;
    SysVar.OnlineManager = nullptr;
    forgetSingleton(SysVar.WebDataCenter);
    delete SysVar.WebDataCenter;
    SysVar.WebDataCenter = nullptr;
    delete SysVar.CommandManager;
    SysVar.CommandManager = nullptr;
    delete SysVar.PersionInfoManager;
    SysVar.PersionInfoManager = nullptr;
    delete SysVar.UnitInfo;
    SysVar.UnitInfo = nullptr;
    SysVar.SqlRecorder.clear();
    delete ReportPreview;
    ReportPreview = nullptr;
}
