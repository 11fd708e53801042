// The function menu a new installation gets (db/seed.sql), against the main
// window's actions: every entry is reachable in the menu bar and, by clicks,
// in the two button rows of a 1024 × 768 window, and every entry opens a
// window or a frame or runs an operation.

#include "MessageRecorder.h"
#include "QtPrinters.h"
#include "TFormMain.h"
#include "TFrameBase.h"
#include "TFunctionMenu.h"
#include "TProgramStart.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Reads the usable functions of type 0 ordered by level, then by Flag_Order, so every first-level
// row precedes every second-level row. EXPECT_TRUE is used because gtest's ASSERT macros need a
// void function.
QList<TUserFunction> seededFunctions(const qvtest::TestDb &db)
{
    QSqlQuery q(db.db());
    EXPECT_TRUE(q.exec(QStringLiteral(
        "select Fun_Code, Fun_Name, Parent_Code, Fun_Level, Fun_Url, Fun_Icon, Fun_Image from sysfunction"
        " where Flag_Use = 1 and Flag_Type = 0 order by Fun_Level, Flag_Order")));
    QList<TUserFunction> functions;
    while (q.next())
        functions.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toString(), q.value(6).toString().trimmed()});
    return functions;
}

// The seeded menu for an operator who holds every code, in a window as the
// start-up makes it (with the dialogs it binds), in a program folder whose
// calculator and text editor are a script that leaves a line in a file.
class SeedMenuTest : public ::testing::Test
{
protected:
    SeedMenuTest() : db(qvtest::TestDb::SchemaAndSeed) {}

    void SetUp() override
    {
        saved = SysVar;
        // The operator holds every seeded code: FunACL is all the codes joined with commas, and
        // Functions holds the rows themselves.
        functions = seededFunctions(db);
        ASSERT_FALSE(functions.isEmpty());
        QStringList codes;
        for (const auto &f : functions)
            codes << f.FunCode;
        user.Functions = functions;
        user.FunACL = codes.join(u',');
        SysVar.UserCenter = &user;
        // No data center and no connection, so the window is built without a database.
        SysVar.DataCenter = nullptr;
        SysVar.DataBaseConnected = false;
        SysVar.VersionType = QStringLiteral("-1");
        SysVar.SysPath = dir.path() + u'/';
        // The script appends one line to a file named "started" beside itself; owner execute
        // permission is needed for it to be started as a program.
        const QString tool = dir.filePath(QStringLiteral("tool.sh"));
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho started >> \"$(dirname \"$0\")/started\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(dir.filePath(QStringLiteral("config.dat")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // %1 appears twice, so both the calculator and the text editor point at the same script
        // and either one counts as a tool start.
        config.write(QStringLiteral("[sys]\nCalculator=%1\nTextEditor=%1\n").arg(tool).toUtf8());
    }
    void TearDown() override
    {
        window.reset();
        SysVar = saved;
    }

    TFormMain &make(const char *MenuType)
    {
        SysVar.MainMenuType = QString::fromUtf8(MenuType);
        // Builds the window through the same start-up routine as the program, so the dialogs it
        // binds are present.
        window.reset(qobject_cast<TFormMain *>(TProgramStart::CreateMainWindow()));
        EXPECT_TRUE(window);
        return *window;
    }

    // Counts the lines the script wrote, e.g. 2 after two starts, and 0 while the file does not
    // exist yet.
    int toolStarts() const
    {
        QFile f(dir.filePath(QStringLiteral("started")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

    // A current frame that is hidden within the frame area counts as no frame, so reshowing a
    // hidden frame registers as a change.
    TFrameBase *shownFrame() const
    {
        TFrameBase *f = window->CurrentFrame;
        return f && f->isVisibleTo(window->palFrameParent()) ? f : nullptr;
    }

    // What Click made happen: a window opened (closed again at once), a
    // message, another frame shown, or a desktop tool started; empty when
    // nothing happened.
    QString effectOf(const std::function<void()> &Click)
    {
        // Snapshots messages, tool starts and the shown frame before the click, to compare against
        // afterwards.
        const qsizetype messages = rec.messages.size();
        const int starts = toolStarts();
        TFrameBase *before = shownFrame();
        QStringList windows;
        QTimer closer;
        // A modal dialog runs its own event loop, so this timer still fires while Click is blocked
        // inside it; it records the dialog's class and rejects or closes it so that Click can
        // return.
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&windows] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                windows << QString::fromLatin1(modal->metaObject()->className());
                if (auto *d = qobject_cast<QDialog *>(modal))
                    d->reject();
                else
                    modal->close();
            }
        });
        closer.start();
        Click();
        closer.stop();
        // Effects are checked in this order, so a click that opens a window and also shows a frame
        // reports only the window.
        if (!windows.isEmpty())
            return QStringLiteral("window ") + windows.join(u',');
        if (rec.messages.size() > messages)
            return QStringLiteral("message ") + rec.lastText();
        if (TFrameBase *now = shownFrame(); now && now != before)
            return QStringLiteral("frame ") + window->FrameClassOf(now);
        // The tool runs as a separate process and writes its line asynchronously, so the file is
        // polled every 20 ms for up to 3 s before the click counts as having done nothing.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            if (toolStarts() > starts)
                return QStringLiteral("tool");
            QTest::qWait(20);
        }
        return QString();
    }

    // Keeps the seed order, which is the order the button rows and menus are compared against.
    QList<TUserFunction> childrenOf(const QString &Code) const
    {
        QList<TUserFunction> out;
        for (const auto &f : functions)
            if (f.ParentCode == Code)
                out << f;
        return out;
    }

    qvtest::TestDb db;
    QTemporaryDir dir;
    QList<TUserFunction> functions;
    TUserCenter user;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TFormMain> window;

private:
    TSysVar saved;
};

// Flattens submenus recursively; the action that owns a submenu and all separators are left out,
// so only leaf entries are collected.
void collectMenuActions(const QList<QAction *> &Actions, QList<QAction *> &Out)
{
    for (QAction *a : Actions) {
        if (a->menu())
            collectMenuActions(a->menu()->actions(), Out);
        else if (!a->isSeparator())
            Out << a;
    }
}

} // namespace

// A tree of two levels whose codes the text test of the rights cannot mix up,
// every first-level function with something under it.
TEST_F(SeedMenuTest, TwoLevelsAndCodesThatOccurOnlyInsideTheirDescendants)
{
    // Each code must be unique, because later checks and the reached set key on codes.
    QHash<QString, const TUserFunction *> byCode;
    for (const auto &f : functions) {
        EXPECT_FALSE(byCode.contains(f.FunCode)) << f.FunCode.toStdString();
        byCode.insert(f.FunCode, &f);
        EXPECT_FALSE(f.FunName.isEmpty());
    }
    for (const auto &f : functions) {
        if (f.FunLevel == QLatin1String("1")) {
            EXPECT_EQ(f.ParentCode, QStringLiteral("0"));
            EXPECT_FALSE(childrenOf(f.FunCode).isEmpty()) << f.FunName.toStdString();
            continue;
        }
        EXPECT_EQ(f.FunLevel, QStringLiteral("2")) << f.FunName.toStdString() << ": the button rows show two levels";
        const TUserFunction *p = byCode.value(f.ParentCode);
        ASSERT_TRUE(p) << f.FunCode.toStdString();
        EXPECT_EQ(p->FunLevel, QStringLiteral("1"));
    }
    // Whenever one code occurs inside another, for instance a hypothetical "A1" inside "A12", the
    // longer one must be a direct child of the shorter, so a substring match on a code can only
    // hit its own children.
    for (const auto &x : functions)
        for (const auto &y : functions)
            if (x.FunCode != y.FunCode && y.FunCode.contains(x.FunCode)) {
                EXPECT_EQ(y.ParentCode, x.FunCode) << x.FunCode.toStdString() << " in " << y.FunCode.toStdString();
            }

    TFormMain &w = make("0");
    for (const auto &f : functions)
        EXPECT_TRUE(w.FindActionByName(f.FunUrl)) << f.FunUrl.toStdString();
    // The lambda maps a function's URL to the name of the window's matching action, or to an empty
    // string when the window has no such action.
    TFunctionMenu menu(functions, user.FunACL, false, QStringLiteral("0"), false, [&w](const QString &name) {
        QAction *a = w.FindActionByName(name);
        return a ? a->objectName() : QString();
    });
    menu.Build();
    // The hint of an action resolves to its path from the top-level function down to the entry,
    // each name in brackets.
    EXPECT_EQ(menu.FunctionPath(menu.HintOf(QStringLiteral("actPersonEdit"))),
              QStringLiteral("【报表管理】→【人员信息维护】"));
    EXPECT_EQ(menu.FunctionPath(menu.HintOf(QStringLiteral("actOperator"))), QStringLiteral("【系统管理】→【操作员管理】"));
}

// In the menu bar every entry is an enabled item, and each one does something.
TEST_F(SeedMenuTest, MenuBarReachesEveryEntryAndEachDoesSomething)
{
    TFormMain &w = make("0");
    w.show();
    // FormShow is called explicitly after show, so the first frame is set up before the menu is
    // inspected.
    w.FormShow();
    QList<QAction *> items;
    collectMenuActions(w.menuBar()->actions(), items);
    QStringList tops;
    for (QAction *a : w.menuBar()->actions())
        tops << a->text();
    QStringList seededTops;
    for (const auto &f : functions)
        if (f.FunLevel == QLatin1String("1"))
            seededTops << f.FunName;
    // The top-level menu titles must equal the first-level function names in seed order.
    EXPECT_EQ(tops, seededTops);

    QStringList idle;
    for (const auto &f : functions) {
        if (f.FunLevel == QLatin1String("1"))
            continue;
        QAction *a = w.FindActionByName(f.FunUrl);
        ASSERT_TRUE(a) << f.FunUrl.toStdString();
        EXPECT_TRUE(items.contains(a)) << f.FunName.toStdString() << " is not in the menu bar";
        EXPECT_TRUE(a->isEnabled()) << f.FunName.toStdString();
        // From an empty content area, so that a frame shown again counts too.
        w.HideCurrentFrame();
        const QString effect = effectOf([a] { a->trigger(); });
        if (effect.isEmpty())
            idle << f.FunName;
    }
    EXPECT_EQ(idle, QStringList()) << "entries that do nothing";
}

// In a 1024 × 768 window with the button rows every first-level button and
// every second-level button it shows lies inside the window, and a click on
// each entry does something; rows that are too long for the width wrap.
TEST_F(SeedMenuTest, ButtonRowsReachEveryEntryByClicksIn1024By768)
{
    // Layout "3" shows the button rows. The normal window state lets the resize take effect, and
    // the short wait lets it apply before the size is checked.
    TFormMain &w = make("3");
    w.setWindowState(Qt::WindowNoState);
    w.show();
    w.resize(1024, 768);
    QTest::qWait(50);
    ASSERT_EQ(w.size(), QSize(1024, 768));
    EXPECT_LE(w.minimumSizeHint().width(), 1024);
    EXPECT_LE(w.minimumSizeHint().height(), 768);

    // A button counts only if it is visible and its whole rectangle, mapped into window
    // coordinates, lies within the window.
    auto inside = [&w](QWidget *b) {
        const QRect r(b->mapTo(&w, QPoint(0, 0)), b->size());
        return b->isVisible() && w.rect().contains(r);
    };
    QSet<QString> reached;
    QStringList idle;
    int wrapped = 0;
    for (const auto &top : functions) {
        if (top.FunLevel != QLatin1String("1"))
            continue;
        QToolButton *button = w.FindMenuButton(top.FunName);
        ASSERT_TRUE(button) << top.FunName.toStdString();
        ASSERT_TRUE(inside(button)) << top.FunName.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        // A click on a top button must make that function's action the current menu action, which
        // fills the second row.
        ASSERT_EQ(w.CurrentMenuAction, w.FindActionByName(top.FunUrl)) << top.FunName.toStdString();
        reached << top.FunCode;

        const QList<TUserFunction> children = childrenOf(top.FunCode);
        QStringList expected, shown;
        for (const auto &c : children)
            expected << c.FunName;
        for (QToolButton *b : w.SubButtons())
            shown << b->text();
        ASSERT_EQ(shown, expected) << top.FunName.toStdString();
        // A row has wrapped when its last button lies lower than its first.
        if (w.SubButtons().size() > 1 && w.SubButtons().last()->y() > w.SubButtons().first()->y())
            ++wrapped;
        for (int i = 0; i < children.size(); ++i) {
            QToolButton *sub = w.SubButtons().at(i);
            ASSERT_TRUE(inside(sub)) << children.at(i).FunName.toStdString();
            EXPECT_TRUE(sub->isEnabled()) << children.at(i).FunName.toStdString();
            const QString effect = effectOf([sub] { QTest::mouseClick(sub, Qt::LeftButton); });
            if (effect.isEmpty())
                idle << children.at(i).FunName;
            reached << children.at(i).FunCode;
        }
    }
    // All codes are unique, so the size of the reached set equals the number of functions only if
    // every function was reached.
    EXPECT_EQ(reached.size(), functions.size());
    EXPECT_EQ(idle, QStringList()) << "entries that do nothing";
    EXPECT_GE(wrapped, 1) << "the 系统管理 row is longer than 1024 pixels";
}

// The person editor is the first frame; after another first-level function
// was chosen, its button opens it again (and so does any frame's button).
TEST_F(SeedMenuTest, ButtonRowsOpenThePersonEditorAgainAfterAnotherFirstLevelFunction)
{
    TFormMain &w = make("3");
    w.show();
    w.FormShow();
    auto frameShown = [&] { return shownFrame() ? w.FrameClassOf(shownFrame()) : QString(); };
    // The second row is searched first, so a caption that names both a sub button and a top button
    // clicks the sub button.
    auto click = [&](const QString &Caption) {
        for (QToolButton *b : w.SubButtons())
            if (b->text() == Caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        if (QToolButton *b = w.FindMenuButton(Caption)) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
        ADD_FAILURE() << "no button " << Caption.toStdString();
    };
    EXPECT_EQ(frameShown(), QStringLiteral("TFramePersonEdit"));
    click(QStringLiteral("系统管理"));
    // Choosing another first-level function hides the person editor and leaves the content area
    // empty.
    EXPECT_EQ(frameShown(), QString());
    click(QStringLiteral("报表管理"));
    click(QStringLiteral("人员信息维护"));
    EXPECT_EQ(frameShown(), QStringLiteral("TFramePersonEdit"));
    EXPECT_EQ(w.labCurPath()->text(), QStringLiteral("当前位置：【报表管理】→【人员信息维护】"));

    click(QStringLiteral("单位管理"));
    click(QStringLiteral("单位信息维护"));
    EXPECT_EQ(frameShown(), QStringLiteral("TFrameMainUnit"));
    // Clicking the entry of the frame already shown leaves it shown, and nothing else opens.
    click(QStringLiteral("单位信息维护")); // already shown: nothing
    EXPECT_EQ(frameShown(), QStringLiteral("TFrameMainUnit"));
    click(QStringLiteral("报表管理"));
    click(QStringLiteral("单位管理"));
    click(QStringLiteral("单位信息维护"));
    EXPECT_EQ(frameShown(), QStringLiteral("TFrameMainUnit"));
}

// The exchange actions open their dialogs.
TEST_F(SeedMenuTest, ExchangeActionsOpenTheirDialogs)
{
    TFormMain &w = make("0");
    w.show();
    w.FormShow();
    // Each pair gives an action name and the class of the dialog its trigger must open; both
    // report actions open the same dialog class.
    const char *const cases[][2] = {
        {"actExportToWeb", "TformExportPerson"},       {"actImportFormWeb", "TformImportPerson"},
        {"actPersonExport", "TformAllExportPerson"},   {"actPersonImport", "TformAllImportPerson"},
        {"actIDPersonReport", "TFormIEPersonReport"}, {"actInPersonReport", "TFormIEPersonReport"},
    };
    for (const auto &c : cases) {
        QAction *a = w.FindActionByName(QString::fromLatin1(c[0]));
        ASSERT_TRUE(a) << c[0];
        EXPECT_EQ(effectOf([a] { a->trigger(); }), QStringLiteral("window ") + QString::fromLatin1(c[1])) << c[0];
    }
}
