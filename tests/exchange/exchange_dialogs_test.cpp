// The exchange dialogs on the test server, offscreen: the input checks of
// each dialog in order (message, focus, nothing run), the unit tree choice,
// the receive list, and files written by one schema's dialogs and received by
// another's. File dialogs are replaced by a chooser that hands back paths.

#include "MessageRecorder.h"
#include "PackageTestKit.h"
#include "TExchangeFileChooser.h"
#include "TFormIEPersonReport.h"
#include "TMySQLDataCenter.h"
#include "TPersionInfoManager.h"
#include "TPartProgressBar.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TestDb.h"
#include "TformAllExportPerson.h"
#include "TformAllImportPerson.h"
#include "TformExportPerson.h"
#include "TformImportPerson.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using packagekit::connectTo;
using packagekit::execBound;

// Converts a UTF-8 literal to QString. Every Chinese text in the tests passes through it, so each
// compares as the characters written rather than as bytes read in another encoding.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Hands back the paths queued for each kind of question and records what was asked.
class FakeChooser : public TExchangeFileChooser
{
public:
    // Installs itself as the chooser the dialogs call and keeps the one it replaced; the
    // destructor puts that one back. Being the fixture's last member, it is destroyed first, so
    // the old chooser is back before the databases and the temporary folder go.
    FakeChooser() : m_previous(SetExchangeFileChooser(this)) {}
    ~FakeChooser() override { SetExchangeFileChooser(m_previous); }

    QString SaveFile(QWidget *, const Request &What) override
    {
        asked << What;
        kinds << u("save");
        // Each save question takes the oldest queued path, so a test queues the path before the
        // click that asks; with nothing queued the answer is an empty string.
        return saves.isEmpty() ? QString() : saves.takeFirst();
    }
    QString OpenFile(QWidget *, const Request &What) override
    {
        asked << What;
        kinds << u("open");
        return opens.isEmpty() ? QString() : opens.takeFirst();
    }
    QStringList OpenFiles(QWidget *, const Request &What) override
    {
        asked << What;
        kinds << u("openMany");
        // The list is not consumed: every multi-file question gets the same list until the test
        // assigns a new one.
        return openMany;
    }
    // Records only the kind, not a Request, so after a folder question `kinds` and `asked` no
    // longer line up index for index.
    QString Folder(QWidget *) override
    {
        kinds << u("folder");
        return folder;
    }

    // Public so tests can queue answers and read back what was asked. `kinds` gets one entry per
    // call in call order; `asked` gets one only for the three file questions.
    QStringList saves, opens, openMany, kinds;
    QString folder;
    QList<Request> asked;

private:
    // The chooser installed before this one, restored on destruction.
    TExchangeFileChooser *m_previous;
};

// The sender: X (top) > X1 (a unit), X > XO (an organisation of X). Persons
// P1, P2 in X, P3 in XO, P4 in X1. The receiver: Y (top) with Q1, and Z.
class ExchangeDialogsTest : public ::testing::Test
{
protected:
    // Builds two separate databases from the same schema and seed, one for the sender and one for
    // the receiver, then points the global settings at the sender.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // A copy of the whole global settings object, so TearDown can undo every change a test
        // makes to it.
        saved = SysVar;
        src = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        dst = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        // The two Unit_IDs with sysType '0' (X, X1) are units; XO, with '1', is the organisation
        // the dialogs treat as one; Parent_ID '-1' marks X as the top of the tree.
        src->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1, FLevel, "
                    "Flag_Order, hasChild) VALUES ('X','-1','0','100','上级单位',0,0,1,1,1), "
                    "('X1','X','0','110','一处',0,0,2,1,0), ('XO','X','1','111','办公室',0,0,2,2,0)"));
        const QString a01 = u("INSERT INTO a01 (ID, unitID, parentID, personID, sort, flag, flag1, A0101) "
                              "VALUES (?,?,?,?,?,?,?,?)");
        // Persons of a unit have an empty unitID and the unit in parentID. P3 has unitID XO and
        // parentID X, which is how a person of an organisation is stored.
        execBound(*src, a01, {u("a1"), u(""), u("X"), u("P1"), 1, 0, 0, u("张三")});
        execBound(*src, a01, {u("a2"), u(""), u("X"), u("P2"), 2, 0, 0, u("李四")});
        execBound(*src, a01, {u("a3"), u("XO"), u("X"), u("P3"), 3, 0, 0, u("王五")});
        execBound(*src, a01, {u("a4"), u(""), u("X1"), u("P4"), 1, 0, 0, u("赵六")});
        dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, hasChild) "
                    "VALUES ('Y','-1','0','900','收方',0,1,0), ('Z','-1','0','800','别处',0,1,0)"));
        // Q1 is the receiver's own person; later checks use it to tell whether a receive kept or
        // replaced what was already there.
        dst->exec(u("INSERT INTO a01 (ID, unitID, parentID, personID, A0101) VALUES ('b1','','Y','Q1','旧一')"));
        srcDc = connectTo(*src);
        dstDc = connectTo(*dst);
        // Points the system path into the temporary folder, so anything the dialogs write there is
        // removed with it.
        SysVar.SysPath = tmp.path() + u'/';
        // With 1 the export dialog starts with cbAll ticked and enabled; tests set 0 to see it
        // unticked and disabled, and cbUnder likewise on receive.
        SysVar.RegUnitType = 1;
        // No page manager unless a test installs one, as the structure round trip does.
        SysVar.PersionInfoManager = nullptr;
        useSender();
    }
    void TearDown() override
    {
        // Restores the settings before the data centres are released, so the global never keeps a
        // pointer to a freed data centre.
        SysVar = saved;
        srcDc.reset();
        dstDc.reset();
    }

    // Both switches point the global data centre at one database and reuse the fixture's `unit`,
    // which outlives every dialog the test makes.
    void useSender()
    {
        SysVar.DataCenter = srcDc.get();
        unit.UnitID = u("X");
        unit.ParentID = u("-1");
        SysVar.UnitInfo = &unit;
    }
    void useReceiver()
    {
        SysVar.DataCenter = dstDc.get();
        unit.UnitID = u("Y");
        unit.ParentID = u("-1");
        SysVar.UnitInfo = &unit;
    }

    QString file(const QString &Name) const { return tmp.path() + u'/' + Name; }

    static TreeListNode *node(TreeListModel *Tree, const char *UnitID)
    {
        // Column 3 of the tree holds the unit ID. Returns the first match, or nullptr when the ID
        // is not in the tree.
        const QList<TreeListNode *> found = Tree->findNodes(3, u(UnitID));
        return found.isEmpty() ? nullptr : found.first();
    }

    // The object name of the widget holding focus, or an empty string when none has it.
    static QString focused(QWidget &Form) { return Form.focusWidget() ? Form.focusWidget()->objectName() : QString(); }

    // Returned as text, so counts are compared with strings such as "1".
    QString count(const qvtest::TestDb &Db, const char *Sql) const { return Db.scalar(u(Sql)).toString(); }
    // The first column of every row, in the order of the names given to compare with.
    static QStringList names(const qvtest::TestDb &Db, const char *Sql)
    {
        QSqlQuery q(Db.db());
        EXPECT_TRUE(q.exec(u(Sql))) << q.lastError().text().toStdString();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        // Sorts by where each name starts in the fixed string of two-character names (张三 0, 李四 2,
        // 王五 4, 赵六 6). So a result of 王五, 张三 comes back 张三, 王五. A name not in the string gets -1
        // and sorts first.
        std::sort(out.begin(), out.end(), [](const QString &A, const QString &B) {
            static const QString order = u("张三李四王五赵六");
            return order.indexOf(A) < order.indexOf(B);
        });
        return out;
    }

    // The sender's unit X written as Name through the export dialog.
    void exportUnit(const QString &Name)
    {
        // Switches to the sender itself, so it can be called after a test has moved to the
        // receiver.
        useSender();
        TformAllExportPerson form;
        form.InitDialog();
        // The tree choice comes before the file, and the path is queued before the click that asks
        // for it.
        form.tvSelectUnitClick(node(form.Tree(), "X"));
        chooser.saves << file(Name);
        form.buttonSelectFileClick();
        // This click runs the export; on failure the assertion prints the dialog's log.
        form.buttonCancelClick();
        ASSERT_EQ(msgs.lastText(), u("导出单位数据完成!")) << form.reInfo->toPlainText().toStdString();
    }

    // Declared first, so the folder is removed only after every other member is gone.
    QTemporaryDir tmp;
    TSysVar saved;
    TUnitInfo unit;
    std::unique_ptr<qvtest::TestDb> src, dst;
    std::unique_ptr<TMySQLDataCenter> srcDc, dstDc;
    qvtest::MessageRecorder msgs;
    FakeChooser chooser;
};

// ---- the unit tree --------------------------------------------------------------------------

TEST_F(ExchangeDialogsTest, TreeChoiceOfUnitAndOrganisation)
{
    TformAllExportPerson form;
    form.InitDialog();
    EXPECT_EQ(form.windowTitle(), u("导出单位数据"));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(241, 241, 241));
    // X, X1 and XO: each unit and organisation of the sender's tree is a node.
    EXPECT_EQ(form.Tree()->nodeCount(), 3);
    EXPECT_EQ(form.ChosenNode(), nullptr); // nothing before the first click
    EXPECT_TRUE(form.editUnitName->text().isEmpty());

    // Choosing an organisation records its parent unit as UnitID and joins both names with '|'.
    form.tvSelectUnitClick(node(form.Tree(), "XO"));
    EXPECT_EQ(form.editUnitName->text(), u("上级单位|办公室"));
    EXPECT_EQ(form.NodeData.UnitID, u("X"));
    EXPECT_EQ(form.NodeData.OrgID, u("XO"));
    // Choosing a unit afterwards clears the organisation fields left by the earlier click.
    form.tvSelectUnitClick(node(form.Tree(), "X1"));
    EXPECT_EQ(form.editUnitName->text(), u("一处"));
    EXPECT_EQ(form.NodeData.UnitID, u("X1"));
    EXPECT_TRUE(form.NodeData.OrgID.isEmpty());
    EXPECT_TRUE(form.NodeData.OrgName.isEmpty());
}

// ---- 导出单位数据 ---------------------------------------------------------------------------

TEST_F(ExchangeDialogsTest, UnitExportChecksInOrder)
{
    struct Case
    {
        const char *name;
        const char *click; // the node clicked, or none
        bool withFile;
        const char *message;
        const char *focus;
    };
    // The order of the cases follows the order of the checks. The third has both a choice and a
    // file, so its message shows the unit-or-organisation check comes after the file check.
    const Case cases[] = {
        {"nothing chosen", nullptr, true, "请在左侧树上选择单位或机构!", nullptr},
        {"no file", "X", false, "请选择文件的保存位置!", "buttonSelectFile"},
        {"an organisation", "XO", true, "请选择一个单位!", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TformAllExportPerson form;
        form.show();
        form.InitDialog();
        if (c.click)
            form.tvSelectUnitClick(node(form.Tree(), c.click));
        if (c.withFile) {
            chooser.saves << file(u("u.dps"));
            form.buttonSelectFileClick();
        }
        // Focus is moved away first, so a later focus match proves the dialog moved it.
        form.editUnitName->setFocus();
        msgs.clear();
        form.buttonCancelClick();
        // Exactly one message: the run stops at the first failing check.
        ASSERT_EQ(msgs.messages.size(), 1);
        EXPECT_EQ(msgs.lastText(), u(c.message));
        if (c.focus) {
            EXPECT_EQ(focused(form), u(c.focus));
        }
        EXPECT_TRUE(form.reInfo->toPlainText().isEmpty());
        // A failed check writes no file and leaves the dialog open.
        EXPECT_FALSE(QFile::exists(file(u("u.dps"))));
        EXPECT_FALSE(form.isHidden());
    }
}

TEST_F(ExchangeDialogsTest, UnitExportOptionsFileNameAndUnknownExtension)
{
    {
        TformAllExportPerson form;
        form.InitDialog();
        EXPECT_TRUE(form.cbAll->isChecked());
        EXPECT_TRUE(form.cbAll->isEnabled());
        EXPECT_FALSE(form.cbEdit->isChecked());
        EXPECT_GT(form.cbYear->count(), 0);
        EXPECT_EQ(form.cbYear->itemText(0), u("2018"));
        ASSERT_GT(form.Periods->rowCount(), 0);
        EXPECT_TRUE(form.Periods->item(0, 0)->isCheckable());
    }
    SysVar.RegUnitType = 0;
    TformAllExportPerson form;
    form.InitDialog();
    EXPECT_FALSE(form.cbAll->isChecked());
    EXPECT_FALSE(form.cbAll->isEnabled());

    form.tvSelectUnitClick(node(form.Tree(), "X"));
    // An upper-case extension. The warning below names ".dpsn", so the extension is matched
    // without regard to case.
    chooser.saves << file(u("x.DPSN"));
    msgs.clear();
    form.buttonSelectFileClick();
    ASSERT_EQ(chooser.asked.size(), 1);
    EXPECT_EQ(chooser.asked[0].Filter, u("数据文件(*.dps);;数据文件(*.dpsn)"));
    EXPECT_EQ(chooser.asked[0].DefaultSuffix, u("dps"));
    EXPECT_TRUE(chooser.asked[0].ProposedName.startsWith(u("上级单位数据文件(")));
    EXPECT_EQ(form.editFileName->text(), u("x.DPSN"));
    ASSERT_EQ(msgs.messages.size(), 1);
    EXPECT_EQ(msgs.lastText(), u("注意: 格式\".dpsn\"不支持\"选项\" \"增量\"等功能!"));
    // The name, the fixed suffix, and the time as yyyyMMdd-HHmmss in brackets: 2024-03-05 07:08:09
    // gives 20240305-070809.
    EXPECT_EQ(TformAllExportPerson::ProposedName(u("甲"), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
              u("甲数据文件(20240305-070809)"));

    // An unknown extension is taken when chosen. The run then reports an error, writes nothing,
    // and leaves a log of the header lines, a blank line and the error.
    chooser.saves << file(u("x.txt"));
    form.buttonSelectFileClick();
    msgs.clear();
    form.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("导出单位数据出错!"));
    EXPECT_FALSE(QFile::exists(file(u("x.txt"))));
    EXPECT_EQ(form.reInfo->toPlainText(),
              u("导出单位数据\n单位名称: 上级单位\n数据文件: ") + file(u("x.txt")) + u("\n\n导出单位数据出错!"));
}

// ---- 接收单位数据 ---------------------------------------------------------------------------

TEST_F(ExchangeDialogsTest, UnitReceiveChecksInOrder)
{
    // A real package from the sender, so only the input checks can stop these runs.
    exportUnit(u("x.dps"));
    useReceiver();
    struct Case
    {
        const char *name;
        const char *click;
        bool withFile;
        const char *message;
    };
    const Case cases[] = {
        {"nothing chosen", nullptr, true, "请在左侧树上选择单位或机构!"},
        {"no file", "Y", false, "请选择数据文件!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TformAllImportPerson form;
        form.InitDialog();
        // The run button stays disabled until a file choice is made. The "no file" case shows even
        // an empty list enables it.
        EXPECT_FALSE(form.buttonCancel->isEnabled());
        if (c.click)
            form.tvSelectUnitClick(node(form.Tree(), c.click));
        form.rbSelectFile->setChecked(true);
        chooser.openMany = c.withFile ? QStringList{file(u("x.dps"))} : QStringList{};
        form.buttonSelectFileClick();
        EXPECT_TRUE(form.buttonCancel->isEnabled());
        msgs.clear();
        form.buttonCancelClick();
        ASSERT_EQ(msgs.messages.size(), 1);
        EXPECT_EQ(msgs.lastText(), u(c.message));
        // Only Q1: a failed check receives nothing.
        EXPECT_EQ(count(*dst, "select count(*) from a01"), u("1"));
    }
    // An organisation of the receiver's tree.
    dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, hasChild) "
                "VALUES ('YO','Y','1','901','科室',0,2,0)"));
    TformAllImportPerson form;
    form.InitDialog();
    form.tvSelectUnitClick(node(form.Tree(), "YO"));
    form.rbSelectFile->setChecked(true);
    chooser.openMany = {file(u("x.dps"))};
    form.buttonSelectFileClick();
    msgs.clear();
    form.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("请选择一个单位!"));
    // The listed file keeps its pending status when a check stops the run.
    EXPECT_EQ(form.lvFileName->topLevelItem(0)->text(TformAllImportPerson::ColStatus), u("待导入"));
    EXPECT_EQ(count(*dst, "select count(*) from a01"), u("1"));
}

TEST_F(ExchangeDialogsTest, FolderListsOnlyDpsFilesInAnyCase)
{
    QDir dir(tmp.path());
    // A directory named like a package, to show that folders are not listed.
    ASSERT_TRUE(dir.mkpath(u("in/d.dps")));
    for (const char *name : {"in/a.dps", "in/b.DPS", "in/c.dpsn", "in/e.txt"}) {
        QFile f(file(u(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SysVar.RegUnitType = 0;
    TformAllImportPerson form;
    // rbAll is the default, so the file button asks for a folder instead of files.
    form.InitDialog();
    EXPECT_FALSE(form.cbUnder->isChecked());
    EXPECT_FALSE(form.cbUnder->isEnabled());
    EXPECT_FALSE(form.cbDelData->isChecked());
    EXPECT_TRUE(form.rbAll->isChecked());
    chooser.folder = file(u("in"));
    form.buttonSelectFileClick();
    // Only a.dps and b.DPS: .dpsn and .txt files and the directory are left out.
    ASSERT_EQ(form.lvFileName->topLevelItemCount(), 2);
    QStringList rows;
    for (int i = 0; i < 2; ++i) {
        const QTreeWidgetItem *it = form.lvFileName->topLevelItem(i);
        rows << QStringList{it->text(0), it->text(1), it->text(2), it->text(3)}.join(u'|');
    }
    // Columns are name, status, full path and a code, which is 0 before any attempt.
    EXPECT_EQ(rows, (QStringList{u("a.dps|待导入|") + file(u("in/a.dps")) + u("|0"),
                                 u("b.DPS|待导入|") + file(u("in/b.DPS")) + u("|0")}));
    msgs.clear();
    // Double-clicking a row reports that row's status.
    form.lvFileNameDblClick(form.lvFileName->topLevelItem(1));
    EXPECT_EQ(msgs.lastText(), u("待导入"));
}

TEST_F(ExchangeDialogsTest, ReceivesListedFilesInOrder)
{
    exportUnit(u("x.dps"));
    // The same package under an upper-case extension, to show it is received too.
    ASSERT_TRUE(QFile::copy(file(u("x.dps")), file(u("x2.DPS"))));
    {
        QFile bad(file(u("bad.dps")));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a pack file at all");
    }
    useReceiver();
    TformAllImportPerson form;
    form.InitDialog();
    form.tvSelectUnitClick(node(form.Tree(), "Y"));
    form.cbUnder->setChecked(true);
    form.rbSelectFile->setChecked(true);
    chooser.openMany = {file(u("x.dps")), file(u("bad.dps")), file(u("x2.DPS"))};
    form.buttonSelectFileClick();
    EXPECT_EQ(chooser.kinds.last(), u("openMany"));
    EXPECT_EQ(chooser.asked.last().Filter, u("数据文件(*.dps);;数据文件(*.dpsn)"));
    EXPECT_EQ(chooser.asked.last().DefaultSuffix, u("dps"));
    msgs.clear();
    form.buttonCancelClick();
    QStringList states;
    for (int i = 0; i < 3; ++i)
        states << form.lvFileName->topLevelItem(i)->text(1).left(9) + QLatin1Char('/') + form.lvFileName->topLevelItem(i)->text(3);
    // A damaged file in the middle does not stop the files after it.
    EXPECT_EQ(states, (QStringList{u("导入成功!/1"), u("导入出错! 详细:/999"), u("导入成功!/1")}));
    EXPECT_TRUE(form.Received());
    EXPECT_FALSE(form.buttonCancel->isEnabled());
    EXPECT_TRUE(form.reInfo->toPlainText().startsWith(u("导入单位数据\n单位名称: 收方\n数据文件: \n")));
    // Success is said for the two that were received; the damaged one is
    // named with its reason.
    EXPECT_EQ(form.reInfo->toPlainText().count(u("导入单位数据完成!")), 2);
    const QString failed = u("导入单位数据失败! 文件: bad.dps, 原因: ");
    ASSERT_EQ(form.reInfo->toPlainText().count(failed), 1) << form.reInfo->toPlainText().toStdString();
    // Reads the reason from the log line after the fixed prefix; the damaged row's status must end
    // with the same text.
    const QString reason = form.reInfo->toPlainText().section(failed, 1).section(u'\n', 0, 0);
    EXPECT_FALSE(reason.trimmed().isEmpty());
    EXPECT_TRUE(form.lvFileName->topLevelItem(1)->text(1).endsWith(reason)) << reason.toStdString();
    // The sender's four persons below Y, once (the second package replaces the first).
    EXPECT_EQ(count(*dst, "select count(*) from a01 where personID in ('P1','P2','P3','P4')"), u("4"));
    EXPECT_EQ(count(*dst, "select count(*) from a01 where personID = 'Q1'"), u("1"));

    // The last one damaged: the tree is read again all the same, since the
    // first was taken; with nothing taken it is not.
    struct Run
    {
        QStringList files;
        bool received;
    };
    // Received() is true when any file was taken, even if the last failed, and false when every
    // file failed; the last row always shows 999.
    for (const Run &r : {Run{{file(u("x.dps")), file(u("bad.dps"))}, true}, Run{{file(u("bad.dps"))}, false}}) {
        TformAllImportPerson again;
        again.InitDialog();
        again.tvSelectUnitClick(node(again.Tree(), "Y"));
        again.cbUnder->setChecked(true);
        again.rbSelectFile->setChecked(true);
        chooser.openMany = r.files;
        again.buttonSelectFileClick();
        again.buttonCancelClick();
        EXPECT_EQ(again.lvFileName->topLevelItem(int(r.files.size()) - 1)->text(3), u("999"));
        EXPECT_EQ(again.Received(), r.received) << r.files.size();
    }
}

TEST_F(ExchangeDialogsTest, NoToTheDpsnQuestionStopsTheRun)
{
    // The same unit written in both formats.
    exportUnit(u("x.dps"));
    exportUnit(u("x.dpsn"));
    useReceiver();
    TformAllImportPerson form;
    form.InitDialog();
    form.tvSelectUnitClick(node(form.Tree(), "Y"));
    form.rbSelectFile->setChecked(true);
    chooser.openMany = {file(u("x.dps")), file(u("x.dpsn")), file(u("x.dps"))};
    form.buttonSelectFileClick();
    msgs.clear();
    // One queued answer: No to the first question asked.
    msgs.answers = {false};
    form.cbUnder->setChecked(true);
    form.buttonCancelClick();
    // The first file is taken. After No, the .dpsn stays pending, and the third row is never
    // tried, with code 0: the whole run stops.
    EXPECT_EQ(form.lvFileName->topLevelItem(0)->text(1), u("导入成功!"));
    EXPECT_EQ(form.lvFileName->topLevelItem(1)->text(1), u("待导入"));
    EXPECT_EQ(form.lvFileName->topLevelItem(2)->text(1), u("待导入"));
    EXPECT_EQ(form.lvFileName->topLevelItem(2)->text(3), u("0"));
    bool asked = false;
    for (const auto &m : msgs.messages)
        asked |= m.kind == 3 && m.text == u("该操作将会删除\"收方\"下的所有单位数据及其下所有机构和机构下的数据!");
    EXPECT_TRUE(asked);
    // Still true: the first file was taken before the run stopped.
    EXPECT_TRUE(form.Received());

    // Yes: the unit person package replaces the unit's persons.
    msgs.answers = {true};
    chooser.openMany = {file(u("x.dpsn"))};
    form.buttonSelectFileClick();
    form.buttonCancelClick();
    EXPECT_EQ(form.lvFileName->topLevelItem(0)->text(1), u("导入成功!"))
        << form.reInfo->toPlainText().toStdString();
    // The .dpsn package removed the unit's own person Q1.
    EXPECT_EQ(count(*dst, "select count(*) from a01 where parentID = 'Y' and personID = 'Q1'"), u("0"));
}

// ---- 导出信息 / 导入信息 --------------------------------------------------------------------

TEST_F(ExchangeDialogsTest, PersonFileDialogsCheckInputsInOrder)
{
    {
        TformExportPerson form;
        // A unit picker that chooses nothing, so only what the test types into the name field
        // counts as a choice.
        form.SelectUnit = [](const QString &, TNodeData &, QWidget *) { return false; };
        form.show();
        EXPECT_EQ(form.palette().color(QPalette::Window), QColor(241, 241, 241));
        form.buttonCancel->setFocus();
        form.buttonCancelClick();
        EXPECT_EQ(msgs.lastText(), u("请选择单位或机构!"));
        EXPECT_EQ(focused(form), u("buttonUnit"));
        // Text in the name field is enough to pass the unit check; the next failure is the missing
        // file.
        form.editUnitName->setText(u("上级单位"));
        form.buttonCancelClick();
        EXPECT_EQ(msgs.lastText(), u("请选择文件的保存位置!"));
        EXPECT_EQ(focused(form), u("buttonSelectFile"));
        EXPECT_EQ(msgs.messages.size(), 2);
    }
    // The receive dialog checks in the other order: the file before the target unit.
    TformImportPerson form;
    form.SelectUnit = [](const QString &, TNodeData &, QWidget *) { return false; };
    form.show();
    msgs.clear();
    form.buttonCancel->setFocus();
    form.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("请选择\"人员信息\"文件!"));
    EXPECT_EQ(focused(form), u("buttonSelectFile"));
    chooser.opens << file(u("p.psn"));
    form.buttonSelectFileClick();
    // The label names the chosen file only, without its folder.
    EXPECT_EQ(form.labInfo->text(), u("人员信息文件\"p.psn\"的接收状态"));
    form.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("请选择目标单位或机构!"));
    EXPECT_EQ(focused(form), u("buttonUnit"));
    EXPECT_EQ(msgs.messages.size(), 2);
    EXPECT_FALSE(form.Received());
    EXPECT_EQ(chooser.asked.last().Filter, u("人员信息文件(*.psn)"));
    EXPECT_EQ(chooser.asked.last().StartFolder, TExchangeFileChooser::DesktopFolder());
}

TEST_F(ExchangeDialogsTest, PersonFileExportedAndReceived)
{
    // Builds a unit picker that fills in fixed unit and organisation data and accepts. It also
    // checks the kind the dialog asks for.
    const auto pick = [](const char *Unit, const char *Name, const char *Org, const char *OrgName) {
        return [=](const QString &Kind, TNodeData &Data, QWidget *) {
            EXPECT_EQ(Kind, u("单位"));
            Data.UnitID = u(Unit);
            Data.UnitName = u(Name);
            Data.OrgID = u(Org);
            Data.OrgName = u(OrgName);
            return true;
        };
    };
    // Nothing ticked: every person of X.
    TformExportPerson out;
    out.SelectUnit = pick("X", "上级单位", "", "");
    out.buttonUnitClick();
    EXPECT_EQ(out.editUnitName->text(), u("上级单位"));
    EXPECT_EQ(out.labList->text(), u("\"上级单位\"人员列表"));
    // Three: P1, P2 and P3 have parentID X. P4 belongs to X1 and is not listed.
    EXPECT_EQ(out.List()->nodeCount(), 3);
    chooser.saves << file(u("all.psn"));
    out.buttonSelectFileClick();
    EXPECT_EQ(chooser.asked.last().DefaultSuffix, u("psn"));
    EXPECT_TRUE(chooser.asked.last().ProposedName.startsWith(u("人员信息文件(")));
    out.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("导出人员信息完成!"));

    // The organisation, one person ticked after "全选" and an untick.
    TformExportPerson one;
    one.SelectUnit = pick("X", "上级单位", "XO", "办公室");
    one.buttonUnitClick();
    EXPECT_EQ(one.editUnitName->text(), u("上级单位|办公室"));
    // Only P3, the one person whose unitID is XO.
    ASSERT_EQ(one.List()->nodeCount(), 1);
    one.cbAll->setChecked(true);
    // The handler is called directly after setting the box, and it ticks every listed person.
    one.cbAllClick();
    EXPECT_EQ(one.List()->firstNode()->checkState, Qt::Checked);
    chooser.saves << file(u("one.psn"));
    one.buttonSelectFileClick();
    one.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("导出人员信息完成!"));
    // The exported IDs are those ticked in the list.
    EXPECT_EQ(one.NodeData.PersonIDs, QStringList{u("P3")});

    useReceiver();
    TformImportPerson in;
    in.SelectUnit = pick("Y", "收方", "", "");
    chooser.opens << file(u("all.psn"));
    // The file is chosen before the unit, the order the receive dialog checks them in.
    in.buttonSelectFileClick();
    in.buttonUnitClick();
    EXPECT_EQ(in.editUnitName->text(), u("收方"));
    in.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("接收人员信息完成!")) << in.reInfo->toPlainText().toStdString();
    EXPECT_TRUE(in.Received());
    // The sender's three persons under Y, in name order; Q1 is left out of the query.
    EXPECT_EQ(names(*dst, "select A0101 from a01 where parentID = 'Y' and personID <> 'Q1'"),
              (QStringList{u("张三"), u("李四"), u("王五")}));

    TformImportPerson again;
    again.SelectUnit = pick("Z", "别处", "", "");
    chooser.opens << file(u("one.psn"));
    again.buttonSelectFileClick();
    again.buttonUnitClick();
    again.buttonCancelClick();
    EXPECT_TRUE(again.Received());
    // Only P3 from the organisation's file is under Z.
    EXPECT_EQ(count(*dst, "select group_concat(A0101) from a01 where parentID = 'Z'"), u("王五"));

    // A damaged file: the failure summary, the dialog stays.
    {
        QFile bad(file(u("bad.psn")));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("garbage");
    }
    TformImportPerson broken;
    broken.SelectUnit = pick("Z", "别处", "", "");
    chooser.opens << file(u("bad.psn"));
    broken.buttonSelectFileClick();
    broken.buttonUnitClick();
    broken.buttonCancelClick();
    EXPECT_EQ(msgs.lastText(), u("接收人员信息出错!"));
    EXPECT_FALSE(broken.Received());
}

// ---- 导出报表结构 / 导入报表结构 ------------------------------------------------------------

TEST_F(ExchangeDialogsTest, StructureDialogLayoutByMode)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        TFormIEPersonReport form(mode);
        // The bar is started with other values before showing. After show it has 10 parts, none
        // complete, 0 percent, whatever Start set.
        form.pbIEData->Start(3, 50, 2);
        form.show();
        EXPECT_EQ(form.windowTitle(), mode ? u("导入报表结构") : u("导出报表结构"));
        QGroupBox *shown = mode ? form.gbImport : form.gbExport;
        QGroupBox *hidden = mode ? form.gbExport : form.gbImport;
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_FALSE(shown->isHidden());
        // Whichever group the mode shows sits at the same place and height.
        EXPECT_EQ(shown->geometry().top(), 7);
        EXPECT_EQ(shown->height(), 290);
        EXPECT_EQ(form.pbIEData->TotalParts(), 10);
        EXPECT_EQ(form.pbIEData->PartsComplete(), 0);
        EXPECT_EQ(form.pbIEData->Percent(), 0);
    }
    // The time here is written yyyy-MM-dd HH-mm-ss, unlike the unit export name.
    EXPECT_EQ(TFormIEPersonReport::ProposedName(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
              u("人员信息表结构(2024-03-05 07-08-09)"));
}

TEST_F(ExchangeDialogsTest, StructureFileChecksOverwriteAndRoundTrip)
{
    TFormIEPersonReport form(0);
    form.show();
    // On one export-mode dialog both actions check their path first and move focus to the empty
    // field.
    form.btnBKClick();
    EXPECT_EQ(msgs.lastText(), u("请选择导出的目标路径!"));
    EXPECT_EQ(focused(form), u("editSaveFile"));
    form.BtnREClick();
    EXPECT_EQ(msgs.lastText(), u("请选择导入文件所在路径!"));
    EXPECT_EQ(focused(form), u("editSelectName"));

    // An existing file with an upper-case extension, to reach the overwrite question.
    const QString prp = file(u("s.PRP"));
    {
        QFile old(prp);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old bytes");
    }
    chooser.saves << prp;
    form.editSaveFileButtonClick();
    EXPECT_EQ(chooser.asked.last().Filter, u("系统数据文件(*.PRP)"));
    EXPECT_EQ(chooser.asked.last().StartFolder, TExchangeFileChooser::DesktopFolder());
    EXPECT_EQ(form.editSaveFile->text(), prp);
    const auto contents = [&] {
        QFile f(prp);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // No: nothing happens.
    msgs.clear();
    // No leaves only the question and the old contents.
    msgs.answers = {false};
    form.btnBKClick();
    ASSERT_EQ(msgs.messages.size(), 1);
    // The question is the full path followed directly by the fixed text.
    EXPECT_EQ(msgs.messages[0].text, prp + u(" 文件已经存在确定要覆盖吗"));
    EXPECT_EQ(contents(), QByteArray("old bytes"));
    // Yes, and the export fails (its work folder cannot be made): the old file stays.
    {
        QFile blocker(file(u("temp")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    msgs.clear();
    msgs.answers = {true};
    form.btnBKClick();
    // Any message but success; the old file is kept when the export fails after Yes.
    EXPECT_NE(msgs.lastText(), u("结构导出成功"));
    EXPECT_EQ(contents(), QByteArray("old bytes"));
    // Yes, and it succeeds.
    ASSERT_TRUE(QFile::remove(file(u("temp"))));
    msgs.answers = {true};
    // Reset to a non-full bar, so the full bar below comes from this run.
    form.pbIEData->Start(10, 0, 0);
    form.btnBKClick();
    EXPECT_EQ(msgs.lastText(), u("结构导出成功"));
    // Done, the bar is full.
    EXPECT_EQ(form.pbIEData->value(), form.pbIEData->maximum());
    EXPECT_EQ(form.pbIEData->text(), u("100%"));
    EXPECT_NE(contents(), QByteArray("old bytes"));

    // Received by the other schema.
    useReceiver();
    TFormIEPersonReport in(1);
    in.show();
    chooser.opens << prp;
    in.editSelectNameButtonClick();
    EXPECT_EQ(in.editSelectName->text(), prp);
    // Pages are loaded first, so the import can be seen to clear them.
    TPersionInfoManager pages;
    SysVar.PersionInfoManager = &pages;
    pages.LoadPages();
    ASSERT_FALSE(pages.IsEmpty());
    in.BtnREClick();
    EXPECT_EQ(msgs.lastText(), u("结构导入成功"));
    EXPECT_EQ(in.pbIEData->value(), in.pbIEData->maximum());
    EXPECT_EQ(in.pbIEData->text(), u("100%"));
    EXPECT_TRUE(pages.IsEmpty()); // the person editor loads the new pages next time
    // Cleared before `pages` goes out of scope at the end of the test.
    SysVar.PersionInfoManager = nullptr;

    // The repair asks first; no runs nothing.
    msgs.clear();
    msgs.answers = {false};
    // The repair question is also the path followed by fixed text; No gives just that one message.
    in.RzURLLabel1Click();
    ASSERT_EQ(msgs.messages.size(), 1);
    EXPECT_EQ(msgs.messages[0].text, prp + u("确定执行数据库修复功能吗"));
    msgs.answers = {true};
    // Yes runs the repair and reports success.
    in.RzURLLabel1Click();
    EXPECT_EQ(msgs.lastText(), u("数据库修复成功"));
}

} // namespace
