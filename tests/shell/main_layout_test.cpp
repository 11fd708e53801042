/*
 * These tests exercise TMainLayout::Compute, which takes a TSysVar and a predicate answering
 * whether a picture file exists, and returns a TMainLayout saying which parts of the main window's
 * head, menu and position line are shown, with which files and sizes. vars fills just the four
 * string settings that decide most of the layout, and everyFile and noFile stand in for the disk
 * so pictures can be made present or missing without files. Tables list the combinations with
 * their expected result. SettingColor, which reads the settings' colour notation, is checked on
 * its own.
 */
#include "QtPrinters.h"
#include "TMainLayout.h"
#include "TSysVar.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Only these four fields are set; every other field keeps its TSysVar default. The strings go in
// unchanged, so the tables can also feed values such as "", "x", "2" or "true".
TSysVar vars(const char *head, const char *menu, const char *user, const char *time)
{
    TSysVar v;
    v.MainHeadPicType = QString::fromUtf8(head);
    v.MainMenuType = QString::fromUtf8(menu);
    v.MainLabUserVisible = QString::fromUtf8(user);
    v.MainLabTimeVisible = QString::fromUtf8(time);
    return v;
}

// With everyFile every picture counts as present, so picture files play no part in the result;
// noFile makes every picture count as missing.
auto everyFile = [](const QString &) { return true; };
auto noFile = [](const QString &) { return false; };

} // namespace

TEST(MainLayout, LogoRowsAndMenuBarByMenuTypeAndLabelSwitches)
{
    // L logo, B button rows, M menu bar; "user"/"time" the two label switches.
    struct Row
    {
        const char *menu, *user, *time, *shown;
    };
    // Reading the table: menu type "0" with both label switches off shows only the menu bar, and
    // turning either switch on brings back the logo and the button rows. Type "1" likewise shows
    // only the buttons. Types "2" and "3" give logo plus menu bar and logo plus buttons whatever
    // the switches say, and unknown types ("9", "", "x") show all three. The last two rows show
    // that a switch counts as on only for "1": "2", "" and "true" act as off.
    const Row rows[] = {
        {"0", "0", "0", "M"},   {"0", "1", "0", "LBM"}, {"0", "0", "1", "LBM"}, {"0", "1", "1", "LBM"},
        {"1", "0", "0", "B"},   {"1", "1", "0", "LBM"}, {"1", "0", "1", "LBM"}, {"1", "1", "1", "LBM"},
        {"2", "0", "0", "LM"},  {"2", "1", "0", "LM"},  {"2", "0", "1", "LM"},  {"2", "1", "1", "LM"},
        {"3", "0", "0", "LB"},  {"3", "1", "0", "LB"},  {"3", "0", "1", "LB"},  {"3", "1", "1", "LB"},
        {"9", "0", "0", "LBM"}, {"9", "1", "0", "LBM"}, {"", "0", "1", "LBM"},  {"x", "1", "1", "LBM"},
        {"0", "", "2", "M"},    {"1", "true", "", "B"},
    };
    // The same rows are expected under each of these head types, so the head picture type does not
    // change these three parts or the user label.
    for (const char *head : {"0", "1", "2", "4", "6"}) {
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string("head ") + head + " menu " + r.menu + " user " + r.user + " time " + r.time);
            const TMainLayout l = TMainLayout::Compute(vars(head, r.menu, r.user, r.time), everyFile);
            QString shown;
            if (l.LogoVisible)
                shown += u'L';
            if (l.ButtonRowsVisible)
                shown += u'B';
            if (l.MenuBarVisible)
                shown += u'M';
            EXPECT_EQ(shown, QString::fromUtf8(r.shown));
            // "1" shows the user label in every head, type "6" included (it is shown after the head hid it).
            EXPECT_EQ(l.LabUserVisible, QString::fromUtf8(r.user) == QLatin1String("1"));
        }
    }
}

TEST(MainLayout, HeadsByPictureTypeAndMissingFiles)
{
    struct Row
    {
        // Columns: head type, designed head, banner shown, the file expected in each of the three
        // picture slots (empty when the slot is hidden), the exit button's up and down pictures,
        // and the visibility of the exit1, return and exit buttons and the time label.
        const char *head;
        bool designed, banner;
        const char *headPicture, *client, *right, *exitUp, *exitDown;
        bool exit1, ret, exit, time;
    };
    // In these rows types "2", "3" and "7" use the designed head with no pictures. Types "4" to
    // "6" swap the exit1 and return buttons for the picture exit button, and type "6" also hides
    // the time label.
    const Row rows[] = {
        {"0", false, true, "image/HeadPicture.jpg", "", "", "", "", true, true, false, true},
        {"1", false, false, "image/top1.bmp", "image/topClient.bmp", "image/top2.bmp", "", "", true, true, false, true},
        {"2", true, false, "", "", "", "", "", true, true, false, true},
        {"3", true, false, "", "", "", "", "", true, true, false, true},
        {"4", false, false, "image/top1.jpg", "image/topClient.bmp", "", "image/退出按钮3.bmp", "image/退出按钮4.bmp", false, false, true, true},
        {"5", false, false, "image/top2.jpg", "image/topClient1.bmp", "", "image/退出按钮1.bmp", "image/退出按钮2.bmp", false, false, true, true},
        {"6", false, false, "image/top1.jpg", "image/topClient.jpg", "", "image/退出按钮1.bmp", "image/退出按钮2.bmp", false, false, true, false},
        {"7", true, false, "", "", "", "", "", true, true, false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.head);
        TSysVar v = vars(r.head, "0", "0", "0");
        // Width and logo height are given values other than the defaults, so the checks below show
        // they reach the layout unchanged. The width check leaves out type "0", whose only picture
        // is the banner.
        v.MainHeadPicWidth = 640;
        v.MainHeadLogoHeight = 72;
        const TMainLayout l = TMainLayout::Compute(v, everyFile);
        EXPECT_EQ(l.DesignedHead, r.designed);
        EXPECT_EQ(l.Banner.Visible, r.banner);
        EXPECT_EQ(l.HeadPicture.Visible ? l.HeadPicture.File : QString(), QString::fromUtf8(r.headPicture));
        EXPECT_EQ(l.HeadPictureClient.Visible ? l.HeadPictureClient.File : QString(), QString::fromUtf8(r.client));
        EXPECT_EQ(l.HeadPictureRight.Visible ? l.HeadPictureRight.File : QString(), QString::fromUtf8(r.right));
        EXPECT_EQ(l.ExitUpPicture, QString::fromUtf8(r.exitUp));
        EXPECT_EQ(l.ExitDownPicture, QString::fromUtf8(r.exitDown));
        EXPECT_EQ(l.BtnExit1Visible, r.exit1);
        EXPECT_EQ(l.BtnReturnVisible, r.ret);
        EXPECT_EQ(l.BtnExitVisible, r.exit);
        EXPECT_EQ(l.LabTimeVisible, r.time);
        EXPECT_EQ(l.LogoHeight, 72);
        if (l.HeadPictureClient.Visible) {
            EXPECT_EQ(l.HeadPictureClient.Alignment, TMainLayout::Align::Client);
            EXPECT_TRUE(l.HeadPictureClient.Stretch);
        }
        if (QString::fromUtf8(r.head) != QLatin1String("0") && l.HeadPicture.Visible) {
            EXPECT_EQ(l.HeadPicture.Width, 640);
        }

        // Without the files every picture is hidden and the exit button keeps its designed pictures.
        const TMainLayout bare = TMainLayout::Compute(v, noFile);
        EXPECT_FALSE(bare.Banner.Visible);
        EXPECT_FALSE(bare.HeadPicture.Visible);
        EXPECT_FALSE(bare.HeadPictureClient.Visible);
        EXPECT_FALSE(bare.HeadPictureRight.Visible);
        EXPECT_EQ(bare.ExitUpPicture, QString());
        EXPECT_EQ(bare.BtnExitVisible, r.exit);
    }

    // Only the file that is missing is hidden.
    const TMainLayout some = TMainLayout::Compute(vars("1", "0", "0", "0"), [](const QString &f) {
        return f != QLatin1String("image/top2.bmp");
    });
    EXPECT_TRUE(some.HeadPicture.Visible);
    EXPECT_TRUE(some.HeadPictureClient.Visible);
    EXPECT_FALSE(some.HeadPictureRight.Visible);
}

TEST(MainLayout, PositionLineAndColourSettings)
{
    TSysVar v;
    // Defaults: no left text, and the position line starts with its image at 6 and its label at
    // 26, 20 pixels to the right.
    TMainLayout l = TMainLayout::Compute(v, noFile);
    EXPECT_FALSE(l.LeftTextVisible);
    EXPECT_EQ(l.CurPathImageLeft, 6);
    EXPECT_EQ(l.CurPathLabelLeft, 26);

    v.labLeftDispText = QStringLiteral("某某市人力资源统计");
    v.labLeftDispTextColor = QStringLiteral("0000FF");
    // Once left text is set, it becomes visible and the position image and label move to 200 and
    // 220, keeping the same 20-pixel gap.
    l = TMainLayout::Compute(v, noFile);
    EXPECT_TRUE(l.LeftTextVisible);
    EXPECT_EQ(l.LeftText, v.labLeftDispText);
    EXPECT_EQ(l.LeftTextColor, QColor(255, 0, 0)); // blue-green-red notation
    EXPECT_EQ(l.CurPathImageLeft, 200);
    EXPECT_EQ(l.CurPathLabelLeft, 220);

    // Six digits read as blue, green, red pairs: "FF0000" puts FF in blue and gives (0, 0, 255).
    EXPECT_EQ(TMainLayout::SettingColor(QStringLiteral("FF0000"), Qt::black), QColor(0, 0, 255));
    // Eight digits: the last six, ED 58 00, are read the same way, giving blue 0xED, green 0x58
    // and red 0.
    EXPECT_EQ(TMainLayout::SettingColor(QStringLiteral("00ED5800"), Qt::black), QColor(0, 0x58, 0xED));
    // Text that is not hex digits, and an empty string, fall back to the colour passed as the
    // second argument.
    EXPECT_EQ(TMainLayout::SettingColor(QStringLiteral("红色"), Qt::black), QColor(Qt::black));
    EXPECT_EQ(TMainLayout::SettingColor(QString(), Qt::green), QColor(Qt::green));
}
