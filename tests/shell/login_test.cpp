// The login window end to end on the test server: the pre-checks, the steps
// of OK with their messages and focus, the settings it writes, passwords that
// hold quotes and backslashes, the grant of every function, and the window's
// own switches (layout, pictures, hidden key sequence, drag, right button).

#include "CommonHelpers.h"
#include "FullFileSystem.h"
#include "MessageBoxes.h"
#include "LoginTestSupport.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TBmpButton.h"
#include "TBuildSettings.h"
#include "TFormLogin.h"
#include "TLoginYearBox.h"
#include "TProgramStart.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QKeyEvent>

using qvtest::TestDb;

namespace {

// Types Text on Widget as key presses: the key code of a letter is its upper-case form.
void typeKeys(QWidget *Widget, const QString &Text)
{
    for (const QChar c : Text) {
        QKeyEvent down(QEvent::KeyPress, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        // sendEvent delivers at once, so the widget has handled each key before the next one is
        // built.
        QApplication::sendEvent(Widget, &down);
        QKeyEvent up(QEvent::KeyRelease, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &up);
    }
}

// The unit the seed is expected to hold: good logins are checked against it, and addOperator puts
// new operators in it.
const QString DevUnit = QStringLiteral("6F1C2A9E-3B7D-4E58-A0C4-9D2B7E1F0A01");

class LoginTest : public qvtest::LoginFixture
{
protected:
    void SetUp() override
    {
        qvtest::LoginFixture::SetUp();
        // The seed is loaded on top of the fixture's database and provides the admin operator and
        // the unit the tests below use.
        db.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
    }
    // A login window as the start-up shows it (shown, not activated).
    std::unique_ptr<TFormLogin> openLogin()
    {
        auto form = std::make_unique<TFormLogin>();
        form->show();
        // Lets show-time handling run; the window is not activated, so the pre-checks are left to
        // the first OK.
        QApplication::processEvents();
        return form;
    }
    // Calls btnOKClick directly and judges success by the dialog result; the form stays open, so
    // one form can be pressed again and again, as the refusal loop does.
    bool press(TFormLogin &form, const QString &Name, const QString &Password)
    {
        form.edtName->setText(Name);
        form.edtPassWord->setText(Password);
        form.btnOKClick();
        return form.result() == QDialog::Accepted;
    }
    // Inserts through the data center, the same path real operators take; a failed insert stops
    // the test with the data center's error text.
    void addOperator(const QString &Name, const QString &Password, const QString &FunAcl = QString())
    {
        TOperatorClass o;
        o.ManagersID = NewGuidText();
        o.UnitID = DevUnit;
        o.UserName = Name;
        o.PassWord = Password;
        o.FunAcl = FunAcl;
        QString error;
        ASSERT_TRUE(SysVar.DataCenter->InsertOperator(o, error)) << qPrintable(error);
    }
};

TEST_F(LoginTest, AdminWithTheInitialPasswordLogsInAndTheSettingsAreWritten)
{
    auto form = openLogin();
    // The name box is filled from the settings, and the focus starts in the password box.
    EXPECT_EQ(form->edtName->text(), QStringLiteral("admin"));
    EXPECT_TRUE(form->edtPassWord->text().isEmpty());
    EXPECT_EQ(form->focusWidget(), form->edtPassWord);
    ASSERT_TRUE(press(*form, QStringLiteral("admin"), TBuildSettings::InitialOperatorPassword()))
        << qPrintable(rec.lastText());
    // A good login produces no message at all.
    EXPECT_TRUE(rec.messages.isEmpty()) << qPrintable(rec.lastText());
    EXPECT_TRUE(SysVar.DataBaseConnected);
    EXPECT_EQ(form->labOnline->text(), QStringLiteral("单机"));
    EXPECT_EQ(form->labDisp->text(), QStringLiteral("用户单位信息取得成功"));
    EXPECT_EQ(form->flgDisp->maximum(), 8);
    // Progress ends at 7 of 8.
    EXPECT_EQ(form->flgDisp->value(), 7); // the pre-checks ran inside this OK
    EXPECT_EQ(SysVar.UnitInfo->UnitID, DevUnit);
    // LoginState 0 marks a completed login; the refusal tests expect it to be non-zero.
    EXPECT_EQ(SysVar.UserCenter->LoginState, 0);
    EXPECT_FALSE(SysVar.UserCenter->Functions.isEmpty());
    EXPECT_EQ(sys("UserLoginName"), QStringLiteral("admin"));
    EXPECT_EQ(sys("LastReportYear"), QString());
    // An empty year list never refuses the login.
    EXPECT_TRUE(SysVar.SysYear.isEmpty());
    EXPECT_TRUE(SysVar.LastReportYear.isEmpty());
}

TEST_F(LoginTest, RefusedLoginsSayWhyAndFocusTheBoxConcerned)
{
    const struct
    {
        const char *name;
        const char *password;
        const char *message;
        bool focusPassword;
    } cases[] = {
        {"admin", "wrong", "登陆失败，用户密码错误", true},
        {"nobody", "735", "登陆失败，无此用户", false},
        {"   ", "735", "用户名不能为空", false},
        {"admin", "  ", "密码不能为空", true},
        {"admin", "' or '1'='1", "登陆失败，用户密码错误", true},
        {"admin' -- ", "x", "登陆失败，无此用户", false},
    };
    auto form = openLogin();
    for (const auto &c : cases) {
        rec.clear();
        // Moving the focus away first shows that the refusal itself sets the focus.
        form->edtYear->setFocus(); // somewhere else first
        EXPECT_FALSE(press(*form, QString::fromUtf8(c.name), QString::fromUtf8(c.password))) << c.name;
        ASSERT_EQ(rec.messages.size(), 1) << c.name;
        EXPECT_EQ(rec.messages[0].text, QString::fromUtf8(c.message));
        // Every refusal is reported as kind 2.
        EXPECT_EQ(rec.messages[0].kind, 2);
        EXPECT_EQ(form->focusWidget(), c.focusPassword ? static_cast<QWidget *>(form->edtPassWord)
                                                       : static_cast<QWidget *>(form->edtName))
            << c.name;
        EXPECT_NE(form->result(), QDialog::Accepted);
    }
    // No refused attempt writes the login name, so the setting stays absent.
    EXPECT_EQ(sys("UserLoginName"), QStringLiteral("<none>"));
}

TEST_F(LoginTest, TheNameIsTrimmedAndComesBackNextTime)
{
    {
        auto form = openLogin();
        // Spaces and the tab are trimmed from the name before it is used and stored; the padded
        // password is accepted as well.
        ASSERT_TRUE(press(*form, QStringLiteral("  admin \t"), QStringLiteral(" 735 ")));
    }
    EXPECT_EQ(sys("UserLoginName"), QStringLiteral("admin"));
    EXPECT_EQ(SysVar.UserCenter->UserLoginName, QStringLiteral("admin"));

    // The stored name is trimmed again when read, so "  boss  " appears as "boss".
    WriteConfigString(QStringLiteral("sys"), QStringLiteral("UserLoginName"), QStringLiteral("  boss  "));
    auto next = openLogin();
    EXPECT_EQ(next->edtName->text(), QStringLiteral("boss"));
    EXPECT_EQ(next->focusWidget(), next->edtPassWord);
}

// The main window is prepared while the password is checked: after a wrong
// password it is dropped with what it said, after a good one its messages
// come once the login is done, and the steps and texts stay those of OK.
TEST_F(LoginTest, WhatIsPreparedDuringTheCheckCountsOnlyAfterAGoodLogin)
{
    auto form = openLogin();
    QStringList events;
    // Runs during the password check, after the user and unit have been loaded, as the recorded
    // event shows.
    form->Steps.PrepareWhileChecking = [&] {
        events << QStringLiteral("prepare ") + SysVar.UserCenter->UserName + u' ' + SysVar.UnitInfo->UnitID;
        // Said during preparation; it must wait until the outcome of the check is known.
        ShowMsg(QStringLiteral("said while preparing"), 1);
    };
    form->Steps.DiscardPrepared = [&] { events << QStringLiteral("discard"); };
    rec.clear();
    EXPECT_FALSE(press(*form, QStringLiteral("admin"), QStringLiteral("wrong")));
    // On a wrong password the preparation still runs and is then discarded, and its message never
    // arrives: only the refusal does.
    EXPECT_EQ(events, (QStringList{QStringLiteral("prepare admin ") + DevUnit, QStringLiteral("discard")}));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("登陆失败，用户密码错误"));
    EXPECT_NE(SysVar.UserCenter->LoginState, 0);
    EXPECT_EQ(sys("UserLoginName"), QStringLiteral("<none>"));

    events.clear();
    rec.clear();
    ASSERT_TRUE(press(*form, QStringLiteral("admin"), TBuildSettings::InitialOperatorPassword()))
        << qPrintable(rec.lastText());
    // On success nothing is discarded, and the held message comes out exactly once.
    EXPECT_EQ(events, QStringList{QStringLiteral("prepare admin ") + DevUnit});
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("said while preparing"));
    EXPECT_EQ(form->labDisp->text(), QStringLiteral("用户单位信息取得成功"));
    EXPECT_FALSE(SysVar.UserCenter->Functions.isEmpty());
    EXPECT_EQ(sys("UserLoginName"), QStringLiteral("admin"));
}

// The program's own preparation of the main window: what it says (here the
// person pages that cannot be read) is shown neither over the login window
// nor before the login has succeeded, but once the window is shown after it,
// exactly as a window made after the login says it.
TEST_F(LoginTest, ThePreparedMainWindowSpeaksOnlyOnceItIsShownAfterAGoodLogin)
{
    // Without this table the main window's preparation has something to report.
    db.exec(QStringLiteral("DROP TABLE xspagenation"));
    QStringList boxes;
    // Captures boxes as plain text; the old hook is put back at the end of the test.
    const MessageBoxHook oldBoxes = SetMessageBoxHook([&](bool, const QString &Text) { boxes << Text; });
    const auto said = [&] {
        QStringList out;
        for (const auto &m : rec.messages)
            out << QString::number(m.kind) + u' ' + m.text;
        return out + boxes;
    };
    auto form = openLogin();
    TProgramStart::PreparedMainWindow prepared;
    // Hooks the program's own preparation into the form's steps, so each OK prepares the main
    // window.
    TProgramStart::PrepareMainWindowDuringLogin(form->Steps, prepared);

    // A wrong password: only its refusal, and no window kept.
    rec.clear();
    EXPECT_FALSE(press(*form, QStringLiteral("admin"), QStringLiteral("wrong")));
    EXPECT_EQ(said(), QStringList{QStringLiteral("2 登陆失败，用户密码错误")});
    // A refusal leaves no prepared window behind.
    EXPECT_FALSE(prepared.Window);

    // A good one: nothing said while the login window is up.
    rec.clear();
    ASSERT_TRUE(press(*form, QStringLiteral("admin"), TBuildSettings::InitialOperatorPassword()));
    EXPECT_EQ(said(), QStringList());
    ASSERT_TRUE(prepared.Window);
    // The prepared window stays hidden while the login window is open.
    EXPECT_FALSE(prepared.Window->isVisible());
    form->close();
    // The login window is gone before the main window is shown.
    form.reset();

    // The messages held during preparation appear only from here on.
    std::unique_ptr<QWidget> shown = TProgramStart::ShowMainWindow(prepared);
    EXPECT_TRUE(shown->isVisible());
    const QStringList afterLogin = said();
    ASSERT_FALSE(afterLogin.isEmpty());
    // The report names the dropped table.
    EXPECT_TRUE(afterLogin.join(u'\n').contains(QStringLiteral("xspagenation"))) << qPrintable(afterLogin.join(u'\n'));
    shown.reset();

    // The window made after the login, unprepared, says the same.
    rec.clear();
    TProgramStart::PreparedMainWindow none;
    // An empty PreparedMainWindow makes ShowMainWindow build the window itself; equal output shows
    // that held messages match direct ones.
    std::unique_ptr<QWidget> fresh = TProgramStart::ShowMainWindow(none);
    EXPECT_EQ(said(), afterLogin);
    fresh.reset();
    SetMessageBoxHook(oldBoxes);
}

TEST_F(LoginTest, OnAFullDiskTheLoginStandsTheSettingsStayAndTheOperatorIsTold)
{
    qvtest::FullFileSystem fs;
    // The macro makes the test depend on the full file system being available.
    QV_REQUIRE_FULL_FILE_SYSTEM(fs);
    auto form = openLogin();
    // The pre-checks, the database connection among them, are done before the settings move.
    ASSERT_TRUE(form->RunPreChecks());
    // The program folder's settings move to the small file system, which is then full.
    const QByteArray config = qvtest::FullFileSystem::bytesOf(ConfigFileName());
    // From here ConfigFileName points into the small file system, where the copy is written.
    SysVar.SysPath = fs.path() + u'/';
    {
        QFile f(ConfigFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(config), config.size());
    }
    ASSERT_TRUE(fs.fill()) << qPrintable(fs.reason());
    rec.clear();
    // The login is still accepted although the settings cannot be saved.
    ASSERT_TRUE(press(*form, QStringLiteral("admin"), QStringLiteral("735"))) << qPrintable(rec.lastText());
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("配置保存失败：") + qvtest::FullFileSystem::noSpaceText());
    // One warning, kind 1, made of the save-failure prefix and the system's no-space text.
    EXPECT_EQ(rec.messages[0].kind, 1);
    // The settings file is unchanged byte for byte: the failed save neither truncates nor partly
    // writes it.
    EXPECT_EQ(qvtest::FullFileSystem::bytesOf(ConfigFileName()), config);
}

TEST_F(LoginTest, PasswordsWithQuotesAndBackslashesAreData)
{
    auto form = openLogin();
    ASSERT_TRUE(form->RunPreChecks());
    const QStringList passwords = {QStringLiteral("it's"), QStringLiteral("a\"b\"c"), QStringLiteral("back\\slash\\"),
                                   QStringLiteral("\\'; drop table managers; --"), QStringLiteral("密码'\\\"")};
    for (int i = 0; i < passwords.size(); ++i)
        addOperator(QStringLiteral("user%1").arg(i), passwords[i]);
    for (int i = 0; i < passwords.size(); ++i) {
        auto f = openLogin();
        // Each user is first tried with the next user's password, (i + 1) % 5 wrapping user4 to
        // user0's, and must be refused; then with its own.
        EXPECT_FALSE(press(*f, QStringLiteral("user%1").arg(i), passwords[(i + 1) % passwords.size()]));
        EXPECT_TRUE(press(*f, QStringLiteral("user%1").arg(i), passwords[i])) << qPrintable(rec.lastText());
    }
    // The five new operators plus the seed's one: no password dropped a table or added a row.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 1 + int(passwords.size()));
}

TEST_F(LoginTest, TheReportYearIsAskedOnlyWhenTheListOffersOne)
{
    // "1" makes the year box visible.
    SysVar.HaveSysYear = QStringLiteral("1");
    auto form = openLogin();
    EXPECT_TRUE(form->edtYear->isVisible());
    form->edtYear->addItems({QStringLiteral("2025"), QStringLiteral("2026")});
    // Index -1 leaves no year chosen.
    form->edtYear->setCurrentIndex(-1);
    EXPECT_FALSE(press(*form, QStringLiteral("admin"), QStringLiteral("735")));
    EXPECT_EQ(rec.lastText(), QStringLiteral("报表年度不能为空"));
    EXPECT_EQ(form->focusWidget(), form->edtYear);
    // The refusal comes before any pre-check step moves the progress bar.
    EXPECT_EQ(form->flgDisp->value(), 0);

    form->edtYear->setCurrentIndex(1);
    ASSERT_TRUE(press(*form, QStringLiteral("admin"), QStringLiteral("735")));
    EXPECT_EQ(SysVar.SysYear, QStringLiteral("2026"));
    // The chosen year is kept in SysVar and written back as LastReportYear.
    EXPECT_EQ(sys("LastReportYear"), QStringLiteral("2026"));

    SysVar.HaveSysYear = QStringLiteral("0");
    auto noYear = openLogin();
    // With "0" the box is hidden, and the login goes ahead with an empty year.
    EXPECT_FALSE(noYear->edtYear->isVisible());
    ASSERT_TRUE(press(*noYear, QStringLiteral("admin"), QStringLiteral("735")));
    EXPECT_TRUE(SysVar.SysYear.isEmpty());
}

TEST_F(LoginTest, SysNewUpdateGrantsEveryFunctionOnceAndIsWrittenBack)
{
    auto form = openLogin();
    ASSERT_TRUE(form->RunPreChecks());
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("00000001"));
    // Blanking every operator's Fun_Acl, the clerk's included, makes the grant visible.
    db.exec(QStringLiteral("update managers set Fun_Acl = ''"));
    // The expected list: every function in use, codes trimmed and comma-joined in level, order and
    // code order.
    const QString all = db.scalar(QStringLiteral("select group_concat(trim(Fun_Code) order by Fun_Level, Flag_Order,"
                                                 " Fun_Code separator ',') from sysfunction where Flag_Use = 1"))
                            .toString();
    ASSERT_FALSE(all.isEmpty());
    SysVar.SysNewUpdate = QStringLiteral("1");
    // The flag is set both in memory and in the settings file.
    WriteConfigString(QStringLiteral("sys"), QStringLiteral("SysNewUpdate"), QStringLiteral("1"));
    ASSERT_TRUE(press(*form, QStringLiteral("clerk"), QStringLiteral("pw"))) << qPrintable(rec.lastText());
    // Both operators, admin and clerk, now carry exactly that list.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers where Fun_Acl = '%1'").arg(all)).toInt(), 2);
    // The flag is written back as "0", so the grant is made once.
    EXPECT_EQ(sys("SysNewUpdate"), QStringLiteral("0"));
    EXPECT_EQ(SysVar.UserCenter->FunACL, all);
}

TEST_F(LoginTest, AFailedConnectionKeepsTheWindowOpenAndIsTriedAgain)
{
    SysVar.ConnectionString = qvtest::shellConnectionText(db.schema(), 1); // nothing listens on port 1
    // The database service name is set to one that names no service.
    SysVar.DataBaseServiceName = QStringLiteral("-not-a-service");
    // Not shown, so no pre-check runs before the press.
    auto form = std::make_unique<TFormLogin>();
    int serverDialogs = 0, terminations = 0;
    form->Steps.ServerConfig = [&] { ++serverDialogs; return true; };
    // Stubs stand in for the server dialog and for ending the program, so both can be counted
    // without effect.
    form->Steps.Terminate = [&] { ++terminations; };
    EXPECT_FALSE(press(*form, QStringLiteral("admin"), QStringLiteral("735")));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages[0].text.startsWith(QStringLiteral("数据库连接错误"))) << qPrintable(rec.lastText());
    EXPECT_EQ(form->labDisp->text(), QStringLiteral("数据库未连接"));
    // PreChecksDone stays false, so the next OK tries the pre-checks again.
    EXPECT_FALSE(form->Steps.PreChecksDone);
    EXPECT_EQ(serverDialogs, 0); // MySQL: no server settings dialog

    // SQL Server: the server settings dialog, and its save ends the program.
    SysVar.DataBaseType = 2;
    // The dialog's true result is followed by one termination, and the pre-checks report failure.
    EXPECT_FALSE(form->RunPreChecks());
    EXPECT_EQ(serverDialogs, 1);
    EXPECT_EQ(terminations, 1);
    SysVar.DataBaseType = 1;

    // The next OK tries again and succeeds.
    SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
    // With the working connection string the same form now logs in.
    EXPECT_TRUE(press(*form, QStringLiteral("admin"), QStringLiteral("735")));
}

// ---- the window's own switches, without a database ------------------------

class LoginWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole SysVar is saved here and restored in TearDown, so settings changed by a test
        // do not carry over.
        saved = SysVar;
        SysVar.SysPath = dir.path() + u'/';
        // A local user centre stands in, since these tests open no database.
        SysVar.UserCenter = &user;
        QDir(dir.path()).mkdir(QStringLiteral("image"));
    }
    void TearDown() override { SysVar = saved; }
    // Writes a solid BMP into the image folder under SysPath; the default size is 668 by 470.
    void picture(const QString &Name, QSize Size = QSize(668, 470))
    {
        QImage img(Size, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("image/") + Name), "BMP"));
    }
    TSysVar saved;
    QTemporaryDir dir;
    TUserCenter user;
};

TEST_F(LoginWindowTest, LayoutComesFromTheSettingsAndThePasswordIsNeverPrefilled)
{
    SysVar.LoginFormWidth = 700;
    SysVar.LoginFormHeight = 480;
    SysVar.UserNameLeft = 111;
    SysVar.UserNameTop = 222;
    SysVar.BtnCancelLeft = 333;
    SysVar.palDispProcessVisible = QStringLiteral("1");
    SysVar.palDispProcessTop = 444;
    SysVar.ShowConfigLabel = QStringLiteral("1");
    SysVar.ConfigLabelLeft = 12;
    SysVar.ConfigLabelTop = 34;
    // Every VersionType gives the same layout and texts.
    for (const char *version : {"0", "1", "-1"}) {
        SysVar.VersionType = QLatin1String(version);
        TFormLogin form;
        EXPECT_TRUE(form.edtPassWord->text().isEmpty()) << version;
        EXPECT_EQ(form.size(), QSize(700, 480));
        EXPECT_EQ(form.edtName->pos(), QPoint(111, 222));
        EXPECT_EQ(form.btnCancel->x(), 333);
        // isVisibleTo is used because the form is never shown.
        EXPECT_TRUE(form.palDispProcess->isVisibleTo(&form));
        EXPECT_EQ(form.palDispProcess->y(), 444);
        EXPECT_TRUE(form.labConfigLabel->isVisibleTo(&form));
        EXPECT_EQ(form.labConfigLabel->pos(), QPoint(12, 34));
        EXPECT_EQ(form.labVersion->text(), QStringLiteral("v6.10.1221a"));
        EXPECT_EQ(form.labDisp->text(), QStringLiteral("等待用户登陆..."));
        EXPECT_EQ(form.SavedWidth, 700);
        EXPECT_EQ(form.edtPassWord->echoMode(), QLineEdit::Password);
    }
    SysVar.ShowConfigLabel = QStringLiteral("0");
    TFormLogin hidden;
    // With "0" the configuration link stays hidden.
    EXPECT_FALSE(hidden.labConfigLabel->isVisibleTo(&hidden));
}

// Without a place in config.dat the "数据库配置" link keeps off the version
// badge of every picture mode and stays inside the window.
TEST_F(LoginWindowTest, TheConfigurationLinkHasAPlaceOfItsOwn)
{
    picture(QStringLiteral("login.bmp"));
    SysVar.ShowConfigLabel = QStringLiteral("1");
    // A fresh TSysVar's values mean that config.dat gives the link no place.
    SysVar.ConfigLabelLeft = TSysVar().ConfigLabelLeft;
    SysVar.ConfigLabelTop = TSysVar().ConfigLabelTop;
    for (const char *mode : {"0", "1"}) {
        SysVar.LoginPicType = QLatin1String(mode);
        TFormLogin form;
        form.show();
        QApplication::processEvents();
        // Mode "0" shows the version on the panel, mode "1" on the bitmap label.
        QWidget *badge = SysVar.LoginPicType == QLatin1String("0") ? static_cast<QWidget *>(form.palVerson)
                                                                    : form.labVersionBmp;
        ASSERT_TRUE(badge->isVisible()) << mode;
        ASSERT_TRUE(form.labConfigLabel->isVisible()) << mode;
        EXPECT_FALSE(form.labConfigLabel->geometry().intersects(badge->geometry())) << mode;
        EXPECT_TRUE(form.rect().contains(form.labConfigLabel->geometry())) << mode;
    }
}

TEST_F(LoginWindowTest, PictureModes)
{
    picture(QStringLiteral("login.bmp"));
    picture(QStringLiteral("登录-2a.bmp"), QSize(70, 24));
    // The button pictures are 70 by 24, a size the OK button takes on.
    picture(QStringLiteral("登录-2b.bmp"), QSize(70, 24));
    SysVar.palVersonLeft = 5;
    SysVar.palVersonTop = 6;
    // The colour text is read with its bytes reversed: "00ED5800" gives RGB (0x00, 0x58, 0xED), as
    // checked for the panel below.
    SysVar.palVersonColor = QStringLiteral("00ED5800");

    SysVar.LoginPicType = QStringLiteral("1");
    TFormLogin one;
    EXPECT_TRUE(one.imgLogin->isVisibleTo(&one));
    EXPECT_EQ(one.imgLogin->size(), one.size());
    EXPECT_TRUE(one.labVersionBmp->isVisibleTo(&one));
    EXPECT_EQ(one.labVersionBmp->pos(), QPoint(5, 6));
    EXPECT_FALSE(one.palVerson->isVisibleTo(&one));
    EXPECT_TRUE(one.btnOK->HasPicture());
    EXPECT_EQ(one.btnOK->size(), QSize(70, 24));
    // Only the OK button's pictures were written.
    EXPECT_FALSE(one.btnCancel->HasPicture()); // its files are missing

    // "2" wants loginA.bmp and the "-1" buttons, none of which exist here.
    SysVar.LoginPicType = QStringLiteral("2");
    TFormLogin two;
    EXPECT_FALSE(two.imgLogin->isVisibleTo(&two));
    EXPECT_FALSE(two.btnOK->HasPicture());

    SysVar.LoginPicType = QStringLiteral("0");
    TFormLogin zero;
    EXPECT_FALSE(zero.imgLogin->isVisibleTo(&zero));
    EXPECT_TRUE(zero.palVerson->isVisibleTo(&zero));
    EXPECT_EQ(zero.palVerson->palette().color(QPalette::Window), QColor(0x00, 0x58, 0xED));
    EXPECT_EQ(zero.palVerson->pos(), QPoint(5, 6));
    EXPECT_FALSE(zero.labVersionBmp->isVisibleTo(&zero));

    // Showing: the version label of the bitmap modes for every value but "0",
    // the designed look's included; the panel's label for "0".
    for (const char *type : {"0", "1", "2", "3", "", "x"}) {
        SysVar.LoginPicType = QLatin1String(type);
        TFormLogin shown;
        shown.show();
        const bool zeroType = SysVar.LoginPicType == QLatin1String("0");
        EXPECT_EQ(shown.labVersionBmp->isVisibleTo(&shown), !zeroType) << type;
        EXPECT_EQ(shown.palVerson->isVisibleTo(&shown), zeroType) << type;
        EXPECT_EQ(shown.labVersionBmp->text(), QStringLiteral("v6.10.1221a"));
        if (!zeroType) {
            EXPECT_FALSE(shown.labVersionBmp->geometry().isEmpty()) << type;
        }
    }

    // "FF0000" thus gives blue (0, 0, 255); text that is not a number, such as "zz", gives the
    // fallback colour.
    EXPECT_EQ(TFormLogin::SettingColor(QStringLiteral("FF0000"), Qt::black), QColor(0, 0, 255));
    EXPECT_EQ(TFormLogin::SettingColor(QStringLiteral("zz"), Qt::black), QColor(Qt::black));
}

TEST_F(LoginWindowTest, TheHiddenKeySequenceOnCancelSwitchesDebugMode)
{
    SysVar.VersionType = QStringLiteral("1");
    TFormLogin form;
    form.show();
    // This sequence does not match, so VersionType is unchanged and the letters stay in the
    // buffer.
    typeKeys(form.btnCancel, QStringLiteral("DEBUGQX"));
    EXPECT_EQ(SysVar.VersionType, QStringLiteral("1"));
    // A mouse press empties the buffer; then the sequence switches.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(form.btnCancel, &press);
    EXPECT_TRUE(form.KeyBuffer.isEmpty());
    // Lower-case letters match as well, since typeKeys sends upper-case key codes.
    typeKeys(form.btnCancel, QStringLiteral("debugqv"));
    EXPECT_EQ(SysVar.VersionType, QStringLiteral("0"));
    // Switching modes does not close the dialog.
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(LoginWindowTest, DragByThePictureAndRightButtonSwallowed)
{
    picture(QStringLiteral("login.bmp"));
    SysVar.LoginPicType = QStringLiteral("1");
    TFormLogin form;
    form.show();
    form.move(100, 100);
    const QPoint start = form.pos();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 10), form.imgLogin->mapToGlobal(QPointF(10, 10)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A left press on the picture starts a drag.
    QApplication::sendEvent(form.imgLogin, &down);
    EXPECT_TRUE(form.Dragging);
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 25), form.imgLogin->mapToGlobal(QPointF(30, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.imgLogin, &move);
    // Moving the mouse by (20, 15) moves the window by the same amount.
    EXPECT_EQ(form.pos(), start + QPoint(20, 15));
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(30, 25), form.imgLogin->mapToGlobal(QPointF(30, 25)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.imgLogin, &up);
    EXPECT_FALSE(form.Dragging);

    // A right press anywhere in the application never arrives while the window exists.
    struct Counter : QWidget
    {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } other;
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&other, &right);
    EXPECT_EQ(other.presses, 0);
    // The left press used for the drag still gets through, so only right presses are swallowed.
    QApplication::sendEvent(&other, &down);
    EXPECT_EQ(other.presses, 1);
}

} // namespace

namespace {

TEST_F(LoginTest, FirstActivationAndTheYearListRunThePreChecksAndEnterMovesOn)
{
    {
        TFormLogin form;
        form.show();
        form.activateWindow();
        // Waits up to 100 rounds of 20 ms for the pre-checks started by the first activation.
        for (int i = 0; i < 100 && !form.Steps.PreChecksDone; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(form.Steps.PreChecksDone);
        EXPECT_EQ(form.labDisp->text(), QStringLiteral("状态检查完成， 请登陆..."));
    }
    SysVar.DataBaseConnected = false;
    {
        TFormLogin form;
        // Opening the year list runs the pre-checks without any activation.
        form.edtYear->showPopup();
        EXPECT_TRUE(form.Steps.PreChecksDone);
        form.edtYear->hidePopup();
    }
    auto form = openLogin();
    form->edtName->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->edtName, &enter);
    // Return in the name box moves on to the password box; Return in the password box then presses
    // OK.
    EXPECT_EQ(form->focusWidget(), form->edtPassWord);
    form->edtPassWord->setText(QStringLiteral("735"));
    QApplication::sendEvent(form->edtPassWord, &enter);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

} // namespace

// A button the operator may not use looks so: its picture greyed (or the plain button drawn
// disabled), the arrow cursor, and pointing at it neither moves it nor shows the hot picture.
TEST_F(LoginWindowTest, ADisabledButtonLooksDisabled)
{
    // Writes a solid 150 by 44 bitmap, the button's size, into the image folder.
    const auto coloured = [this](const char *Name, QColor Colour) {
        QImage img(150, 44, QImage::Format_RGB32);
        img.fill(Colour);
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("image/") + QLatin1String(Name)), "BMP"));
    };
    coloured("up.bmp", QColor(200, 40, 40));
    coloured("hot.bmp", QColor(40, 40, 200));
    // A picture counts as grey when the channels of its centre pixel differ by at most 8.
    const auto grey = [](const QImage &Image) {
        const QColor c = Image.pixelColor(Image.width() / 2, Image.height() / 2);
        return qAbs(c.red() - c.green()) <= 8 && qAbs(c.green() - c.blue()) <= 8;
    };
    // Checked both with pictures and as a plain button.
    for (const bool pictures : {true, false}) {
        SCOPED_TRACE(pictures);
        QWidget host;
        host.resize(400, 200);
        TBmpButton button(QStringLiteral("人员信息维护"), &host);
        button.setGeometry(20, 20, 150, 44);
        if (pictures)
            button.SetPictureFiles(dir.filePath(QStringLiteral("image/up.bmp")),
                                   dir.filePath(QStringLiteral("image/hot.bmp")));
        ASSERT_EQ(button.HasPicture(), pictures);
        host.show();
        QApplication::processEvents();
        const QImage enabled = button.grab().toImage();
        button.setEnabled(false);
        const QImage disabled = button.grab().toImage();
        EXPECT_NE(enabled, disabled);
        EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
        if (pictures) {
            EXPECT_FALSE(grey(enabled));
            EXPECT_TRUE(grey(disabled));
            const QPoint at = button.pos();
            QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), QPointF(25, 25));
            QApplication::sendEvent(&button, &enter);
            // While disabled, pointing at the button neither moves it nor shows the hot picture,
            // which is why it is still grey.
            EXPECT_EQ(button.pos(), at);
            EXPECT_TRUE(grey(button.grab().toImage()));
        }
        button.setEnabled(true);
        EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
        // Re-enabled, the button looks exactly as it did before being disabled.
        EXPECT_EQ(button.grab().toImage(), enabled);
    }
}
