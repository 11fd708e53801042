#include "TFrameBindings.h"

#include "TFormMain.h"
#include "TFrameDataExportConfig.h"
#include "TFramePersonEdit.h"
#include "TformChart.h"
#include "TformDicSet.h"

void TFrameBindings::Bind(TFormMain &Window)
{
    Window.SetFrameFactory(QStringLiteral("actDataExportConfig"), QStringLiteral("TFrameDataExportConfig"),
                           [](QWidget *Parent) { return new TFrameDataExportConfig(Parent); });
    Window.SetFrameFactory(QStringLiteral("actPersonEdit"), QStringLiteral("TFramePersonEdit"),
                           [](QWidget *Parent) { return new TFramePersonEdit(Parent); });
    Window.SetDialog(QStringLiteral("actDicSet"), [] { return TformDicSet::ShowDicSet(); });
    Window.SetDialog(QStringLiteral("actPictureShow"), [] { return TformChart::ShowChartPicker(); });
}
