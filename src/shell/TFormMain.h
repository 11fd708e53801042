#pragma once

#include "TFrameHost.h"
#include "TMainLayout.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;
class TFrameBase;
class TFunctionMenu;
class TMainTreeView;

// The application's main window: the head, the function menu (menu bar or
// two button rows), the position line, the shared unit tree with its search
// panel on the left, the host of the content frames, and the status bar. It
// carries the actions that switch frames, open the dialogs of the other parts
// of the program and start the desktop tools.
//
// Frames and dialogs that live in other libraries are bound by action name
// (SetFrameFactory, SetDialog); an action whose frame or dialog the program
// does not have yet opens a placeholder that says so.
class TFormMain : public QMainWindow, public TFrameHost
{
    Q_OBJECT

public:
    using FrameFactory = std::function<TFrameBase *(QWidget *Parent)>;
    // Opens a dialog; true when it reports success (the imports reload the tree then).
    using DialogOpener = std::function<bool()>;
    // Starts the program again (program path, arguments); true when it started.
    using Restarter = std::function<bool(const QString &Program, const QStringList &Arguments)>;

    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // ---- frames ----
    void SetFrameFactory(const QString &ActionName, const QString &FrameClass, FrameFactory Factory);
    TFrameBase *ActivateFrame(const QString &FrameClass, const FrameFactory &Factory);
    void OpenActionFrame(QAction *Action);
    void AttachFrameControls();
    void HideCurrentFrame();
    QString FrameClassOf(const TFrameBase *Frame) const;

    // ---- actions and dialogs ----
    QAction *FindActionByName(const QString &Name) const;
    const QList<QAction *> &ActionListMain() const { return m_actions; }
    void SetDialog(const QString &ActionName, DialogOpener Opener);
    void SetRestarter(Restarter Restart) { m_restarter = std::move(Restart); }
    bool IsActionChecked(const QAction *Action) const;
    // Whether the operator may run the action (see TFunctionMenu::IsActionAllowed);
    // false before the function menu is built. An action that is not allowed
    // does nothing, whatever runs it.
    bool ActionAllowed(const QString &ActionName) const;
    // The first frame after login: the person editor when the operator may
    // open it, else the first frame action of the function list he may run;
    // null when there is none (no frame is shown).
    QAction *FirstFrameAction() const;
    void SetActionChecked(QAction *Action, bool Checked);

    // ---- the function menu ----
    void BuildFunctionMenu();
    void ShowSubButtons(QAction *Action);
    bool HasSubFunctions(const QString &Code) const;
    bool CanSwitchFrame();
    QToolButton *FindMenuButton(const QString &Caption) const;
    void UpdateCurrentPath(QAction *Action);
    QString FunctionPath(const QString &Code) const;
    const TFunctionMenu *FunctionMenu() const { return m_menu.get(); }
    QList<QToolButton *> SubButtons() const;

    // ---- shared controls ----
    void FitLastColumn() override;
    void SetStatusPanelText(const QString &Text, int Index, const QColor &Color) override;
    int StatusPanelCount() const override { return int(m_statusPanels.size()); }
    void SetSearchColumn(int Column) override { SearchColumn = Column; }
    int QueryPanelHeight() const override { return m_queryPanelHeight; }
    // Fills the shared tree for the current unit and lets the frame show the focused unit again.
    void ReloadUnitTree();
    // Fills the shared tree for the current unit (no focus event).
    void FillMainTree();

    // ---- tree search ----
    void QueryClick();
    void FindNextNode();

    // Showing: user, date, parent unit, the function menu, the first frame.
    // Runs once, at the first show (tests call it directly).
    void FormShow();

    QWidget *palLeft() const { return m_palLeft; }
    TMainTreeView *MainTreeView() const { return m_tree; }
    // The function menu's pictures (image/menu.png), also the function tree's.
    const QList<QIcon> &MenuImages() const { return m_menuImages; }
    QWidget *panQuery() const { return m_panQuery; }
    QLineEdit *editQuery() const { return m_editQuery; }
    QLabel *labCurPath() const { return m_labCurPath; }
    QWidget *palLogo() const { return m_palLogo; }
    QWidget *palButton() const { return m_palButton; }
    QWidget *palMainMenu() const { return m_palMainMenu; }
    QWidget *palBtnDetil() const { return m_palBtnDetil; }
    QWidget *palFrameParent() const { return m_palFrameParent; }
    const TMainLayout &Layout() const { return m_layout; }

    TFrameBase *CurrentFrame = nullptr;
    QAction *CurrentMenuAction = nullptr;
    QList<TFrameBase *> FrameCache;
    int SearchColumn = 0;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind;
    struct ActionDef;
    struct FrameEntry
    {
        QString FrameClass;
        FrameFactory Factory;
    };

    static const ActionDef *actionDefs(int &count);
    void createActions();
    void createHead();
    void createPositionLine();
    void createBody();
    void createStatusBar();
    void applyLayout();
    void execute(QAction *Action);
    void firstLevel(QAction *Action);
    void runDialog(const QString &Name);
    void importAndReload(const QString &Name);
    void toStartPage();
    void logOut();
    void openHelp();
    void openHomePage();
    void clearSubButtons();
    void addTopButton(QAction *Action, const QString &Caption, bool First, int Icon);
    void addSubButton(QAction *Action, const QString &Caption, int Icon);
    void layoutButtonRows();
    bool menuBarLayout() const;
    QString programPath() const;
    void closeFrames();
    FrameFactory placeholderFactory(const QString &FrameClass, const QString &Caption, bool FillsTree);

    QList<QAction *> m_actions;
    QHash<QString, int> m_kinds;                 // lower-case action name -> kind
    QHash<QString, FrameEntry> m_frames;         // lower-case action name -> frame
    QHash<QString, DialogOpener> m_dialogs;      // lower-case action name -> dialog
    QHash<const QAction *, int> m_checkGroups;
    QHash<const QAction *, bool> m_checked;
    std::unique_ptr<TFunctionMenu> m_menu;
    Restarter m_restarter;
    TMainLayout m_layout;
    bool m_shown = false;
    bool m_closing = false;

    QWidget *m_palHead = nullptr;
    QWidget *m_palLogo = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_imgHeadPicture = nullptr;
    QLabel *m_imgHeadPictureClient = nullptr;
    QLabel *m_imgHeadPictureRight = nullptr;
    QLabel *m_labUser = nullptr;
    QLabel *m_labTime = nullptr;
    QToolButton *m_btnReturn = nullptr;
    QToolButton *m_btnExit1 = nullptr;
    QToolButton *m_btnExit = nullptr;
    QToolButton *m_btnHome = nullptr;
    QWidget *m_palButton = nullptr;
    QWidget *m_palMainMenu = nullptr;
    QWidget *m_palBtnDetil = nullptr;
    QButtonGroup *m_topGroup = nullptr;
    QPixmap *m_spit = nullptr;
    int m_topLeft = 0;
    int m_subLeft = 0;
    QList<QToolButton *> m_topButtons;
    QList<QLabel *> m_topSeparators; // the separator before each button; null before the first
    QList<QToolButton *> m_subButtons;
    QLabel *m_noFunctions = nullptr;

    QWidget *m_palCurPath = nullptr;
    QLabel *m_labLeftDispText = nullptr;
    QLabel *m_imgCurPath = nullptr;
    QLabel *m_labCurPath = nullptr;

    QSplitter *m_panel2 = nullptr;
    QWidget *m_palLeft = nullptr;
    QWidget *m_palLeftD = nullptr;
    QWidget *m_typePanel = nullptr;
    QLineEdit *m_edtType = nullptr;
    QLineEdit *m_edtPeriod = nullptr;
    QToolButton *m_btnPeriod = nullptr;
    TMainTreeView *m_tree = nullptr;
    QWidget *m_panQuery = nullptr;
    QLineEdit *m_editQuery = nullptr;
    QWidget *m_palFrameParent = nullptr;
    int m_queryPanelHeight = 0;
    QList<QIcon> m_treeImages;
    QList<QIcon> m_menuImages;

    QList<QLabel *> m_statusPanels;
};

// The one main window of the run (null before it is made and after it is gone).
extern QPointer<TFormMain> FormMain;
