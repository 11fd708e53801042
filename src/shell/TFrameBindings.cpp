#include "TFrameBindings.h"

#include "TFormMain.h"
#include "TFrameDataExportConfig.h"

void TFrameBindings::Bind(TFormMain &Window)
{
    Window.SetFrameFactory(QStringLiteral("actDataExportConfig"), QStringLiteral("TFrameDataExportConfig"),
                           [](QWidget *Parent) { return new TFrameDataExportConfig(Parent); });
}
