// The online report's request texts and condition layout, and its window
// over the real MariaDB and the fake reporting server.
#include "OnlineReportTestKit.h"

#include "DataCenterSql.h"
#include "OnlineReportEntries.h"
#include "TOnlineReportField.h"
#include "TServerUnitTreeModel.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TformOnlineReport.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeView>

using namespace OnlineReportEntries;
using onlinekit::u;

namespace {

TOnlineReportCondition edit(const char *Field, const char *Name, const char *Value)
{
    return {QString::fromUtf8(Field), QString::fromUtf8(Name), false, QString::fromUtf8(Value), {}};
}

TOnlineReportCondition choose(const char *Field, const char *Name, const QList<bool> &Checked)
{
    TOnlineReportCondition c{QString::fromUtf8(Field), QString::fromUtf8(Name), true, QString(), {}};
    for (int i = 0; i < Checked.size(); ++i)
        c.Items.append({QStringLiteral("c%1").arg(i + 1), QStringLiteral("t%1").arg(i + 1), Checked.at(i)});
    return c;
}

} // namespace

// The entries as a table of cases: tabs without conditions, typed values,
// checked items, and each way the check stops the upload (with the control).
TEST(OnlineReportEntries, RequestTexts)
{
    struct Case
    {
        const char *name;
        QList<TOnlineReportCondition> conditions;
        QString entry;  // the tab's entry, when it builds
        QString stop;   // else the message
        int condition;
        int item;
    };
    const Case cases[] = {
        {"no conditions", {}, u("tbl,-1"), {}, 0, 0},
        {"first and third of three", {choose("fld", "名", {true, false, true})}, u("tbl,fld,1,c1#c3"), {}, 0, 0},
        {"edit then check boxes", {edit("e1", "甲", " v "), choose("fld", "名", {false, true})},
         u("tbl,e1,0,v$tbl,fld,1,c2"), {}, 0, 0},
        {"one item checked", {choose("fld", "名", {true})}, u("tbl,fld,1,c1"), {}, 0, 0},
        {"a choice without items shows nothing", {choose("fld", "名", {})}, u("tbl,-1"), {}, 0, 0},
        {"empty edit", {edit("e0", "甲", "v"), edit("e1", "乙", "  ")}, {}, u("履历下的 '乙'不能为空"), 1, -1},
        {"nothing checked", {choose("fld", "名", {false, false, false})}, {}, u("'fld'必须选择至少一条"), 0, 2},
        {"one item unchecked", {choose("fld", "名", {false})}, {}, u("'名'必须选择至少一条"), 0, 0},
    };
    for (const Case &c : cases) {
        const QList<TOnlineReportTab> tabs{{u("a01"), u("基本"), true, {}}, {u("tbl"), u(" 履历 "), false, c.conditions}};
        QStringList entries;
        TOnlineReportStop stop;
        const bool built = BuildEntries(tabs, entries, stop);
        if (c.stop.isEmpty()) {
            ASSERT_TRUE(built) << c.name << stop.Message.toStdString();
            EXPECT_EQ(entries, (QStringList{u("org_unit,-2"), u("t_sysorder,-3"), u("a01,-1"), c.entry})) << c.name;
        } else {
            ASSERT_FALSE(built) << c.name;
            EXPECT_EQ(stop.Message, c.stop) << c.name;
            EXPECT_EQ(stop.Tab, 1) << c.name;
            EXPECT_EQ(stop.Condition, c.condition) << c.name;
            EXPECT_EQ(stop.Item, c.item) << c.name;
        }
    }
    // Each separator of the request is refused in a typed value.
    for (const char *bad : {"a,b", "a$b", "a#b", "a;b", "a&b"}) {
        QStringList entries{u("kept")};
        TOnlineReportStop stop;
        EXPECT_FALSE(BuildEntries({{u("tbl"), u("履历"), false, {edit("e1", "学校", bad)}}}, entries, stop)) << bad;
        EXPECT_EQ(stop.Message, u("履历下的 '学校'不能含有字符 , $ # ; &")) << bad;
        EXPECT_EQ(entries, QStringList{u("kept")});
    }
    EXPECT_EQ(TableNames({u("org_unit,-2"), u("c01,C0107,0,a$c01,C0101,1,1#2"), u("a01,-1")}),
              (QStringList{u("org_unit"), u("c01"), u("a01")}));
}

// The page layout against the numbers: label at 20 from top 20 in steps of
// 30; an edit at the label's right edge + 10 but at least 70, 3 higher; check
// boxes from the right edge + 40 (70 while the right edge + 10 is not above
// 70), each further one 38 plus its own caption's width further right.
TEST(OnlineReportEntries, ConditionLayout)
{
    const auto width = [](const QString &Text) { return 10 * int(Text.size()); };
    auto field = [](const char *Name, bool Multi) {
        return TOnlineReportField{QStringLiteral("F%1").arg(QString::fromUtf8(Name).size()), QString::fromUtf8(Name),
                                  QString(), Multi};
    };
    auto items = [](int Count) {
        QList<TOnlineReportItem> list;
        for (int i = 1; i <= Count; ++i)
            list.append({QStringLiteral("k%1").arg(i), QString(i, u'x'), false});
        return list;
    };
    // short/long labels with an edit, the 70 boundary, one and five items.
    const QList<TOnlineReportField> fields{field("ab", false), field("abcdefgh", false), field("abcd", true),
                                           field("abcde", true), field("abcdefgh", true)};
    const QList<TConditionControl> c =
        LayoutConditions(fields, {{}, {}, items(1), items(1), items(5)}, width, 12);
    ASSERT_EQ(c.size(), 2 + 2 + 2 + 2 + 6);
    struct Want
    {
        TConditionControl::Kind kind;
        int left, top, w;
        const char *hint;
    };
    const Want want[] = {
        {TConditionControl::Label, 20, 20, 20, ""},
        {TConditionControl::Edit, 70, 17, EditWidth, "ab,F2,0,1,0,"},
        {TConditionControl::Label, 20, 50, 80, ""},
        {TConditionControl::Edit, 110, 47, EditWidth, "abcdefgh,F8,0,1,0,"},
        {TConditionControl::Label, 20, 80, 40, ""},
        {TConditionControl::CheckBox, 70, 80, 28, "abcd,F4,1,1,0,k1"},
        {TConditionControl::Label, 20, 110, 50, ""},
        {TConditionControl::CheckBox, 110, 110, 28, "abcde,F5,1,1,0,k1"},
        {TConditionControl::Label, 20, 140, 80, ""},
        {TConditionControl::CheckBox, 140, 140, 28, "abcdefgh,F8,1,5,0,k1"},
        {TConditionControl::CheckBox, 198, 140, 38, "abcdefgh,F8,1,5,1,k2"},
        {TConditionControl::CheckBox, 266, 140, 48, "abcdefgh,F8,1,5,2,k3"},
        {TConditionControl::CheckBox, 344, 140, 58, "abcdefgh,F8,1,5,3,k4"},
        {TConditionControl::CheckBox, 432, 140, 68, "abcdefgh,F8,1,5,4,k5"},
    };
    for (int i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].Type, want[i].kind) << i;
        EXPECT_EQ(c[i].Geometry.left(), want[i].left) << i;
        EXPECT_EQ(c[i].Geometry.top(), want[i].top) << i;
        EXPECT_EQ(c[i].Geometry.width(), want[i].w) << i;
        EXPECT_EQ(c[i].Hint, QString::fromUtf8(want[i].hint)) << i;
    }
}

namespace {

class OnlineReportWindowTest : public onlinekit::OnlineReportTest
{
protected:
    void SetUp() override
    {
        OnlineReportTest::SetUp();
        unit.UnitID = QStringLiteral("L");
        unit.ParentID = QStringLiteral("-1");
        SysVar.UnitInfo = &unit;
    }

    static QByteArray serverUnits(const QList<QStringList> &Rows)
    {
        DataPacket set;
        for (const char *name : {"unit_name", "Unit_Type_ID", "unit_code", "unit_ID", "Parent_ID", "Flag_define",
                                 "SysType", "FUserID", "FPassWord", "hasChildS"})
            set.fields.append({QString::fromLatin1(name), DataPacket::Text, 40});
        for (const QStringList &r : Rows) {
            QVariantList row;
            for (const QString &v : r)
                row << v;
            set.rows << row;
        }
        QByteArray bytes;
        set.encode(&bytes);
        return qvtest::FakeReportingServer::packet(101, {{0x01, "1"}, {0x5c, ""}, {0x60, bytes}});
    }
    static QStringList row(const char *Name, const char *ID, const char *Parent, const char *HasChild)
    {
        return {u(Name), u("T"), u("C"), u(ID), u(Parent), u("0"), u("0"), u("usr"), u("secret-pw"), u(HasChild)};
    }

    TUnitInfo unit;
};

} // namespace

// The pages: the type-1 table's tab hidden and empty, the first visible tab
// active, the condition controls with their hints in creation order.
TEST_F(OnlineReportWindowTest, ConditionPages)
{
    TformOnlineReport form;
    EXPECT_FALSE(form.cbRebuild->isEnabled());
    form.FormShow();
    QTabWidget *pc = form.pcOnlineReport;
    ASSERT_EQ(pc->count(), 3);
    EXPECT_FALSE(pc->isTabVisible(0));
    EXPECT_EQ(pc->tabText(1), u("履历"));
    EXPECT_EQ(pc->currentIndex(), 1);
    EXPECT_EQ(pc->widget(0)->findChildren<QScrollArea *>().size(), 0);
    EXPECT_EQ(pc->widget(1)->property("hint").toString(), u("c01"));
    QLineEdit *school = form.ConditionEdit(1, 0);
    ASSERT_NE(school, nullptr);
    EXPECT_EQ(school->property("hint").toString(), u("学校,C0107,0,1,0,"));
    const QList<QCheckBox *> boxes = form.ConditionBoxes(1, 1);
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[2]->text(), u("丙"));
    EXPECT_EQ(boxes[2]->property("hint").toString(), u("类别,C0101,1,3,2,3"));
    EXPECT_EQ(boxes[0]->y(), 50);
    EXPECT_GT(boxes[1]->x(), boxes[0]->x());
    EXPECT_TRUE(form.ConditionBoxes(2, 0).isEmpty());

    // The local tree holds the unit tree; the sub-unit box drives the rebuild box.
    EXPECT_GE(form.LocalTree()->nodeCount(), 5);
    form.cbIncludeSub->click();
    EXPECT_TRUE(form.cbRebuild->isEnabled());
    form.cbRebuild->setChecked(true);
    form.cbIncludeSub->click();
    EXPECT_FALSE(form.cbRebuild->isEnabled());
    EXPECT_FALSE(form.cbRebuild->isChecked());
}

// Without a table of type 2 or 4 only the fixed entries and one "-1" entry
// per type-1 table are made.
TEST_F(OnlineReportWindowTest, OnlyTypeOneTables)
{
    db->exec(u("DELETE FROM xstable WHERE tableType IN ('2', '4')"));
    db->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('a09', '其它', '1', '1')"));
    TformOnlineReport form;
    form.FormShow();
    ASSERT_EQ(form.pcOnlineReport->count(), 2);
    EXPECT_FALSE(form.pcOnlineReport->isTabVisible(0));
    EXPECT_FALSE(form.pcOnlineReport->isTabVisible(1));
    QStringList entries;
    TOnlineReportStop stop;
    ASSERT_TRUE(BuildEntries(form.Choice().Tabs, entries, stop));
    EXPECT_EQ(entries, (QStringList{u("org_unit,-2"), u("t_sysorder,-3"), u("a01,-1"), u("a09,-1")}));
}

// The server tree: the login checks, two top-level fetches leave the second
// result, an expander before the children are read, children read once, and
// the password never shown.
TEST_F(OnlineReportWindowTest, ServerTree)
{
    TformOnlineReport form;
    form.FormShow();
    form.btn1->click();
    EXPECT_EQ(messages.lastText(), u("用户名不能为空"));
    form.edtUserID->setText(u(" user "));
    form.btn1->click();
    EXPECT_EQ(messages.lastText(), u("用户密码不能为空"));
    EXPECT_EQ(dispatcher.connectionCount(), 0);
    form.edtPW->setText(u("pw"));

    scriptServers({serverUnits({row("一", "s1", "-1", "1"), row("二", "s2", "-1", "0")}),
                   serverUnits({row("三", "s3", "-1", "1")}), serverUnits({row("三下", "s31", "s3", "0")})});
    form.btn1->click();
    TServerUnitTreeModel *tree = form.ServerTree();
    ASSERT_EQ(tree->topLevelCount(), 2);
    form.btn1->click();
    ASSERT_EQ(tree->topLevelCount(), 1);
    TreeListNode *top = tree->topLevelNode(0);
    EXPECT_EQ(top->text(0), u("三"));
    EXPECT_EQ(top->imageIndex, 19);
    TClientCommand sent;
    DecodePacket(processing.requests().at(1), sent);
    EXPECT_EQ(sent.ItemTexts, (QStringList{u("ctSelectNextsUnitByUserPW"), u("-1"), u("user;pw")}));

    const QModelIndex index = tree->indexOf(top);
    EXPECT_TRUE(tree->hasChildren(index));
    form.tlOnlineUnit->expand(index);
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(3), u("s31"));
    EXPECT_FALSE(tree->hasChildren(tree->indexOf(top->child(0))));
    DecodePacket(processing.requests().at(2), sent);
    EXPECT_EQ(sent.ItemTexts, (QStringList{u("ctSelectNextsUnitByUserPW"), u("s3"), QString()}));
    form.tlOnlineUnit->collapse(index);
    form.tlOnlineUnit->expand(index);
    EXPECT_EQ(processing.connectionCount(), 3);

    // Column 9 holds the password for the upload, and no view shows it.
    EXPECT_EQ(top->text(TServerUnitTreeModel::ColPassword), u("secret-pw"));
    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::EditRole)})
        EXPECT_FALSE(tree->data(tree->indexOf(top, TServerUnitTreeModel::ColPassword), role).isValid());
    EXPECT_TRUE(tree->headerData(TServerUnitTreeModel::ColPassword, Qt::Horizontal).toString().isEmpty());
    SysVar.VersionType = QStringLiteral("0");
    EXPECT_TRUE(form.tlOnlineUnit->isColumnHidden(TServerUnitTreeModel::ColPassword));

    // An empty answer is a message and leaves the tree as it was.
    scriptServers({serverUnits({})});
    form.btn1->click();
    EXPECT_EQ(messages.lastText(), u("用户名或密码不正确，查询结果为空"));
    EXPECT_EQ(tree->topLevelCount(), 1);

    // An address that refuses the connection: the message names the connection's own failure.
    SysVar.ServerPort = QString::number(qvtest::FakeReportingServer::unusedPort());
    SysVar.LastServerIP.clear();
    form.btn1->click();
    EXPECT_TRUE(QRegularExpression(u("出错编号：0（服务器拒绝连接：Connection refused）, 请检查服务器是否打开$"))
                    .match(messages.lastText())
                    .hasMatch())
        << messages.lastText().toStdString();
    EXPECT_EQ(tree->topLevelCount(), 1);
}

// The upload through the window: an empty condition activates its tab and
// focuses its edit; a filled one sends the chosen units' rows.
TEST_F(OnlineReportWindowTest, UploadFromTheWindow)
{
    TformOnlineReport form;
    form.FormShow();
    form.show();
    QApplication::setActiveWindow(&form);
    form.btnImport->click();
    EXPECT_EQ(messages.lastText(), u("请选择本地单位!"));

    const QList<TreeListNode *> local = form.LocalTree()->findNodes(3, u("L"));
    ASSERT_EQ(local.size(), 1);
    form.tlUnit->setCurrentIndex(form.LocalTree()->indexOf(local.first()));
    form.btnImport->click();
    EXPECT_EQ(messages.lastText(), u("请选择目标单位!"));

    form.edtUserID->setText(u("user"));
    form.edtPW->setText(u("pw"));
    scriptServers({serverUnits({row("三", "S1", "SP", "0")}), accepted()});
    form.btn1->click();
    form.tlOnlineUnit->setCurrentIndex(form.ServerTree()->indexOf(form.ServerTree()->topLevelNode(0)));
    form.pcOnlineReport->setCurrentIndex(2);
    form.btnImport->click();
    EXPECT_EQ(messages.lastText(), u("履历下的 '学校'不能为空"));
    EXPECT_EQ(form.pcOnlineReport->currentIndex(), 1);
    EXPECT_TRUE(form.ConditionEdit(1, 0)->hasFocus());

    form.ConditionEdit(1, 0)->setText(u("a"));
    form.ConditionBoxes(1, 1).at(0)->setChecked(true);
    messages.answers = {true};
    form.btnImport->click();
    EXPECT_EQ(form.LastOutcome(), TOnlineReportUpload::Outcome::Done) << messages.lastText().toStdString();
    const Sent sent = lastRequest();
    EXPECT_EQ(sent.command.ItemTexts.value(1),
              u("org_unit,-2;t_sysorder,-3;a01,-1;c01,C0107,0,a$c01,C0101,1,1;xspictures,-1;0&L&S1&0&usr&secret-pw"));
    EXPECT_EQ(value(u("SELECT CONCAT(Remote_Unit_ID, flag, Parent_ID) FROM org_unit WHERE Unit_ID='L'")), u("S11-1"));
}
