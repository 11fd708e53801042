/*
 * Turns the operator's function list into either menu-bar items (menu types "0" and "2") or a row
 * of top buttons, depending on the menu type. Visibility is decided by the function access list,
 * and the gray option keeps forbidden entries but shows them disabled. The resolver maps each
 * function's URL to a main-window action name. Every bind records that action's lower-case name
 * against the function code, so later calls can go from an action back to its function: the parent
 * search for submenu items, the position line and the permission test. Sub-buttons for level "2"
 * functions are built on demand and add their own hints.
 */
#include "TFunctionMenu.h"

#include <QSet>

namespace {

const QString TopLevel = QStringLiteral("1");

} // namespace

TFunctionMenu::TFunctionMenu(QList<TUserFunction> Functions, QString FunACL, bool MenuDisvisibleIsGray,
                             QString MainMenuType, bool DebugMode, ActionResolver Resolver)
    : m_functions(std::move(Functions)), m_funACL(std::move(FunACL)), m_gray(MenuDisvisibleIsGray),
      m_menuType(std::move(MainMenuType)), m_debug(DebugMode), m_resolver(std::move(Resolver))
{
}

bool TFunctionMenu::IsMenuBarType(const QString &MainMenuType)
{
    return MainMenuType == QLatin1String("0") || MainMenuType == QLatin1String("2");
}

bool TFunctionMenu::IsMenuBar() const
{
    return IsMenuBarType(m_menuType);
}

// The test is a substring search in the access-list string, not a match against a list of separate
// codes.
bool TFunctionMenu::IsAllowed(const QString &Code) const
{
    // An empty code occurs nowhere.
    return !Code.isEmpty() && m_funACL.contains(Code);
}

// True when some allowed function resolves to this action name, compared without regard to case.
// Build adds the Debug item under the same conditions as the fallback test here.
bool TFunctionMenu::IsActionAllowed(const QString &ActionName) const
{
    if (ActionName.isEmpty())
        return false;
    for (const auto &f : m_functions) {
        if (!IsAllowed(f.FunCode))
            continue;
        const QString action = m_resolver ? m_resolver(f.FunUrl) : QString();
        if (!action.isEmpty() && action.compare(ActionName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return IsMenuBar() && m_debug && !m_functions.isEmpty()
           && ActionName.compare(QLatin1String("actDebug"), Qt::CaseInsensitive) == 0;
}

bool TFunctionMenu::HasSubFunctions(const QString &Code) const
{
    for (const auto &f : m_functions)
        if (f.ParentCode == Code)
            return true;
    return false;
}

// The icon text is trimmed and then parsed as an integer: " 3 " gives 3. Empty or non-numeric text
// gives -1.
int TFunctionMenu::iconOf(const TUserFunction &f)
{
    const QString t = f.FunIcon.trimmed();
    if (t.isEmpty())
        return -1;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : -1;
}

// Stores nothing unless both the name and the code are non-empty, and returns the name unchanged
// so it can be used inline. If a later function maps to the same action, it replaces the earlier
// code.
QString TFunctionMenu::bind(const QString &ActionName, const QString &Code)
{
    if (!ActionName.isEmpty() && !Code.isEmpty())
        m_hints.insert(ActionName.toLower(), Code);
    return ActionName;
}

void TFunctionMenu::Build()
{
    // All outputs are cleared first, so running Build again rebuilds the menu from scratch instead
    // of appending.
    m_items.clear();
    m_topButtons.clear();
    m_hints.clear();
    m_disabledActions.clear();
    m_debugParent = -1;

    const bool bar = IsMenuBar();
    for (int i = 0; i < m_functions.size(); ++i) {
        const TUserFunction &f = m_functions.at(i);
        const int icon = iconOf(f);
        const QString action = m_resolver ? m_resolver(f.FunUrl) : QString();
        if (IsAllowed(f.FunCode)) {
            // In menu-bar mode every allowed function becomes an item. In button mode only level
            // "1" functions become top buttons.
            if (bar)
                addMenuItem(f, action, icon);
            else if (f.FunLevel == TopLevel)
                addTopButton(f, action, i == 0, icon);
        } else if (m_gray) {
            // With gray on, a forbidden function is added with an empty action, which leaves it
            // disabled. In menu-bar mode this happens only for the function at index 0.
            if (bar) {
                if (i == 0)
                    addMenuItem(f, QString(), icon);
            } else if (f.FunLevel == TopLevel) {
                addTopButton(f, QString(), i == 0, icon);
            }
        }
    }

    // The disabled actions and the Debug item exist only in menu-bar mode with a non-empty
    // function list.
    if (m_functions.isEmpty() || !bar)
        return;
    m_disabledActions << QStringLiteral("actSuperCollect") << QStringLiteral("actNextCollect");
    if (m_debug) {
        Item debug;
        debug.Caption = QStringLiteral("Debug");
        debug.Action = m_resolver ? m_resolver(QStringLiteral("actDebug")) : QString();
        debug.Enabled = true;
        // The Debug item goes under the last top-level submenu item. It is top-level, with no
        // group break, when there is no such item.
        debug.Parent = m_debugParent;
        debug.BeginGroup = m_debugParent >= 0;
        m_items.append(debug);
    }
}

void TFunctionMenu::addMenuItem(const TUserFunction &f, const QString &Action, int Icon)
{
    Item item;
    item.Code = f.FunCode;
    item.SubMenu = HasSubFunctions(f.FunCode);
    item.Action = bind(Action, f.FunCode);
    item.Enabled = !Action.isEmpty();
    item.Caption = f.FunName;
    item.Icon = Icon;
    if (f.FunLevel == TopLevel) {
        item.Parent = -1;
    } else {
        // Under the first item whose action carries the parent's code as its hint.
        item.Parent = Unlinked;
        for (int j = 0; j < m_items.size(); ++j) {
            const Item &p = m_items.at(j);
            if (!p.Action.isEmpty() && HintOf(p.Action) == f.ParentCode) {
                item.Parent = j;
                break;
            }
        }
        // A group break before an item is set only for a leaf whose FunImage is "group".
        item.BeginGroup = !item.SubMenu && f.FunImage == QLatin1String("group");
    }
    m_items.append(item);
    // Each later top-level submenu item replaces the earlier one, so the last of them wins.
    if (m_debug && item.SubMenu && f.FunLevel == TopLevel)
        m_debugParent = int(m_items.size()) - 1;
}

void TFunctionMenu::addTopButton(const TUserFunction &f, const QString &Action, bool First, int Icon)
{
    Button b;
    b.Code = f.FunCode;
    b.Action = bind(Action, f.FunCode);
    b.Caption = f.FunName;
    b.Icon = Icon;
    b.Enabled = !Action.isEmpty();
    // First is true only for the function at index 0 of the whole list. If that function does not
    // become a button, every button gets a separator.
    b.SeparatorBefore = !First;
    m_topButtons.append(b);
}

QList<int> TFunctionMenu::Children(int Parent) const
{
    QList<int> out;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).Parent == Parent)
            out.append(i);
    return out;
}

// This is not const because it binds hints for the children it resolves.
QList<TFunctionMenu::Button> TFunctionMenu::SubButtons(const QString &Code)
{
    QList<Button> out;
    for (const auto &f : m_functions) {
        if (f.FunLevel != QLatin1String("2") || f.ParentCode != Code)
            continue;
        Button b;
        b.Code = f.FunCode;
        b.Caption = f.FunName;
        b.Icon = iconOf(f);
        // Forbidden children are dropped unless gray is on. With gray on they are kept without an
        // action, so they stay disabled.
        if (IsAllowed(f.FunCode)) {
            b.Action = bind(m_resolver ? m_resolver(f.FunUrl) : QString(), f.FunCode);
        } else if (!m_gray) {
            continue;
        }
        b.Enabled = !b.Action.isEmpty();
        out.append(b);
    }
    return out;
}

// Walks up through the parent codes, putting each name in front with any text from the first "("
// removed. For example, "Query(all)" under "Data", whose parent code is "0", gives 【Data】→【Query】.
// The walk also stops at an unknown code or at a code it has already visited.
QString TFunctionMenu::FunctionPath(const QString &Code) const
{
    QStringList parts;
    QSet<QString> visited;
    QString code = Code;
    while (!visited.contains(code)) {
        visited.insert(code);
        const TUserFunction *found = nullptr;
        for (const auto &f : m_functions)
            if (f.FunCode == code) {
                found = &f;
                break;
            }
        if (!found)
            break;
        const int paren = found->FunName.indexOf(u'(');
        parts.prepend(QStringLiteral("【") + (paren < 0 ? found->FunName : found->FunName.left(paren)) + QStringLiteral("】"));
        if (found->ParentCode == QLatin1String("0"))
            break;
        code = found->ParentCode;
    }
    return parts.join(QStringLiteral("→"));
}

QString TFunctionMenu::CurrentPathText(const QString &Action) const
{
    const QString code = HintOf(Action);
    // Functions that have children get no position text; only leaf functions produce it, with the
    // fixed prefix.
    if (HasSubFunctions(code))
        return QString();
    return QStringLiteral("当前位置：") + FunctionPath(code);
}
