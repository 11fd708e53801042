#include "TFrameBindings.h"

#include "TFormMain.h"
#include "TFrameBackConfig.h"
#include "TFrameDataExportConfig.h"
#include "TUnitOrgList.h"
#include "TFramePersonEdit.h"
#include "TformChart.h"
#include "TformDicSet.h"
#include "TformOnlineReport.h"
#include "TframeOperator.h"
#include "TframeRole.h"

void TFrameBindings::Bind(TFormMain &Window)
{
    Window.SetFrameFactory(QStringLiteral("actBackConfig"), QStringLiteral("TFrameBackConfig"),
                           [](QWidget *Parent) { return new TFrameBackConfig(Parent); });
    Window.SetFrameFactory(QStringLiteral("actDataExportConfig"), QStringLiteral("TFrameDataExportConfig"),
                           [](QWidget *Parent) { return new TFrameDataExportConfig(Parent); });
    Window.SetFrameFactory(QStringLiteral("actUnitOrgList"), QStringLiteral("TUnitOrgList"),
                           [](QWidget *Parent) { return new TUnitOrgList(Parent); });
    Window.SetFrameFactory(QStringLiteral("actPersonEdit"), QStringLiteral("TFramePersonEdit"),
                           [](QWidget *Parent) { return new TFramePersonEdit(Parent); });
    Window.SetFrameFactory(QStringLiteral("actOperator"), QStringLiteral("TframeOperator"),
                           [](QWidget *Parent) { return new TframeOperator(Parent); });
    Window.SetFrameFactory(QStringLiteral("actRole"), QStringLiteral("TframeRole"),
                           [](QWidget *Parent) { return new TframeRole(Parent); });
    Window.SetDialog(QStringLiteral("actDicSet"), [] { return TformDicSet::ShowDicSet(); });
    Window.SetDialog(QStringLiteral("actOnlineReport"), [] { return TformOnlineReport::ShowOnlineReport(); });
    Window.SetDialog(QStringLiteral("actPictureShow"), [] { return TformChart::ShowChartPicker(); });
}
