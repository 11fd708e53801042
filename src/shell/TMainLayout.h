#pragma once

#include <QColor>
#include <QString>

#include <functional>

class TSysVar;

// How the main window lays out its head, button rows, menu bar and position
// line, worked out from the settings without any widget. Picture files are
// relative to the program folder ("image/top1.bmp"); a picture whose file is
// missing is hidden.
class TMainLayout
{
public:
    enum class Align { Left, Right, Client };

    struct Picture
    {
        bool Visible = false;
        QString File;        // empty: the designed picture
        Align Alignment = Align::Left;
        int Width = -1;      // -1: the picture's own width (or the rest, for Client)
        bool Stretch = false;
    };

    // Computes the layout for the settings; FileExists answers for a file
    // relative to the program folder.
    static TMainLayout Compute(const TSysVar &Vars, const std::function<bool(const QString &)> &FileExists);

    // Head (by MainHeadPicType).
    bool DesignedHead = true;
    Picture Banner;            // the animated banner's static picture
    Picture HeadPicture;
    Picture HeadPictureClient;
    Picture HeadPictureRight;
    bool BtnExit1Visible = true;
    bool BtnReturnVisible = true;
    bool BtnExitVisible = false;
    QString ExitUpPicture;     // empty: the designed picture
    QString ExitDownPicture;
    int LogoHeight = 60;

    // Logo, rows and menu bar (by MainMenuType and the label switches).
    bool LogoVisible = true;
    bool ButtonRowsVisible = true;
    bool MenuBarVisible = true;
    bool LabUserVisible = false;
    bool LabTimeVisible = true;

    // The position line.
    bool LeftTextVisible = false;
    QString LeftText;
    QColor LeftTextColor;
    int CurPathImageLeft = 6;
    int CurPathLabelLeft = 26;

    // A colour setting in the settings file's notation: hexadecimal
    // blue-green-red ("FF0000" is blue, "0000FF" red). Text that is not a
    // hexadecimal number gives Fallback.
    static QColor SettingColor(const QString &Hex, const QColor &Fallback);
};
