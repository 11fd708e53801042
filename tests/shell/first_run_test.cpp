// The first run of a new installation in the login window, offscreen against
// the test server: the question and the layout by the settings, the
// registration through the generated page (one transaction, the settings
// written only after it), its failures, the dictionary chooser, a server that
// is down at the first activation, and the download against a fake service.

#include "CommonHelpers.h"
#include "FakeSoapService.h"
#include "IMyHello.h"
#include "LoginTestSupport.h"
#include "TBaseDataCenter.h"
#include "TBmpButton.h"
#include "TBuildSettings.h"
#include "TCxCreateControl1.h"
#include "TFirstRun.h"
#include "TFormDic.h"
#include "TFormLogin.h"
#include "TUnitInfo.h"
#include "TDicTreeModel.h"
#include "TWebDataCenter.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTimer>

using qvtest::TestDb;

namespace {

const QString SeedUnit = QStringLiteral("6F1C2A9E-3B7D-4E58-A0C4-9D2B7E1F0A01");

// Each test starts from an installation that was used before but is configured as not initialised,
// with single-person registration switched off (RegUnitType=1). The web client is pointed at
// loopback port 1, where the download cases expect the connection to fail. A test that wants the
// service to answer must call pointServiceAt itself.
class FirstRunTest : public qvtest::LoginFixture
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, because db, program, rec and writeConfig used below come
        // from it. The first test counts two units afterwards: the seed's unit and OLD2.
        qvtest::LoginFixture::SetUp();
        // An earlier use of the database: a unit with its operator, another
        // unit and a person.
        db.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
        db.exec(QStringLiteral("insert into org_unit (Unit_ID, Parent_ID, sysType, unit_name, FLevel) values"
                               " ('OLD2', '%1', '0', '下级单位', 1)")
                    .arg(SeedUnit));
        db.exec(QStringLiteral("insert into a01 (ID, A0101, PersonID, ParentID, flag, flag1, sort) values"
                               " ('R1', '张三', 'P1', '%1', 0, 0, 1)")
                    .arg(SeedUnit));
        // Written before the client exists, so the settings are already loaded when the fixture
        // points the service below.
        configure(QStringLiteral("IsInited=0\nInitWay=0\nRegUnitType=1\n"));
        client = std::make_shared<THTTPRIO>();
        // These keep a call to the unreachable address from holding a test long: at most 1500 ms
        // per transfer and 4000 ms per call.
        client->TransferTimeoutMs = 1500;
        client->CallLimitMs = 4000;
        // This must follow the make_shared above, because the new service is built around this
        // client.
        pointServiceAt(QStringLiteral("http://127.0.0.1:1/soap/IMyHello"));
    }

    // config.dat with these [sys] lines and the test schema, read again.
    void configure(const QString &SysLines, const QString &Connection = QString())
    {
        // The caller's [sys] lines come first, then the database type and the connection line. An
        // empty Connection stands for the test schema's own connection text, so only the
        // server-down test passes one.
        writeConfig(QStringLiteral("[sys]\n") + SysLines + QStringLiteral("DataBaseType=0\nConnectionString=")
                    + (Connection.isEmpty() ? qvtest::shellConnectionText(db.schema()) : Connection) + u'\n');
        // LoadSysConfig returns an empty text on success. A failed ASSERT here returns only from
        // this helper, and the calling test goes on with a recorded failure.
        ASSERT_TRUE(LoadSysConfig().isEmpty());
    }
    // Gives the raw bytes of config.dat, so a failed registration can be checked to leave the file
    // byte for byte. If the file cannot be opened, the result is empty.
    QByteArray config() const
    {
        QFile f(program.filePath(QStringLiteral("config.dat")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void pointServiceAt(const QString &Url)
    {
        SysVar.WebDataCenter->Service = CreateMyHelloClient(false, Url, client);
    }

    // The window as the start-up shows it, activated.
    std::unique_ptr<TFormLogin> openLogin()
    {
        auto form = std::make_unique<TFormLogin>();
        form->show();
        form->activateWindow();
        // Five rounds of event processing let the activation's handlers ask their question and
        // build the page before the caller checks the messages and widgets.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return form;
    }
    static QWidget *field(TFormLogin &Form, const char *FieldID)
    {
        // This is null while no registration page exists, as after a failed database connection.
        // Callers that cast the result must first make sure the page is there.
        return Form.RegisterPage ? Form.RegisterPage->FindControl(QLatin1String(FieldID)) : nullptr;
    }
    // Every required field of the seed's unit page filled.
    static void fillPage(TFormLogin &Form, const QString &Name = QStringLiteral("新单位"))
    {
        // Every field below is looked up on the page, so the page has to exist before any setText.
        ASSERT_TRUE(Form.RegisterPage);
        qobject_cast<QLineEdit *>(field(Form, "unit_name"))->setText(Name);
        qobject_cast<QLineEdit *>(field(Form, "unit_code"))->setText(QStringLiteral("200001"));
        qobject_cast<QLineEdit *>(field(Form, "unit_zip"))->setText(QStringLiteral("100010"));
        // Dictionary fields take a code and its text together. The B0140 pair matches what the
        // chooser test expects from the dictionary's first entry.
        SetDicControl(field(Form, "B0175"), QStringLiteral("110"), QStringLiteral("内资企业"));
        SetDicControl(field(Form, "B0140"), QStringLiteral("110000"), QStringLiteral("北京市"));
        SetDicControl(field(Form, "B0160"), QStringLiteral("1"), QStringLiteral("企业"));
        SetDicControl(field(Form, "B0170"), QStringLiteral("I"), QStringLiteral("信息"));
    }
    qlonglong count(const QString &Sql) const { return db.scalar(Sql).toLongLong(); }
    // MySQL's CHECKSUM TABLE gives one row per table with the checksum in column 1. Comparing the
    // lists before and after a step shows whether any of the five tables changed.
    QStringList checksums() const
    {
        QSqlQuery q(db.db());
        EXPECT_TRUE(q.exec(QStringLiteral("checksum table org_unit, managers, operators, a01, xscomplex")));
        QStringList sums;
        while (q.next())
            sums << q.value(1).toString();
        return sums;
    }

    std::shared_ptr<THTTPRIO> client;
};

// Says what pressing OK must lead to in each case of the showing test.
enum class Leads { Login, Registration, Download };

TEST_F(FirstRunTest, TheShowingAndOkFollowTheSettings)
{
    const struct
    {
        const char *sys;
        int answer; // -1: no question expected
        TFirstRun::Layout layout;
        Leads ok;
        const char *isInitedAfter; // [sys] IsInited after the showing
    } cases[] = {
        {"IsInited=1\nInitWay=0\n", -1, TFirstRun::Layout::Login, Leads::Login, "1"},
        {"IsInited=1\nInitWay=2\nShowConfigLabel=1\n", -1, TFirstRun::Layout::Login, Leads::Login, "1"},
        {"IsInited=0\nInitWay=0\n", -1, TFirstRun::Layout::Register, Leads::Registration, "0"},
        {"IsInited=0\nInitWay=2\n", -1, TFirstRun::Layout::Download, Leads::Download, "0"},
        // No initialisation, and a way nobody knows: the boxes stay, the login goes on.
        {"IsInited=0\nInitWay=1\n", -1, TFirstRun::Layout::Login, Leads::Login, "0"},
        {"IsInited=0\nInitWay=7\n", -1, TFirstRun::Layout::Login, Leads::Login, "0"},
        {"IsInited=0\nInitWay=0\nShowConfigLabel=1\n", 1, TFirstRun::Layout::Register, Leads::Registration, "0"},
        {"IsInited=0\nInitWay=0\nShowConfigLabel=1\n", 0, TFirstRun::Layout::Login, Leads::Login, "1"},
        {"IsInited=0\nInitWay=2\nShowConfigLabel=1\n", 0, TFirstRun::Layout::Login, Leads::Login, "1"},
    };
    // Each case rewrites config.dat and reloads it. It also marks the database as unconnected, so
    // each window starts as on a fresh start.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sys) + " answer " + std::to_string(c.answer));
        configure(QString::fromLatin1(c.sys));
        SysVar.DataBaseConnected = false;
        rec.clear();
        // The question is queued as a yes or no reply; only IsInited=0 with ShowConfigLabel=1 and
        // a known way asks it. Example: InitWay=0 answered 0 turns IsInited to "1" at once and
        // gives the login layout. Answered 1, it keeps "0" and the register layout.
        if (c.answer >= 0)
            rec.answers << (c.answer == 1);
        auto form = openLogin();
        if (c.answer >= 0) {
            ASSERT_FALSE(rec.messages.isEmpty());
            EXPECT_EQ(rec.messages.first().text, QStringLiteral("是否要在本机初始一个新的单位信息"));
            EXPECT_EQ(rec.messages.first().kind, 3);
        } else {
            EXPECT_TRUE(rec.messages.isEmpty()) << qPrintable(rec.lastText());
        }
        EXPECT_EQ(sys("IsInited"), QString::fromLatin1(c.isInitedAfter));
        EXPECT_EQ(TFirstRun::ShowLayout(), c.layout);
        // Even the plain login layout gets a page at the first activation. That is why field() can
        // be used in every case.
        ASSERT_TRUE(form->RegisterPage) << "the page is built at the activation whatever the layout";

        const bool registering = c.layout == TFirstRun::Layout::Register;
        const bool boxes = c.layout == TFirstRun::Layout::Login;
        EXPECT_EQ(form->palRegister->isVisible(), registering);
        EXPECT_EQ(form->edtName->isVisible(), boxes);
        EXPECT_EQ(form->edtPassWord->isVisible(), boxes);
        if (registering) {
            // The register layout sizes the window to the panel plus 8 in each direction, and the
            // panel fills the whole window. A panel of 600 by 400 gives a window of 608 by 408.
            EXPECT_EQ(form->size(), QSize(form->RegisterPanelWidth + 8, form->RegisterPanelHeight + 8));
            EXPECT_EQ(form->palRegister->geometry(), form->rect());
            EXPECT_FALSE(form->labVersion->isVisible());
            EXPECT_FALSE(form->labVersionBmp->isVisible());
            EXPECT_TRUE(form->labDisp->text().isEmpty());
            EXPECT_EQ(form->focusWidget(), field(*form, "unit_code"));
            EXPECT_EQ(form->labInitDisp->text(), QStringLiteral("状态检查完成， 请登陆..."));
            EXPECT_TRUE(form->edtRegUserName->isVisible());
            EXPECT_EQ(form->edtRegUserName->text(), QStringLiteral("admin"));
            EXPECT_EQ(form->edtRegPassword->text(), TBuildSettings::InitialOperatorPassword());
        } else {
            // Every other layout keeps the size the window had before, SavedWidth by SavedHeight.
            EXPECT_EQ(form->size(), QSize(form->SavedWidth, form->SavedHeight));
        }

        rec.clear();
        // The same OK is pressed in every case; what it does depends on the layout. In a login it
        // signs in. In registration it checks the empty page first and stops at unit_name. In a
        // download it stops at the unreachable service with the download label shown.
        form->edtPassWord->setText(TBuildSettings::InitialOperatorPassword());
        form->btnOKClick();
        switch (c.ok) {
        case Leads::Login:
            EXPECT_EQ(form->result(), QDialog::Accepted) << qPrintable(rec.lastText());
            break;
        case Leads::Registration:
            EXPECT_NE(form->result(), QDialog::Accepted);
            EXPECT_EQ(rec.lastText(), QStringLiteral("\"单位名称\"是必填项目!"));
            EXPECT_EQ(form->focusWidget(), field(*form, "unit_name"));
            EXPECT_TRUE(form->palRegister->isVisible());
            break;
        case Leads::Download:
            EXPECT_NE(form->result(), QDialog::Accepted);
            EXPECT_TRUE(rec.lastText().startsWith(QStringLiteral("远程服务器连接不成功，请重试"))) << qPrintable(rec.lastText());
            EXPECT_EQ(form->labDisp->text(), QStringLiteral("连机下载初始化信息..."));
            EXPECT_FALSE(form->edtName->isVisible());
            break;
        }
        // Any way but a finished first run leaves the installation as it was.
        EXPECT_EQ(sys("IsInited"), QString::fromLatin1(c.isInitedAfter));
        // Two units means the seed's unit plus OLD2, so nothing was registered or downloaded.
        EXPECT_EQ(count(QStringLiteral("select count(*) from org_unit")), 2);
    }
}

TEST_F(FirstRunTest, RegistrationReplacesTheEarlierUnitsAndTellsTheInitialOperator)
{
    // Type 0 also creates a first person named after the unit. Type 1 creates none, and the a01
    // checks below tell the two apart.
    for (const int unitType : {0, 1}) {
        SCOPED_TRACE(unitType);
        configure(QStringLiteral("IsInited=0\nInitWay=0\nRegUnitType=%1\nRegisterUser=0\n").arg(unitType));
        auto form = openLogin();
        EXPECT_FALSE(form->edtRegUserName->isVisible()) << "RegisterUser 0 hides the fixed operator boxes";
        // The name holds a quote and statement text. The checks below expect it back unchanged in
        // unit_name and, for type 0, in A0101, and the a01 table still exists.
        fillPage(*form, QStringLiteral("新单位'; drop table a01; --"));
        rec.clear();
        form->RzBmpButton1->click();
        // Exactly one message is allowed, so no warning may come before the success text.
        ASSERT_EQ(rec.messages.size(), 1) << qPrintable(rec.lastText());
        EXPECT_EQ(rec.messages[0].text, TFirstRun::RegisteredText());
        EXPECT_EQ(rec.messages[0].kind, 2);
        EXPECT_EQ(TFirstRun::RegisteredText(),
                  QStringLiteral("单位信息注册成功，初始用户名为“admin”，密码为“%1”，请登陆")
                      .arg(TBuildSettings::InitialOperatorPassword()));

        // One top unit with the page's values.
        QSqlQuery unit(db.db());
        ASSERT_TRUE(unit.exec(QStringLiteral("select Unit_ID, Parent_ID, FLevel, sysType, unit_name, unit_code, B0140,"
                                             " unit_zip from org_unit")));
        ASSERT_TRUE(unit.next());
        const QString unitID = unit.value(0).toString();
        // 36 characters is the length of a textual GUID with its dashes, the same form as
        // SeedUnit.
        EXPECT_EQ(unitID.size(), 36);
        // A Parent_ID of "-1" and an FLevel of 0 make the new unit the top of the tree.
        EXPECT_EQ(unit.value(1).toString(), QStringLiteral("-1"));
        EXPECT_EQ(unit.value(2).toInt(), 0);
        EXPECT_EQ(unit.value(3).toString(), QStringLiteral("0"));
        EXPECT_EQ(unit.value(4).toString(), QStringLiteral("新单位'; drop table a01; --"));
        EXPECT_EQ(unit.value(5).toString(), QStringLiteral("200001"));
        EXPECT_EQ(unit.value(6).toString(), QStringLiteral("110000"));
        EXPECT_EQ(unit.value(7).toString(), QStringLiteral("100010"));
        EXPECT_FALSE(unit.next()) << "the earlier units are gone";

        // Its one operator, and the first person only for a single-person installation.
        EXPECT_EQ(count(QStringLiteral("select count(*) from managers")), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("select Unit_ID from managers")).toString(), unitID);
        if (unitType == 0) {
            EXPECT_EQ(count(QStringLiteral("select count(*) from a01")), 1);
            EXPECT_EQ(db.scalar(QStringLiteral("select A0101 from a01")).toString(),
                      QStringLiteral("新单位'; drop table a01; --"));
            EXPECT_EQ(db.scalar(QStringLiteral("select ParentID from a01")).toString(), unitID);
        } else {
            EXPECT_EQ(count(QStringLiteral("select count(*) from a01")), 0);
        }

        // The settings, and the window back to the login.
        EXPECT_EQ(sys("IsInited"), QStringLiteral("1"));
        EXPECT_EQ(sys("RegUnitType"), QString::number(unitType));
        EXPECT_TRUE(SysVar.IsInited);
        EXPECT_EQ(SysVar.IsRootUnit, QStringLiteral("1"));
        EXPECT_FALSE(form->palRegister->isVisible());
        EXPECT_TRUE(form->edtName->isVisible());
        EXPECT_TRUE(form->edtPassWord->isVisible());
        EXPECT_EQ(form->size(), QSize(form->SavedWidth, form->SavedHeight));
        const QRect screen = form->screen()->geometry();
        // The window is centred after going back to its saved size, rounding half up. On a
        // 1920-wide screen a 405-wide window lands at x = qRound(757.5) = 758.
        EXPECT_EQ(form->x(), qRound((screen.width() - form->width()) / 2.0));
        EXPECT_EQ(form->y(), qRound((screen.height() - form->height()) / 2.0));
        EXPECT_EQ(form->edtName->text(), QStringLiteral("admin"));
        EXPECT_EQ(form->labDisp->text(), QStringLiteral("请记住初始用户名为“admin”，密码为“%1”")
                                             .arg(TBuildSettings::InitialOperatorPassword()));
        EXPECT_TRUE(form->labDisp->styleSheet().contains(QStringLiteral("red")));
        EXPECT_EQ(form->flgDisp->value(), 0);
        EXPECT_EQ(form->focusWidget(), form->edtPassWord);

        // The operator logs in with a further OK.
        rec.clear();
        form->edtPassWord->setText(TBuildSettings::InitialOperatorPassword());
        // The registration itself does not sign in; the operator needs this second OK with the
        // initial password.
        form->btnOKClick();
        EXPECT_EQ(form->result(), QDialog::Accepted) << qPrintable(rec.lastText());
        EXPECT_EQ(SysVar.UnitInfo->UnitID, unitID);
        EXPECT_FALSE(form->RegisterPage) << "closing frees the page";

        // Again from an earlier use for the next round.
        db.exec(QStringLiteral("delete from org_unit"));
        db.exec(QStringLiteral("delete from managers"));
        db.exec(QStringLiteral("delete from a01"));
        db.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
        db.exec(QStringLiteral("insert into org_unit (Unit_ID, Parent_ID, sysType, unit_name) values ('OLD2', '%1', '0', 'x')")
                    .arg(SeedUnit));
    }
}

TEST_F(FirstRunTest, AFailedRegistrationLeavesTablesAndSettingsAsTheyWereAndThePanelOpen)
{
    const struct
    {
        const char *name;
        // An empty trigger means no trigger is made; the required unit_name field is cleared
        // instead.
        const char *trigger; // empty: none
        const char *says;
    } cases[] = {
        {"a required field empty", "", "\"单位名称\"是必填项目!"},
        {"the unit insert refused", "before insert on org_unit", "保存数据出现错误!"},
        {"the operator insert refused", "before insert on managers", "单位注册失败! 详细："},
        {"the first person refused", "before insert on a01", "单位注册失败! 详细："},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        configure(QStringLiteral("IsInited=0\nInitWay=0\nRegUnitType=0\n"));
        auto form = openLogin();
        fillPage(*form);
        if (!*c.trigger)
            qobject_cast<QLineEdit *>(field(*form, "unit_name"))->clear();
        else
            db.exec(QStringLiteral("create trigger refuse_it %1 for each row signal sqlstate '45000'"
                                   " set message_text = 'refused here'")
                        .arg(QLatin1String(c.trigger)));
        // Both snapshots are taken after the trigger is made, so a difference can only come from
        // the registration.
        const QStringList before = checksums();
        const QByteArray configBefore = config();
        rec.clear();
        form->RzBmpButton1->click();
        ASSERT_FALSE(rec.messages.isEmpty());
        EXPECT_TRUE(rec.lastText().startsWith(QString::fromUtf8(c.says))) << qPrintable(rec.lastText());
        if (*c.trigger) {
            bool reason = false;
            for (const auto &m : std::as_const(rec.messages))
                reason = reason || m.text.contains(QLatin1String("refused here"));
            EXPECT_TRUE(reason);
        }
        // The failed registration must not leave a transaction open; the unchanged checksums show
        // its earlier inserts were rolled back.
        EXPECT_FALSE(SysVar.DataCenter->TransactionOpen());
        EXPECT_EQ(checksums(), before);
        EXPECT_EQ(config(), configBefore);
        EXPECT_FALSE(SysVar.IsInited);
        EXPECT_TRUE(form->palRegister->isVisible());
        EXPECT_FALSE(form->edtName->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
        // The trigger is dropped before the retry, so the same page can now register.
        if (*c.trigger)
            db.exec(QStringLiteral("drop trigger refuse_it"));
        // Mended, the same page registers.
        if (!*c.trigger)
            qobject_cast<QLineEdit *>(field(*form, "unit_name"))->setText(QStringLiteral("新单位"));
        rec.clear();
        form->RzBmpButton1->click();
        EXPECT_EQ(rec.lastText(), TFirstRun::RegisteredText());
        EXPECT_EQ(count(QStringLiteral("select count(*) from org_unit")), 1);
        // org_unit, managers and a01 are emptied and the seed reloaded for the next case. OLD2 is
        // not added back, since these cases do not count units before registering.
        for (const char *table : {"org_unit", "managers", "a01"})
            db.exec(QStringLiteral("delete from ") + QLatin1String(table));
        db.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
    }
}

TEST_F(FirstRunTest, ThePageAndWhatWasTypedSurviveTheChooserAndLaterActivations)
{
    auto form = openLogin();
    ASSERT_TRUE(form->RegisterPage);
    TCxCreateControl1 *page = form->RegisterPage;
    QWidget *code = field(*form, "unit_code");
    qobject_cast<QLineEdit *>(code)->setText(QStringLiteral("typed"));
    // The number of children in the scroll box content shows whether a second page was added on
    // the later activation.
    const int children = form->MainScrollBox->widget()->children().size();

    auto *area = qobject_cast<TcxButtonEdit *>(field(*form, "B0140"));
    ASSERT_TRUE(area);
    bool picked = false;
    // The chooser is modal, so the pick runs from a timer while its event loop is running. Cancel
    // is pressed when the tree has no first child, so the loop still ends and picked stays false.
    QTimer::singleShot(200, [&] {
        if (auto *dic = qobject_cast<TFormDic *>(QApplication::activeModalWidget())) {
            QStandardItem *root = dic->model()->item(0);
            if (root && root->rowCount() > 0) {
                dic->dictreeMouseDown(root->child(0), Qt::LeftButton);
                dic->btnSelectClick();
                picked = true;
                return;
            }
            dic->btnCancelClick();
        }
    });
    // This opens the modal chooser and returns only after the timer has closed it.
    area->Button()->trigger();
    ASSERT_TRUE(picked);
    EXPECT_EQ(area->text(), QStringLiteral("北京市"));
    EXPECT_EQ(area->DicCode(), QStringLiteral("110000"));

    // Back from the chooser, and activated again: the same page, the same text.
    form->activateWindow();
    // The activation event is sent by hand so the window's activation handling runs again, as when
    // it comes back from the chooser.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(form->RegisterPage, page);
    EXPECT_EQ(field(*form, "unit_code"), code);
    EXPECT_EQ(qobject_cast<QLineEdit *>(code)->text(), QStringLiteral("typed"));
    EXPECT_EQ(form->MainScrollBox->widget()->children().size(), children);
}

TEST_F(FirstRunTest, AFirstActivationWithTheServerDownThenAnOkWithItUp)
{
    // The connection line points at loopback port 1, so the first activation fails to reach the
    // database.
    configure(QStringLiteral("IsInited=0\nInitWay=0\n"),
              QStringLiteral("Driver=QMYSQL;Host=127.0.0.1;Port=1;Database=x;User=x;Password=x"));
    auto form = openLogin();
    ASSERT_FALSE(rec.messages.isEmpty());
    EXPECT_TRUE(rec.messages.last().text.startsWith(QStringLiteral("数据库连接错误"))) << qPrintable(rec.lastText());
    // Without a connection no page is built, so field() would return null here.
    EXPECT_FALSE(form->RegisterPage);
    EXPECT_EQ(form->labInitDisp->text(), QStringLiteral("数据库未连接"));
    // Activations after the failure neither build a page nor ask the server again.
    rec.clear();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    QApplication::processEvents();
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_FALSE(form->RegisterPage);

    // The server is back: the OK that passes the checks builds the page and checks it.
    SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
    // The OK first passes the checks and then builds the missing page. The empty page it just
    // built fails on unit_name, and the filled page then registers.
    form->RzBmpButton1->click();
    ASSERT_TRUE(form->RegisterPage);
    EXPECT_EQ(rec.lastText(), QStringLiteral("\"单位名称\"是必填项目!"));
    fillPage(*form);
    form->RzBmpButton1->click();
    EXPECT_EQ(rec.lastText(), TFirstRun::RegisteredText());
    EXPECT_TRUE(SysVar.IsInited);
}

TEST_F(FirstRunTest, TheDownloadThroughTheWindow)
{
    qvtest::FakeSoapService service;
    // The service must be set before the window opens, because the download reads it on OK.
    pointServiceAt(service.soapUrl());
    configure(QStringLiteral("IsInited=0\nInitWay=2\n"));

    // A failing service: nothing changes, the boxes stay hidden.
    service.set(QStringLiteral("org_unit"), {qvtest::Answer::Fault, {}});
    {
        auto form = openLogin();
        const QStringList before = checksums();
        rec.clear();
        form->btnOKClick();
        ASSERT_FALSE(rec.messages.isEmpty());
        EXPECT_TRUE(rec.lastText().startsWith(QStringLiteral("远程服务器连接不成功，请重试"))) << qPrintable(rec.lastText());
        EXPECT_EQ(checksums(), before);
        EXPECT_EQ(sys("IsInited"), QStringLiteral("0"));
        EXPECT_FALSE(SysVar.IsInited);
        EXPECT_FALSE(form->edtName->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
    }

    // Every table answered (empty): the system tables are emptied, "admin" comes, the boxes are back.
    service.set(QStringLiteral("org_unit"), {qvtest::Answer::Empty, {}});
    auto form = openLogin();
    rec.clear();
    form->btnOKClick();
    ASSERT_EQ(rec.messages.size(), 1) << qPrintable(rec.lastText());
    EXPECT_EQ(rec.lastText(), QStringLiteral("数据初始化成功，初始密码为“%1”，请登陆")
                                  .arg(TBuildSettings::InitialOperatorPassword()));
    EXPECT_EQ(rec.messages[0].kind, 2);
    EXPECT_TRUE(SysVar.IsInited);
    EXPECT_EQ(sys("IsInited"), QStringLiteral("1"));
    EXPECT_TRUE(form->edtName->isVisible());
    EXPECT_TRUE(form->edtPassWord->isVisible());
    EXPECT_EQ(form->labDisp->text(), QStringLiteral("等待用户登陆..."));
    EXPECT_EQ(form->flgDisp->value(), 0);
    // The download does not sign in by itself; the second OK with the initial password does.
    EXPECT_NE(form->result(), QDialog::Accepted);

    rec.clear();
    form->edtPassWord->setText(TBuildSettings::InitialOperatorPassword());
    form->btnOKClick();
    EXPECT_EQ(form->result(), QDialog::Accepted) << qPrintable(rec.lastText());
}

} // namespace
