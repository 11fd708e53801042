/*
 * Tests TFrameDataExportConfig against a freshly seeded MySQL schema. The fixture points the
 * global SysVar's connection text, data centre and person page manager at that schema for the
 * test's lifetime and restores them afterwards. EnterFrame loads the person pages and lists the
 * level-2 pages in cbPageInfo and the current page's fields, types 3 and 4 left out, in cbItem. If
 * it cannot, it reports why through messages, which MessageRecorder captures. The activated
 * signals of both combos change the current page and field, and the delete button of lvGroup
 * follows the selection.
 */
#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TFrameDataExportConfig.h"
#include "TMySQLDataCenter.h"
#include "TPersionInfoManager.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList comboTexts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList u8(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

// The seed's person pages on a schema of their own, the data centre and the
// page manager of the settings record pointing at them.
struct ExportConfigFixture
{
    // Members are built in declaration order, so db already holds the seeded schema when the body
    // points the connection text at it.
    ExportConfigFixture() : db(qvtest::TestDb::SchemaAndSeed)
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        // The three SysVar entries are copied before they are overwritten so the destructor can
        // put them back; dc and manager are destroyed only after that restore.
        saved = {SysVar.ConnectionString, SysVar.DataCenter, SysVar.PersionInfoManager};
        SysVar.ConnectionString = t.ToText();
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        // Connect reports failure only through error, so a non-empty text aborts the fixture with
        // an exception.
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = dc.get();
        SysVar.PersionInfoManager = &manager;
    }
    ~ExportConfigFixture()
    {
        SysVar.ConnectionString = saved.connection;
        SysVar.DataCenter = saved.dataCenter;
        SysVar.PersionInfoManager = saved.manager;
    }

    // A second level-"2" form page after the seed's basic page, with one
    // ordinary field, one picture and one rows-per-unit field.
    void addSecondPage() const
    {
        // Page 7 sorts after the seed's page. Its items 702 (type 4) and 704 (type 3) stay out of
        // cbItem, leaving 701 and 703, the IDs CurrentFieldID later returns.
        db.exec(QString::fromUtf8(
            "INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
            "(7, '0000000007', '简历', '1', '2', 7, '3')"));
        db.exec(QString::fromUtf8(
            "INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
            "(701,'0000000007','a01','A0110','备注','2','1',0), (702,'0000000007','a01','A0105','照片','4','1',1), "
            "(703,'0000000007','a01','A0109','电话','2','1',2), (704,'0000000007','a01','A0103','单位','3','0',3)"));
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TMySQLDataCenter> dc;
    TPersionInfoManager manager;
    struct
    {
        QString connection;
        TBaseDataCenter *dataCenter;
        TPersionInfoManager *manager;
    } saved;
};

struct EntryCase
{
    const char *name;
    QStringList statements;   // run on the seed before the entry
    QStringList messages;     // every message shown, in order (all of kind 2)
    QStringList pages;        // cbPageInfo after the entry
    bool fieldsOfFirstPage;   // cbItem holds the first page's ordinary fields
    QStringList fields;       // else cbItem exactly
};

} // namespace

TEST(DataExportConfigFrame, EntryFillsThePageAndFieldListsOrSaysWhyNot)
{
    // Each case changes the fresh seed in its own way. It deletes every page, lowers every page to
    // level 1, or makes each field of page 0000000001 type 3 or 4 by the parity of its ID, which
    // keeps the page listed but empties cbItem.
    const QList<EntryCase> cases = {
        {"no person page at all", {QStringLiteral("DELETE FROM xspagenation")},
         // The load says that it found no page, then the frame that it has none.
         u8({"人员Page配置表为空", "未能取得配置信息"}), {}, false, {}},
        {"pages, none of level 2", {QStringLiteral("UPDATE xspagenation SET pageLevel = '1'")},
         u8({"配置信息加载错误"}), {}, false, {}},
        {"every field a picture or rows per unit",
         {QStringLiteral("UPDATE xslistnation SET type = IF(ID % 2 = 0, '3', '4') WHERE pagecode = '0000000001'")},
         {}, u8({"基本信息"}), false, {}},
        {"the seed's page", {}, {}, u8({"基本信息"}), true, {}},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case gives each case its own seeded schema and an empty message
        // recorder.
        ExportConfigFixture f;
        for (const QString &sql : c.statements)
            f.db.exec(sql);
        TFrameDataExportConfig frame;
        frame.EnterFrame();

        QStringList shown;
        for (const auto &m : f.rec.messages) {
            shown << m.text;
            EXPECT_EQ(m.kind, 2) << m.text.toStdString();
        }
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(comboTexts(frame.cbPageInfo), c.pages);
        if (c.fieldsOfFirstPage) {
            // The expected list is read from the database with types 3 and 4 left out and ordered
            // by sort, so the case follows whatever fields the seed holds.
            const QString firstPageFields = f.db.scalar(QStringLiteral(
                "SELECT GROUP_CONCAT(textName ORDER BY sort SEPARATOR '|') FROM xslistnation "
                "WHERE pagecode = '0000000001' AND type NOT IN ('3', '4')")).toString();
            EXPECT_EQ(comboTexts(frame.cbItem).join(QLatin1Char('|')), firstPageFields);
            ASSERT_GT(frame.cbItem->count(), 0);
            EXPECT_EQ(frame.cbItem->currentIndex(), 0);
            // The current field's ID is the one kept in the item data of the chosen entry.
            EXPECT_EQ(frame.CurrentFieldID(), frame.cbItem->itemData(0).toString());
        } else {
            EXPECT_EQ(comboTexts(frame.cbItem), c.fields);
            EXPECT_TRUE(frame.CurrentFieldID().isEmpty());
        }
        // A page ID is current exactly when some page is listed.
        EXPECT_EQ(frame.CurrentPageID().isEmpty(), c.pages.isEmpty());
    }
}

TEST(DataExportConfigFrame, ChoosingThePageAndTheFieldMakesThemCurrent)
{
    ExportConfigFixture f;
    f.addSecondPage();
    TFrameDataExportConfig frame;
    frame.EnterFrame();
    ASSERT_TRUE(f.rec.messages.isEmpty()) << f.rec.lastText().toStdString();

    EXPECT_EQ(comboTexts(frame.cbPageInfo), u8({"基本信息", "简历"}));
    EXPECT_EQ(frame.CurrentPageID(), QStringLiteral("1"));
    EXPECT_FALSE(comboTexts(frame.cbItem).contains(QString::fromUtf8("照片")));

    frame.cbPageInfo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it as a user's choice would; the
    // frame reacts to activated.
    emit frame.cbPageInfo->activated(1);
    EXPECT_EQ(frame.CurrentPageID(), QStringLiteral("7"));
    EXPECT_EQ(comboTexts(frame.cbItem), u8({"备注", "电话"}));
    EXPECT_EQ(frame.CurrentFieldID(), QStringLiteral("701"));

    frame.cbItem->setCurrentIndex(1);
    emit frame.cbItem->activated(1);
    EXPECT_EQ(frame.CurrentFieldID(), QStringLiteral("703"));
}

TEST(DataExportConfigFrame, ANewEntryAfterTheConfigurationWasClearedListsTheReloadedPages)
{
    ExportConfigFixture f;
    f.addSecondPage();
    TFrameDataExportConfig frame;
    frame.EnterFrame();
    frame.cbPageInfo->setCurrentIndex(1);
    emit frame.cbPageInfo->activated(1);
    // The frame is left, then the manager's pages are cleared, so the next EnterFrame has to load
    // them again from the changed tables.
    frame.LeaveFrame();

    // The designer renames a page and drops a field, then frees the pages.
    f.db.exec(QString::fromUtf8("UPDATE xspagenation SET pageName = '个人简历' WHERE ID = 7"));
    f.db.exec(QStringLiteral("DELETE FROM xslistnation WHERE ID = 701"));
    f.manager.ClearPages();

    frame.EnterFrame();
    EXPECT_TRUE(f.rec.messages.isEmpty()) << f.rec.lastText().toStdString();
    EXPECT_EQ(comboTexts(frame.cbPageInfo), u8({"基本信息", "个人简历"}));
    // A new entry starts again at the first page, not at the page chosen before leaving.
    EXPECT_EQ(frame.CurrentPageID(), QStringLiteral("1"));
    frame.cbPageInfo->setCurrentIndex(1);
    emit frame.cbPageInfo->activated(1);
    EXPECT_EQ(comboTexts(frame.cbItem), u8({"电话"}));
}

TEST(DataExportConfigFrame, DeleteIsEnabledBySelectionAndRemovesExactlyTheSelectedGroups)
{
    // No fixture is built, since the list, its header and the buttons need no database.
    TFrameDataExportConfig frame;
    EXPECT_FALSE(frame.btnDelete->isEnabled());
    EXPECT_EQ(frame.lvGroup->columnCount(), 2);
    EXPECT_EQ(frame.lvGroup->headerItem()->text(0), QString::fromUtf8("信息表名称"));
    EXPECT_EQ(frame.lvGroup->headerItem()->text(1), QString::fromUtf8("指标信息项"));
    EXPECT_EQ(frame.lvGroup->columnWidth(0), 200);
    EXPECT_EQ(frame.lvGroup->columnWidth(1), 364);

    for (const char *name : {"一", "二", "三", "四"})
        new QTreeWidgetItem(frame.lvGroup, {QString::fromUtf8(name), QStringLiteral("x")});
    frame.lvGroup->topLevelItem(0)->setSelected(true);
    frame.lvGroup->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(frame.btnDelete->isEnabled());

    // Items 0 and 2 were selected, so 二 and 四 remain; with nothing selected afterwards, the button
    // is disabled again.
    frame.btnDelete->click();
    ASSERT_EQ(frame.lvGroup->topLevelItemCount(), 2);
    EXPECT_EQ(frame.lvGroup->topLevelItem(0)->text(0), QString::fromUtf8("二"));
    EXPECT_EQ(frame.lvGroup->topLevelItem(1)->text(0), QString::fromUtf8("四"));
    EXPECT_FALSE(frame.btnDelete->isEnabled());

    frame.lvGroup->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(frame.btnDelete->isEnabled());
    frame.lvGroup->clearSelection();
    EXPECT_FALSE(frame.btnDelete->isEnabled());

    frame.btnAdd->click(); // adds nothing
    EXPECT_EQ(frame.lvGroup->topLevelItemCount(), 2);
}
