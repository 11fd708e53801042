/*
 * These checks cover TFunctionMenu, which takes the operator's function list, a rights text, a
 * gray flag, a layout value and a debug flag. From these it builds either a menu bar tree (Items,
 * Children) or button rows (TopButtons, SubButtons), and it answers hints, position texts and
 * whether an action may run. Each case builds the object from fixture() and resolver() and calls
 * Build() before reading any layout. renderBar and renderButtons turn the result into one text to
 * compare. Layout values 0 and 2 give a menu bar, while 1, 3 and 7 give rows. FunctionPath and
 * HasSubFunctions are used without Build.
 */
#include "QtPrinters.h"
#include "TFunctionMenu.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Three levels, a "group" entry, an entry whose action does not exist and a
// parent loop (L1 <-> L2), in the order the login reads them (level, order).
QList<TUserFunction> fixture()
{
    // The sixth field is always left empty; the seventh, "group" here, marks an entry that begins
    // a group.
    auto f = [](const char *code, const char *name, const char *parent, const char *level, const char *url,
                const char *image = "") {
        return TUserFunction{QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(parent),
                             QString::fromUtf8(level), QString::fromUtf8(url), QString(), QString::fromUtf8(image)};
    };
    return {
        f("01", "单位管理", "0", "1", "actMainUnit"),
        f("02", "系统管理", "0", "1", "actSysManager", "group"),
        f("03", "帮助", "0", "1", "ACTHELP"),
        f("0101", "单位信息维护", "01", "2", "actUnit"),
        f("0102", "单位机构列表", "01", "2", "actUnitOrgList", "group"),
        f("0103", "不存在的功能", "01", "2", "actNoSuchThing"),
        f("0201", "操作员管理(O)", "02", "2", "actOperator"),
        f("0202", "角色管理", "02", "2", "actRole", "group"),
        f("0301", "关于...", "03", "2", "actAbout"),
        f("L1", "循环甲", "L2", "2", "actCut"),
        f("010201", "层三", "0102", "3", "actOrg"),
        f("L2", "循环乙", "L1", "3", "actCopy"),
    };
}

// Names are compared without case, and the spelling from the list is returned; an unknown name
// gives an empty text. "ACTHELP" in the fixture thus binds to actHelp, and actNoSuchThing gets no
// action and becomes a disabled entry.
TFunctionMenu::ActionResolver resolver()
{
    const QStringList known = {
        QStringLiteral("actMainUnit"), QStringLiteral("actSysManager"), QStringLiteral("actHelp"),
        QStringLiteral("actUnit"), QStringLiteral("actUnitOrgList"), QStringLiteral("actOperator"),
        QStringLiteral("actRole"), QStringLiteral("actAbout"), QStringLiteral("actCut"),
        QStringLiteral("actOrg"), QStringLiteral("actCopy"), QStringLiteral("actDebug")};
    return [known](const QString &name) {
        for (const auto &k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return k;
        return QString();
    };
}

// The visible menu bar as text: "name" for an item, "~" in front of a
// disabled one, "|" in front of one that begins a group, "{...}" its sub-menu.
QString renderBar(const TFunctionMenu &m, int parent = -1)
{
    QStringList parts;
    for (int i : m.Children(parent)) {
        const auto &it = m.Items().at(i);
        QString s = (it.BeginGroup ? QStringLiteral("|") : QString()) + (it.Enabled ? QString() : QStringLiteral("~")) + it.Caption;
        // An item with SubMenu set is drawn with braces even when it has no children, so "~单位管理{}"
        // is an empty, disabled sub-menu.
        if (it.SubMenu || !m.Children(i).isEmpty())
            s += QStringLiteral("{") + renderBar(m, i) + QStringLiteral("}");
        parts << s;
    }
    return parts.join(u',');
}

QString renderButtons(const QList<TFunctionMenu::Button> &buttons)
{
    QStringList parts;
    for (const auto &b : buttons)
        parts << (b.SeparatorBefore ? QStringLiteral("| ") : QString()) + (b.Enabled ? QString() : QStringLiteral("~")) + b.Caption;
    return parts.join(u',');
}

struct BarCase
{
    const char *name;
    const char *acl;
    bool gray;
    const char *menuType;
    bool debug;
    const char *bar;
};

} // namespace

TEST(FunctionMenu, MenuBarByRightsGrayModeAndDebug)
{
    const BarCase cases[] = {
        {"everything", "01,02,03,0101,0102,0103,0201,0202,0301,L1,010201,L2", true, "0", false,
         "单位管理{单位信息维护,单位机构列表{层三},~不存在的功能},系统管理{操作员管理(O),|角色管理},帮助{关于...}"},
        // "0101,0102" holds the texts "01" and "02": both first-level functions are allowed.
        {"text search", "0101,0102", false, "2", false, "单位管理{单位信息维护,单位机构列表{}},系统管理{}"},
        {"10101 allows 0101", "10101", false, "0", false, "单位管理{单位信息维护}"},
        // Gray: only the first entry of the list is shown disabled; its children
        // cannot hang under an item without action.
        {"gray first entry", "0202", true, "0", false, "~单位管理{},系统管理{|角色管理}"},
        {"not gray", "0202", false, "0", false, "系统管理{|角色管理}"},
        // L1 is allowed but its parent L2 is not: never shown, gray or not.
        {"parent not allowed", "L1", true, "0", false, "~单位管理{}"},
        {"nothing allowed", "", true, "0", false, "~单位管理{}"},
        {"nothing allowed, not gray", "", false, "0", false, ""},
        {"debug under the last first-level sub-menu", "01,02,03,0101,0301", false, "0", true,
         "单位管理{单位信息维护},系统管理{},帮助{关于...,|Debug}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFunctionMenu m(fixture(), QString::fromUtf8(c.acl), c.gray, QString::fromUtf8(c.menuType), c.debug, resolver());
        m.Build();
        EXPECT_TRUE(m.IsMenuBar());
        EXPECT_EQ(renderBar(m), QString::fromUtf8(c.bar));
        // A menu bar layout builds no button rows.
        EXPECT_TRUE(m.TopButtons().isEmpty());
        // In every bar case these same two actions are reported disabled, whatever the rights.
        EXPECT_EQ(m.DisabledActions(), (QStringList{QStringLiteral("actSuperCollect"), QStringLiteral("actNextCollect")}));
    }
}

TEST(FunctionMenu, MenuBarItemsAreBoundByNameAndGiveTheirActionsTheCodeAsHint)
{
    TFunctionMenu m(fixture(), QStringLiteral("01,0101,0103,03"), false, QStringLiteral("0"), false, resolver());
    m.Build();
    EXPECT_EQ(m.HintOf(QStringLiteral("actUnit")), QStringLiteral("0101"));
    EXPECT_EQ(m.HintOf(QStringLiteral("ACTHELP")), QStringLiteral("03")); // action name compared without case
    EXPECT_EQ(m.HintOf(QStringLiteral("actOperator")), QString());      // not allowed, never bound
    for (const auto &it : m.Items()) {
        // 0103 is allowed but its action does not exist: it stays as a disabled item with its
        // caption and no action.
        if (it.Code == QLatin1String("0103")) {
            EXPECT_TRUE(it.Action.isEmpty());
            EXPECT_FALSE(it.Enabled);
            EXPECT_EQ(it.Caption, QStringLiteral("不存在的功能"));
        }
        if (it.Code == QLatin1String("03")) {
            EXPECT_EQ(it.Action, QStringLiteral("actHelp"));
        }
    }
}

TEST(FunctionMenu, DebugEntryAtTheTopWithoutSubMenus)
{
    QList<TUserFunction> flat = {{QStringLiteral("05"), QStringLiteral("帮助"), QStringLiteral("0"), QStringLiteral("1"),
                                  QStringLiteral("actHelp"), QString(), QString()}};
    TFunctionMenu m(flat, QStringLiteral("05"), true, QStringLiteral("0"), true, resolver());
    m.Build();
    // Without sub-menus the Debug entry is added at the top level, after the last item.
    EXPECT_EQ(renderBar(m), QStringLiteral("帮助,Debug"));
    // The button rows have no Debug entry.
    TFunctionMenu rows(flat, QStringLiteral("05"), true, QStringLiteral("1"), true, resolver());
    rows.Build();
    EXPECT_EQ(renderButtons(rows.TopButtons()), QStringLiteral("帮助"));
    // Rows mode builds no menu items and reports no disabled actions.
    EXPECT_TRUE(rows.Items().isEmpty());
    EXPECT_TRUE(rows.DisabledActions().isEmpty());
}

TEST(FunctionMenu, NoFunctionsAtAll)
{
    TFunctionMenu m({}, QStringLiteral("01"), true, QStringLiteral("0"), true, resolver());
    m.Build();
    EXPECT_TRUE(m.NoFunctions());
    EXPECT_TRUE(m.Items().isEmpty());
    EXPECT_TRUE(m.DisabledActions().isEmpty());
}

TEST(FunctionMenu, ButtonRowsByRightsAndGrayMode)
{
    struct Case
    {
        const char *name;
        const char *acl;
        bool gray;
        const char *menuType;
        const char *top;
        const char *sub01;
        const char *sub02;
    };
    const Case cases[] = {
        // Level 3 is never offered; an entry without action is a disabled button.
        {"everything", "01,02,03,0101,0102,0103,0201,0202,0301,L1,010201,L2", true, "1",
         "单位管理,| 系统管理,| 帮助", "单位信息维护,单位机构列表,~不存在的功能", "操作员管理(O),角色管理"},
        {"gray", "0202", true, "3", "~单位管理,| 系统管理,| ~帮助", "~单位信息维护,~单位机构列表,~不存在的功能",
         "~操作员管理(O),角色管理"},
        // The separator goes by the entry's place in the whole list.
        {"not gray", "0202", false, "1", "| 系统管理", "", "角色管理"},
        {"any other layout value", "03", false, "7", "| 帮助", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFunctionMenu m(fixture(), QString::fromUtf8(c.acl), c.gray, QString::fromUtf8(c.menuType), true, resolver());
        m.Build();
        EXPECT_FALSE(m.IsMenuBar());
        EXPECT_TRUE(m.Items().isEmpty());
        // SubButtons takes the code of a top-level function and gives that function's second row.
        EXPECT_EQ(renderButtons(m.TopButtons()), QString::fromUtf8(c.top));
        EXPECT_EQ(renderButtons(m.SubButtons(QStringLiteral("01"))), QString::fromUtf8(c.sub01));
        EXPECT_EQ(renderButtons(m.SubButtons(QStringLiteral("02"))), QString::fromUtf8(c.sub02));
    }
}

TEST(FunctionMenu, SecondRowActionsFindTheirPosition)
{
    TFunctionMenu m(fixture(), QStringLiteral("02,0201"), false, QStringLiteral("1"), false, resolver());
    m.Build();
    EXPECT_EQ(m.HintOf(QStringLiteral("actSysManager")), QStringLiteral("02"));
    // An entry with sub-functions gives an empty position text, leaving the label as it was.
    EXPECT_EQ(m.CurrentPathText(QStringLiteral("actSysManager")), QString()); // has sub-functions: label unchanged
    const auto sub = m.SubButtons(m.HintOf(QStringLiteral("actSysManager")));
    ASSERT_EQ(sub.size(), 1);
    EXPECT_EQ(sub.at(0).Action, QStringLiteral("actOperator"));
    // The caption's "(O)" is dropped from the position text: 操作员管理(O) shows as 操作员管理.
    EXPECT_EQ(m.CurrentPathText(QStringLiteral("actOperator")), QStringLiteral("当前位置：【系统管理】→【操作员管理】"));
}

TEST(FunctionMenu, FunctionPathEndsOnLoopsAndUnknownCodes)
{
    TFunctionMenu m(fixture(), QString(), false, QStringLiteral("0"), false, resolver());
    EXPECT_EQ(m.FunctionPath(QStringLiteral("0201")), QStringLiteral("【系统管理】→【操作员管理】"));
    EXPECT_EQ(m.FunctionPath(QStringLiteral("010201")), QStringLiteral("【单位管理】→【单位机构列表】→【层三】"));
    EXPECT_EQ(m.FunctionPath(QStringLiteral("02")), QStringLiteral("【系统管理】"));
    // The walk upward stops at a code it has already seen. L1's parent is L2, whose parent L1 ends
    // the walk, giving two steps.
    EXPECT_EQ(m.FunctionPath(QStringLiteral("L1")), QStringLiteral("【循环乙】→【循环甲】"));
    EXPECT_EQ(m.FunctionPath(QStringLiteral("L2")), QStringLiteral("【循环甲】→【循环乙】"));
    // An unknown code and an empty code both give an empty path.
    EXPECT_EQ(m.FunctionPath(QStringLiteral("99")), QString());
    EXPECT_EQ(m.FunctionPath(QString()), QString());

    // A function that is its own parent, and a parent that is missing.
    QList<TUserFunction> self = {{QStringLiteral("S"), QStringLiteral("自身(S)"), QStringLiteral("S"), QStringLiteral("2"), {}, {}, {}},
                                 {QStringLiteral("T"), QStringLiteral("孤儿"), QStringLiteral("X"), QStringLiteral("2"), {}, {}, {}}};
    TFunctionMenu s(self, QString(), false, QStringLiteral("0"), false, resolver());
    EXPECT_EQ(s.FunctionPath(QStringLiteral("S")), QStringLiteral("【自身】"));
    EXPECT_EQ(s.FunctionPath(QStringLiteral("T")), QStringLiteral("【孤儿】"));
    // S is its own parent, so it counts as having sub-functions while its path stays one step; T's
    // parent is missing, so T has none.
    EXPECT_TRUE(s.HasSubFunctions(QStringLiteral("S")));
    EXPECT_FALSE(s.HasSubFunctions(QStringLiteral("T")));
}

TEST(FunctionMenuRights, AnActionRunsExactlyWhenItsEntryIsEnabled)
{
    // The operator holds 01, 0101 and 03; the menu bar adds Debug in debug mode.
    const struct
    {
        const char *type;
        bool debug;
        const char *action;
        bool allowed;
    } cases[] = {
        {"0", false, "actUnit", true},        {"0", false, "ACTUNIT", true},
        {"0", false, "actMainUnit", true},    {"0", false, "actOperator", false},
        {"0", false, "actUnitOrgList", false}, {"0", false, "actNoSuchThing", false},
        {"0", false, "actDebug", false},      {"0", true, "actDebug", true},
        {"1", true, "actDebug", false},       {"1", false, "actHelp", true},
        {"1", false, "actAbout", false},      {"0", false, "", false},
    };
    // The same rights text "01,0101,03" is used in each case. An action may run only through an
    // enabled entry it is bound to: actAbout (0301) is not in the rights, and Debug only counts in
    // a menu bar built with debug on.
    for (const auto &c : cases) {
        TFunctionMenu m(fixture(), QStringLiteral("01,0101,03"), false, QString::fromLatin1(c.type), c.debug, resolver());
        m.Build();
        EXPECT_EQ(m.IsActionAllowed(QString::fromLatin1(c.action)), c.allowed) << c.type << c.debug << c.action;
    }
    // An operator without functions may run nothing, not even the Debug entry.
    TFunctionMenu none({}, QString(), false, QStringLiteral("0"), true, resolver());
    none.Build();
    EXPECT_FALSE(none.IsActionAllowed(QStringLiteral("actDebug")));
    EXPECT_FALSE(none.IsActionAllowed(QStringLiteral("actUnit")));
}
