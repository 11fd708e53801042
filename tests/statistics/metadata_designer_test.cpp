/*
 * Drives TFrameBackConfig, the metadata designer, against a seeded MySQL test schema. The fixture
 * adds the tables c01 and c02 with their metadata, pages 0000000005 and 0000000006 and report
 * module 00000002, points SysVar at the schema, and records each statement the data centre runs.
 * enter() attaches host, tree and left panel and enters the frame. The tests then focus nodes of
 * the three-root tree and check the button bar, tab, properties and database effects. Dialogs open
 * through the replaceable RunMetadataDialog, RunFormulaEditor and RunDependDialog, so tests act on
 * them in place. MessageRecorder keeps each message as kind and text and answers questions from
 * rec.answers.
 */
#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TFormAddBackConfig.h"
#include "TFormBackConfigCalculate.h"
#include "TFormDependField.h"
#include "TFrameBackConfig.h"
#include "TFrameHost.h"
#include "TMainTreeView.h"
#include "TMySQLDataCenter.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "TreeListModel.h"
#include "WorkbookWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList L(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

// A host that draws nothing: every hook is empty and it reports no status panels.
class Host : public TFrameHost
{
public:
    void FitLastColumn() override {}
    void SetStatusPanelText(const QString &, int, const QColor &) override {}
    int StatusPanelCount() const override { return 0; }
    void SetSearchColumn(int) override {}
    int QueryPanelHeight() const override { return 88; }
};

// A further person table with its physical table.
QString createTableSql(const QString &table, const QStringList &columns)
{
    QString sql = QStringLiteral("CREATE TABLE %1 (ID varchar(36) NOT NULL PRIMARY KEY, unitID varchar(36), "
                                 "parentID varchar(36), personID varchar(36), sort int, flag int, flag1 int, "
                                 "cDate datetime")
                      .arg(table);
    for (const QString &c : columns)
        sql += QStringLiteral(", ") + c;
    return sql + QStringLiteral(") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

// The seed plus: c01 with a field of every kind (C0101 a dictionary field
// with default, format check and audit), c02 with the sorts 1, 3 and none,
// the ordinary page 0000000005 over c01 with items (a formula naming one
// field twice, a dependency on the dictionary field), the empty page
// 0000000006, and the report module 00000002 with the seed's template and
// two display items.
struct DesignerFixture : ::testing::Test
{
    // saved, db and dc are member initialisers and so exist before the body runs; the body only
    // points the connection text at db's schema and connects.
    DesignerFixture()
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        SysVar.ConnectionString = t.ToText();
        QString error;
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = dc.get();
        SysVar.PersionInfoManager = &manager;

        // The physical tables come first; c01 has one column per stored type the field tests read:
        // varchar, int, decimal, mediumtext, blob and datetime.
        db.exec(createTableSql(QStringLiteral("c01"),
                               {QStringLiteral("C0101 varchar(20)"), QStringLiteral("C0102 int"),
                                QStringLiteral("C0103 decimal(20,2)"), QStringLiteral("C0104 mediumtext"),
                                QStringLiteral("C0105 blob"), QStringLiteral("C0106 datetime")}));
        db.exec(createTableSql(QStringLiteral("c02"), {QStringLiteral("C0201 varchar(50)"),
                                                       QStringLiteral("C0202 varchar(50)"),
                                                       QStringLiteral("C0203 varchar(50)")}));
        // c02 is stored as not usable, which the table property test reads as an unchecked box.
        db.exec(u8("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES "
                   "('c01', '学历学位', '2', '1'), ('c02', '工作简历', '2', '0')"));
        // C0101 carries the codes the property and dialog tests translate: dicID XB, defaultValue
        // 2, checkType 4 and the formula 1;a01;A0103, split into audit type 1, table a01 and field
        // A0103. C0106 is not usable, so the source list leaves it out while the tree shows it.
        // c02's sorts 1, 3 and NULL drive the sort proposal.
        db.exec(u8("INSERT INTO xstableitem (tableID, fieldID, name, type, length, description, dicID, useable, "
                   "saveRequired, sort, tableGroup, ExportDisp, OtherType, defaultValue, checkType, formula, "
                   "TransFieldKey, TransMuti) VALUES "
                   "('c01','C0101','性别','varchar','20','说明','XB','1','1',1,'2','1','0','2','4','1;a01;A0103',1,1),"
                   "('c01','C0102','年限','int','20','','','1','0',2,'0','0','0','','','',0,0),"
                   "('c01','C0103','工资','decimal','20,2','','','1','0',3,'0','0','0','','','',0,0),"
                   "('c01','C0104','备注','mediumtext','','','','1','0',4,'0','0','0','','','',0,0),"
                   "('c01','C0105','图片','blob','','','','1','0',5,'0','0','0','','','',0,0),"
                   "('c01','C0106','日期','datetime','','','','0','0',6,'','0','0','','','',0,0),"
                   "('c02','C0201','单位','varchar','50','','','1','0',1,'0','0','0','','','',0,0),"
                   "('c02','C0202','职务','varchar','50','','','1','0',3,'0','0','0','','','',0,0),"
                   "('c02','C0203','证明人','varchar','50','','','1','0',NULL,'0','0','0','','','',0,0)"));
        db.exec(u8("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
                   "(5, '0000000005', '学历', '2', '2', 5, '3'), (6, '0000000006', '空子集', '2', '2', 6, '3')"));
        // Item 502 depends on C0101 with the dictionary codes 2,1. Item 503 holds a formula in
        // field-ID form that names C0102 twice and is stored as not visible.
        db.exec(u8("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, Calculate, "
                   "FVisible, DependField, DependValue, sort) VALUES "
                   "(501,'0000000005','c01','C0101','性别','1','1','','1','','',0),"
                   "(502,'0000000005','c01','C0102','年限','1','1','','1','C0101','2,1',1),"
                   "(503,'0000000005','c01','C0103','工资','1','1','[C0102]*2+[C0102]','0','','',2)"));
        // The new module copies the seed module's template text, so it has a template to show.
        db.exec(u8("INSERT INTO xsmodulerpt (moduleID, moduleName, context, mtext, type, flag, useable, sort) "
                   "SELECT '00000002', '学历统计', context, 'm', '0', '1', '1', 3 FROM xsmodulerpt "
                   "WHERE moduleID='00000001'"));
        // The two display items differ in RecordType, 1 and 2, which the property test shows as
        // two different texts.
        db.exec(u8("INSERT INTO xsmodulemapping (moduleID, pageName, fieldKey, tableID, fieldID, fieldName, dicID, "
                   "mrow, mcol, type, flag, RecordType) VALUES "
                   "('00000002','人员基本信息','','c01','C0101','性别','XB','2','2','varchar','3','1'),"
                   "('00000002','人员基本信息','','c01','C0102','年限','','3','2','int','1','2')"));

        left.resize(300, 600);
        tree = new TMainTreeView(&left);
        frame = std::make_unique<TFrameBackConfig>();
        frame->resize(1000, 700);
        // Every statement the data centre runs is appended to statements, which the rebuild test
        // counts and searches.
        dc->Runner().BeforeStatement = [this](const QString &sql) { statements << sql; };
    }
    ~DesignerFixture() override
    {
        // The frame is destroyed before the data centre, and SysVar is restored last; the tree
        // view was created with left as its parent.
        frame.reset();
        dc.reset();
        SysVar = saved;
    }

    void enter()
    {
        TFrameControls c;
        c.Host = &host;
        c.MainTree = tree;
        c.LeftPanel = &left;
        // Controls are attached before EnterFrame so that entering fills the attached tree; the
        // messages of the load are cleared so each test sees only its own.
        frame->AttachControls(c);
        frame->EnterFrame();
        rec.clear();
    }

    TreeListNode *find(TFrameBackConfig::NodeKind kind, int column, const char *value, int column2 = -1,
                       const char *value2 = nullptr) const
    {
        for (TreeListNode *n : tree->Tree()->findNodes(column, u8(value)))
            if (TFrameBackConfig::KindOf(n) == kind && (column2 < 0 || n->text(column2) == u8(value2)))
                return n;
        return nullptr;
    }
    TreeListNode *root(int i) const { return tree->Tree()->topLevelNode(i); }
    // Nodes are found by these columns: tables by tableID in column 1 and fields by fieldID in
    // column 2 with tableID in column 1. Pages and modules go by their code in column 1, display
    // items by fieldID in column 5 with moduleID in column 2.
    TreeListNode *table(const char *id) const { return find(TFrameBackConfig::NodeKind::Table, 1, id); }
    TreeListNode *field(const char *table, const char *id) const
    {
        return find(TFrameBackConfig::NodeKind::Field, 2, id, 1, table);
    }
    TreeListNode *page(const char *code) const { return find(TFrameBackConfig::NodeKind::Page, 1, code); }
    TreeListNode *module(const char *id) const { return find(TFrameBackConfig::NodeKind::Module, 1, id); }
    TreeListNode *item(const char *module, const char *fieldID) const
    {
        return find(TFrameBackConfig::NodeKind::DisplayItem, 5, fieldID, 2, module);
    }
    void focus(TreeListNode *n) const
    {
        // An ASSERT here ends only this helper; the failure is recorded and the calling test goes
        // on.
        ASSERT_NE(n, nullptr);
        tree->SetFocusedNode(n);
    }

    QStringList enabledButtons() const
    {
        QStringList out;
        // Only bars not hidden count, and their enabled push buttons are listed by caption in
        // findChildren order.
        for (QWidget *bar : {frame->palTable, frame->palPage, frame->palReport}) {
            if (bar->isHidden())
                continue;
            for (QPushButton *b : bar->findChildren<QPushButton *>())
                if (b->isEnabled())
                    out << b->text();
        }
        return out;
    }
    QString shownBar() const
    {
        QStringList out;
        if (!frame->palTable->isHidden())
            out << QStringLiteral("table");
        if (!frame->palPage->isHidden())
            out << QStringLiteral("page");
        if (!frame->palReport->isHidden())
            out << QStringLiteral("report");
        return out.join(u',');
    }
    QStringList column(const TreeListModel *m, int c) const
    {
        QStringList out;
        for (int r = 0; r < m->topLevelCount(); ++r)
            out << m->topLevelNode(r)->text(c);
        return out;
    }
    QString sourceTable() const
    {
        const int i = frame->cbSourcePageInfo->currentIndex();
        // The source table's ID is kept under Qt::UserRole + 1 of the SourceTables item at the
        // combo's current index; with no current index the result is empty.
        return i < 0 ? QString() : frame->SourceTables->item(i)->data(Qt::UserRole + 1).toString();
    }
    int sourceEntry(const char *table) const
    {
        for (int i = 0; i < frame->SourceTables->rowCount(); ++i)
            if (frame->SourceTables->item(i)->data(Qt::UserRole + 1).toString() == u8(table))
                return i;
        return -1;
    }
    void selectSource(const QStringList &fieldIDs) const
    {
        QItemSelectionModel *sel = frame->tlSourceView->selectionModel();
        sel->clearSelection();
        // Whole rows are selected when their column 2, the field ID, is in the list.
        for (int r = 0; r < frame->tlSource->topLevelCount(); ++r)
            if (fieldIDs.contains(frame->tlSource->topLevelNode(r)->text(2)))
                sel->select(frame->tlSource->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void focusDesc(int row) const
    {
        frame->tlDescView->selectionModel()->setCurrentIndex(frame->tlDesc->index(row, 0),
                                                            QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    }
    // Queries go through db, not the data centre, so they never land in statements.
    int count(const QString &sql) const { return db.scalar(sql).toInt(); }
    bool columnExists(const char *table, const char *column) const
    {
        return count(QStringLiteral("select count(*) from information_schema.COLUMNS where "
                                    "TABLE_SCHEMA=database() and TABLE_NAME='%1' and COLUMN_NAME='%2'")
                         .arg(u8(table), u8(column))) == 1;
    }
    bool tableExists(const char *table) const
    {
        return count(QStringLiteral("select count(*) from information_schema.TABLES where "
                                    "TABLE_SCHEMA=database() and TABLE_NAME='%1'")
                         .arg(u8(table))) == 1;
    }
    QStringList texts() const
    {
        QStringList out;
        // Each message becomes its kind, a space and its text, so a kind-2 success reads "2 保存成功".
        for (const auto &m : rec.messages)
            out << QString::number(m.kind) + u' ' + m.text;
        return out;
    }

    // saved copies SysVar before any later member changes it, since members are initialised in
    // this order.
    TSysVar saved = SysVar;
    qvtest::TestDb db{qvtest::TestDb::SchemaAndSeed};
    std::unique_ptr<TMySQLDataCenter> dc = std::make_unique<TMySQLDataCenter>();
    TPersionInfoManager manager;
    qvtest::MessageRecorder rec;
    QStringList statements;
    Host host;
    QWidget left;
    TMainTreeView *tree = nullptr;
    std::unique_ptr<TFrameBackConfig> frame;
};

} // namespace

TEST_F(DesignerFixture, TreeHasThreeMarkedRootsAndHooksFocusAndDoubleClick)
{
    enter();
    ASSERT_EQ(tree->Tree()->topLevelCount(), 3);
    EXPECT_EQ(root(0)->text(0), u8("基本表维护(备选项)"));
    EXPECT_EQ(root(1)->text(0), u8("指标项维护(选择项)"));
    EXPECT_EQ(root(2)->text(0), u8("报表维护"));
    // The roots carry the marks 1, 2 and 3 in column 1.
    EXPECT_EQ(column(tree->Tree(), 1), L({"1", "2", "3"}));
    EXPECT_EQ(root(0)->imageIndex, 26);
    EXPECT_EQ(root(1)->imageIndex, 27);
    EXPECT_EQ(root(2)->imageIndex, 22);
    EXPECT_NE(table("c01"), nullptr);
    // The tree lists all six c01 fields, C0106 included although it is not usable.
    EXPECT_EQ(table("c01")->childCount(), 6);
    EXPECT_NE(page("0000000005"), nullptr);
    EXPECT_EQ(module("00000002")->childCount(), 2);
    // The source-table list carries every table.
    EXPECT_GE(sourceEntry("c01"), 0);
    EXPECT_GE(sourceEntry("a01"), 0);
    EXPECT_EQ(tree->HookCount(TMainTreeView::Event::FocusedNodeChanged), 1);
    EXPECT_EQ(tree->HookCount(TMainTreeView::Event::DblClick), 1);
    // Entering focuses no node that opens a tab, so no tab is active and only 定义新表 on the table
    // bar is enabled.
    EXPECT_EQ(frame->ActiveTab(), -1);
    EXPECT_EQ(enabledButtons(), QStringList{u8("定义新表")});

    // A page is put into the manager so that LeaveFrame has something to clear; leaving also
    // removes the focus hook.
    manager.Pages.append(new TQvPersonPage);
    frame->LeaveFrame();
    EXPECT_TRUE(manager.IsEmpty());
    EXPECT_EQ(tree->HookCount(TMainTreeView::Event::FocusedNodeChanged), 0);
}

TEST_F(DesignerFixture, FocusedNodeGivesBarTabAndButtons)
{
    enter();
    struct Case
    {
        const char *name;
        std::function<TreeListNode *()> node;
        const char *bar;
        int tab;
        QStringList enabled;
    };
    // Each kind of node shows one bar, one tab of pcConfigM (none, -1, for the roots) and its own
    // set of enabled buttons. The report captions end with a space that is part of their text.
    const QList<Case> cases = {
        {"table root", [&] { return root(0); }, "table", -1, {u8("定义新表")}},
        {"page root", [&] { return root(1); }, "page", -1, {u8("定义新子集")}},
        {"report root", [&] { return root(2); }, "report", -1, {u8("定义新报表 ")}},
        {"table", [&] { return table("c01"); }, "table", TFrameBackConfig::TabTable,
         {u8("修改表"), u8("删除表"), u8("新增字段")}},
        {"field", [&] { return field("c01", "C0101"); }, "table", TFrameBackConfig::TabField,
         {u8("修改字段"), u8("删除字段")}},
        {"page", [&] { return page("0000000005"); }, "page", TFrameBackConfig::TabPageItems,
         {u8("修改子集"), u8("删除子集"), u8("保存指标项")}},
        {"module", [&] { return module("00000002"); }, "report", TFrameBackConfig::TabReport,
         {u8("修改报表 "), u8("删除报表 "), u8("新增显示项")}},
        {"display item", [&] { return item("00000002", "C0101"); }, "report", TFrameBackConfig::TabDisplayItem,
         {u8("修改显示项"), u8("删除显示项")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        focus(c.node());
        EXPECT_EQ(shownBar(), u8(c.bar));
        EXPECT_EQ(frame->ActiveTab(), c.tab);
        EXPECT_EQ(enabledButtons(), c.enabled);
        // For a node with a tab, every other tab of pcConfigM is hidden.
        if (c.tab >= 0) {
            int visibleTabs = 0;
            for (int i = 0; i < frame->pcConfigM->count(); ++i)
                visibleTabs += frame->pcConfigM->isTabVisible(i);
            EXPECT_EQ(visibleTabs, 1);
        }
    }
}

TEST_F(DesignerFixture, PropertiesOfTableFieldModuleAndDisplayItem)
{
    enter();
    focus(table("c02"));
    EXPECT_EQ(frame->edtTName->text(), u8("工作简历"));
    EXPECT_FALSE(frame->ceTUseable->isChecked());

    // The field editors show texts for stored codes: the dictionary XB by its caption, the default
    // value 2 by its item text, and checkType 4 and the audit formula by their descriptions.
    focus(field("c01", "C0101"));
    EXPECT_EQ(frame->edtFName->text(), u8("性别"));
    EXPECT_EQ(frame->edtFType->currentText(), u8("字符串"));
    EXPECT_EQ(frame->edtFlength->text(), u8("20"));
    EXPECT_EQ(frame->edtFdescription->text(), u8("说明"));
    EXPECT_EQ(frame->edtFdicID->text(), u8("性别"));
    EXPECT_TRUE(frame->cbFsaveRequired->isChecked());
    EXPECT_EQ(frame->edtFsort->text(), u8("1"));
    EXPECT_EQ(frame->edtFtableGroup->currentIndex(), 2);
    EXPECT_TRUE(frame->ceFExportDisp->isChecked());
    EXPECT_TRUE(frame->edtFuseable->isChecked());
    EXPECT_TRUE(frame->cbTransFieldKey->isChecked());
    EXPECT_TRUE(frame->cbTransMuti->isChecked());
    EXPECT_EQ(frame->edtDefaultValue->text(), u8("女"));
    EXPECT_EQ(frame->edtCheckType->text(), u8("数字"));
    EXPECT_EQ(frame->edtAuditType->text(), u8("日期不能早于对照日期"));
    EXPECT_EQ(frame->edtAuditTable->text(), u8("基本信息表"));
    EXPECT_EQ(frame->edtAuditField->text(), u8("出生日期"));

    // The kinds by stored type, and a field without dictionary, audit or group.
    const QList<std::pair<const char *, const char *>> kinds = {
        {"C0102", "整数"}, {"C0103", "浮点"}, {"C0104", "文本"}, {"C0105", "照片"}, {"C0106", "日期"}};
    // The loop ends on C0106, so the checks after it see a field with no dictionary and no audit,
    // an empty group shown at index 0, and useable 0.
    for (const auto &[id, caption] : kinds) {
        focus(field("c01", id));
        EXPECT_EQ(frame->edtFType->currentText(), u8(caption)) << id;
    }
    EXPECT_EQ(frame->edtFdicID->text(), QString());
    EXPECT_EQ(frame->edtAuditType->text(), QString());
    EXPECT_EQ(frame->edtAuditTable->text(), QString());
    EXPECT_EQ(frame->edtFtableGroup->currentIndex(), 0);
    EXPECT_FALSE(frame->edtFuseable->isChecked());
    focus(field("c02", "C0203"));
    // A NULL sort shows as 0.
    EXPECT_EQ(frame->edtFsort->text(), u8("0"));

    focus(module("00000002"));
    EXPECT_EQ(frame->edtRName->text(), u8("学历统计"));
    EXPECT_EQ(frame->edtRsort->text(), u8("3"));
    EXPECT_EQ(frame->edtRTableFlag->text(), u8("动态表"));
    EXPECT_EQ(frame->edtRReportType->text(), u8("普通报表"));
    EXPECT_TRUE(frame->ceRUseable->isChecked());
    // A module with a template shows it in a read-only workbook and hides the no-template panel.
    EXPECT_FALSE(frame->Cell1->isHidden());
    EXPECT_TRUE(frame->labNoTemplate->isHidden());
    EXPECT_TRUE(frame->Cell1Book.WorkbookReadonly());
    focus(module("00000001"));
    EXPECT_EQ(frame->edtRTableFlag->text(), u8("静态表"));
    EXPECT_EQ(frame->edtRReportType->text(), u8("基本信息表"));

    focus(item("00000002", "C0101"));
    EXPECT_EQ(frame->edtDTable->text(), u8("学历学位"));
    EXPECT_EQ(frame->edtDItem->text(), u8("性别"));
    EXPECT_EQ(frame->edtDPageName->text(), u8("人员基本信息"));
    EXPECT_EQ(frame->edtDmrow->text(), u8("2"));
    EXPECT_EQ(frame->edtDmcol->text(), u8("2"));
    EXPECT_EQ(frame->edtDFlag->text(), u8("3"));
    EXPECT_EQ(frame->edtDRecordType->text(), u8("多条"));
    // An empty merge number becomes "0" in the node.
    EXPECT_EQ(frame->edtDMergeNo->text(), u8("0"));
    EXPECT_EQ(item("00000002", "C0101")->text(12), u8("0"));
    EXPECT_FALSE(frame->CellRptItem->isHidden());
    focus(item("00000002", "C0102"));
    EXPECT_EQ(frame->edtDRecordType->text(), u8("动态行"));

    // A module without template shows the panel in its place.
    db.exec(QStringLiteral("update xsmodulerpt set context='' where moduleID='00000002'"));
    // The tree is rebuilt so the next focus reads the module's emptied template.
    frame->LoadMetadataTree();
    focus(module("00000002"));
    EXPECT_TRUE(frame->Cell1->isHidden());
    EXPECT_FALSE(frame->labNoTemplate->isHidden());
}

TEST_F(DesignerFixture, RebuildRunsFixedStatementsAndReadsNoTemplateUntilAModuleIsShown)
{
    auto rebuildStatements = [this] {
        statements.clear();
        frame->LoadMetadataTree();
        return statements.size();
    };
    enter();
    const qsizetype few = rebuildStatements();
    // Eighteen more tables c03 to c20 are added, each with five fields and one module, whose IDs
    // start at 00000103 for t = 3.
    for (int t = 3; t < 21; ++t) {
        const QString id = QStringLiteral("c%1").arg(t, 2, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('%1','T%1','2','1')")
                    .arg(id));
        for (int f = 1; f < 6; ++f)
            db.exec(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name, type, length, useable, sort) "
                                   "VALUES ('%1','%2','F','varchar','10','1',%3)")
                        .arg(id, id.toUpper() + QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0')))
                        .arg(f));
        db.exec(QStringLiteral("INSERT INTO xsmodulerpt (moduleID, moduleName, context, type, flag, useable, sort) "
                               "VALUES ('%1','M','x','0','0','1',%2)")
                    .arg(QStringLiteral("%1").arg(100 + t, 8, 10, QLatin1Char('0')))
                    .arg(t));
    }
    const qsizetype many = rebuildStatements();
    // The rebuild runs the same number of statements however many tables, fields and modules there
    // are.
    EXPECT_EQ(many, few);
    EXPECT_EQ(table("c20")->childCount(), 5);
    auto templateReads = [this] {
        int n = 0;
        // A statement reading a template is recognised by the word context in its text.
        for (const QString &s : std::as_const(statements))
            n += s.contains(QStringLiteral("context"), Qt::CaseInsensitive);
        return n;
    };
    statements.clear();
    focus(table("c01"));
    focus(field("c01", "C0101"));
    focus(page("0000000005"));
    EXPECT_EQ(templateReads(), 0);
    focus(module("00000002"));
    // Templates are read neither while the tree is built nor while other nodes are shown, only
    // when a module node is focused.
    EXPECT_EQ(templateReads(), 1);
    // Read once per node.
    focus(item("00000002", "C0101"));
    EXPECT_EQ(templateReads(), 1);
}

TEST_F(DesignerFixture, DialogPrefillAndSortProposals)
{
    enter();
    QList<std::function<void(TFormAddBackConfig &)>> checks;
    int runs = 0;
    // The dialog hook pops the next queued check, so each OpenMetadataDialog call that gets as far
    // as the dialog needs one queued; runs counts those calls.
    frame->RunMetadataDialog = [&](TFormAddBackConfig &d) {
        ++runs;
        checks.takeFirst()(d);
    };

    // No focused node.
    tree->SetFocusedNode(nullptr);
    // With no focused node the dialog is not run, and a single kind-2 message says so.
    frame->OpenMetadataDialog(0, 0);
    EXPECT_EQ(texts(), QStringList{u8("2 树结点为空")});
    EXPECT_EQ(runs, 0);

    struct SortCase
    {
        const char *name;
        std::function<TreeListNode *()> node;
        int kind;
        std::function<QString(TFormAddBackConfig &)> sort;
        const char *expected;
    };
    // OpenMetadataDialog takes the kind first: 0 table, 1 field, 2 page, 3 module, 4 display item.
    // Its second argument is 0 to add (IsEdit 0) and 1 to modify. A new field's sort is proposed
    // one past the highest sibling, so c02's 1, 3 and NULL give 4.
    const QList<SortCase> sorts = {
        {"fields 1, 3 and none", [&] { return table("c02"); }, 1, [](auto &d) { return d.edtFsort->text(); }, "4"},
        {"pages", [&] { return root(1); }, 2, [](auto &d) { return d.edtSsort->text(); }, "12"},
        {"modules", [&] { return root(2); }, 3, [](auto &d) { return d.edtRsort->text(); }, "4"},
    };
    for (const SortCase &c : sorts) {
        SCOPED_TRACE(c.name);
        focus(c.node());
        QString got;
        // The check captures got and c by reference, which holds because OpenMetadataDialog runs
        // the dialog, and so the check, before this iteration ends.
        checks << [&](TFormAddBackConfig &d) {
            EXPECT_EQ(d.Kind, c.kind);
            EXPECT_EQ(d.IsEdit, 0);
            got = c.sort(d);
        };
        frame->OpenMetadataDialog(c.kind, 0);
        EXPECT_EQ(got, u8(c.expected));
    }
    // Without siblings: "0".
    db.exec(QStringLiteral("DELETE FROM xstableitem WHERE tableID='c02'"));
    db.exec(QStringLiteral("DELETE FROM xspagenation"));
    db.exec(QStringLiteral("DELETE FROM xsmodulerpt"));
    // The tree is reloaded after the deletes so the nodes, and with them the proposals, follow the
    // emptied tables.
    frame->LoadMetadataTree();
    for (const SortCase &c : sorts) {
        SCOPED_TRACE(c.name);
        focus(c.node());
        QString got;
        checks << [&](TFormAddBackConfig &d) { got = c.sort(d); };
        frame->OpenMetadataDialog(c.kind, 0);
        EXPECT_EQ(got, u8("0"));
    }
}

TEST_F(DesignerFixture, ModifyPrefillOfEveryKindAndReloadOnSave)
{
    enter();
    std::function<void(TFormAddBackConfig &)> check;
    // The hook runs whatever check is current, set anew before each open.
    frame->RunMetadataDialog = [&](TFormAddBackConfig &d) { check(d); };

    focus(table("c02"));
    check = [](TFormAddBackConfig &d) {
        EXPECT_EQ(d.TableID, u8("c02"));
        EXPECT_EQ(d.edtName->text(), u8("工作简历"));
        EXPECT_FALSE(d.ceUseble->isChecked());
        EXPECT_EQ(d.cbTableType->currentIndex(), 0);
    };
    frame->OpenMetadataDialog(0, 1);
    focus(table("a01"));
    // c02, stored with table type 2, shows index 0, while the seed's a01 shows index 1.
    check = [](TFormAddBackConfig &d) { EXPECT_EQ(d.cbTableType->currentIndex(), 1); };
    frame->OpenMetadataDialog(0, 1);

    focus(field("c01", "C0101"));
    // The dialog keeps stored codes in tooltips and shows texts. XB lies behind the dictionary
    // caption, 2 behind the default value, 4 behind the check type and 1 behind the audit type.
    // The audit table and field are held apart in CheckTableID and CheckFieldID.
    check = [](TFormAddBackConfig &d) {
        EXPECT_EQ(d.TableID, u8("c01"));
        EXPECT_EQ(d.FieldID, u8("C0101"));
        EXPECT_EQ(d.edtFName->text(), u8("性别"));
        EXPECT_EQ(d.edtFType->currentIndex(), 0);
        EXPECT_EQ(d.edtFlength->text(), u8("20"));
        EXPECT_EQ(d.edtFdescription->text(), u8("说明"));
        EXPECT_EQ(d.edtFdicID->toolTip(), u8("XB"));
        EXPECT_EQ(d.edtFdicID->text(), u8("性别"));
        EXPECT_TRUE(d.cbFsaveRequired->isChecked());
        EXPECT_EQ(d.edtFsort->text(), u8("1"));
        EXPECT_EQ(d.edtFtableGroup->currentIndex(), 2);
        EXPECT_TRUE(d.ceFExportDisp->isChecked());
        EXPECT_TRUE(d.edtFuseable->isChecked());
        EXPECT_TRUE(d.cbTransFieldKey->isChecked());
        EXPECT_TRUE(d.cbTransMuti->isChecked());
        EXPECT_EQ(d.edtDefaultValue->toolTip(), u8("2"));
        EXPECT_EQ(d.edtDefaultValue->text(), u8("女"));
        EXPECT_EQ(d.edtCheckType->toolTip(), u8("4"));
        EXPECT_EQ(d.edtCheckType->text(), u8("数字"));
        EXPECT_EQ(d.edtAuditType->toolTip(), u8("1"));
        EXPECT_EQ(d.edtAuditType->text(), u8("日期不能早于对照日期"));
        EXPECT_EQ(d.CheckTableID, u8("a01"));
        EXPECT_EQ(d.CheckFieldID, u8("A0103"));
    };
    frame->OpenMetadataDialog(1, 1);
    focus(field("c01", "C0103"));
    check = [](TFormAddBackConfig &d) {
        EXPECT_EQ(d.edtFType->currentText(), u8("浮点"));
        EXPECT_EQ(d.edtFlength->text(), u8("20,2"));
        // C0103 has no audit formula, so CheckTableID stays empty.
        EXPECT_EQ(d.CheckTableID, QString());
    };
    frame->OpenMetadataDialog(1, 1);

    focus(page("0000000005"));
    // The page's stored type, level and flag1 travel in the dialog's fields rather than in
    // editors.
    check = [](TFormAddBackConfig &d) {
        EXPECT_EQ(d.PageCode, u8("0000000005"));
        EXPECT_EQ(d.PageType, u8("2"));
        EXPECT_EQ(d.PageLevel, u8("2"));
        EXPECT_EQ(d.PageFlag1, u8("3"));
        EXPECT_EQ(d.edtSFName->text(), u8("学历"));
        EXPECT_EQ(d.edtSsort->text(), u8("5"));
    };
    frame->OpenMetadataDialog(2, 1);

    focus(module("00000002"));
    // The module dialog receives the template text along with the stored mtext, type and flag.
    check = [](TFormAddBackConfig &d) {
        EXPECT_EQ(d.ModuleID, u8("00000002"));
        EXPECT_EQ(d.edtRName->text(), u8("学历统计"));
        EXPECT_EQ(d.edtRsort->text(), u8("3"));
        EXPECT_TRUE(d.ceRUseable->isChecked());
        EXPECT_EQ(d.ModuleText, u8("m"));
        EXPECT_EQ(d.ModuleType, u8("0"));
        EXPECT_EQ(d.ModuleFlag, u8("1"));
        EXPECT_FALSE(d.TemplateText.isEmpty());
        EXPECT_EQ(d.cbbRTableFlag->currentText(), u8("动态表"));
        EXPECT_EQ(d.cbbRReportType->currentText(), u8("普通报表"));
        EXPECT_FALSE(d.Cell1->isHidden());
    };
    frame->OpenMetadataDialog(3, 1);
    // Adding a display item takes the focused module.
    check = [](TFormAddBackConfig &d) {
        EXPECT_EQ(d.ModuleID, u8("00000002"));
        EXPECT_FALSE(d.TemplateText.isEmpty());
        EXPECT_EQ(d.MappingID, QString());
    };
    frame->OpenMetadataDialog(4, 0);

    focus(item("00000002", "C0102"));
    // The mapping ID is read from the display item node's column 1.
    const QString mappingID = item("00000002", "C0102")->text(1);
    check = [&](TFormAddBackConfig &d) {
        EXPECT_FALSE(d.TemplateText.isEmpty());
        EXPECT_EQ(d.MappingID, mappingID);
        EXPECT_EQ(d.ModuleID, u8("00000002"));
        EXPECT_EQ(d.MappingPageName, u8("人员基本信息"));
        EXPECT_EQ(d.MappingTableID, u8("c01"));
        EXPECT_EQ(d.MappingFieldName, u8("年限"));
        EXPECT_EQ(d.edtDmrow->text(), u8("3"));
        EXPECT_EQ(d.edtDmcol->text(), u8("2"));
        EXPECT_EQ(d.edtDFlag->text(), u8("1"));
        // RecordType "2" names no item of the list.
        EXPECT_EQ(d.cbDRecordType->currentIndex(), -1);
    };
    frame->OpenMetadataDialog(4, 1);

    // A save through the dialog rebuilds the tree.
    focus(table("c02"));
    // The check saves through the dialog and sets Saved to 1; afterwards the node shows the new
    // name and no tab is active.
    check = [](TFormAddBackConfig &d) {
        d.edtName->setText(u8("简历"));
        d.SaveTableProps();
        d.Saved = 1;
    };
    frame->OpenMetadataDialog(0, 1);
    EXPECT_EQ(table("c02")->text(0), u8("简历"));
    EXPECT_EQ(frame->ActiveTab(), -1);
}

// A template stored in another program's form (as a received package brings
// it) cannot be shown here: the frame and the dialog say so, and a save of the
// module's other properties writes the stored text back byte for byte.
TEST_F(DesignerFixture, AModuleWhoseTemplateCannotBeShownKeepsItOnSave)
{
    const QString foreign = QStringLiteral("434C4C0A0D0001FF00A0B0C0D0E0F  \r\n");
    // The stored text is written into context as it stands and is read back at the end for an
    // exact comparison.
    db.exec(QStringLiteral("update xsmodulerpt set context='%1' where moduleID='00000002'").arg(foreign));
    enter();
    focus(module("00000002"));
    EXPECT_TRUE(frame->Cell1->isHidden());
    EXPECT_FALSE(frame->labNoTemplate->isHidden());
    // The panel shows the fixed notice from TFormAddBackConfig instead of its ordinary text.
    EXPECT_EQ(frame->labNoTemplate->text(), TFormAddBackConfig::TemplateNotShownText());
    // A module without a template keeps the ordinary text.
    focus(module("00000001"));
    EXPECT_TRUE(frame->labNoTemplate->isHidden());

    focus(module("00000002"));
    rec.clear();
    bool checked = false;
    // The dialog also hides its workbook and shows the notice. Changing only the name and saving
    // gives the notice, then a save message.
    frame->RunMetadataDialog = [&](TFormAddBackConfig &d) {
        checked = true;
        EXPECT_TRUE(d.Cell1->isHidden());
        EXPECT_EQ(d.labNoTemplate->text(), TFormAddBackConfig::TemplateNotShownText());
        d.edtRName->setText(u8("学历统计二"));
        d.SaveReportProps();
    };
    frame->OpenMetadataDialog(3, 1);
    ASSERT_TRUE(checked);
    EXPECT_EQ(texts(), L({"2 报表模板不能显示(不是本程序的模板格式)，保存时保留原模板。", "2 保存成功"}));
    EXPECT_EQ(db.scalar(QStringLiteral("select moduleName from xsmodulerpt where moduleID='00000002'")).toString(),
              u8("学历统计二"));
    // The context column still equals the stored text, trailing spaces and line break included.
    EXPECT_EQ(db.scalar(QStringLiteral("select context from xsmodulerpt where moduleID='00000002'")).toString(),
              foreign);
}

TEST_F(DesignerFixture, DeletesAskFirstRefuseWhatIsInUseOrBuiltInAndDropTheStructure)
{
    // A second schema holds its own c02, which must survive the drop in the designer's schema.
    qvtest::TestDb other{qvtest::TestDb::Schema};
    other.exec(createTableSql(QStringLiteral("c02"), {QStringLiteral("C0201 varchar(50)")}));
    enter();

    // In use: refused with the data centre's text, no question.
    focus(table("c01"));
    frame->DeleteTableClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.at(0).kind, 2);
    EXPECT_TRUE(rec.messages.at(0).text.endsWith(u8("不能删除")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xstable where tableID='c01'")), 1);

    // No: nothing changes.
    rec.clear();
    focus(table("c02"));
    // rec.answers is empty here: the kind-3 question is shown and the table, its three fields and
    // their metadata stay.
    frame->DeleteTableClick();
    EXPECT_EQ(texts(), QStringList{u8("3 确定要删除\"工作简历\"吗")});
    EXPECT_TRUE(tableExists("c02"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xstableitem where tableID='c02'")), 3);

    // A field: Yes drops the column.
    rec.clear();
    // Answers are consumed one per question, in order.
    rec.answers = {true};
    focus(field("c02", "C0201"));
    // Yes drops the column, its metadata row and its node, then reports success.
    frame->DeleteFieldClick();
    EXPECT_EQ(texts(), QStringList({u8("3 确定要删除\"单位\"吗"), u8("2 删除成功")}));
    EXPECT_FALSE(columnExists("c02", "C0201"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xstableitem where tableID='c02'")), 2);
    EXPECT_EQ(field("c02", "C0201"), nullptr);

    // A field whose column is missing: the metadata goes, nothing to drop.
    db.exec(QStringLiteral("ALTER TABLE c02 DROP COLUMN C0203"));
    rec.clear();
    rec.answers = {true};
    focus(field("c02", "C0203"));
    frame->DeleteFieldClick();
    EXPECT_EQ(rec.lastText(), u8("删除成功"));

    // The table: Yes drops it in this schema only.
    rec.clear();
    rec.answers = {true};
    focus(table("c02"));
    // The table drop removes the physical table, every xstableitem row of it and the node.
    frame->DeleteTableClick();
    EXPECT_EQ(rec.lastText(), u8("删除成功"));
    EXPECT_FALSE(tableExists("c02"));
    EXPECT_EQ(table("c02"), nullptr);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xstableitem where tableID='c02'")), 0);
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from information_schema.TABLES where "
                                          "TABLE_SCHEMA=database() and TABLE_NAME='c02'"))
                  .toInt(),
              1);

    // The built-in pages and the basic module are refused before the question.
    const QList<std::pair<std::function<void()>, const char *>> refusals = {
        {[&] { focus(page("0000000002")); frame->DeletePageClick(); }, "\"人员列表\"不能删除"},
        {[&] { focus(page("0000000001")); frame->DeletePageClick(); }, "\"单位基本信息\"不能删除"},
        {[&] { focus(page("0000000011")); frame->DeletePageClick(); }, "\"单位基本信息\"不能删除"},
        {[&] { focus(module("00000001")); frame->DeleteModuleClick(); }, "人员基本信息不能删除"},
    };
    // Each refusal is the only message; the queued yes is never asked for.
    for (const auto &[act, text] : refusals) {
        rec.clear();
        rec.answers = {true};
        act();
        EXPECT_EQ(texts(), QStringList{u8("2 ") + u8(text)});
    }
    // Five pages remain: the three built-in pages named above and pages 5 and 6.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xspagenation")), 5);

    // Page, module and display item: asked, deleted, reloaded.
    rec.clear();
    // Three yes answers serve the page, the display item and the module, each asked once and
    // followed by a success message.
    rec.answers = {true, true, true};
    focus(page("0000000005"));
    frame->DeletePageClick();
    focus(item("00000002", "C0101"));
    frame->DeleteMappingClick();
    // Deleting the display item reloads the module, leaving one item.
    EXPECT_EQ(module("00000002")->childCount(), 1);
    focus(module("00000002"));
    frame->DeleteModuleClick();
    EXPECT_EQ(texts(), QStringList({u8("3 确定要删除\"学历\"吗"), u8("2 删除成功"), u8("3 确定要删除\"性别\"吗"),
                                    u8("2 删除成功"), u8("3 确定要删除\"学历统计\"吗"), u8("2 删除成功")}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xslistnation where pagecode='0000000005'")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmodulerpt where moduleID='00000002'")), 0);
    EXPECT_EQ(module("00000002"), nullptr);

    // Without focus.
    rec.clear();
    tree->SetFocusedNode(nullptr);
    frame->DeleteTableClick();
    EXPECT_EQ(texts(), QStringList{u8("2 树结点为空")});
}

// A table, page or module another designer deleted already: the delete says
// so, drops nothing (the other designer's delete dropped what it had to), and
// the tree reads again without it.
TEST_F(DesignerFixture, ADeleteOfWhatAnotherDesignerDeletedSaysSoAndTheTreeDropsIt)
{
    enter();
    // Each case focuses the node, removes its row with db while the frame still shows it, then
    // clicks delete and answers yes.
    const struct
    {
        std::function<TreeListNode *()> node;
        const char *removed; // the other designer's delete
        std::function<void()> click;
        const char *text;
    } cases[] = {
        {[&] { return table("c02"); }, "delete from xstable where tableID='c02'", [&] { frame->DeleteTableClick(); },
         "该表已被其他操作员删除!"},
        {[&] { return page("0000000005"); }, "delete from xspagenation where pageCode='0000000005'",
         [&] { frame->DeletePageClick(); }, "该页面已被其他操作员删除!"},
        {[&] { return module("00000002"); }, "delete from xsmodulerpt where moduleID='00000002'",
         [&] { frame->DeleteModuleClick(); }, "该报表模块已被其他操作员删除!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(c.node(), nullptr);
        focus(c.node());
        db.exec(QString::fromUtf8(c.removed));
        rec.clear();
        rec.answers = {true};
        c.click();
        // Two messages: the question, then the case's kind-2 text; the tree is read again without
        // the node.
        ASSERT_EQ(rec.messages.size(), 2);
        EXPECT_EQ(rec.messages.at(1).text, u8(c.text));
        EXPECT_EQ(rec.messages.at(1).kind, 2);
        EXPECT_EQ(c.node(), nullptr);
    }
    EXPECT_TRUE(tableExists("c02")) << "the gone table's delete drops nothing";
}

TEST_F(DesignerFixture, FailedMetadataDeleteKeepsTableAndColumn)
{
    // A trigger makes every delete on xstableitem fail with the text refused.
    db.exec(QStringLiteral("create trigger refuse_delete before delete on xstableitem for each row "
                           "signal sqlstate '45000' set message_text='refused'"));
    enter();
    rec.answers = {true, true};
    focus(field("c02", "C0201"));
    frame->DeleteFieldClick();
    focus(table("c02"));
    frame->DeleteTableClick();
    // Each delete gives a question and an error, so the errors sit at positions 1 and 3 and carry
    // the server's text.
    ASSERT_EQ(rec.messages.size(), 4);
    EXPECT_EQ(rec.messages.at(1).text.contains(u8("refused")), true);
    EXPECT_EQ(rec.messages.at(3).text.contains(u8("refused")), true);
    for (const auto &m : rec.messages)
        EXPECT_NE(m.text, u8("删除成功"));
    // The failed metadata deletes leave the column, the table and the xstable row in place.
    EXPECT_TRUE(columnExists("c02", "C0201"));
    EXPECT_TRUE(tableExists("c02"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xstable where tableID='c02'")), 1);
}

TEST_F(DesignerFixture, PageItemsSourceTableByPageKind)
{
    enter();
    struct Case
    {
        const char *page;
        const char *table;
        bool enabled;
    };
    // The source table follows the page. The two a01 pages leave the combo enabled, while page
    // 0000000011 locks it on org_unit and page 5 on its items' table c01. The empty page 6 has no
    // table chosen and stays enabled.
    for (const Case &c : {Case{"0000000001", "a01", true}, Case{"0000000002", "a01", true},
                          Case{"0000000011", "org_unit", false}, Case{"0000000005", "c01", false},
                          Case{"0000000006", "", true}}) {
        SCOPED_TRACE(c.page);
        focus(page(c.page));
        EXPECT_EQ(sourceTable(), u8(c.table));
        EXPECT_EQ(frame->cbSourcePageInfo->isEnabled(), c.enabled);
    }
    // An empty page lists nothing until a table is chosen.
    EXPECT_EQ(frame->tlSource->topLevelCount(), 0);
    EXPECT_EQ(frame->tlDesc->topLevelCount(), 0);

    // The ordinary page's items: formulas and dependencies by name.
    focus(page("0000000005"));
    // Usable fields only (C0106 is not).
    EXPECT_EQ(column(frame->tlSource, 2), L({"C0101", "C0102", "C0103", "C0104", "C0105"}));
    // The item list keeps the field ID in column 3 and the formula by caption in column 6. Column
    // 11 has the dependency field's caption and column 13 its values as dictionary texts in stored
    // order. 503's [C0102]*2+[C0102] shows as [年限]*2+[年限], both references replaced.
    EXPECT_EQ(column(frame->tlDesc, 3), L({"C0101", "C0102", "C0103"}));
    EXPECT_EQ(frame->tlDesc->topLevelNode(2)->text(6), u8("[年限]*2+[年限]"));
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(11), u8("性别"));
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(13), u8("女,男"));
    // Rows already on the page are marked 1 and drawn blue; the others have an empty mark and
    // black text.
    EXPECT_EQ(column(frame->tlSource, TFrameBackConfig::ChosenMark), L({"1", "1", "1", "", ""}));
    const QModelIndex chosen = frame->tlSource->index(0, 0);
    EXPECT_EQ(frame->tlSource->data(chosen, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(frame->tlSource->data(frame->tlSource->index(3, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::black));
}

TEST_F(DesignerFixture, AddingItemsGivesTypeAndSaveFlagByPage)
{
    enter();
    // The person list: a01 fields save, others are shown only.
    focus(page("0000000002"));
    frame->RemoveAllItemsClick();
    selectSource({QStringLiteral("A0101")});
    frame->AddItemsClick();
    frame->cbSourcePageInfo->setCurrentIndex(sourceEntry("c01"));
    // The combo index is set and SourceTableChosen called directly, as a choice in the combo
    // would.
    frame->SourceTableChosen(sourceEntry("c01"));
    selectSource({QStringLiteral("C0101")});
    frame->AddItemsClick();
    EXPECT_EQ(column(frame->tlDesc, 3), L({"A0101", "C0101"}));
    EXPECT_EQ(column(frame->tlDesc, 4), L({"2", "2"}));
    EXPECT_EQ(column(frame->tlDesc, 5), L({"1", "0"}));
    EXPECT_EQ(column(frame->tlDesc, 1), L({"0000000002", "0000000002"}));

    // An ordinary page: a photo is a picture item that saves nothing.
    focus(page("0000000006"));
    frame->SourceTableChosen(sourceEntry("xspictures"));
    selectSource({QStringLiteral("pictureContext")});
    frame->AddItemsClick();
    frame->SourceTableChosen(sourceEntry("c01"));
    selectSource({QStringLiteral("C0102"), QStringLiteral("C0101")});
    frame->AddItemsClick();
    EXPECT_EQ(column(frame->tlDesc, 3).size(), 3);
    // The picture comes first as it was added first; the two c01 fields are type 1 with save flag
    // 1.
    EXPECT_EQ(column(frame->tlDesc, 4), L({"4", "1", "1"}));
    EXPECT_EQ(column(frame->tlDesc, 5), L({"0", "1", "1"}));
    // Added twice, listed once; chosen rows marked.
    selectSource({QStringLiteral("C0101")});
    frame->AddItemsClick();
    EXPECT_EQ(frame->tlDesc->topLevelCount(), 3);
    EXPECT_EQ(column(frame->tlSource, TFrameBackConfig::ChosenMark).mid(0, 2), L({"1", "1"}));

    // Removing unmarks; everything added again; all removed.
    focusDesc(2);
    // Removing row 2 leaves two rows and clears its mark in the source list.
    frame->RemoveItemsClick();
    EXPECT_EQ(frame->tlDesc->topLevelCount(), 2);
    frame->AddAllItemsClick();
    EXPECT_EQ(column(frame->tlDesc, 3), L({"C0101", "C0102", "C0103", "C0104", "C0105"}));
    frame->RemoveAllItemsClick();
    EXPECT_EQ(frame->tlDesc->topLevelCount(), 0);
    // After removal the marks read 0, where rows never chosen showed an empty mark on loading.
    EXPECT_EQ(column(frame->tlSource, TFrameBackConfig::ChosenMark), L({"0", "0", "0", "0", "0"}));

    // Messages of the add.
    rec.clear();
    frame->tlSourceView->selectionModel()->clearSelection();
    // Each of the three failing actions leaves exactly one kind-2 message, in call order.
    frame->AddItemsClick();
    tree->SetFocusedNode(nullptr);
    frame->AddItemsClick();
    frame->SavePageItemsClick();
    EXPECT_EQ(texts(), QStringList({u8("2 请选择源指标项"), u8("2 左边树无焦点，无法取得Page信息"),
                                    u8("2 请选择指标项")}));
}

TEST_F(DesignerFixture, EditingItemsKeepsTheirSettingsAndSavesThem)
{
    enter();
    focus(page("0000000005"));
    // Without a focused row.
    rec.clear();
    // Without a current row each of the three editing actions refuses with the same message.
    frame->tlDescView->setCurrentIndex(QModelIndex());
    frame->EditFormulaClick();
    frame->ToggleVisibleClick();
    frame->DependFieldClick();
    EXPECT_EQ(texts(), QStringList(3, u8("2 请选择一条要修改的指标项")));

    // Up keeps the formula, visibility and dependency with the row.
    focusDesc(2);
    // Moving row 2 up carries its formula (column 6) and visibility (column 8) with it. The row
    // pushed down keeps its dependency (column 10), and the current row follows to 1.
    frame->MoveUpClick();
    EXPECT_EQ(column(frame->tlDesc, 3), L({"C0101", "C0103", "C0102"}));
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(6), u8("[年限]*2+[年限]"));
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(8), u8("0"));
    EXPECT_EQ(frame->tlDesc->topLevelNode(2)->text(10), u8("C0101"));
    EXPECT_EQ(frame->tlDescView->currentIndex().row(), 1);
    frame->MoveUpClick();
    frame->MoveUpClick(); // the first row stays
    EXPECT_EQ(column(frame->tlDesc, 3), L({"C0103", "C0101", "C0102"}));
    frame->MoveDownClick();
    EXPECT_EQ(column(frame->tlDesc, 3), L({"C0101", "C0103", "C0102"}));

    // Visibility toggles.
    focusDesc(1);
    frame->ToggleVisibleClick();
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(8), u8("1"));
    // Toggling sets column 8 to 1 and column 9 to its caption.
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(9), u8("是"));

    // The formula editor: captions listed, the row's label and expression.
    QStringList listed;
    // The editor lists the page items' captions in the current row order and labels the expression
    // with the row's caption followed by =.
    frame->RunFormulaEditor = [&](TFormBackConfigCalculate &d) {
        for (int i = 0; i < d.cbFieldName->count(); ++i)
            listed << d.cbFieldName->itemText(i);
        EXPECT_EQ(d.labDescField->text(), u8("工资="));
        EXPECT_EQ(d.memExpress->toPlainText(), u8("[年限]*2+[年限]"));
        d.memExpress->setPlainText(u8(" [年限]+[性别]*[年限] "));
        d.Accepted = 1;
    };
    frame->EditFormulaClick();
    EXPECT_EQ(listed, QStringList({u8("性别"), u8("工资"), u8("年限")}));
    // The accepted text is trimmed. Column 6 keeps it by caption and column 7 in field-ID form, so
    // [年限] becomes [C0102] and [性别] becomes [C0101].
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(6), u8("[年限]+[性别]*[年限]"));
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(7), u8("[C0102]+[C0101]*[C0102]"));
    // The dependency dialog closed without OK changes nothing.
    frame->RunDependDialog = [](TFormDependField &d) { d.Accepted = 0; };
    frame->DependFieldClick();
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(7), u8("[C0102]+[C0101]*[C0102]"));

    // Saved, and after leaving the person pages read what was saved.
    rec.clear();
    // Saving reports success and clears the active tab.
    frame->SavePageItemsClick();
    EXPECT_EQ(texts(), QStringList{u8("2 保存成功")});
    EXPECT_EQ(frame->ActiveTab(), -1);
    // Pages loaded into the manager before LeaveFrame are cleared by it. The second load reads the
    // saved rows: the new order, the formula by field ID, every field visible.
    dc->LoadPersonPages(manager);
    frame->LeaveFrame();
    EXPECT_TRUE(manager.IsEmpty());
    dc->LoadPersonPages(manager);
    const TQvPersonPage *saved = nullptr;
    for (const TQvPersonPage *p : std::as_const(manager.Pages))
        if (p->pageCode == u8("0000000005"))
            saved = p;
    ASSERT_NE(saved, nullptr);
    QStringList fields, formulas, visible;
    for (const TQvPersonField *f : saved->Fields) {
        fields << f->fieldID;
        formulas << f->Calculate;
        visible << f->FVisible;
    }
    EXPECT_EQ(fields, L({"C0101", "C0103", "C0102"}));
    EXPECT_EQ(formulas.at(1), u8("[C0102]+[C0101]*[C0102]"));
    EXPECT_EQ(visible, L({"1", "1", "1"}));

    // Shown again: both references by caption.
    enter();
    focus(page("0000000005"));
    EXPECT_EQ(frame->tlDesc->topLevelNode(1)->text(6), u8("[年限]+[性别]*[年限]"));
}

TEST_F(DesignerFixture, PageItemsOfAPageAnotherDesignerDeletedAreRefusedAndTheTreeReadsAgain)
{
    enter();
    focus(page("0000000005"));
    ASSERT_GT(frame->tlDesc->topLevelCount(), 0);
    // The item count is taken before the page row is removed with db.
    const int items = db.scalar(QStringLiteral("select count(*) from xslistnation where pagecode='0000000005'")).toInt();
    db.exec(QStringLiteral("delete from xspagenation where pageCode='0000000005'"));
    rec.clear();
    // The save is refused with PageGoneText, writes no items, and the tree is read again without
    // the page.
    frame->SavePageItemsClick();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("2 ") + TBaseDataCenter::PageGoneText()});
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from xslistnation where pagecode='0000000005'")).toInt(), items);
    EXPECT_EQ(page("0000000005"), nullptr);
}

TEST_F(DesignerFixture, EmptiedFormulaIsRemovedFromTheSaveAndThePersonPages)
{
    // Emptied either at once or one element at a time, then confirmed.
    for (const char *way : {"清空", "后退"}) {
        SCOPED_TRACE(way);
        // Each way starts from the stored formula again, with the manager's pages cleared so the
        // new entry loads them afresh.
        db.exec(u8("UPDATE xslistnation SET Calculate='[C0102]*2+[C0102]' WHERE pagecode='0000000005' AND fieldID='C0103'"));
        manager.ClearPages();
        enter();
        focus(page("0000000005"));
        focusDesc(2);
        ASSERT_EQ(frame->tlDesc->topLevelNode(2)->text(7), u8("[C0102]*2+[C0102]"));
        frame->RunFormulaEditor = [&](TFormBackConfigCalculate &d) {
            // The button is picked by comparing its caption with the way's name. At most ten
            // clicks run, enough for the five elements of [年限]*2+[年限].
            QPushButton *button = u8(way) == d.btnClear->text() ? d.btnClear : d.btnBack;
            for (int i = 0; i < 10 && !d.memExpress->toPlainText().isEmpty(); ++i)
                button->click();
            EXPECT_TRUE(d.memExpress->toPlainText().isEmpty());
            d.btnOk->click();
        };
        frame->EditFormulaClick();
        // OK on an empty expression clears both the caption form and the field-ID form of the row.
        EXPECT_EQ(frame->tlDesc->topLevelNode(2)->text(6), QString());
        EXPECT_EQ(frame->tlDesc->topLevelNode(2)->text(7), QString());

        rec.clear();
        frame->SavePageItemsClick();
        EXPECT_EQ(texts(), QStringList{u8("2 保存成功")});
        // The save writes an empty Calculate for the field.
        EXPECT_EQ(db.scalar(QStringLiteral("select Calculate from xslistnation where pagecode='0000000005' and "
                                           "fieldID='C0103'"))
                      .toString(),
                  QString());

        // Shown again without a formula.
        enter();
        focus(page("0000000005"));
        EXPECT_EQ(frame->tlDesc->topLevelNode(2)->text(6), QString());
        EXPECT_EQ(frame->tlDesc->topLevelNode(2)->text(7), QString());

        // The person pages hold no formula for the field, so nothing computes it.
        frame->LeaveFrame();
        dc->LoadPersonPages(manager);
        const TQvPersonPage *saved = nullptr;
        for (const TQvPersonPage *p : std::as_const(manager.Pages))
            if (p->pageCode == u8("0000000005"))
                saved = p;
        ASSERT_NE(saved, nullptr);
        for (const TQvPersonField *f : saved->Fields)
            EXPECT_EQ(f->Calculate, QString()) << f->fieldID.toStdString();
    }
}

TEST_F(DesignerFixture, ATableStatementTheServerRefusesStoresNothingAndTheTreeStaysAsItWas)
{
    enter();
    focus(table("c02"));
    // A marker in column 5 of the first root would be lost by a rebuild, so it shows whether the
    // tree was built again.
    tree->Tree()->setValue(root(0), 5, QStringLiteral("not rebuilt"));
    frame->RunMetadataDialog = [&](TFormAddBackConfig &d) {
        d.show();
        d.edtFName->setText(u8("奖金"));
        d.edtFType->setCurrentIndex(5);
        d.edtFlength->setText(QStringLiteral("70,2")); // more digits than a decimal column takes
        // The save fails on the server and the dialog stays open, so the test closes it with
        // btnExit.
        d.btnSave->click();
        EXPECT_TRUE(d.isVisible());
        d.btnExit->click();
    };
    frame->OpenMetadataDialog(1, 0);
    ASSERT_FALSE(rec.messages.isEmpty());
    // The failure is a kind-1 message whose text is built from the field's name.
    EXPECT_EQ(rec.messages.last().kind, 1);
    EXPECT_EQ(rec.messages.last().text, TFormAddBackConfig::TableStatementFailedText(u8("奖金")));
    EXPECT_FALSE(columnExists("c02", "c0204"));
    // The statement first: a field the server refused has no metadata either.
    EXPECT_EQ(count(u8("select count(*) from xstableitem where tableID='c02' and name='奖金'")), 0);
    EXPECT_EQ(root(0)->text(5), QStringLiteral("not rebuilt"));
    EXPECT_EQ(find(TFrameBackConfig::NodeKind::Field, 3, "奖金", 1, "c02"), nullptr);

    // A dialog left without anything stored leaves the tree as it was.
    focus(table("c02"));
    tree->Tree()->setValue(root(0), 5, QStringLiteral("not rebuilt"));
    frame->RunMetadataDialog = [](TFormAddBackConfig &d) {
        d.show();
        d.edtFName->setText(u8("补贴"));
        d.btnExit->click();
    };
    frame->OpenMetadataDialog(1, 0);
    EXPECT_EQ(root(0)->text(5), QStringLiteral("not rebuilt"));
    EXPECT_EQ(find(TFrameBackConfig::NodeKind::Field, 3, "补贴", 1, "c02"), nullptr);
}
