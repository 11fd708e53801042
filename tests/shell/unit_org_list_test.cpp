#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "TExcelApplication.h"
#include "TFormMain.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUnitOrgList.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "Workbook.h"
#include "XlsxReader.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window on a seeded schema with a three-level tree, logged in as an
// operator of the lower unit A:
//   R  总公司 (top unit)
//   +- A  甲分公司 (unit)        <- the operator's unit
//   |  +- A1 甲一厂 (unit)
//   |  +- O1 办公室 (organisation)
//   |     +- O2 文书科 (organisation inside O1)
//   +- B  乙分公司 (unit)
//      +- B1 乙一厂 (unit)
class UnitOrgListFixture : public ::testing::Test
{
protected:
    UnitOrgListFixture() : db(qvtest::TestDb::SchemaAndSeed) {}

    void SetUp() override
    {
        m_saved = SysVar;
        ASSERT_TRUE(dir.isValid());
        SysVar.SysPath = dir.path() + u'/';
        SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
        SysVar.VersionType = QStringLiteral("1");
        SysVar.MainMenuType = QStringLiteral("0");
        QString error;
        dc.Connect(error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SysVar.DataCenter = &dc;
        SysVar.DataBaseConnected = true;
        unitInfo.UnitID = QStringLiteral("A");
        SysVar.UnitInfo = &unitInfo;
        SysVar.UserCenter = &user;
        qvtest::GrantEveryFunction(user, dc);
        unit("R", "-1", "0", "总公司", "100", 0, 0);
        unit("A", "R", "0", "甲分公司", "200", 1, 0);
        unit("B", "R", "0", "乙分公司", "300", 1, 1);
        unit("A1", "A", "0", "甲一厂", "210", 2, 0);
        unit("O1", "A", "1", "办公室", "220", 2, 1);
        unit("O2", "O1", "1", "文书科", "221", 3, 0);
        unit("B1", "B", "0", "乙一厂", "310", 2, 0);
        m_oldOpener = TExcelApplication::SetDesktopOpener([this](const QString &f) {
            opened << f;
            return openerWorks;
        });
        window = std::make_unique<TFormMain>();
        window->resize(1000, 700);
        window->show();
        window->FormShow();
    }
    void TearDown() override
    {
        window.reset();
        TExcelApplication::SetDesktopOpener(m_oldOpener);
        SysVar = m_saved;
    }

    void unit(const char *id, const char *parent, const char *sysType, const char *name, const char *code, int level,
              int order) const
    {
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, Flag_Order, "
                               "unit_tel, cDate) VALUES ('%1','%2','%3','%4','%5',%6,%7,'010-%5','2026-01-01 00:00:00')")
                    .arg(QString::fromUtf8(id), QString::fromUtf8(parent), QString::fromUtf8(sysType), QString::fromUtf8(name),
                         QString::fromUtf8(code))
                    .arg(level)
                    .arg(order));
    }

    TUnitOrgList *enter()
    {
        window->FindActionByName(QStringLiteral("actUnitOrgList"))->trigger();
        return qobject_cast<TUnitOrgList *>(window->CurrentFrame);
    }

    // Unit_ID of every node with the Unit_ID of its parent ("-" at the top).
    static QStringList placesOf(const TreeListModel &m)
    {
        QStringList out;
        m.forEachNode([&](TreeListNode *n) {
            out << n->text(3) + u'<' + (n->parent() ? n->parent()->text(3) : QStringLiteral("-"));
            return true;
        });
        out.sort();
        return out;
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    TMySQLDataCenter dc;
    TUnitInfo unitInfo;
    TUserCenter user;
    QTemporaryDir dir;
    std::unique_ptr<TFormMain> window;
    QStringList opened;
    bool openerWorks = true;

private:
    TSysVar m_saved;
    TExcelApplication::Opener m_oldOpener;
};

} // namespace

TEST_F(UnitOrgListFixture, ListsEveryUnitInItsPlaceHidesTheLeftPanelAndReloadsOnEachEntry)
{
    // The window found the operator's unit below the top: its own unit tree
    // would be A with its direct children only.
    EXPECT_EQ(unitInfo.ParentID, QStringLiteral("R"));

    TUnitOrgList *frame = enter();
    ASSERT_NE(frame, nullptr) << "actUnitOrgList shows " << window->FrameClassOf(window->CurrentFrame).toStdString();
    EXPECT_TRUE(window->palLeft()->isHidden());
    EXPECT_EQ(window->MainTreeView()->Tree()->nodeCount(), 0);

    const TreeListModel &list = *frame->List();
    EXPECT_EQ(placesOf(list), (QStringList{QStringLiteral("A1<A"), QStringLiteral("A<R"), QStringLiteral("B1<B"),
                                           QStringLiteral("B<R"), QStringLiteral("O1<A"), QStringLiteral("O2<O1"),
                                           QStringLiteral("R<-")}));
    // The page's captions; the key columns there but hidden in the grid.
    ASSERT_GE(list.columns().size(), 6);
    EXPECT_EQ(list.columns().at(0).caption, QString::fromUtf8("单位名称"));
    EXPECT_EQ(list.columns().at(4).caption, QString::fromUtf8("单位代码"));
    EXPECT_FALSE(frame->tvShowList->isHeaderHidden());
    for (int c = 0; c < list.columns().size(); ++c)
        EXPECT_EQ(frame->tvShowList->isColumnHidden(c), c >= 1 && c <= 3) << c;
    const QList<TreeListNode *> o2 = list.findNodes(3, QStringLiteral("O2"));
    ASSERT_EQ(o2.size(), 1);
    EXPECT_EQ(o2.first()->text(0), QString::fromUtf8("文书科"));
    EXPECT_EQ(o2.first()->imageIndex, 15);
    EXPECT_EQ(list.findNodes(3, QStringLiteral("B1")).first()->imageIndex, 14);
    EXPECT_EQ(list.findNodes(3, QStringLiteral("B1")).first()->text(list.columnIndex(QString::fromUtf8("电话号码"))),
              QStringLiteral("010-310"));

    // Left: the panel comes back (look right after the frame was left: the
    // start page hides it again while it is shown).
    window->HideCurrentFrame();
    EXPECT_FALSE(window->palLeft()->isHidden());
    window->FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
    EXPECT_TRUE(window->palLeft()->isHidden());

    // A unit added meanwhile shows at the next entry; the frame is the cached one.
    unit("B2", "B", "0", "乙二厂", "320", 2, 1);
    EXPECT_EQ(enter(), frame);
    EXPECT_TRUE(window->palLeft()->isHidden());
    EXPECT_EQ(frame->List()->nodeCount(), 8);
    EXPECT_EQ(frame->List()->findNodes(3, QStringLiteral("B2")).first()->parent()->text(3), QStringLiteral("B"));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
}

TEST_F(UnitOrgListFixture, ExportWritesTheTitleAndEveryNodeAndShowsItsErrors)
{
    TUnitOrgList *frame = enter();
    ASSERT_NE(frame, nullptr);
    frame->btnExport->click();
    ASSERT_EQ(opened.size(), 1);
    Workbook book;
    QString error;
    ASSERT_TRUE(XlsxReader::read(opened.first(), book, &error)) << error.toStdString();
    EXPECT_EQ(book.GetCellString(1, 1, 0), QString::fromUtf8("单位和机构列表"));
    EXPECT_EQ(book.GetCellString(1, 3, 0), QString::fromUtf8("单位名称"));
    EXPECT_EQ(book.GetCellString(2, 3, 0), QString::fromUtf8("单位代码"));
    // The nodes depth-first from row 4: name and code of each.
    QStringList rows;
    for (int r = 4; r <= 10; ++r)
        rows << book.GetCellString(1, r, 0) + u'/' + book.GetCellString(2, r, 0);
    EXPECT_EQ(rows, (QStringList{QString::fromUtf8("总公司/100"), QString::fromUtf8("甲分公司/200"), QString::fromUtf8("甲一厂/210"),
                                 QString::fromUtf8("办公室/220"), QString::fromUtf8("文书科/221"), QString::fromUtf8("乙分公司/300"),
                                 QString::fromUtf8("乙一厂/310")}));
    EXPECT_EQ(book.GetCellString(1, 11, 0), QString());
    EXPECT_TRUE(rec.messages.isEmpty());

    // A workbook that no program opens is written all the same; the operator
    // is told, in an information message, where it is.
    openerWorks = false;
    opened.clear();
    frame->btnExport->click();
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.first().kind, 2);
    const QString whole = QDir::toNativeSeparators(QFileInfo(opened.first()).absoluteFilePath());
    EXPECT_TRUE(QDir::isAbsolutePath(whole));
    EXPECT_TRUE(rec.lastText().contains(whole)) << rec.lastText().toStdString();
    EXPECT_TRUE(rec.lastText().contains(QString::fromUtf8("列表已导出到工作簿"))) << rec.lastText().toStdString();
    Workbook again;
    QString readError;
    EXPECT_TRUE(XlsxReader::read(opened.first(), again, &readError)) << readError.toStdString();
    EXPECT_EQ(again.GetCellString(1, 4, 0), QString::fromUtf8("总公司"));
}

TEST_F(UnitOrgListFixture, ADatabaseErrorIsShownAndTheListStaysEmpty)
{
    db.exec(QStringLiteral("ALTER TABLE org_unit DROP COLUMN unit_tel"));
    rec.clear();
    TUnitOrgList *frame = enter();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.first().kind, 1);
    EXPECT_TRUE(rec.lastText().contains(QStringLiteral("unit_tel"))) << rec.lastText().toStdString();
    EXPECT_EQ(frame->List()->nodeCount(), 0);
    // Nothing to export: no workbook, no message.
    frame->btnExport->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(rec.messages.size(), 1);
}
