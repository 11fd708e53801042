// One working day on two installations, driven through the main window's
// actions and the windows they open, the way an operator works: the lower
// installation registers its top unit at its first run and changes the first
// operator's password, designs a table and a page, keeps persons, queries,
// charts and prints them, packs its data for the higher installation, reports
// online, and is backed up and restored; the higher installation receives the
// packages.
// Every step names itself and its window, so that a red run says where the
// chain broke; a step that fails ends the day.

#include "WorkingDayKit.h"

#include "MessageBoxes.h"
#include "FakeSoapService.h"
#include "IMyHello.h"
#include "TBmpButton.h"
#include "TBuildSettings.h"
#include "TWebDataCenter.h"
#include "TformBak.h"
#include "TformEditPwd.h"
#include "TFormAddBackConfig.h"
#include "TFormPersonModify.h"
#include "OperatorWindowsTestSupport.h"
#include "TCxCreateControl1.h"
#include "TFrameBackConfig.h"
#include "TFrameMainUnit.h"
#include "TformAddEditOrg.h"
#include "TformAddEditUnit.h"
#include "TformMutImportUnit.h"
#include "UnitImportFields.h"
#include "TFramePersonEdit.h"
#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldImage.h"
#include "TFormDic.h"
#include "TFormChangeUnit.h"
#include "DataPacket.h"
#include "FakeReportingServer.h"
#include "TClientManager.h"
#include "TServerUnitTreeModel.h"
#include "TformOnlineReport.h"
#include "UnitClientPublic.h"
#include "TExchangeFileChooser.h"
#include "TFormIEPersonReport.h"
#include "TNodeData.h"
#include "TformAllExportPerson.h"
#include "TformAllImportPerson.h"
#include "TformExportPerson.h"
#include "TformImportPerson.h"
#include "ComplexQueryTestSupport.h"
#include "ReportPreviewTestSupport.h"
#include "TConditionEditors.h"
#include "TFrameComplexQuery.h"
#include "TChartCheckList.h"
#include "TformChart.h"
#include "TformChartClass.h"
#include "TformQueryConfig.h"
#include "TframeQuery.h"
#include "TformImportUnitFromExcel.h"
#include "TExcelApplication.h"
#include "TExcelRange.h"
#include "TExcelWorkbook.h"
#include "TExcelWorkbooks.h"
#include "TExcelWorksheet.h"

#include <QComboBox>
#include <QDialog>
#include <cstdio>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QSqlRecord>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QListWidget>
#include <QLabel>
#include <QTreeView>
#include <QTreeWidget>

using day::S;

namespace {

// Fixed key that prepareHigher gives the higher installation's top unit. Step 7 searches for it in
// the receive dialog's tree, expects it as the Parent_ID of the received lower top unit, and swaps
// it into the photo query in place of LowerTop, because a person file's receive puts the persons
// directly under it.
const QString HigherTop = QStringLiteral("22222222-0000-4000-8000-000000000001");

// Fixture for the whole day. SetUp saves the global SysVar and two environment variables, starts
// the modal watchdog and routes plain message boxes into rec. TearDown puts the hook, the
// variables and SysVar back. The test body chains its steps through step(), which prints each
// title and reports the recorded messages on failure.
class WorkingDay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test overwrites SysVar fields later: the web service client, ServerIP and
        // ServerPort. This copy is assigned back in TearDown so those changes do not leak into
        // other tests of the same run.
        saved = SysVar;
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Points the configuration home into the temporary directory. Any settings written under
        // XDG_CONFIG_HOME then land in a folder that is removed with the fixture, and earlier runs
        // leave nothing behind that a window could read.
        qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("cfg")).toLocal8Bit());
        // The restarts of the lower installation's own server give the
        // program's account its rights on the program's database.
        savedSchemas = qgetenv("QV_DB_SCHEMAS");
        // The previous value is kept above so TearDown can tell an unset variable (null
        // QByteArray) from one that was set, possibly to an empty value.
        qputenv("QV_DB_SCHEMAS", "velmdb_c");
        watchdog.start();
        // The plain boxes are recorded with the messages (kind 1 an error box).
        previousBoxHook = SetMessageBoxHook([this](bool Error, const QString &Text) {
            // Kind 1 marks an error box and kind 2 a plain one; "box" names the source.
            // expectNoErrors fails only on kind 1. step() prints every kind when a step fails.
            rec.messages.append({Text, Error ? 1 : 2, QStringLiteral("box")});
        });
    }
    void TearDown() override
    {
        // Undoes SetUp. The message box hook goes first, so a box shown while the fixture unwinds
        // no longer writes into rec.
        SetMessageBoxHook(previousBoxHook);
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
        // qgetenv yields a null array only when the variable was absent. An absent variable is
        // unset again rather than left behind as an empty string.
        if (savedSchemas.isNull())
            qunsetenv("QV_DB_SCHEMAS");
        else
            qputenv("QV_DB_SCHEMAS", savedSchemas);
        SysVar = saved;
    }

    // Runs one step of the day under its title ("3 metadata designer
    // (TFrameBackConfig)"); every failure inside carries the title, and the
    // messages the step showed are printed when it failed.
    bool step(const char *Title, const std::function<void()> &Body)
    {
        // Attaches the title to every gtest failure raised in this scope, including the ASSERT_*
        // macros inside Body.
        SCOPED_TRACE(std::string("step ") + Title);
        // Printed before the body runs, so the last line on stderr names the step that was under
        // way even if the run hangs or crashes inside it.
        std::fprintf(stderr, "[day] %s\n", Title);
        // Starts each step with an empty record. expectNoErrors and shown() then look only at
        // messages of the current step, and answers left over from an earlier step cannot be
        // consumed here.
        rec.clear();
        try {
            // An ASSERT_* inside Body returns only from that lambda, not from step(). That is why
            // the outcome is read through HasFailure below instead of from Body's return.
            Body();
        } catch (const std::exception &e) {
            // An exception from a window or helper (rows() throws on a failed query) becomes a
            // failure of this step instead of escaping the test.
            ADD_FAILURE() << "step " << Title << " ended: " << e.what();
        }
        // HasFailure covers the whole test. Every earlier failing step has already returned from
        // the test body, so a true result here can only come from this step.
        if (!HasFailure())
            return true;
        std::string shown;
        for (const auto &m : rec.messages)
            shown += "\n  [" + std::to_string(m.kind) + "] " + m.text.toStdString();
        // Lists each recorded message with its kind, in the order shown, so the report shows what
        // the windows said before the chain broke.
        ADD_FAILURE() << "step " << Title << " failed; its messages:" << shown;
        return false;
    }

    // No error message shown during the step so far.
    void expectNoErrors() const
    {
        // Only kind 1 counts. Plain boxes and other recorded messages may appear freely, and
        // rec.clear() before an expected refusal keeps that refusal out of this check.
        for (const auto &m : rec.messages)
            EXPECT_NE(m.kind, 1) << m.text.toStdString();
    }
    bool shown(const QString &Text) const
    {
        // Substring match over every message recorded since the last rec.clear(). For example,
        // shown(S("删除成功")) also matches a longer text that contains those words.
        for (const auto &m : rec.messages)
            if (m.text.contains(Text))
                return true;
        return false;
    }

    // A small JPEG photo of one colour.
    QString photoFile(const char *Name, const QColor &Colour) const
    {
        // A 60×80 image in a single colour, written as JPEG into the temporary directory. The
        // result of save() is not checked here; step 4 checks instead that the stored picture has
        // a non-zero length.
        QImage image(60, 80, QImage::Format_RGB32);
        image.fill(Colour);
        const QString path = work.filePath(S(Name));
        image.save(path, "JPEG");
        return path;
    }

    // Holds everything the day writes: the configuration home, the photo, the workbooks, the
    // packages, the exchange files, the chart, the PDFs and the backup archive. It is removed with
    // the fixture.
    QTemporaryDir work;
    // Collects the messages of the current step. Its answers list is set just before each action
    // whose confirmations the step expects, for example {true, true} before the page items are
    // saved.
    qvtest::MessageRecorder rec;
    day::ModalWatchdog watchdog;
    MessageBoxHook previousBoxHook;
    TSysVar saved;
    QByteArray savedConfigHome;
    QByteArray savedSchemas;
};

// The higher installation until its first run registers it: the same
// development data, its top unit under a key and name of its own.
void prepareHigher(day::Installation &Higher)
{
    // Loads the same development seed as the lower installation, then rewrites it. The first
    // UPDATE has no WHERE clause, so every org_unit row of the seed takes the fixed key, the name
    // and the code. Every manager is then attached to that key, so the seed's admin logs in on the
    // higher top unit.
    Higher.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
    Higher.exec(S("UPDATE org_unit SET Unit_ID='%1', unit_name='上级单位', unit_code='200001'").arg(HigherTop));
    Higher.exec(S("UPDATE managers SET Unit_ID='%1'").arg(HigherTop));
}

// Each step returns from the test at its first failure, so every later step may rely on the keys,
// IDs and files the earlier ones leave in the shared locals below. The steps therefore cannot be
// reordered freely: the lambdas capture those locals by reference and read them only after earlier
// steps filled them.
TEST_F(WorkingDay, LowerAndHigherInstallationThroughTheirWindows)
{
    // The lower installation is new (no unit, no operator) and has a server
    // of its own, which its folder backup stops and starts.
    day::Installation lower("lower", true, true);

    // Held in a unique_ptr so it can be reset when the day switches installations. The reference s
    // stays valid only until session.reset() before step 7; the steps from 7 on use session->
    // instead.
    auto session = std::make_unique<day::Session>(lower);
    day::Session &s = *session; // the lower installation's run, until step 7

    // ---- 1: the lower installation's first run ----
    QString LowerTop; // the top unit the registration makes
    // The password the first login must accept. The password change replaces it with newPassword,
    // and later the login window must refuse it.
    const QString initialPassword = TBuildSettings::InitialOperatorPassword();
    const QString newPassword = S("日常-2026 pw");
    // The first-run web service; a registration asks it nothing.
    qvtest::FakeSoapService webService;
    auto webClient = std::make_shared<THTTPRIO>();
    // Bounds each call to the fake web service, so a request that the registration should not make
    // fails quickly instead of stalling the step. The step then checks that no request reached the
    // service at all.
    webClient->TransferTimeoutMs = 1500;
    webClient->CallLimitMs = 4000;
    SysVar.WebDataCenter->Service = CreateMyHelloClient(false, webService.soapUrl(), webClient);
    if (!step("1 first run: registration of the top unit, then the login (TFormLogin, palRegister)", [&] {
            TFormLogin form;
            form.show();
            form.activateWindow();
            // A few rounds of event processing let the show and activation events run, so the
            // visibility checks below see the page the first run chose.
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            ASSERT_TRUE(form.palRegister->isVisible()) << "the first run shows no registration page";
            ASSERT_TRUE(form.RegisterPage) << "the registration page was not built";
            EXPECT_FALSE(form.edtPassWord->isVisible());
            // Looks up a control of the registration page by its field ID, for example
            // "unit_name". It returns null when the page has no such field, and the casts below
            // then give null too.
            const auto field = [&](const char *ID) { return form.RegisterPage->FindControl(S(ID)); };
            auto *name = qobject_cast<QLineEdit *>(field("unit_name"));
            auto *code = qobject_cast<QLineEdit *>(field("unit_code"));
            ASSERT_TRUE(name && code) << "the registration page has no name or code";
            // OK on the empty page is refused and registers nothing.
            form.RzBmpButton1->click();
            EXPECT_EQ(rec.lastText(), S("\"单位名称\"是必填项目!"));
            EXPECT_EQ(lower.count(S("select count(*) from org_unit")), 0);
            // Drops the expected refusal from the record, so the expectNoErrors after the real
            // registration does not count it.
            rec.clear();
            name->setText(S("示范统计单位"));
            code->setText(S("100001"));
            // What the dictionary picker leaves in the required fields.
            const std::pair<const char *, const char *> dics[] = {
                {"B0175", "110"}, {"B0140", "110000"}, {"B0160", "1"}, {"B0170", "I"}};
            // Each required dictionary field gets a code and the text that the data centre gives
            // for that code in the field's dictionary, which is what the picker leaves in the
            // control.
            for (const auto &[f, item] : dics) {
                auto *edit = qobject_cast<TcxButtonEdit *>(field(f));
                ASSERT_TRUE(edit) << f;
                SetDicControl(edit, S(item), SysVar.DataCenter->GetDicItemText(edit->DicID(), S(item)));
            }
            day::shot(&form, 1, "register");
            form.RzBmpButton1->click();
            // The registration must report success through the first-run message; lastText in the
            // failure output shows what was said instead.
            ASSERT_TRUE(shown(TFirstRun::RegisteredText())) << rec.lastText().toStdString();
            expectNoErrors();
            ASSERT_EQ(lower.count(S("select count(*) from org_unit")), 1);
            // The new top unit is found by its name and by Parent_ID '-1', the parent value this
            // query uses for the top of the unit tree. The 36-character length check confirms a
            // full key was generated.
            LowerTop = lower.text(S("select Unit_ID from org_unit where unit_name='示范统计单位' and Parent_ID='-1'"));
            ASSERT_EQ(LowerTop.size(), 36);
            // The registration also moves the admin operator onto the new unit, which the login
            // below and every unit tree rooted at LowerTop rely on.
            EXPECT_EQ(lower.text(S("select Unit_ID from managers where Managers_LoginName='admin'")), LowerTop);
            EXPECT_FALSE(form.palRegister->isVisible());
            EXPECT_EQ(form.edtName->text(), S("admin"));
            EXPECT_TRUE(webService.requests().isEmpty()) << "the registration asked the web service";

            // The further OK logs in with the initial password.
            rec.clear();
            form.edtPassWord->setText(initialPassword);
            // btnOKClick is called directly. The dialog must then end Accepted before s.main()
            // brings up the main window for the steps that follow.
            form.btnOKClick();
            ASSERT_EQ(form.result(), QDialog::Accepted) << rec.lastText().toStdString();
            s.main();
            expectNoErrors();
        }))
        return;
    if (!step("1 password change (actEditPwd, TformEditPwd)", [&] {
            bool changed = false;
            // onNextModal runs the handler inside the next TformEditPwd that opens modally, and
            // *seen afterwards tells whether it ran. Rejecting a still-visible dialog lets
            // trigger() return, so the step never waits on a dialog left open.
            auto seen = qvtest::onNextModal<TformEditPwd>([&](TformEditPwd *D) {
                D->editOldPwd->setText(initialPassword);
                D->editNewPwd->setText(newPassword);
                D->editConfirmPwd->setText(newPassword);
                D->btnOK->click();
                // Read straight after OK, while the dialog still exists, because the handler's
                // locals are checked only after trigger() returns.
                changed = D->PasswordChanged;
                if (D->isVisible())
                    D->reject(); // "关闭"
            });
            s.action("actEditPwd")->trigger();
            ASSERT_TRUE(*seen) << "the password dialog did not open";
            EXPECT_TRUE(changed);
            EXPECT_TRUE(shown(S("密码修改完成!")));
            expectNoErrors();
            // The stored value must not contain the new password's text. This asks only that it is
            // not kept verbatim; no hashing scheme is checked.
            EXPECT_FALSE(lower.text(S("select Managers_Pwd from managers where Managers_LoginName='admin'"))
                             .contains(newPassword))
                << "the new password is stored in clear";
            // The login window refuses the initial password now and takes the new one.
            EXPECT_FALSE(s.login(S("admin"), initialPassword));
            rec.clear();
            EXPECT_TRUE(s.login(S("admin"), newPassword)) << rec.lastText().toStdString();
        }))
        return;

    // ---- 2: the units below the top unit ----
    QString LowerUnit1, LowerUnit2, LowerOrg;
    if (!step("2 unit frame: two units and an organisation (TFrameMainUnit, TformAddEditUnit, TformAddEditOrg)", [&] {
            auto *u = s.open<TFrameMainUnit>("actUnit");
            for (const auto &[name, code] : {std::pair{"一分厂", "100001001"}, std::pair{"二分厂", "100001002"}}) {
                SCOPED_TRACE(name);
                // Column 3 of the unit tree holds the unit key. The top unit is focused again
                // before each add, so each new unit becomes a direct child of LowerTop.
                s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
                auto seen = qvtest::onNextModal<TformAddEditUnit>([&](TformAddEditUnit *D) {
                    auto *unitName = qobject_cast<TcxEdit *>(D->Form()->FindControl(S("unit_name")));
                    auto *unitCode = qobject_cast<TcxEdit *>(D->Form()->FindControl(S("unit_code")));
                    ASSERT_TRUE(unitName && unitCode) << "the unit form has no name or code";
                    unitName->setText(S(name));
                    unitCode->setText(S(code));
                    // What the dictionary pickers leave in the four required fields.
                    const std::pair<const char *, const char *> dics[] = {
                        {"B0175", "110"}, {"B0140", "110000"}, {"B0160", "1"}, {"B0170", "I"}};
                    for (const auto &[field, item] : dics) {
                        auto *edit = qobject_cast<TcxButtonEdit *>(D->Form()->FindControl(S(field)));
                        ASSERT_TRUE(edit) << field;
                        // The unit dialog's dictionary edits take the code and the text through
                        // SetDicValue; the registration page above used SetDicControl for the same
                        // four fields.
                        edit->SetDicValue(S(item), SysVar.DataCenter->GetDicItemText(edit->DicID(), S(item)));
                    }
                    D->btnSave->click();
                });
                u->btnAddUnit->click();
                ASSERT_TRUE(*seen) << "the unit dialog did not open";
            }
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
            auto seen = qvtest::onNextModal<TformAddEditOrg>([&](TformAddEditOrg *D) {
                D->editOrgCode->setText(S("100001003"));
                D->editOrgName->setText(S("人事科"));
                D->btnSave->click();
            });
            u->btnAddOrg->click();
            ASSERT_TRUE(*seen) << "the organisation dialog did not open";
            // The sysType values in these queries separate ordinary units ('0') from the
            // organisation ('1'). Reading by name and type keeps the organisation from matching a
            // unit query.
            LowerUnit1 = lower.text(S("select Unit_ID from org_unit where unit_name='一分厂' and sysType='0'"));
            LowerUnit2 = lower.text(S("select Unit_ID from org_unit where unit_name='二分厂' and sysType='0'"));
            LowerOrg = lower.text(S("select Unit_ID from org_unit where unit_name='人事科' and sysType='1'"));
            // All three new nodes must have a 36-character key, hang directly under the top unit
            // in the database, and appear in the main window's unit tree without reopening the
            // frame.
            for (const QString &id : {LowerUnit1, LowerUnit2, LowerOrg}) {
                ASSERT_EQ(id.size(), 36) << "a node was not saved";
                EXPECT_EQ(lower.text(S("select Parent_ID from org_unit where Unit_ID='%1'").arg(id)), LowerTop);
                EXPECT_TRUE(day::findNode(s.model(), 3, id)) << "a new node is not in the unit tree";
            }
            expectNoErrors();
        }))
        return;
    if (!step("2 batch unit import below the first unit (TFrameMainUnit, TformMutImportUnit)", [&] {
            // The workbook the operator fills: the ten captions, two units.
            const QString units = work.filePath(S("units.xlsx"));
            {
                QStringList captions;
                // The header row takes the captions in the order of UnitImportFields, so each data
                // column below lines up with the importer's field list. Each data row has exactly
                // ten cells, one per caption.
                for (const TUnitImportField &f : UnitImportFields)
                    captions << S(f.Caption);
                TExcelApplication x;
                TExcelWorkbook &b = x.WorkBooks().Add();
                b.Sheets(1).Cells(1, 1).SetValues({captions});
                // Dictionary cells use the "code*text" form, as in "110*国有企业", and optional cells
                // are empty strings. The second row leaves more of them blank, so blank optional
                // cells must not stop its import.
                b.Sheets(1).Cells(2, 1).SetValues(
                    {{S("100001011"), S("一分厂车间"), S("110*国有企业"), S("010-1"), S(""), S("110000*北京市"),
                      S("一号路"), S("100010"), S("1*企业"), S("I*信息")},
                     {S("100001012"), S("一分厂仓库"), S("110*国有企业"), S(""), S(""), S("110000*北京市"), S(""),
                      S(""), S("1*企业"), S("I*信息")}});
                b.SaveAs(units);
                x.Quit();
            }
            auto *u = s.open<TFrameMainUnit>("actUnit");
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerUnit1));
            QStringList log;
            auto seen = qvtest::onNextModal<TformMutImportUnit>([&](TformMutImportUnit *F) {
                // Replaces the open-file dialog, so btnSelectClick reads the workbook written
                // above without any prompt.
                F->ChooseOpenFile = [&](const QString &, const QString &, const QString &) { return units; };
                F->btnSelectClick();
                // btnStart is enabled only once the chosen file was accepted. The count label's
                // text is printed when it stays disabled.
                ASSERT_TRUE(F->btnStart->isEnabled()) << F->lblCount->text().toStdString();
                F->btnStart->click();
                // Column 1 of each log row carries the outcome text. One row is expected per
                // imported unit, in workbook order.
                for (int i = 0; i < F->lvLog->topLevelItemCount(); ++i)
                    log << F->lvLog->topLevelItem(i)->text(1);
                F->btnClose->click();
            });
            u->btnImportUnit->click();
            ASSERT_TRUE(*seen) << "the batch unit import did not open";
            EXPECT_EQ(log, (QStringList{S("导入成功!"), S("导入成功!")}));
            // Both units must sit under the first unit, with B0175 holding only the code before
            // the '*' of "110*国有企业".
            EXPECT_EQ(lower.count(S("select count(*) from org_unit where Parent_ID='%1' and unit_code in "
                                    "('100001011','100001012') and B0175='110'").arg(LowerUnit1)),
                      2);
            // The frame's tree shows the imported units once the frame is entered again.
            s.open<TFrameMainUnit>("actUnit");
            // childNamed searches the children of the given node for the name in column 0. The
            // frame was entered again just above because its tree shows the imported units only
            // then.
            TreeListNode *imported = day::childNamed(day::findNode(s.model(), 3, LowerUnit1), 0, S("一分厂车间"));
            ASSERT_TRUE(imported) << "the imported unit is not in the unit tree";
            s.tree()->SetFocusedNode(imported);
            day::shot(&s.main(), 2, "units");
        }))
        return;

    // ---- 3: a new person table with four fields and a grid page over it ----
    const QString tableName = S("奖惩记录");
    const QString pageName = S("奖惩");
    QString tableID;
    QStringList fieldIDs;
    if (!step("3 metadata designer (TFrameBackConfig, TFormAddBackConfig)", [&] {
            auto *d = s.open<TFrameBackConfig>("actBackConfig");
            TreeListModel *m = s.model();
            // Top-level node 0 holds the tables and node 1 the pages, as the steps below use them;
            // anything fewer than two nodes ends the step.
            ASSERT_GE(m->topLevelCount(), 2);
            s.tree()->SetFocusedNode(m->topLevelNode(0));
            // Replaces the designer's own exec() of the dialog. The hook must call show() itself,
            // because the kind's tab is only set up by showing the dialog.
            d->RunMetadataDialog = [&](TFormAddBackConfig &D) {
                D.show(); // as exec() shows it: the kind's tab
                D.edtName->setText(tableName);
                D.cbTableType->setCurrentIndex(0);
                D.ceUseble->setChecked(true);
                D.btnSave->click();
            };
            d->btnNewTable->click();
            TreeListNode *table = day::childNamed(s.model()->topLevelNode(0), 0, tableName);
            ASSERT_TRUE(table) << "the new table is not in the designer's tree";
            // Column 1 of a table node carries the table ID. It is used later as the database
            // table name (in lower case) and as the page items' source.
            tableID = table->text(1);
            ASSERT_FALSE(tableID.isEmpty());

            // One field to add through the dialog. kind is the row of the dialog's kind list;
            // dicID and dicText are set only for a dictionary field.
            struct NewField
            {
                const char *name;
                int kind; // row of the dialog's kind list
                const char *dicID;
                const char *dicText;
            };
            // The order matters: fieldIDs is filled in this order, and later steps use index 0 for
            // the text, 1 for the date, 2 for the dictionary and 3 for the decimal field.
            const NewField fields[] = {{"事由", 0, nullptr, nullptr},
                                       {"奖惩日期", 2, nullptr, nullptr},
                                       {"奖惩级别", 0, "XL", "学历"},
                                       {"奖金", 5, nullptr, nullptr}};
            for (const NewField &f : fields) {
                SCOPED_TRACE(f.name);
                // The table node is found again by its ID in column 1 on every pass, because
                // adding a field can rebuild the tree, and a node pointer from an earlier pass may
                // no longer be valid.
                TreeListNode *t = day::childNamed(s.model()->topLevelNode(0), 1, tableID);
                ASSERT_TRUE(t);
                s.tree()->SetFocusedNode(t);
                // The hook captures f by reference. That is valid only because
                // btnNewField->click() runs the dialog synchronously within this loop iteration.
                d->RunMetadataDialog = [&](TFormAddBackConfig &D) {
                D.show(); // as exec() shows it: the kind's tab
                    D.edtFName->setText(S(f.name));
                    D.edtFType->setCurrentIndex(f.kind);
                    if (f.dicID)
                        D.SetFieldDictionary(S(f.dicID), S(f.dicText)); // what the dictionary picker leaves
                    D.edtFuseable->setChecked(true);
                    D.btnSave->click();
                    // Saved must be 1 after one save. A field the dialog refused would leave it at
                    // 0, and the field count below would come out short.
                    EXPECT_EQ(D.Saved, 1);
                };
                d->btnNewField->click();
            }
            TreeListNode *t = day::childNamed(s.model()->topLevelNode(0), 1, tableID);
            ASSERT_TRUE(t);
            // The new table must have exactly the four added fields. Column 2 of each child
            // carries the field ID that becomes the database column name.
            ASSERT_EQ(t->childCount(), 4);
            for (int i = 0; i < t->childCount(); ++i)
                fieldIDs << t->child(i)->text(2);

            // The page, then its items: every field of the new table.
            s.tree()->SetFocusedNode(s.model()->topLevelNode(1));
            d->RunMetadataDialog = [&](TFormAddBackConfig &D) {
                D.show(); // as exec() shows it: the kind's tab
                D.edtSFName->setText(pageName);
                D.btnSave->click();
            };
            d->btnNewPage->click();
            TreeListNode *page = day::childNamed(s.model()->topLevelNode(1), 0, pageName);
            ASSERT_TRUE(page) << "the new page is not in the designer's tree";
            s.tree()->SetFocusedNode(page);
            // The page items can come from any source table. The row whose Qt::UserRole + 1 data
            // equals tableID is chosen, and if several rows matched, the last one would win.
            int entry = -1;
            for (int i = 0; i < d->SourceTables->rowCount(); ++i)
                if (d->SourceTables->item(i)->data(Qt::UserRole + 1).toString() == tableID)
                    entry = i;
            ASSERT_GE(entry, 0) << "the new table is no source of the page items";
            // The combo index and the choice handler are both set here; the handler fills the list
            // of items that AddAllItemsClick then moves onto the page.
            d->cbSourcePageInfo->setCurrentIndex(entry);
            d->SourceTableChosen(entry);
            d->AddAllItemsClick();
            // Two confirmations are answered yes before the save, which can ask more than once for
            // a new page.
            rec.answers = {true, true};
            d->btnSavePageItems->click();
            expectNoErrors();
        }))
        return;
    if (!step("3 metadata designer: the table in the database", [&] {
            // Each field ID must be a column of the table in the lower installation's current
            // database. The table name is compared in lower case, the case the designer's table is
            // found under.
            for (const QString &f : fieldIDs)
                EXPECT_EQ(lower.count(S("select count(*) from information_schema.COLUMNS where TABLE_SCHEMA=database() "
                                        "and TABLE_NAME='%1' and COLUMN_NAME='%2'")
                                          .arg(tableID.toLower(), f)),
                          1)
                    << f.toStdString();
            // All four fields must be items of the new page with the new table as their source;
            // the join ties the items to the page through its pageCode.
            EXPECT_EQ(lower.count(S("select count(*) from xslistnation n join xspagenation p on p.pageCode=n.pagecode "
                                    "where p.pageName='%1' and n.tableID='%2'")
                                      .arg(pageName, tableID)),
                      4);
            // The designer on the new page, the new table opened above it.
            TreeListNode *table = day::childNamed(s.model()->topLevelNode(0), 1, tableID);
            ASSERT_TRUE(table && table->childCount() > 0);
            s.tree()->SetFocusedNode(table->child(0));
            s.tree()->SetFocusedNode(day::childNamed(s.model()->topLevelNode(1), 0, pageName));
            day::shot(&s.main(), 3, "designer");
        }))
        return;

    // ---- 4: persons through the record dialog ----
    const QString pageCode =
        lower.text(S("select pageCode from xspagenation where pageName='%1'").arg(pageName));
    // Reads the ID of a page item for a field through count(), which returns the first value of
    // the query. day::control finds the record dialog's control by that ID, so a missing item
    // gives no control.
    auto tagOf = [&](const QString &Page, const QString &FieldID) {
        return lower.count(S("select ID from xslistnation where pagecode='%1' and fieldID='%2'").arg(Page, FieldID));
    };
    // The page code of the basic information page, where the name, sex and ID-number fields are
    // found.
    const QString basic = S("0000000001");
    if (!step("4 person editor: three persons (TFramePersonEdit, TFormPersonModify)", [&] {
            auto *p = s.open<TFramePersonEdit>("actPersonEdit");
            TreeListNode *top = day::findNode(s.model(), 3, LowerTop);
            ASSERT_TRUE(top) << "the top unit is not in the unit tree";
            s.tree()->SetFocusedNode(top);
            // Replaces the dictionary picker. Only the sex dictionary XB gets a value (code 1 with
            // its text), and 1 is returned for every dictionary.
            p->PageControls()->ChooseItem = [](const QString &DicID, QWidget *Edit) {
                // The dictionary picker's choice: the first item ("男" of XB).
                if (DicID == QLatin1String("XB"))
                    SetDicControl(Edit, S("1"), S("男"));
                return 1;
            };
            const QString photo = photoFile("photo.jpg", QColor(30, 120, 200));
            // Replaces the picture file dialog, so the photo block's load button reads the JPEG
            // made above.
            p->PageControls()->ChoosePictureFile = [&](QWidget *, const QString &) { return photo; };
            p->pcPerson->setCurrentIndex(0);

            struct NewPerson
            {
                const char *name;
                const char *idNumber;
                const char *wrongIdNumber; // typed first, refused by the format rule
                bool photo;
            };
            // 张明 gets the photo. 李华 first has a 14-digit ID number typed, which the format rule
            // must refuse before the 18-digit one is saved. 王芳 has no ID number at all, so an
            // empty value must be accepted.
            const NewPerson persons[] = {{"张明", "110101198001010011", nullptr, true},
                                         {"李华", "110101198502020022", "11010119850202", false},
                                         {"王芳", "", nullptr, false}};
            for (const NewPerson &person : persons) {
                SCOPED_TRACE(person.name);
                bool refused = false;
                // Runs inside the record dialog that btnPageAdd opens. The references to person
                // and refused stay valid because click() returns only after the dialog is done.
                p->RunRecordDialog = [&](TFormPersonModify &D) {
                D.show();
                    ASSERT_TRUE(day::control<QLineEdit>(D.sbPerson, tagOf(basic, S("A0101"))));
                    day::control<QLineEdit>(D.sbPerson, tagOf(basic, S("A0101")))->setText(S(person.name));
                    auto *sex = day::control<TFieldDicEdit>(D.sbPerson, tagOf(basic, S("A0102")));
                    ASSERT_TRUE(sex);
                    // Triggering the edit's button calls the ChooseItem hook above, which fills
                    // the sex.
                    sex->Button()->trigger();
                    auto *id = day::control<QLineEdit>(D.sbPerson, tagOf(basic, S("A0105")));
                    ASSERT_TRUE(id);
                    if (person.photo) {
                        QPushButton *load = nullptr;
                        // The photo block's load button is found by its caption; if several
                        // buttons carried that caption, the last one found would be used.
                        for (QPushButton *b : D.sbPerson->findChildren<QPushButton *>())
                            if (b->text() == S("加载"))
                                load = b;
                        ASSERT_TRUE(load) << "the photo block has no load button";
                        load->click();
                    }
                    if (person.wrongIdNumber) {
                        id->setText(S(person.wrongIdNumber));
                        rec.clear();
                        D.btnOKClick();
                        // A refusal means that nothing was saved and that at least one message was
                        // shown. rec was cleared just before, so only this attempt's messages
                        // count.
                        refused = D.Saved == 0 && !rec.messages.isEmpty();
                    }
                    id->setText(S(person.idNumber));
                    D.btnOKClick();
                    EXPECT_EQ(D.Saved, 1);
                };
                p->btnPageAdd->click();
                if (person.wrongIdNumber) {
                    EXPECT_TRUE(refused) << "the broken ID-number rule was not refused";
                }
                // Exactly one row per name, so a record that was saved twice would also fail here.
                EXPECT_EQ(lower.count(S("select count(*) from a01 where A0101='%1'").arg(S(person.name))), 1);
            }
            EXPECT_EQ(p->PersonList()->topLevelCount(), 3);
            // 张明's picture must be stored with content of non-zero length, joined to his person
            // row.
            EXPECT_EQ(lower.count(S("select count(*) from xspictures p join a01 a on a.personID=p.personID "
                                    "where a.A0101='张明' and length(p.pictureContext)>0")),
                      1);
            // The refused number must not have been kept: the second, valid number is stored.
            EXPECT_EQ(lower.text(S("select A0105 from a01 where A0101='李华'")), S("110101198502020022"));
        }))
        return;

    // Grid rows on the new page: two for 张明 (one is deleted later), one for 李华.
    const QString gridTable = tableID.toLower();
    if (!step("4 person editor: grid rows on the new page (TFramePersonEdit, TFormPersonModify)", [&] {
            auto *p = s.open<TFramePersonEdit>("actPersonEdit");
            // Only the dictionary XL is answered, with code 21, so the dictionary field of each
            // grid row gets that code.
            p->PageControls()->ChooseItem = [](const QString &DicID, QWidget *Edit) {
                if (DicID == QLatin1String("XL"))
                    SetDicControl(Edit, S("21"), S("大学本科"));
                return 1;
            };
            int tab = -1;
            // The tab of the new page is found by its caption. If two tabs shared the caption, the
            // last one would be used.
            for (int i = 0; i < p->pcPerson->count(); ++i)
                if (p->pcPerson->tabText(i) == pageName)
                    tab = i;
            ASSERT_GE(tab, 0) << "the person editor shows no tab for the new page";
            struct Row
            {
                const char *person;
                const char *reason;
                const char *date;
                const char *amount;
            };
            // 张明 gets two rows, so a row can be deleted later and one still remain. 1200.50 checks
            // that the decimal field keeps its two places.
            const Row rows[] = {{"张明", "年度先进", "2026-03-01", "1200.50"},
                                {"张明", "季度表彰", "2026-06-30", "300"},
                                {"李华", "岗位能手", "2026-05-04", "800"}};
            for (const Row &r : rows) {
                SCOPED_TRACE(r.reason);
                // The person is selected before the tab is switched, so the grid and the record
                // dialog refer to that person.
                const int row = day::personRow(p, S(r.person));
                ASSERT_GE(row, 0);
                day::clickPerson(p, row);
                p->pcPerson->setCurrentIndex(tab);
                p->RunRecordDialog = [&](TFormPersonModify &D) {
                D.show();
                    auto *reason = day::control<QLineEdit>(D.sbPerson, tagOf(pageCode, fieldIDs.at(0)));
                    auto *date = day::control<TFieldDateEdit>(D.sbPerson, tagOf(pageCode, fieldIDs.at(1)));
                    auto *level = day::control<TFieldDicEdit>(D.sbPerson, tagOf(pageCode, fieldIDs.at(2)));
                    auto *amount = day::control<QLineEdit>(D.sbPerson, tagOf(pageCode, fieldIDs.at(3)));
                    ASSERT_TRUE(reason) << "no control for the text field";
                    ASSERT_TRUE(date) << "no control for the date field";
                    ASSERT_TRUE(level) << "no control for the dictionary field";
                    ASSERT_TRUE(amount) << "no control for the decimal field";
                    reason->setText(S(r.reason));
                    date->setText(S(r.date));
                    level->Button()->trigger();
                    amount->setText(S(r.amount));
                    D.btnOKClick();
                    EXPECT_EQ(D.Saved, 1);
                };
                p->btnPageAdd->click();
            }
            // Three grid rows in all, one per entry above.
            EXPECT_EQ(lower.count(S("select count(*) from %1").arg(gridTable)), 3);
            // Read through a char cast, so the comparison sees the stored decimal text "1200.50"
            // rather than a rounded floating-point value.
            EXPECT_EQ(lower.text(S("select cast(%1 as char) from %2 where %3='年度先进'").arg(fieldIDs.at(3), gridTable, fieldIDs.at(0))),
                      S("1200.50"));
            EXPECT_EQ(lower.text(S("select %1 from %2 where %3='年度先进'").arg(fieldIDs.at(2), gridTable, fieldIDs.at(0))),
                      S("21"));
            // The last person clicked in the loop is 李华, so the grid shows only his single row.
            EXPECT_EQ(p->Grid(tab)->topLevelCount(), 1); // 李华's row is shown
        }))
        return;

    if (!step("4 person import from the generated template (TformImportUnitFromExcel, TformPersonExcelModel)", [&] {
            auto *p = s.open<TFramePersonEdit>("actPersonEdit");
            // Focusing another unit and then the top unit again makes the person list reload for
            // the top unit; later steps repeat this pair for the same reason.
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerUnit1));
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
            const QString templateFile = work.filePath(S("template.xlsx"));
            const QString filled = work.filePath(S("persons.xlsx"));
            bool ran = false;
            // Replaces the frame's import window. The wizard is built here for the unit and
            // organisation the frame passes in, and ran proves that the button reached it.
            p->OpenImportPersons = [&](const QString &UnitID, const QString &OrgID) {
                ran = true;
                TformImportUnitFromExcel wizard(UnitID, OrgID, p);
                wizard.InitWizard();
                // The template link writes the workbook the operator fills.
                wizard.ChooseSaveFile = [&](const QString &, const QString &, const QString &) { return templateFile; };
                wizard.lblTemplateClick();
                ASSERT_TRUE(QFile::exists(templateFile)) << "no template was written";
                {
                    TExcelApplication x;
                    TExcelWorkbook &b = x.WorkBooks().Open(templateFile);
                    // Rows of the basic sheet: a row number, the name and the sex as "code|text".
                    // The grid sheet's rows refer to a person by that number.
                    b.WorkSheets(S("基本信息")).Cells(2, 1).SetValues({{S("1"), S("赵强"), S("1|男")}});
                    b.WorkSheets(S("基本信息")).Cells(3, 1).SetValues({{S("2"), S("钱丽"), S("2|女")}});
                    // Row number 2 refers to 钱丽, so the check further down expects her, not 赵强, to
                    // own the imported grid row.
                    b.WorkSheets(pageName).Cells(2, 1).SetValues({{S("2"), S("技能竞赛"), S("2026-04-01")}});
                    b.SaveAs(filled);
                    x.Quit();
                }
                wizard.ChooseFiles = [&](const QString &, const QString &, const QString &) {
                    return QStringList{filled};
                };
                wizard.btnSelectClick();
                // The first Next must lead to the file selection page, and the second runs the
                // import. Importing() must be false afterwards.
                wizard.btnNextClick();
                ASSERT_EQ(wizard.Notebook->currentWidget(), wizard.nbSelect);
                wizard.btnNextClick();
                EXPECT_FALSE(wizard.Importing());
                QStringList log;
                for (int i = 0; i < wizard.lvLog->topLevelItemCount(); ++i)
                    log << wizard.lvLog->topLevelItem(i)->text(1);
                // The wizard's log goes into the trace, so a failed count below shows why a row
                // was skipped.
                SCOPED_TRACE(log.join(u'\n').toStdString());
                EXPECT_EQ(lower.count(S("select count(*) from a01 where A0101 in ('赵强','钱丽')")), 2);
            };
            p->buttonImportPerson->click();
            ASSERT_TRUE(ran) << "the import button opened no wizard";
            // Three persons typed earlier plus the two imported.
            EXPECT_EQ(lower.count(S("select count(*) from a01")), 5);
            EXPECT_EQ(lower.text(S("select A0102 from a01 where A0101='钱丽'")), S("2"));
            // The grid row must belong to 钱丽, matched by both personID and parentID.
            EXPECT_EQ(lower.count(S("select count(*) from %1 g join a01 a on a.personID=g.personID and "
                                    "a.parentID=g.parentID where a.A0101='钱丽' and g.%2='技能竞赛'")
                                      .arg(gridTable, fieldIDs.at(0))),
                      1);
            // The list shows them once the unit is chosen again.
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerUnit1));
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
            EXPECT_EQ(p->PersonList()->topLevelCount(), 5);
        }))
        return;

    if (!step("4 person transfer to the organisation (TFramePersonEdit, TFormChangeUnit)", [&] {
            auto *p = s.open<TFramePersonEdit>("actPersonEdit");
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerUnit1));
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
            TreeListModel *list = p->PersonList();
            const int row = day::personRow(p, S("王芳"));
            ASSERT_GE(row, 0);
            // Column 0 of the person list is the check box; only 王芳 is checked, so only she moves.
            list->setValue(list->topLevelNode(row), 0, S("1")); // the check box
            bool opened = false;
            auto seen = qvtest::onNextModal<TFormChangeUnit>([&](TFormChangeUnit *F) {
                opened = true;
                TreeListNode *org = day::findNode(F->Tree(), 3, LowerOrg);
                ASSERT_TRUE(org) << "the organisation is not in the transfer tree";
                F->SetFocusedNode(org);
                rec.answers = {true};
                // buttonCancel carries out the transfer in this dialog, since the unitID check
                // below follows only from it. One confirmation is answered yes.
                F->buttonCancel->click();
                if (F->isVisible())
                    F->reject(); // "关闭"
            });
            p->RzBitBtn3->click();
            EXPECT_TRUE(opened) << "the transfer window did not open";
            // The transfer changes only the unit: unitID becomes the organisation while parentID
            // stays the top unit.
            EXPECT_EQ(lower.text(S("select unitID from a01 where A0101='王芳'")), LowerOrg);
            EXPECT_EQ(lower.text(S("select parentID from a01 where A0101='王芳'")), LowerTop);
        }))
        return;

    if (!step("4 grid row deleted (TFramePersonEdit)", [&] {
            auto *p = s.open<TFramePersonEdit>("actPersonEdit");
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerUnit1));
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
            const int row = day::personRow(p, S("张明"));
            ASSERT_GE(row, 0);
            day::clickPerson(p, row);
            int tab = -1;
            for (int i = 0; i < p->pcPerson->count(); ++i)
                if (p->pcPerson->tabText(i) == pageName)
                    tab = i;
            ASSERT_GE(tab, 0);
            p->pcPerson->setCurrentIndex(tab);
            // Both of 张明's rows must show before one is deleted.
            ASSERT_EQ(p->Grid(tab)->topLevelCount(), 2);
            QTreeView *view = p->GridView(tab);
            // The second row of the grid is selected, so one of his two rows is deleted and the
            // other remains.
            view->setCurrentIndex(p->Grid(tab)->index(1, 0));
            rec.answers = {true};
            p->btnPageDelete->click();
            EXPECT_TRUE(shown(S("删除成功")));
            EXPECT_EQ(p->Grid(tab)->topLevelCount(), 1);
            // Three typed rows plus the imported one, minus the one deleted here.
            EXPECT_EQ(lower.count(S("select count(*) from %1").arg(gridTable)), 3); // 2 + 1 imported
            day::shot(&s.main(), 4, "persons");
        }))
        return;

    // ---- 5: statistics over the new table ----
    QString searcherKey;
    if (!step("5 searcher configuration (TformQueryConfig)", [&] {
            auto *q = s.open<TformQueryConfig>("actQueryConfigSet");
            q->RzBitBtn4Click();
            q->edtName->setText(S("奖惩查询"));
            ChooseQueryField(*q, pageName, S("事由"));
            q->RzBitBtn3Click();
            ShowQueryFields(*q, S("基本信息"), {S("姓名")});
            ShowQueryFields(*q, pageName, {S("事由"), S("奖金")});
            q->btnSaveConClick();
            EXPECT_EQ(rec.lastText(), S("保存成功"));
            // The key of the saved searcher, used by the next step to find it in the tree's column
            // 1.
            searcherKey = q->CurQryInfo.QueryID;
            ASSERT_FALSE(searcherKey.isEmpty());
        }))
        return;
    if (!step("5 searcher run (TframeQuery)", [&] {
            auto *q = s.open<TframeQuery>("actQueryConfig");
            TreeListNode *n = day::findNode(s.model(), 1, searcherKey);
            ASSERT_TRUE(n) << "the searcher is not listed";
            s.tree()->SetFocusedNode(n);
            // The editor of condition 0, which holds the 事由 condition chosen above.
            auto *value = qobject_cast<QLineEdit *>(TConditionEditors::ConditionEditor(q->sbQuery, 0));
            ASSERT_TRUE(value) << "the searcher's condition has no editor";
            value->setText(S("岗位能手"));
            q->buttonQueryClick();
            expectNoErrors();
            QStringList names;
            // Row 1 of sheet 0 is skipped as the header. Every cell from row 2 on is collected, so
            // the person's name is found whatever column it lands in.
            for (int r = 2; r <= q->Cell1.GetRows(0); ++r)
                for (int c = 1; c <= q->Cell1.GetCols(0); ++c)
                    names << q->Cell1.GetCellString(c, r, 0);
            EXPECT_TRUE(names.contains(S("李华"))) << names.join(u',').toStdString();
            EXPECT_FALSE(names.contains(S("张明"))) << names.join(u',').toStdString();
        }))
        return;

    // Records what the report windows do instead of showing dialogs: the export's boxes, the shown
    // report captions and the print jobs with their PDFs. The complex query, chart and print steps
    // share it.
    reportpreviewtest::RecordingHooks reportHooks;
    const QString exported = work.filePath(S("query.xlsx"));
    if (!step("5 complex query and its export (TFrameComplexQuery)", [&] {
            auto *q = s.open<TFrameComplexQuery>("actComplexQuery");
            q->RzBitBtn4Click();
            ChooseQueryField(*q, pageName, S("奖金"));
            q->cbSign->setCurrentText(S("大于等于"));
            auto *value = qobject_cast<QLineEdit *>(q->ValueEditor());
            ASSERT_TRUE(value);
            value->setText(S("100"));
            q->RzBitBtn3Click();
            ShowQueryFields(*q, S("基本信息"), {S("姓名")});
            ShowQueryFields(*q, pageName, {S("事由"), S("奖金")});
            q->btnOKClick();
            expectNoErrors();
            // 奖金 ≥ 100 leaves two rows: 张明's 1200.50 and 李华's 800. His other row was deleted, and
            // the imported row for 钱丽 has no amount.
            EXPECT_EQ(q->labCount->text(), S("共有记录2条"));
            reportHooks.exportName = exported;
            q->btnOutExcelClick();
            ASSERT_FALSE(reportHooks.boxes.isEmpty());
            EXPECT_EQ(reportHooks.boxes.last(), S("数据导出成功！"));
            // Read back: both persons and both amounts.
            TExcelApplication x;
            TExcelWorkbook &b = x.WorkBooks().Open(exported);
            QStringList cells;
            TExcelWorksheet sheet = b.Sheets(1);
            // A fixed block of 12 rows and 8 columns is read, which covers the header and the two
            // result rows for the check below.
            for (int r = 1; r <= 12; ++r)
                for (int c = 1; c <= 8; ++c)
                    cells << sheet.Cells(r, c).Value();
            x.Quit();
            // The amount 800 comes back from the workbook as "800.00", in the decimal field's two
            // places.
            for (const char *t : {"张明", "李华", "年度先进", "岗位能手", "1200.50", "800.00"})
                EXPECT_TRUE(cells.contains(S(t))) << t << " not in " << cells.join(u',').toStdString();
        }))
        return;

    const QString chartFile = work.filePath(S("chart.png"));
    if (!step("5 chart of the exported result (TformChart, TformChartClass)", [&] {
            bool opened = false;
            auto seen = qvtest::onNextModal<TformChart>([&](TformChart *F) {
                opened = true;
                TChartPrompts prompts = TChartPrompts::Dialogs();
                // Replaces the open dialog with the exported workbook; any message from the picker
                // fails the step.
                prompts.OpenFileName = [&](QWidget *, const QString &, const QString &) { return exported; };
                prompts.Inform = [&](QWidget *, const QString &, const QString &Text, bool) {
                    ADD_FAILURE() << "chart picker: " << Text.toStdString();
                };
                F->SetPrompts(prompts);
                // Replaces the picker's own chart window. This opener builds the chart from the
                // picked matrix, shows it for the screenshot and saves the PNG through btnExport
                // into chartFile.
                F->SetChartOpener([&](int Mode, const QString &Title, const TChartMatrix &Source, int Item) {
                    TformChartClass chart;
                    TChartPrompts saves = TChartPrompts::Dialogs();
                    saves.SaveFileName = [&](QWidget *, const QString &, const QString &) { return chartFile; };
                    saves.Inform = [&](QWidget *, const QString &, const QString &Text, bool) {
                        ADD_FAILURE() << "chart window: " << Text.toStdString();
                    };
                    chart.SetPrompts(saves);
                    chart.Mode = Mode;
                    chart.Title = Title;
                    chart.Source = Source;
                    chart.SourceItem = Item;
                    chart.Prepare();
                    chart.show();
                    QCoreApplication::processEvents();
                    day::shot(&chart, 5, "chart");
                    chart.btnExport->click();
                });
                F->RzBitBtn3->click();
                ASSERT_GT(F->RowList()->Count(), 0) << "the exported workbook gave no rows";
                // Only the rows of 张明 and 李华 and the 奖金 column are checked; the counts below
                // confirm that the captions matched exactly.
                for (int i = 0; i < F->RowList()->Count(); ++i)
                    F->RowList()->SetChecked(i, F->RowList()->Caption(i) == S("张明") || F->RowList()->Caption(i) == S("李华"));
                for (int i = 0; i < F->ColList()->Count(); ++i)
                    F->ColList()->SetChecked(i, F->ColList()->Caption(i) == S("奖金"));
                ASSERT_EQ(F->RowList()->CheckedCount(), 2);
                ASSERT_EQ(F->ColList()->CheckedCount(), 1);
                F->edtTitle->setText(S("奖金"));
                // The PNG checked after the action is written only by btnExport inside the opener,
                // so this button must reach the opener.
                F->FlatSpeedButton5->click();
                if (F->isVisible())
                    F->reject(); // "关闭"
            });
            s.action("actPictureShow")->trigger();
            ASSERT_TRUE(opened) << "the chart picker did not open";
            const QImage png(chartFile);
            EXPECT_FALSE(png.isNull()) << "no PNG was saved";
        }))
        return;

    if (!step("5 person report and batch print (TFramePersonEdit, TFormReportPreview)", [&] {
            auto *p = s.open<TFramePersonEdit>("actPersonEdit");
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerUnit1));
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
            TreeListModel *list = p->PersonList();
            ASSERT_GT(list->topLevelCount(), 0);
            day::clickPerson(p, 0);
            reportHooks.shownCaptions.clear();
            reportHooks.pdfDir = work.path();
            p->RzBitBtn1->click();
            // The report button shows exactly one report preview for the clicked person.
            EXPECT_EQ(reportHooks.shownCaptions.size(), 1) << "the person report was not shown";
            // Every listed person is checked, so the batch print below must make one job for each
            // of them.
            for (int i = 0; i < list->topLevelCount(); ++i)
                list->setValue(list->topLevelNode(i), 0, S("1"));
            ASSERT_GE(p->cbModuleReportInfo->count(), 1);
            p->cbModuleReportInfo->setCurrentIndex(0);
            reportHooks.prints.clear();
            rec.answers = {true};
            p->RzBitBtn2->click();
            // One print job per listed person, and each must have written a PDF file that starts
            // with the PDF signature.
            EXPECT_EQ(reportHooks.prints.size(), list->topLevelCount());
            for (const auto &job : reportHooks.prints) {
                QFile pdf(job.pdf);
                ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << "no PDF for a person";
                EXPECT_TRUE(pdf.read(4) == "%PDF");
            }
        }))
        return;

    // ---- 6: exchange files of the lower installation ----
    const QString fullPackage = work.filePath(S("full.dps"));
    const QString incPackage = work.filePath(S("inc.dps"));
    const QString personFile = work.filePath(S("persons.psn"));
    const QString structureFile = work.filePath(S("structure.PRP"));
    const QString topName = lower.text(S("select unit_name from org_unit where Unit_ID='%1'").arg(LowerTop));
    // Queued answers for the file dialogs: saves and opens are appended just before the button
    // that asks for a file, and openMany gives a multi-file choice.
    day::FileAnswers files;
    // "导出单位人员信息": a .dps of the top unit with the units below it.
    auto exportUnit = [&](const QString &File, bool Incremental) {
        // Selects the top unit in the export dialog's tree, queues the package's file name, and
        // exports with cbAll set. cbEdit chooses an incremental package.
        auto seen = qvtest::onNextModal<TformAllExportPerson>([&](TformAllExportPerson *F) {
            TreeListNode *top = day::findNode(F->Tree(), 3, LowerTop);
            ASSERT_TRUE(top) << "the top unit is not in the export dialog's tree";
            F->tvSelectUnitClick(top);
            files.saves << File;
            F->buttonSelectFileClick();
            // After choosing, the dialog's field shows only the file name of the path queued
            // above.
            ASSERT_EQ(F->editFileName->text(), QFileInfo(File).fileName());
            F->cbAll->setChecked(true);
            F->cbEdit->setChecked(Incremental);
            // buttonCancelClick runs the export here, as the completion text in reInfo then shows.
            F->buttonCancelClick();
            EXPECT_TRUE(F->reInfo->toPlainText().contains(S("导出单位数据完成!"))) << F->reInfo->toPlainText().toStdString();
            if (Incremental)
                day::shot(F, 6, "export");
            if (F->isVisible())
                F->reject();
        });
        s.action("actPersonExport")->trigger();
        ASSERT_TRUE(*seen) << "the unit export dialog did not open";
        EXPECT_GT(QFileInfo(File).size(), 0);
    };
    if (!step("6 full data package (TformAllExportPerson)", [&] { exportUnit(fullPackage, false); }))
        return;
    // Changes only 李华's grid row, so the incremental package has a change to carry.
    if (!step("6 a change on the new grid page only (TFramePersonEdit, TFormPersonModify)", [&] {
            auto *p = s.open<TFramePersonEdit>("actPersonEdit");
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerUnit1));
            s.tree()->SetFocusedNode(day::findNode(s.model(), 3, LowerTop));
            const int row = day::personRow(p, S("李华"));
            ASSERT_GE(row, 0);
            day::clickPerson(p, row);
            int tab = -1;
            for (int i = 0; i < p->pcPerson->count(); ++i)
                if (p->pcPerson->tabText(i) == pageName)
                    tab = i;
            ASSERT_GE(tab, 0);
            p->pcPerson->setCurrentIndex(tab);
            ASSERT_EQ(p->Grid(tab)->topLevelCount(), 1);
            p->GridView(tab)->setCurrentIndex(p->Grid(tab)->index(0, 0));
            p->RunRecordDialog = [&](TFormPersonModify &D) {
                D.show();
                auto *amount = day::control<QLineEdit>(D.sbPerson, tagOf(pageCode, fieldIDs.at(3)));
                ASSERT_TRUE(amount);
                amount->setText(S("950"));
                D.btnOKClick();
                EXPECT_EQ(D.Saved, 1);
            };
            p->btnPageModify->click();
            // The changed amount is read back as "950.00", in the field's two decimal places.
            EXPECT_EQ(lower.text(S("select cast(%1 as char) from %2 where %3='岗位能手'").arg(fieldIDs.at(3), gridTable, fieldIDs.at(0))),
                      S("950.00"));
        }))
        return;
    if (!step("6 incremental package (TformAllExportPerson)", [&] {
            exportUnit(incPackage, true);
            // A full package marks nothing: every row was still unsent, went, and is marked now.
            EXPECT_EQ(lower.count(S("select count(*) from %1 where ifnull(flag1,0)<>1").arg(gridTable)), 0);
            // The incremental export leaves no person row unflagged in the lower installation.
            EXPECT_EQ(lower.count(S("select count(*) from a01 where ifnull(flag1,0)<>1")), 0);
        }))
        return;
    if (!step("6 person file (TformExportPerson)", [&] {
            auto seen = qvtest::onNextModal<TformExportPerson>([&](TformExportPerson *F) {
                // What the unit picker hands back for the top unit.
                F->SelectUnit = [&](const QString &, TNodeData &Data, QWidget *) {
                    Data.UnitID = LowerTop;
                    Data.UnitName = topName;
                    Data.OrgID.clear();
                    Data.OrgName.clear();
                    return true;
                };
                F->buttonUnitClick();
                // The list must fill once the unit is chosen, or the file would hold no persons.
                EXPECT_GT(F->List()->nodeCount(), 0);
                files.saves << personFile;
                F->buttonSelectFileClick();
                rec.clear();
                F->buttonCancelClick();
                EXPECT_TRUE(shown(S("导出人员信息完成!")));
                if (F->isVisible())
                    F->reject();
            });
            s.action("actExportToWeb")->trigger();
            ASSERT_TRUE(*seen) << "the person file dialog did not open";
            EXPECT_GT(QFileInfo(personFile).size(), 0);
        }))
        return;
    // Mode 0 exports the table structure to structureFile, answering one confirmation. Mode 1
    // reads it back and answers two. The Run parameter lets step 7 use the higher installation's
    // session.
    auto structureDialog = [&](day::Session &Run, const char *Action, int Mode) {
        auto seen = qvtest::onNextModal<TFormIEPersonReport>([&](TFormIEPersonReport *F) {
            EXPECT_EQ(F->Mode, Mode);
            rec.clear();
            if (Mode == 0) {
                files.saves << structureFile;
                F->editSaveFileButtonClick();
                rec.answers = {true};
                F->btnBKClick();
            } else {
                files.opens << structureFile;
                F->editSelectNameButtonClick();
                rec.answers = {true, true};
                F->BtnREClick();
            }
            expectNoErrors();
            if (F->isVisible())
                F->reject();
        });
        Run.action(Action)->trigger();
        ASSERT_TRUE(*seen) << "the table-structure dialog did not open";
    };
    if (!step("6 table-structure file (TFormIEPersonReport)", [&] {
            structureDialog(s, "actIDPersonReport", 0);
            EXPECT_GT(QFileInfo(structureFile).size(), 0);
        }))
        return;

    // What the higher installation must hold afterwards, read now.
    const QString personsSql = S("select personID, A0101, A0102, ifnull(A0105,'') from a01 where parentID='%1' "
                                 "order by personID").arg(LowerTop);
    // Grid rows are compared by their own IDs and person keys, because a data package keeps them.
    // The amount is cast to char so both sides compare the same text.
    const QString gridSql = S("select ID, personID, %1, ifnull(cast(%2 as char),'') from %3 order by ID")
                                .arg(fieldIDs.at(0), fieldIDs.at(3), gridTable);
    // Photos are compared by name and by an md5 of the picture content, because a person file
    // gives the received persons new keys.
    const QString photoSql = S("select a.A0101, md5(p.pictureContext) from xspictures p join a01 a on "
                               "a.personID=p.personID and a.parentID=p.parentID where p.pictureContext is not null "
                               "and a.parentID='%1' order by a.A0101").arg(LowerTop);
    // Each row is joined with '|', in the query's order. A query that fails throws, and step()
    // turns that into a failure of the step.
    auto rows = [](const day::Installation &I, const QString &Sql) {
        QSqlQuery q(I.database());
        if (!q.exec(Sql))
            throw std::runtime_error(Sql.toStdString());
        QStringList out;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i).toString();
            out << r.join(u'|');
        }
        return out;
    };
    // Read while the lower installation is still the one in use; step 7 compares the higher
    // installation's rows with these lists.
    const QStringList lowerPersons = rows(lower, personsSql);
    const QStringList lowerGrid = rows(lower, gridSql);
    const QStringList lowerPhotos = rows(lower, photoSql);
    // Closes the lower installation's run; s refers to it and must not be used after this point.
    session.reset();

    // ---- 7: the higher installation receives ----
    day::Installation higher("higher");
    // The higher installation gets its seed and fixed top key before its first session starts.
    prepareHigher(higher);
    session = std::make_unique<day::Session>(higher);
    if (!step("7 higher installation: login (TFormLogin)", [&] {
            ASSERT_TRUE(session->login(S("admin"), S("735")));
            session->main();
        }))
        return;
    if (!step("7 higher installation: the table-structure file (TFormIEPersonReport)", [&] {
            // Reading the structure file must create the new grid table in the higher
            // installation's database before any package is received.
            structureDialog(*session, "actInPersonReport", 1);
            EXPECT_EQ(higher.count(S("select count(*) from information_schema.TABLES where TABLE_SCHEMA=database() "
                                     "and TABLE_NAME='%1'").arg(gridTable)),
                      1);
        }))
        return;
    if (!step("7 higher installation: full and incremental package below its unit (TformAllImportPerson)", [&] {
            auto seen = qvtest::onNextModal<TformAllImportPerson>([&](TformAllImportPerson *F) {
                TreeListNode *top = day::findNode(F->Tree(), 3, HigherTop);
                ASSERT_TRUE(top) << "the higher unit is not in the receive dialog's tree";
                F->tvSelectUnitClick(top);
                // cbUnder and rbSelectFile choose receiving below the selected unit from chosen
                // files; both packages are chosen together.
                F->cbUnder->setChecked(true);
                F->rbSelectFile->setChecked(true);
                files.openMany = {fullPackage, incPackage};
                F->buttonSelectFileClick();
                rec.answers = {true, true, true};
                F->buttonCancelClick();
                EXPECT_TRUE(F->Received()) << F->reInfo->toPlainText().toStdString();
                // Each of the two packages must report its own completion in reInfo.
                EXPECT_EQ(F->reInfo->toPlainText().count(S("导入单位数据完成!")), 2) << F->reInfo->toPlainText().toStdString();
                if (F->isVisible())
                    F->reject();
            });
            session->action("actPersonImport")->trigger();
            ASSERT_TRUE(*seen) << "the unit receive dialog did not open";
            // The received unit keeps the lower top key in LowerLevel, and that is how it is found
            // here.
            const QString received =
                higher.text(S("select Unit_ID from org_unit where LowerLevel='%1'").arg(LowerTop));
            ASSERT_FALSE(received.isEmpty()) << "the lower top unit was not received";
            EXPECT_EQ(higher.text(S("select Parent_ID from org_unit where Unit_ID='%1'").arg(received)), HigherTop);
            // Persons come over with their keys. Only the parent changes, to the received unit, so
            // the query's parent is swapped before the rows are compared.
            QString sql = personsSql;
            sql.replace(LowerTop, received);
            EXPECT_EQ(rows(higher, sql), lowerPersons);
            // The grid rows must match the lower installation's rows exactly, including the
            // incremental change to 950.
            EXPECT_EQ(rows(higher, gridSql), lowerGrid);
        }))
        return;
    // A data package carries the person tables (types 1 and 2) alone; photos
    // travel in person files, whose receive gives the persons new keys.
    if (!step("7 higher installation: the person file with the photos (TformImportPerson)", [&] {
            auto seen = qvtest::onNextModal<TformImportPerson>([&](TformImportPerson *F) {
                F->SelectUnit = [&](const QString &, TNodeData &Data, QWidget *) {
                    Data.UnitID = HigherTop;
                    Data.UnitName = S("上级单位");
                    Data.OrgID.clear();
                    Data.OrgName.clear();
                    return true;
                };
                files.opens << personFile;
                // The file is chosen before the unit here; SelectUnit answers the higher top unit.
                F->buttonSelectFileClick();
                F->buttonUnitClick();
                rec.clear();
                F->buttonCancelClick();
                EXPECT_TRUE(F->Received()) << F->reInfo->toPlainText().toStdString();
                if (F->isVisible())
                    F->reject();
            });
            session->action("actImportFormWeb")->trigger();
            ASSERT_TRUE(*seen) << "the person file receive dialog did not open";
            QString sql = photoSql;
            sql.replace(LowerTop, HigherTop);
            // The persons of the person file sit directly under the higher top unit, so the photo
            // query's parent is swapped to HigherTop; exactly one photo, 张明's, is expected.
            EXPECT_EQ(rows(higher, sql), lowerPhotos);
            EXPECT_EQ(lowerPhotos.size(), 1);
            // The person editor of the higher unit lists them, the photo on 张明's page.
            auto *p = session->open<TFramePersonEdit>("actPersonEdit");
            const QString received =
                higher.text(S("select Unit_ID from org_unit where LowerLevel='%1'").arg(LowerTop));
            // The focus pair makes the person list reload for the higher top unit, where the
            // person file put the received persons.
            session->tree()->SetFocusedNode(day::findNode(session->model(), 3, received));
            session->tree()->SetFocusedNode(day::findNode(session->model(), 3, HigherTop));
            const int row = day::personRow(p, S("张明"));
            ASSERT_GE(row, 0) << "the higher unit's person list does not show the received person";
            day::clickPerson(p, row);
            p->pcPerson->setCurrentIndex(0);
            day::shot(&session->main(), 7, "received");
        }))
        return;
    session.reset();

    // ---- 8: the lower installation reports online ----
    session = std::make_unique<day::Session>(lower);
    if (!step("8 lower installation again: login (TFormLogin)", [&] {
            // A new session on the lower installation: the new password must still work, so the
            // change was stored and not held only in the first session.
            ASSERT_TRUE(session->login(S("admin"), newPassword));
            session->main();
        }))
        return;
    qvtest::FakeReportingServer dispatcher;
    qvtest::FakeReportingServer processing;
    // Each exchange goes to the dispatcher first, which answers with the processing server's
    // address and port. So for every answer on the processing server, the dispatcher is scripted
    // with one redirecting reply.
    auto scriptServers = [&](const QList<QByteArray> &Answers) {
        QList<qvtest::FakeReportingServer::Action> dispatch;
        QList<qvtest::FakeReportingServer::Action> answers;
        for (const QByteArray &a : Answers) {
            dispatch.append({qvtest::FakeReportingServer::dispatcherReply(S("127.0.0.1"),
                                                                          QString::number(processing.port()))});
            answers.append({a});
        }
        dispatcher.script(dispatch);
        processing.script(answers);
    };
    QList<QString> clientBoxes;
    // Collects the client's message boxes and answers each with false; the previous handler is
    // kept for restoring.
    const TClientMessageBox previousBox = SetClientMessageBox([&](const QString &Text, int) {
        clientBoxes << Text;
        return false;
    });
    // Restores the client message box handler on every way out of the test body, including the
    // early returns of failed steps.
    struct BoxRestore
    {
        TClientMessageBox box;
        ~BoxRestore() { SetClientMessageBox(box); }
    } boxRestore{previousBox};
    // Short timeouts, so a fake server that was not scripted for a request fails the step quickly.
    TClientManager::SetDefaultTimeouts(2000, 2000);
    SysVar.ServerIP = S("127.0.0.1");
    SysVar.ServerPort = QString::number(dispatcher.port());
    // Counts persons of the top unit with flag=1. It must be 0 before reporting and after the
    // refused attempt, and equal to all persons after the accepted one.
    const QString sentSql = S("select count(*) from a01 where parentID='%1' and flag=1").arg(LowerTop);
    if (!step("8 online report to the fake reporting server (TformOnlineReport)", [&] {
            const int persons = lower.count(S("select count(*) from a01 where parentID='%1'").arg(LowerTop));
            ASSERT_GT(persons, 0);
            ASSERT_EQ(lower.count(sentSql), 0);
            QByteArray serverUnits;
            {
                // The server's unit list: ten text fields of width 40 and one row, encoded and
                // carried in packet 101.
                DataPacket set;
                for (const char *name : {"unit_name", "Unit_Type_ID", "unit_code", "unit_ID", "Parent_ID",
                                         "Flag_define", "SysType", "FUserID", "FPassWord", "hasChildS"})
                    set.fields.append({QString::fromLatin1(name), DataPacket::Text, 40});
                set.rows << QVariantList{S("上报单位"), S("T"), S("C"), S("S1"), S("SP"), S("0"), S("0"), S("usr"),
                                         S("pw"), S("0")};
                QByteArray bytes;
                set.encode(&bytes);
                serverUnits = qvtest::FakeReportingServer::packet(101, {{0x01, "1"}, {0x5c, ""}, {0x60, bytes}});
            }
            // Reply 103 with -100 and the unit-not-registered text, which the upload must take as
            // a refusal.
            const QByteArray refused =
                qvtest::FakeReportingServer::packet(103, {{0x01, "-100"}, {0x5c, S("单位未登记").toUtf8()}});
            const QByteArray accepted = qvtest::FakeReportingServer::packet(103, {{0x01, "1"}});
            // The refused attempt runs first, so it must leave no person marked as sent before the
            // accepted attempt.
            for (const bool success : {false, true}) {
                SCOPED_TRACE(success ? "accepted" : "refused");
                bool opened = false;
                auto seen = qvtest::onNextModal<TformOnlineReport>([&](TformOnlineReport *F) {
                    opened = true;
                    const QList<TreeListNode *> local = F->LocalTree()->findNodes(3, LowerTop);
                    ASSERT_EQ(local.size(), 1) << "the top unit is not in the local tree";
                    F->tlUnit->setCurrentIndex(F->LocalTree()->indexOf(local.first()));
                    F->edtUserID->setText(S("user"));
                    F->edtPW->setText(S("pw"));
                    // The servers are scripted inside the window, just before btn1, so each
                    // attempt gets its own unit list and answer.
                    scriptServers({serverUnits, success ? accepted : refused});
                    F->btn1->click();
                    ASSERT_GT(F->ServerTree()->topLevelCount(), 0) << "the server's units did not arrive";
                    F->tlOnlineUnit->setCurrentIndex(F->ServerTree()->indexOf(F->ServerTree()->topLevelNode(0)));
                    // Three confirmations are answered yes before the upload starts.
                    rec.answers = {true, true, true};
                    F->btnImport->click();
                    EXPECT_EQ(F->LastOutcome(), success ? TOnlineReportUpload::Outcome::Done
                                                       : TOnlineReportUpload::Outcome::Refused)
                        << rec.lastText().toStdString();
                    if (success)
                        day::shot(F, 8, "report");
                    if (F->isVisible())
                        F->reject(); // "关闭"
                });
                session->action("actOnlineReport")->trigger();
                ASSERT_TRUE(opened) << "the online report window did not open";
                // Only the accepted attempt marks the top unit's persons as sent; the refused one
                // marks none.
                EXPECT_EQ(lower.count(sentSql), success ? persons : 0);
                if (!success)
                    rec.clear(); // the refusal's error was expected
            }
            EXPECT_FALSE(processing.requests().isEmpty());
        }))
        return;

    // ---- 9: backup, a person deleted, restore ----
    const QString archive = work.filePath(S("lower.DBJ"));
    // The backup window of the main window's action, its file chosen, its button pressed.
    auto backupWindow = [&](bool Restore) {
        // Queues the archive's path for the save or open dialog, presses backup or restore, and
        // reads Completed() before the window closes.
        bool completed = false;
        auto seen = qvtest::onNextModal<TformBak>([&](TformBak *F) {
            if (Restore) {
                files.opens << archive;
                F->editSelectNameButtonClick();
                EXPECT_EQ(F->editSelectName->text(), archive);
                F->btnRestore->click();
            } else {
                files.saves << archive;
                F->editSaveFileButtonClick();
                EXPECT_EQ(F->editSaveFile->text(), archive);
                F->btnBackup->click();
            }
            completed = F->Completed();
            if (F->isVisible())
                F->reject(); // "关闭"
        });
        session->action("actSysBackUpRestore")->trigger();
        ASSERT_TRUE(*seen) << "the backup window did not open";
        EXPECT_TRUE(completed);
        EXPECT_TRUE(shown(Restore ? S("恢复完成!") : S("备份完成!")));
        expectNoErrors();
    };
    // The persons the person editor lists for the top unit.
    auto listedPersons = [&] {
        // Opens the person editor, reloads the top unit's list with the focus pair, and returns
        // the text of every column of every row.
        auto *p = session->open<TFramePersonEdit>("actPersonEdit");
        session->tree()->SetFocusedNode(day::findNode(session->model(), 3, LowerUnit1));
        session->tree()->SetFocusedNode(day::findNode(session->model(), 3, LowerTop));
        QStringList names;
        TreeListModel *list = p->PersonList();
        for (int i = 0; i < list->topLevelCount(); ++i)
            for (int c = 0; c < list->columnCount(); ++c)
                names << list->topLevelNode(i)->text(c);
        return names;
    };
    // 张明 has the photo and a grid row: all of it goes with him and comes back.
    const QString personSql = S("select count(*) from a01 where A0101='张明'");
    // Sums 张明's grid rows and picture rows, joined on both personID and parentID; deleting him
    // must bring it to 0 and the restore must bring it back.
    const QString hisRowsSql = S("select (select count(*) from %1 g join a01 a on a.personID=g.personID and "
                                 "a.parentID=g.parentID where a.A0101='张明') + (select count(*) from xspictures p "
                                 "join a01 a on a.personID=p.personID and a.parentID=p.parentID where a.A0101='张明')")
                                   .arg(gridTable);
    QStringList beforeDelete;
    if (!step("9 backup of the lower database (TformBak)", [&] {
            // More than one of his rows must exist before the backup (his remaining grid row and
            // his photo), or the check after the delete would prove little.
            ASSERT_GT(lower.count(hisRowsSql), 1);
            backupWindow(false);
            EXPECT_GT(QFileInfo(archive).size(), 0) << "no backup file";
            // Checksums taken right after the backup; the restore must reproduce every one of
            // them.
            beforeDelete = lower.checksums();
            // More than 20 checksums, so the comparison covers the program's tables and not only a
            // few of them.
            ASSERT_GT(beforeDelete.size(), 20);
        }))
        return;
    if (!step("9 a person deleted (TFramePersonEdit)", [&] {
            auto *p = session->open<TFramePersonEdit>("actPersonEdit");
            session->tree()->SetFocusedNode(day::findNode(session->model(), 3, LowerUnit1));
            session->tree()->SetFocusedNode(day::findNode(session->model(), 3, LowerTop));
            TreeListModel *list = p->PersonList();
            const int row = day::personRow(p, S("张明"));
            ASSERT_GE(row, 0);
            list->setValue(list->topLevelNode(row), 0, S("1")); // the check box
            rec.answers = {true};
            // btnDelteList deletes the checked person from the list; one confirmation is answered
            // yes.
            p->btnDelteList->click();
            EXPECT_TRUE(shown(S("删除成功")));
            expectNoErrors();
            EXPECT_EQ(lower.count(personSql), 0);
            EXPECT_EQ(lower.count(hisRowsSql), 0);
            EXPECT_FALSE(listedPersons().contains(S("张明")));
            // The checksums must change once he is deleted, so the equality after the restore
            // shows the restore brought the data back.
            EXPECT_NE(lower.checksums(), beforeDelete);
        }))
        return;
    if (!step("9 restore (TformBak)", [&] {
            backupWindow(true);
            EXPECT_EQ(lower.count(personSql), 1);
            // Every table must be back exactly as it was at the backup, not only his row.
            EXPECT_EQ(lower.checksums(), beforeDelete) << "a table differs from the backup";
            EXPECT_TRUE(listedPersons().contains(S("张明"))) << "the person editor does not list him again";
            // His page again, with the photo.
            auto *p = dynamic_cast<TFramePersonEdit *>(session->main().CurrentFrame);
            ASSERT_TRUE(p);
            const int row = day::personRow(p, S("张明"));
            ASSERT_GE(row, 0);
            day::clickPerson(p, row);
            // Page 0 is the basic information page, where his restored photo shows.
            p->pcPerson->setCurrentIndex(0);
            day::shot(&session->main(), 9, "restored");
        }))
        return;
}

} // namespace
