#pragma once

#include "TUserFunction.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The operator's function menu, worked out from the plain function list of
// the logged-in operator without any widget: which entries become menu items
// or buttons, which are enabled, which action each is bound to, where each
// item hangs, and the position texts. The main window turns the result into
// its menu bar or its two button rows.
//
// A function is allowed when its code occurs anywhere in the text of FunACL
// (a text search, so "0101,0102" allows "01"). The menu bar layouts are
// MainMenuType "0" and "2"; every other value gives the button rows.
class TFunctionMenu
{
public:
    // The action of an entry: the action name as the window knows it, empty
    // when the window has no action of that name (compared without regard to case).
    using ActionResolver = std::function<QString(const QString &Name)>;

    struct Item
    {
        QString Code;
        QString Caption;
        QString Action;   // empty: no action, the item is disabled
        int Icon = -1;
        bool SubMenu = false;
        bool Enabled = false;
        bool BeginGroup = false;
        int Parent = -1;  // index of the parent item; -1 top of the bar; Unlinked when not linked
    };
    static constexpr int Unlinked = -2;

    struct Button
    {
        QString Code;
        QString Caption;
        QString Action;
        int Icon = -1;
        bool Enabled = false;
        bool SeparatorBefore = false; // first row only
    };

    TFunctionMenu(QList<TUserFunction> Functions, QString FunACL, bool MenuDisvisibleIsGray,
                  QString MainMenuType, bool DebugMode, ActionResolver Resolver);

    bool IsMenuBar() const;
    static bool IsMenuBarType(const QString &MainMenuType);

    bool IsAllowed(const QString &Code) const;
    // Whether the operator may run the action ActionName by any path (menu,
    // buttons, the first frame, the start page): exactly when its entry is
    // enabled, that is an allowed function is bound to it, or it is the
    // "Debug" entry that the menu bar adds in debug mode. Names compare
    // without regard to case.
    bool IsActionAllowed(const QString &ActionName) const;
    bool HasSubFunctions(const QString &Code) const;

    // Builds the menu bar items or the first button row.
    void Build();

    // The menu bar: every item made, in the order made (unlinked ones
    // included, as the window never shows them); the children of an item.
    const QList<Item> &Items() const { return m_items; }
    QList<int> Children(int Parent) const;
    // The first button row.
    const QList<Button> &TopButtons() const { return m_topButtons; }
    // True when the operator has no function at all.
    bool NoFunctions() const { return m_functions.isEmpty(); }
    // Actions the menu bar disables ("actSuperCollect", "actNextCollect").
    const QStringList &DisabledActions() const { return m_disabledActions; }

    // The hint (function code) an action received; empty when none.
    QString HintOf(const QString &Action) const { return m_hints.value(Action.toLower()); }

    // The second button row for a first-level function whose hint is Code:
    // its allowed level-2 functions, and the others disabled in gray mode.
    // A bound action takes its function's code as its hint, as the first row's
    // do, so that the position label finds the function.
    QList<Button> SubButtons(const QString &Code);

    // "【top】→【…】→【function】", each name cut before its first "(";
    // empty when Code is unknown. A parent chain that loops ends at the
    // first function met a second time.
    QString FunctionPath(const QString &Code) const;
    // The position text for an action: "当前位置：" + its path, or an empty
    // text when its function has sub-functions (the label stays as it was).
    QString CurrentPathText(const QString &Action) const;

    const QList<TUserFunction> &Functions() const { return m_functions; }

private:
    static int iconOf(const TUserFunction &f);
    QString bind(const QString &ActionName, const QString &Code);
    void addMenuItem(const TUserFunction &f, const QString &Action, int Icon);
    void addTopButton(const TUserFunction &f, const QString &Action, bool First, int Icon);

    QList<TUserFunction> m_functions;
    QString m_funACL;
    bool m_gray;
    QString m_menuType;
    bool m_debug;
    ActionResolver m_resolver;

    QList<Item> m_items;
    QList<Button> m_topButtons;
    QHash<QString, QString> m_hints; // lower-case action name -> function code
    QStringList m_disabledActions;
    int m_debugParent = -1;
};
