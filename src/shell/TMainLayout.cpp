/*
 * Works out the main window's head pictures, the visibility of its labels, logo, button rows and
 * menu bar, and the position-label offsets from the TSysVar settings, without any widget. The
 * FileExists callback decides which picture files count as present. Compute starts from a default
 * layout and overrides it in three passes: by head picture type, by label and menu switches, then
 * by the left text.
 */
#include "TMainLayout.h"

#include "TSysVar.h"

namespace {

TMainLayout::Picture picture(const QString &File, TMainLayout::Align Alignment, int Width, bool Stretch,
                             const std::function<bool(const QString &)> &FileExists)
{
    TMainLayout::Picture p;
    p.File = File;
    p.Alignment = Alignment;
    p.Width = Width;
    p.Stretch = Stretch;
    // A picture is shown only when a FileExists check was given and it finds the file, so without
    // a check every picture is hidden.
    p.Visible = FileExists && FileExists(File);
    return p;
}

} // namespace

QColor TMainLayout::SettingColor(const QString &Hex, const QColor &Fallback)
{
    bool ok = false;
    // The red byte is the lowest: "FF0000" gives red 0, green 0, blue 255. Empty or non-hex text,
    // a leading "#" included, returns Fallback.
    const uint v = Hex.trimmed().toUInt(&ok, 16);
    if (!ok)
        return Fallback;
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

TMainLayout TMainLayout::Compute(const TSysVar &Vars, const std::function<bool(const QString &)> &FileExists)
{
    TMainLayout l;
    l.LogoHeight = Vars.MainHeadLogoHeight;
    const int width = Vars.MainHeadPicWidth;
    const QString &type = Vars.MainHeadPicType;
    // Shared by the types "4", "5" and "6": the exit button replaces the other two. An exit
    // picture whose file is missing keeps the layout's default.
    const auto exitButtonHead = [&](const QString &Head, const QString &Client, const QString &Up, const QString &Down) {
        l.DesignedHead = false;
        l.BtnExit1Visible = false;
        l.BtnReturnVisible = false;
        l.BtnExitVisible = true;
        l.HeadPicture = picture(Head, Align::Left, width, false, FileExists);
        l.HeadPictureClient = picture(Client, Align::Client, -1, true, FileExists);
        if (FileExists && FileExists(Up))
            l.ExitUpPicture = Up;
        if (FileExists && FileExists(Down))
            l.ExitDownPicture = Down;
    };
    // Any other type leaves the head fields at the layout's defaults.
    if (type == QLatin1String("0")) {
        l.DesignedHead = false;
        l.Banner = picture(QStringLiteral("image/top.png"), Align::Left, width, false, FileExists);
        l.HeadPicture = picture(QStringLiteral("image/HeadPicture.jpg"), Align::Left, -1, false, FileExists);
    } else if (type == QLatin1String("1")) {
        l.DesignedHead = false;
        l.HeadPicture = picture(QStringLiteral("image/top1.bmp"), Align::Left, width, false, FileExists);
        l.HeadPictureRight = picture(QStringLiteral("image/top2.bmp"), Align::Right, -1, false, FileExists);
        l.HeadPictureClient = picture(QStringLiteral("image/topClient.bmp"), Align::Client, -1, true, FileExists);
    } else if (type == QLatin1String("4")) {
        exitButtonHead(QStringLiteral("image/top1.jpg"), QStringLiteral("image/topClient.bmp"),
                       QStringLiteral("image/退出按钮3.bmp"), QStringLiteral("image/退出按钮4.bmp"));
    } else if (type == QLatin1String("5")) {
        exitButtonHead(QStringLiteral("image/top2.jpg"), QStringLiteral("image/topClient1.bmp"),
                       QStringLiteral("image/退出按钮1.bmp"), QStringLiteral("image/退出按钮2.bmp"));
    } else if (type == QLatin1String("6")) {
        exitButtonHead(QStringLiteral("image/top1.jpg"), QStringLiteral("image/topClient.jpg"),
                       QStringLiteral("image/退出按钮1.bmp"), QStringLiteral("image/退出按钮2.bmp"));
        // The right picture stays as designed: not part of this head.
        l.LabUserVisible = false;
        l.LabTimeVisible = false;
    }

    // Logo, button rows and menu bar. The label switches keep the designed
    // visibility (all three shown) for the types "0" and "1".
    if (Vars.MainLabUserVisible == QLatin1String("1")) {
        l.LabUserVisible = true;
    } else if (Vars.MainLabTimeVisible != QLatin1String("1")) {
        if (Vars.MainMenuType == QLatin1String("0")) {
            l.LogoVisible = false;
            l.ButtonRowsVisible = false;
            l.MenuBarVisible = true;
        } else if (Vars.MainMenuType == QLatin1String("1")) {
            l.LogoVisible = false;
            l.MenuBarVisible = false;
            l.ButtonRowsVisible = true;
        }
    }
    // This runs after the switches, so "2" and "3" set the logo, menu bar and rows whatever the
    // label switches did.
    if (Vars.MainMenuType == QLatin1String("2")) {
        l.LogoVisible = true;
        l.MenuBarVisible = true;
        l.ButtonRowsVisible = false;
    } else if (Vars.MainMenuType == QLatin1String("3")) {
        l.LogoVisible = true;
        l.ButtonRowsVisible = true;
        l.MenuBarVisible = false;
    }

    if (!Vars.labLeftDispText.isEmpty()) {
        l.LeftTextVisible = true;
        l.LeftText = Vars.labLeftDispText;
        l.LeftTextColor = SettingColor(Vars.labLeftDispTextColor, QColor(0, 0, 255));
        // The position image moves right to 200 to make room for the left text, and sits at 6
        // without it.
        l.CurPathImageLeft = 200;
    } else {
        l.LeftTextVisible = false;
        l.LeftText.clear();
        l.CurPathImageLeft = 6;
    }
    // The label follows its image by 20: 220 with left text, 26 without.
    l.CurPathLabelLeft = l.CurPathImageLeft + 20;
    return l;
}
