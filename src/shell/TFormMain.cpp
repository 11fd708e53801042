/*
 * The main window after login. It builds a head (logo pictures, user and date labels, head
 * buttons, then either a menu bar or two rows of function buttons), a position line, a splitter
 * holding the unit tree with its search panel beside a scrolling host for content frames, and a
 * five-panel status bar. Every function is a QAction made from the static table in actionDefs, and
 * execute dispatches on the action's Kind. On first show, FormShow builds the function menu from
 * the logged-in user's functions and triggers the first allowed frame action. Frames come from
 * per-action factories on first use and are then kept in FrameCache by frame class. Switching
 * hides the current frame (LeaveFrame), then activates and enters the next one.
 */
#include "TFormMain.h"

#include "ImageStrip.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TDesktopTools.h"
#include "SheetHelpers.h"
#include "TFrameBase.h"
#include "TFrameBindings.h"
#include "TFunctionMenu.h"
#include "TMainTreeView.h"
#include "TPlaceholderFrame.h"
#include "TSysVar.h"
#include "TTreeSearch.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

// The window's global handle. The constructor sets it and the destructor clears it only while it
// still points at this window. Being a QPointer, it also reads as null once the window has been
// destroyed.
QPointer<TFormMain> FormMain;

// Stored as an int in m_kinds under the action's lower-cased name, and read back by execute and
// FirstFrameAction. A name without an entry reads as Nothing.
enum class TFormMain::Kind {
    FirstLevel, // shows the second-level buttons
    Nothing,    // no effect
    Frame,      // switches to its frame (or leaves the current one, hidden, when it has none)
    Collect,    // DoCollect of the current frame
    Dialog,     // opens its dialog
    Import,     // opens its dialog, then reloads the tree after a success
    StartPageDialog, // switches to the start page, then opens its dialog
    Backup,     // switches to the start page, then the backup and restore window
    Calculator,
    NotePad,
    Help,
    LogOut,
    ShowCaption,
};

// One row of the static table in actionDefs. Its strings are UTF-8 literals, turned into QString
// with fromUtf8 when the actions are created.
struct TFormMain::ActionDef
{
    const char *name;
    const char *caption;
    Kind kind;
    const char *frameClass; // Frame: the frame class ("" none); dialogs: the dialog's name
    bool fillsTree;         // placeholder frames that work on the unit tree fill it
};

namespace {

// The background of the central widget, of the frame host behind its picture, and of every frame
// ActivateFrame builds.
const QColor FormColor(0xF1, 0xF1, 0xF1);
// The group numbers kept in m_checkGroups. SetActionChecked lets at most one action of a group be
// checked. 0 is what a lookup gives for an action that is in neither group.
constexpr int CheckGroupTop = 1;
constexpr int CheckGroupSub = 2;

// The two button rows: each button takes one step of the row's running
// position; a row that is narrower than its buttons goes on in another line.
constexpr int TopStep = 105;
// TopStep is 5 pixels of separator plus the 100-pixel button that addTopButton places.
// TopLineHeight is both the separator height and the height of one line of the top row.
constexpr int TopLineHeight = 29;
// SubStep is the 15-pixel left offset plus the 110-pixel button of addSubButton. The sub row is
// SubRowHeight for its first line and SubLineHeight more for each further line, so three lines
// give 30 + 2 × 25 = 80.
constexpr int SubStep = 125;
constexpr int SubLineHeight = 25;
constexpr int SubRowHeight = 30;

// The host of the content frames: its background picture shows while no
// frame is shown.
class FrameParentPanel : public QWidget
{
public:
    // Owned by the scroll area in createBody. The frames go into its vertical layout.
    explicit FrameParentPanel(QWidget *parent) : QWidget(parent) {}
    QPixmap background;

protected:
    // Fills the panel with FormColor, then draws the picture scaled to cover the whole panel and
    // centred, so any overflow is cut equally on both sides. Example: for an 800×600 panel and a
    // 400×200 picture, the scale is max(2, 3) = 3, giving 1200×600 drawn at x = −200, y = 0.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), FormColor);
        if (!background.isNull()) {
            const QPixmap scaled = background.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        }
    }
};

// programFile joins by plain concatenation, so the folder has to end with a separator.
// SysVar.SysPath is used as it stands; the fallback adds "/" to the executable's folder.
QString programFolder()
{
    if (!SysVar.SysPath.isEmpty())
        return SysVar.SysPath;
    return QCoreApplication::applicationDirPath() + u'/';
}

QString programFile(const QString &Relative)
{
    return programFolder() + Relative;
}

// Handed to TMainLayout::Compute so the layout can depend on which picture files are present.
bool programFileExists(const QString &Relative)
{
    return QFileInfo::exists(programFile(Relative));
}

// An image list stored as one horizontal strip of square pictures.
QFont headFont(int pointSize, bool bold)
{
    // Qt tries the families in the listed order, so the first installed one of the three is used.
    // The same holds for songFont.
    QFont f;
    f.setFamilies({QStringLiteral("黑体"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

QFont songFont(int pointSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPointSize(pointSize);
    return f;
}

} // namespace


// The order matters. The image lists are loaded before createBody, which uses m_treeImages for the
// tree and the legend. The actions exist before TFrameBindings::Bind and SetDialog refer to them
// by name. applyLayout runs last because it touches widgets made by createHead, createPositionLine
// and createBody.
TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    // Set before anything else, so that code reached from the constructor already finds the window
    // through FormMain.
    FormMain = this;
    setObjectName(QStringLiteral("Quenlia"));
    // 1. Caption.
    QString title = SysVar.AppTitle;
    if (title.isEmpty())
        title = QApplication::applicationName();
    // For example, an AppTitle of "X" gives "X (v6.10.1221a)". This is the same version text that
    // TFormLogin::VersionText returns.
    setWindowTitle(title + QStringLiteral(" (") + QStringLiteral("v6.10.1221a") + QStringLiteral(")"));

    // logOut starts the new process through this function object, so replacing it changes how the
    // program is started again. The default starts the program detached from this process.
    m_restarter = [](const QString &Program, const QStringList &Arguments) {
        return QProcess::startDetached(Program, Arguments);
    };
    m_treeImages = LoadTreeImages();
    m_menuImages = LoadImageStrip(programFile(QStringLiteral("image/menu.png")));

    createActions();
    TFrameBindings::Bind(*this);
    // The template designer is part of the program's foundation.
    SetDialog(QStringLiteral("actReportStructure"), [this] {
        ShowReportDesigner(this);
        return true;
    });
    auto *central = new QWidget(this);
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, FormColor);
    central->setPalette(pal);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    setCentralWidget(central);
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    createHead();
    createPositionLine();
    createBody();
    createStatusBar();
    v->addWidget(m_palHead);
    v->addWidget(m_palCurPath);
    v->addWidget(m_panel2, 1);

    // 3. The window covers the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        setGeometry(0, 0, r.width(), qMax(400, r.height() - 25));
    }
    // The geometry set above is the window's size when it is not maximized. Its height is 25 less
    // than the available height, and at least 400: an available height of 1080 gives 1055.
    setWindowState(windowState() | Qt::WindowMaximized);

    applyLayout();
}

// closeFrames empties FrameCache and clears CurrentFrame. When closeEvent has already run it, this
// second call finds nothing left to leave or delete.
TFormMain::~TFormMain()
{
    closeFrames();
    if (FormMain == this)
        FormMain = nullptr;
}

// Names are lower-cased as keys of m_kinds and m_frames, so lookups ignore case, as
// FindActionByName does. Each action is owned by the window. Only Frame rows with a frame class
// get a placeholder factory; rows with "" get none, so OpenActionFrame only hides the current
// frame for them. A later SetFrameFactory under the same name replaces the placeholder.
void TFormMain::createActions()
{
    int count = 0;
    const ActionDef *defs = actionDefs(count);
    for (int i = 0; i < count; ++i) {
        const ActionDef &d = defs[i];
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        const QString name = QString::fromUtf8(d.name);
        a->setObjectName(name);
        m_actions.append(a);
        m_kinds.insert(name.toLower(), int(d.kind));
        if (d.kind == Kind::FirstLevel)
            m_checkGroups.insert(a, CheckGroupTop);
        else
            m_checkGroups.insert(a, CheckGroupSub);
        if (d.kind == Kind::Frame && *d.frameClass)
            m_frames.insert(name.toLower(), {QString::fromUtf8(d.frameClass),
                                             placeholderFactory(QString::fromUtf8(d.frameClass), a->text(), d.fillsTree)});
        // Buttons and menu entries all end up here via trigger, so execute checks the user's right
        // whatever path the action came from.
        connect(a, &QAction::triggered, this, [this, a] { execute(a); });
    }
}

// The returned factory is called only by ActivateFrame, when no cached frame has the class yet.
// With FillsTree, the placeholder gets a callback that refills the main tree through FillMainTree;
// without it, the callback stays empty.
TFormMain::FrameFactory TFormMain::placeholderFactory(const QString &FrameClass, const QString &Caption, bool FillsTree)
{
    return [this, FrameClass, Caption, FillsTree](QWidget *Parent) -> TFrameBase * {
        std::function<void()> fill;
        if (FillsTree)
            fill = [this] { FillMainTree(); };
        return new TPlaceholderFrame(FrameClass, Caption, fill, Parent);
    };
}

void TFormMain::createHead()
{
    // The head stacks the logo panel above the panel of the two button rows. createPositionLine
    // and createBody add the remaining parts of the central layout.
    m_palHead = new QWidget(this);
    m_palHead->setObjectName(QStringLiteral("palHead"));
    auto *hv = new QVBoxLayout(m_palHead);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(0);

    m_palLogo = new QWidget(m_palHead);
    m_palLogo->setObjectName(QStringLiteral("palLogo"));
    // The head pictures never make the window wider than the screen: a
    // narrower window shows less of them.
    m_palLogo->setSizePolicy(QSizePolicy::Ignored, m_palLogo->sizePolicy().verticalPolicy());
    m_palLogo->setAutoFillBackground(true);
    QPalette lp = m_palLogo->palette();
    lp.setColor(QPalette::Window, QColor(0x1f, 0x5f, 0x9e));
    m_palLogo->setPalette(lp);
    auto *lh = new QHBoxLayout(m_palLogo);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(0);
    m_banner = new QLabel(m_palLogo);
    m_imgHeadPicture = new QLabel(m_palLogo);
    m_imgHeadPictureClient = new QLabel(m_palLogo);
    // The client picture takes whatever width the banner and the left and right pictures leave,
    // through its stretch factor of 1 in the row below.
    m_imgHeadPictureClient->setScaledContents(true);
    m_imgHeadPictureClient->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_imgHeadPictureRight = new QLabel(m_palLogo);
    // Pictures never make the window wider than the screen.
    for (QLabel *l : {m_banner, m_imgHeadPicture, m_imgHeadPictureRight})
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_banner->setMinimumWidth(0);
    lh->addWidget(m_banner);
    lh->addWidget(m_imgHeadPicture);
    lh->addWidget(m_imgHeadPictureClient, 1);
    lh->addWidget(m_imgHeadPictureRight);

    // Labels and head buttons lie over the pictures.
    m_labUser = new QLabel(m_palLogo);
    m_labTime = new QLabel(m_palLogo);
    for (QLabel *l : {m_labUser, m_labTime}) {
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        l->setFont(headFont(10, false));
    }
    // These labels are children of the logo panel but not in its layout, so they lie over the
    // pictures at the positions the settings give.
    m_labUser->move(SysVar.MainLabUserLeft, SysVar.MainLabUserTop);
    m_labTime->move(SysVar.MainLabTimeLeft, SysVar.MainLabTimeTop);
    // applyLayout decides later whether the user label is shown, from the computed layout.
    m_labUser->hide();

    // Every head button is a transparent, auto-raised tool button on the logo panel. eventFilter
    // places them at the panel's right end whenever the panel is resized.
    auto makeHeadButton = [this](const QString &text, const QString &tip) {
        auto *b = new QToolButton(m_palLogo);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; padding: 2px 6px; }"
                                        "QToolButton:hover { background: rgba(255,255,255,40); border-radius: 3px; }"));
        return b;
    };
    m_btnReturn = makeHeadButton(QStringLiteral("返回登陆"), QString());
    m_btnExit1 = makeHeadButton(QStringLiteral("退出系统"), QString());
    m_btnExit = makeHeadButton(QString(), QStringLiteral("退出"));
    m_btnHome = makeHeadButton(QString(), QStringLiteral("主页"));
    m_btnHome->hide(); // shown only with a home-page address
    m_btnExit->setIcon(QIcon(programFile(QStringLiteral("image/exit.png"))));
    m_btnExit->setIconSize(QSize(32, 32));
    // The filter moves this button one pixel down-right when the pointer enters and back when it
    // leaves, which gives it a pressed look.
    m_btnExit->installEventFilter(this);
    // The head's own button: the log-out is never refused (the window can be closed as well).
    connect(m_btnReturn, &QToolButton::clicked, this, [this] { logOut(); });
    // Both exit buttons go through close(), so closeEvent asks its question and can refuse. logOut
    // instead sets m_closing, which skips the question.
    connect(m_btnExit1, &QToolButton::clicked, this, &QWidget::close);
    connect(m_btnExit, &QToolButton::clicked, this, &QWidget::close);
    connect(m_btnHome, &QToolButton::clicked, this, [this] { openHomePage(); });
    // The logo panel's resize events place the head buttons; see eventFilter.
    m_palLogo->installEventFilter(this);

    m_palButton = new QWidget(m_palHead);
    m_palButton->setObjectName(QStringLiteral("palButton"));
    auto *bv = new QVBoxLayout(m_palButton);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(0);
    m_palMainMenu = new QWidget(m_palButton);
    m_palMainMenu->setObjectName(QStringLiteral("palMainMenu"));
    // Starting heights only: layoutButtonRows sets both rows' heights again for the number of
    // lines their buttons need.
    m_palMainMenu->setFixedHeight(TopLineHeight);
    m_palMainMenu->installEventFilter(this);
    m_palBtnDetil = new QWidget(m_palButton);
    m_palBtnDetil->setObjectName(QStringLiteral("palBtnDetil"));
    m_palBtnDetil->setFixedHeight(SubRowHeight);
    m_palBtnDetil->installEventFilter(this);
    m_palMainMenu->setStyleSheet(QStringLiteral("#palMainMenu { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #f7fafd, stop:1 #dde7f1); }"));
    m_palBtnDetil->setStyleSheet(QStringLiteral("#palBtnDetil { background: #eef3f8; border-bottom: 1px solid #c5d2df; }"));
    bv->addWidget(m_palMainMenu);
    bv->addWidget(m_palBtnDetil);
    // Exclusive, so clicking one top button shows it checked and unchecks the others on screen.
    // Which action counts as chosen is kept separately, in m_checked.
    m_topGroup = new QButtonGroup(this);
    m_topGroup->setExclusive(true);

    // 2. The separator picture between first-level buttons (not shown itself).
    m_spit = new QPixmap(programFile(QStringLiteral("image/spit.bmp")));

    hv->addWidget(m_palLogo);
    hv->addWidget(m_palButton);
}

void TFormMain::createPositionLine()
{
    // Its children are placed by absolute position. applyLayout later moves the current-path
    // picture and label sideways, keeping their y of 4.
    m_palCurPath = new QWidget(this);
    m_palCurPath->setObjectName(QStringLiteral("palCurPath"));
    m_palCurPath->setFixedHeight(24);
    m_palCurPath->setStyleSheet(QStringLiteral("#palCurPath { background: #e4ebf2; border-bottom: 1px solid #c5d2df; }"));
    m_labLeftDispText = new QLabel(m_palCurPath);
    m_labLeftDispText->move(6, 4);
    m_imgCurPath = new QLabel(m_palCurPath);
    m_imgCurPath->setPixmap(QPixmap(programFile(QStringLiteral("image/curpath.png"))));
    m_imgCurPath->setGeometry(6, 4, 16, 16);
    m_labCurPath = new QLabel(QStringLiteral("当前位置： 帮助"), m_palCurPath);
    m_labCurPath->setGeometry(26, 4, 900, 16);
}

void TFormMain::createBody()
{
    m_panel2 = new QSplitter(Qt::Horizontal, this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setChildrenCollapsible(false);

    m_palLeft = new QWidget(m_panel2);
    m_palLeft->setObjectName(QStringLiteral("palLeft"));
    auto *lv = new QVBoxLayout(m_palLeft);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    m_palLeftD = new QWidget(m_palLeft);
    m_palLeftD->setObjectName(QStringLiteral("palLeftD"));
    auto *dv = new QVBoxLayout(m_palLeftD);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(0);

    // The report-type and period pickers, hidden until a frame asks for them.
    m_typePanel = new QWidget(m_palLeftD);
    auto *tp = new QHBoxLayout(m_typePanel);
    tp->setContentsMargins(2, 2, 2, 2);
    m_edtType = new QLineEdit(m_typePanel);
    m_edtType->setObjectName(QStringLiteral("edtType"));
    m_edtType->setPlaceholderText(QStringLiteral("  请双击选择报表类别"));
    tp->addWidget(m_edtType);
    m_typePanel->hide();
    auto *periodPanel = new QWidget(m_palLeftD);
    auto *pp = new QHBoxLayout(periodPanel);
    pp->setContentsMargins(2, 2, 2, 2);
    m_edtPeriod = new QLineEdit(periodPanel);
    m_edtPeriod->setObjectName(QStringLiteral("edtPeriod"));
    m_btnPeriod = new QToolButton(periodPanel);
    m_btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    m_btnPeriod->setText(QStringLiteral("..."));
    pp->addWidget(m_edtPeriod);
    pp->addWidget(m_btnPeriod);
    periodPanel->hide();

    m_tree = new TMainTreeView(m_palLeftD);
    m_tree->setObjectName(QStringLiteral("MainTreeView"));
    m_tree->Tree()->setImages(m_treeImages);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setStyleSheet(QStringLiteral("QTreeView { background: white; }"));
    // F3 in the tree finds the next match of the query text, as it does in the query box through
    // eventFilter.
    connect(m_tree, &TMainTreeView::KeyPressed, this, [this](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F3)
            FindNextNode();
    });
    // Resizing the tree's panel widens the tree's last visible column; see FitLastColumn.
    m_palLeftD->installEventFilter(this);

    dv->addWidget(m_typePanel);
    dv->addWidget(periodPanel);
    dv->addWidget(m_tree, 1);

    // The search panel with the legend of the tree colours.
    m_panQuery = new QWidget(m_palLeft);
    m_panQuery->setObjectName(QStringLiteral("panQuery"));
    m_panQuery->setStyleSheet(QStringLiteral("#panQuery { background: #e9eff5; border-top: 1px solid #c5d2df; }"));
    // The content keeps its designed height; a collapsed panel shows its top (the search row).
    auto *queryContent = new QWidget(m_panQuery);
    queryContent->setObjectName(QStringLiteral("panQueryContent"));
    auto *qv = new QVBoxLayout(queryContent);
    qv->setContentsMargins(4, 4, 4, 4);
    qv->setSpacing(3);
    auto *qh = new QHBoxLayout;
    qh->addWidget(new QLabel(QStringLiteral("查询"), queryContent));
    m_editQuery = new QLineEdit(queryContent);
    m_editQuery->setObjectName(QStringLiteral("editQuery"));
    m_editQuery->installEventFilter(this);
    qh->addWidget(m_editQuery, 1);
    auto *query = new QPushButton(QStringLiteral("查询"), queryContent);
    query->setObjectName(QStringLiteral("Query"));
    query->setFixedWidth(44);
    connect(query, &QPushButton::clicked, this, &TFormMain::QueryClick);
    connect(m_editQuery, &QLineEdit::returnPressed, this, &TFormMain::QueryClick);
    qh->addWidget(query);
    qv->addLayout(qh);
    // Shows tree picture number index beside its caption. An index past the end of the tree images
    // leaves the picture empty.
    auto legendPicture = [this, queryContent](int index, const QString &text) {
        auto *w = new QWidget(queryContent);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        auto *pic = new QLabel(w);
        if (index < m_treeImages.size())
            pic->setPixmap(m_treeImages.at(index).pixmap(16, 16));
        h->addWidget(pic);
        h->addWidget(new QLabel(text, w));
        return w;
    };
    auto legendColour = [queryContent](const QColor &c, const QString &text) {
        auto *l = new QLabel(QStringLiteral("■ ") + text, queryContent);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
        return l;
    };
    auto *row1 = new QHBoxLayout;
    row1->addWidget(legendPicture(0, QStringLiteral("未报")));
    row1->addWidget(legendPicture(1, QStringLiteral("已报")));
    row1->addWidget(legendPicture(2, QStringLiteral("自定义")));
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(legendColour(Qt::black, QStringLiteral("上报单位")));
    row2->addWidget(legendColour(Qt::red, QStringLiteral("自定义单位")));
    row2->addWidget(legendColour(QColor(0, 128, 0), QStringLiteral("汇总临时单位")));
    row2->addStretch(1);
    qv->addLayout(row1);
    qv->addLayout(row2);
    qv->addStretch(1);
    // The content widget is outside any layout. It gets 183 pixels, the left pane's starting width
    // from setSizes below, and eventFilter keeps it at the panel's width and this fixed height on
    // every resize.
    m_queryPanelHeight = 88;
    m_panQuery->setFixedHeight(m_queryPanelHeight);
    queryContent->setGeometry(0, 0, 183, m_queryPanelHeight);
    m_panQuery->installEventFilter(this);

    lv->addWidget(m_palLeftD, 1);
    lv->addWidget(m_panQuery);

    // The frames' host scrolls where a frame needs more room than the window
    // has, so that no frame grows the window past the screen.
    auto *frameScroll = new QScrollArea(m_panel2);
    frameScroll->setObjectName(QStringLiteral("palFrameScroll"));
    frameScroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the host follows the scroll area's size; scroll bars appear only once a
    // frame's minimum size is larger.
    frameScroll->setWidgetResizable(true);
    auto *host = new FrameParentPanel(frameScroll);
    host->setObjectName(QStringLiteral("palFrameParent"));
    host->background = QPixmap(programFile(QStringLiteral("image/background.jpg")));
    auto *hl = new QVBoxLayout(host);
    hl->setContentsMargins(0, 0, 0, 0);
    frameScroll->setWidget(host);
    m_palFrameParent = host;

    m_panel2->addWidget(m_palLeft);
    m_panel2->addWidget(frameScroll);
    // Extra width goes to the frame pane. The tree pane starts at 183 pixels.
    m_panel2->setStretchFactor(1, 1);
    m_panel2->setSizes({183, 1000});
}

void TFormMain::createStatusBar()
{
    // Panels 0 to 3 have fixed widths; panel 4 only has a minimum and takes the remaining width.
    // SetStatusPanelText addresses them by these indices.
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Created once; every SetStatusPanelText places and colours these again.
    const int widths[] = {180, 260, 200, 170, 50};
    for (int i = 0; i < 5; ++i) {
        auto *l = new QLabel(bar);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setIndent(2);
        // Tall enough for a line of Chinese text with its frame, whatever
        // text a frame puts in later (the bar takes its height from its panels).
        l->setFixedHeight(QFontMetrics(l->font()).height() + 2 * l->frameWidth() + 2);
        if (i < 4)
            l->setFixedWidth(widths[i]);
        else
            l->setMinimumWidth(widths[i]);
        bar->addWidget(l, i == 4 ? 1 : 0);
        m_statusPanels.append(l);
    }
    m_statusPanels[0]->setText(QStringLiteral("接收状态"));
    m_statusPanels[1]->setText(QStringLiteral("所有校核提示"));
    m_statusPanels[2]->setText(QStringLiteral("机构状态"));
    m_statusPanels[3]->setText(QStringLiteral("机构校核信息"));
    m_statusPanels[4]->setText(QStringLiteral("表状态"));
}

// Stores the computed layout in m_layout and applies it to the head, the button rows, the menu bar
// and the position line. All four head pictures are hidden first, so only those the layout (or the
// designed head) shows end up visible.
void TFormMain::applyLayout()
{
    m_layout = TMainLayout::Compute(SysVar, programFileExists);
    const TMainLayout &l = m_layout;
    m_palLogo->setFixedHeight(qMax(0, l.LogoHeight));

    // A picture stays hidden when the layout does not show it or its file does not load. A
    // negative Width keeps the picture's natural width instead of fixing one.
    auto showPicture = [](QLabel *label, const TMainLayout::Picture &p) {
        if (!p.Visible) {
            label->hide();
            return;
        }
        const QPixmap pix(programFile(p.File));
        if (pix.isNull()) {
            label->hide();
            return;
        }
        label->setPixmap(pix);
        label->setScaledContents(p.Stretch);
        if (p.Width >= 0)
            label->setFixedWidth(p.Width);
        label->show();
    };
    m_banner->hide();
    m_imgHeadPicture->hide();
    m_imgHeadPictureClient->hide();
    m_imgHeadPictureRight->hide();
    if (l.DesignedHead) {
        // The designed head: the program's own head picture, stretched over the logo panel.
        TMainLayout::Picture designed;
        designed.File = QStringLiteral("image/head.png");
        designed.Visible = programFileExists(designed.File);
        designed.Stretch = true;
        showPicture(m_imgHeadPictureClient, designed);
    } else {
        showPicture(m_banner, l.Banner);
        showPicture(m_imgHeadPicture, l.HeadPicture);
        showPicture(m_imgHeadPictureClient, l.HeadPictureClient);
        showPicture(m_imgHeadPictureRight, l.HeadPictureRight);
    }
    m_btnExit1->setVisible(l.BtnExit1Visible);
    m_btnReturn->setVisible(l.BtnReturnVisible);
    m_btnExit->setVisible(l.BtnExitVisible);
    if (!l.ExitUpPicture.isEmpty())
        m_btnExit->setIcon(QIcon(programFile(l.ExitUpPicture)));
    if (!l.ExitDownPicture.isEmpty()) {
        // While it is held down the exit button shows its "down" picture.
        const QIcon up = m_btnExit->icon();
        const QIcon down(programFile(l.ExitDownPicture));
        connect(m_btnExit, &QToolButton::pressed, this, [this, down] { m_btnExit->setIcon(down); });
        connect(m_btnExit, &QToolButton::released, this, [this, up] { m_btnExit->setIcon(up); });
    }
    m_labUser->setVisible(l.LabUserVisible);
    m_labTime->setVisible(l.LabTimeVisible);
    // The home button appears only when a home page is set. Hidden head buttons take no room when
    // eventFilter places the visible ones.
    m_btnHome->setVisible(!TDesktopTools::HomePage().isEmpty());

    m_palLogo->setVisible(l.LogoVisible);
    m_palButton->setVisible(l.ButtonRowsVisible);
    menuBar()->setVisible(l.MenuBarVisible);

    m_labLeftDispText->setVisible(l.LeftTextVisible);
    m_labLeftDispText->setText(l.LeftText);
    if (l.LeftTextVisible) {
        m_labLeftDispText->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(l.LeftTextColor.name()));
        m_labLeftDispText->adjustSize();
    }
    m_imgCurPath->move(l.CurPathImageLeft, m_imgCurPath->y());
    m_labCurPath->move(l.CurPathLabelLeft, m_labCurPath->y());

    // 7. Outside debug mode only the tree's first column and no header.
    // The model keeps the setting, so every reset of the tree applies it again.
    m_tree->Tree()->setHeaderVisible(SysVar.IsDebugMode());
    m_tree->setHeaderHidden(!SysVar.IsDebugMode());
}

// Only F3 in the query box is consumed (it returns true). Every other event, including those
// handled here, goes on to the base class.
bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editQuery && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F3) {
            FindNextNode();
            return true;
        }
    } else if (watched == m_btnExit) {
        // Entering and leaving move the button by opposite offsets, so a paired enter and leave
        // put it back where eventFilter placed it.
        if (event->type() == QEvent::Enter)
            m_btnExit->move(m_btnExit->pos() + QPoint(1, 1));
        else if (event->type() == QEvent::Leave)
            m_btnExit->move(m_btnExit->pos() - QPoint(1, 1));
    } else if (watched == m_palLogo && event->type() == QEvent::Resize) {
        // The head buttons sit at the right end of the logo panel.
        int x = m_palLogo->width() - 8;
        for (QToolButton *b : {m_btnExit, m_btnExit1, m_btnReturn, m_btnHome}) {
            if (b->isHidden())
                continue;
            b->adjustSize();
            x -= b->width() + 4;
            b->move(x, qMax(0, (m_palLogo->height() - b->height()) / 2));
        }
    } else if (watched == m_panQuery && event->type() == QEvent::Resize) {
        // The content keeps the panel's width and the fixed designed height, so a shorter panel
        // clips it from the bottom.
        if (auto *content = m_panQuery->findChild<QWidget *>(QStringLiteral("panQueryContent"), Qt::FindDirectChildrenOnly))
            content->setGeometry(0, 0, m_panQuery->width(), m_queryPanelHeight);
    } else if (watched == m_palLeftD && event->type() == QEvent::Resize) {
        FitLastColumn();
    } else if ((watched == m_palMainMenu || watched == m_palBtnDetil) && event->type() == QEvent::Resize) {
        layoutButtonRows();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Showing and closing
// ---------------------------------------------------------------------------

void TFormMain::showEvent(QShowEvent *event)
{
    // Only the first show builds the menu and opens a frame; FormShow guards itself against a
    // second call as well.
    QMainWindow::showEvent(event);
    if (!m_shown)
        FormShow();
}

// Fills in the user name and the date, and looks up the unit's parent ID when the database is
// reachable. A failed lookup is reported and the rest still runs. The menu has to be built before
// FirstFrameAction, because that function and the right check in execute both read m_menu.
void TFormMain::FormShow()
{
    if (m_shown)
        return;
    m_shown = true;
    TUserCenter *user = SysVar.UserCenter;
    m_labUser->setText(user ? user->UserName : QString());
    m_labUser->adjustSize();
    m_labTime->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    m_labTime->adjustSize();
    if (SysVar.DataCenter && SysVar.DataBaseConnected && SysVar.UnitInfo) {
        try {
            QString parentID;
            SysVar.DataCenter->GetParentUnitID(parentID);
            SysVar.UnitInfo->ParentID = parentID;
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()), 1);
        }
    }
    BuildFunctionMenu();
    // trigger goes through execute, so the user's right is checked again for this first frame.
    if (QAction *first = FirstFrameAction())
        first->trigger();
    // The application's own title. Never its display name: on X11 Qt would
    // append that to every window title.
    if (!SysVar.AppTitle.isEmpty())
        QCoreApplication::setApplicationName(SysVar.AppTitle);
}

// Without m_closing, closing is refused when the current frame will not let itself be left, or
// when the operator answers no to the question. Only then are the frames closed.
void TFormMain::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        if (!CanSwitchFrame() || !ShowMsg(QStringLiteral("确定要退出吗"), 3)) {
            event->ignore();
            return;
        }
    }
    closeFrames();
    event->accept();
}

// The cache is copied and emptied before the frames are deleted, so FrameCache never lists a frame
// that is being or has been deleted. CurrentFrame is cleared whether or not LeaveFrame throws.
void TFormMain::closeFrames()
{
    // Errors while leaving or freeing frames at closing are ignored.
    try {
        if (CurrentFrame)
            CurrentFrame->LeaveFrame();
    } catch (...) {
    }
    CurrentFrame = nullptr;
    const QList<TFrameBase *> frames = FrameCache;
    FrameCache.clear();
    for (TFrameBase *f : frames) {
        try {
            delete f;
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

void TFormMain::SetFrameFactory(const QString &ActionName, const QString &FrameClass, FrameFactory Factory)
{
    // Replaces any factory already stored under the action's lower-cased name. The cache is keyed
    // by frame class, so a frame of that class that was already built keeps being reused.
    m_frames.insert(ActionName.toLower(), {FrameClass, std::move(Factory)});
}

// Reads the property that ActivateFrame sets on every frame it builds. A null frame, or one not
// built there, gives an empty class.
QString TFormMain::FrameClassOf(const TFrameBase *Frame) const
{
    return Frame ? Frame->property("qvFrameClass").toString() : QString();
}

// A cached frame of the same class is reused, and put back into the host's layout if it has been
// given another parent. Otherwise Factory builds the frame, which is tagged with its class, given
// the form colour, added to the host and appended to FrameCache.
TFrameBase *TFormMain::ActivateFrame(const QString &FrameClass, const FrameFactory &Factory)
{
    for (TFrameBase *f : std::as_const(FrameCache)) {
        if (FrameClassOf(f) == FrameClass) {
            if (f->parentWidget() != m_palFrameParent) {
                f->setParent(m_palFrameParent);
                m_palFrameParent->layout()->addWidget(f);
            }
            f->show();
            return f;
        }
    }
    TFrameBase *f = Factory(m_palFrameParent);
    f->setProperty("qvFrameClass", FrameClass);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, FormColor);
    f->setPalette(p);
    m_palFrameParent->layout()->addWidget(f);
    f->show();
    FrameCache.append(f);
    return f;
}

// Runs on every entry into a frame, including a cached one, so the frame always gets the window's
// shared tree, pickers and panels. The query panel is passed both as QueryPanel and as
// SearchPanel.
void TFormMain::AttachFrameControls()
{
    if (!CurrentFrame)
        return;
    TFrameControls c;
    c.Host = this;
    c.MainTree = m_tree;
    c.TreeImages = m_treeImages;
    c.TypeEdit = m_edtType;
    c.PeriodEdit = m_edtPeriod;
    c.PeriodButton = m_btnPeriod;
    c.QueryPanel = m_panQuery;
    c.HeadPanel = m_palHead;
    c.LeftPanel = m_palLeft;
    c.SearchPanel = m_panQuery;
    CurrentFrame->AttachControls(c);
}

// Leaves CurrentFrame set. OpenActionFrame replaces it only when the new action has a frame entry,
// so an action without one leaves the hidden frame as current.
void TFormMain::HideCurrentFrame()
{
    if (!CurrentFrame)
        return;
    CurrentFrame->hide();
    CurrentFrame->LeaveFrame();
}

bool TFormMain::menuBarLayout() const
{
    return TFunctionMenu::IsMenuBarType(SysVar.MainMenuType);
}

// In the button layout, an already chosen action does nothing and the action is marked chosen in
// its group. In the menu-bar layout the current frame is asked whether it may be left. Then the
// old frame is hidden, the new one is activated, the position line is updated, and the frame is
// entered with its type picker hidden and its query panel collapsed.
void TFormMain::OpenActionFrame(QAction *Action)
{
    if (!Action)
        return;
    if (!menuBarLayout()) {
        if (IsActionChecked(Action))
            return;
        SetActionChecked(Action, true);
    } else if (!CanSwitchFrame()) {
        return;
    }
    HideCurrentFrame();
    const auto it = m_frames.constFind(Action->objectName().toLower());
    if (it != m_frames.constEnd())
        CurrentFrame = ActivateFrame(it->FrameClass, it->Factory);
    UpdateCurrentPath(Action);
    if (!CurrentFrame)
        return;
    AttachFrameControls();
    CurrentFrame->EnterFrame();
    CurrentFrame->SetTypePickerVisible(false);
    CurrentFrame->SetQueryPanelExpanded(false);
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

QAction *TFormMain::FindActionByName(const QString &Name) const
{
    // A linear, case-insensitive scan in creation order. It returns the first match, or nullptr
    // when no action has the name.
    for (QAction *a : m_actions)
        if (a->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

void TFormMain::SetDialog(const QString &ActionName, DialogOpener Opener)
{
    m_dialogs.insert(ActionName.toLower(), std::move(Opener));
}

// This chosen state is the window's own bookkeeping; the QActions are never made checkable.
bool TFormMain::IsActionChecked(const QAction *Action) const
{
    return m_checked.value(Action, false);
}

// Checking an action first unchecks every other action of its group, so each group has at most one
// chosen action. Unchecking touches only the action itself.
void TFormMain::SetActionChecked(QAction *Action, bool Checked)
{
    if (Checked) {
        // One action of a group is checked at a time.
        const int group = m_checkGroups.value(Action, 0);
        for (QAction *a : std::as_const(m_actions))
            if (a != Action && m_checkGroups.value(a, 0) == group)
                m_checked.remove(a);
    }
    if (Checked)
        m_checked.insert(Action, true);
    else
        m_checked.remove(Action);
}

// False until BuildFunctionMenu has created m_menu, so execute does nothing before the window is
// first shown.
bool TFormMain::ActionAllowed(const QString &ActionName) const
{
    return m_menu && m_menu->IsActionAllowed(ActionName);
}

// actPersonEdit is preferred when it opens a frame the user may use. Otherwise it is the first of
// the user's functions, in their listed order, whose action has Frame kind, a frame entry and the
// right.
QAction *TFormMain::FirstFrameAction() const
{
    const auto opensFrame = [this](const QString &Name) {
        return Kind(m_kinds.value(Name.toLower(), int(Kind::Nothing))) == Kind::Frame
               && m_frames.contains(Name.toLower()) && ActionAllowed(Name);
    };
    if (opensFrame(QStringLiteral("actPersonEdit")))
        return FindActionByName(QStringLiteral("actPersonEdit"));
    if (!m_menu)
        return nullptr;
    for (const TUserFunction &f : m_menu->Functions()) {
        QAction *a = FindActionByName(f.FunUrl);
        if (a && opensFrame(a->objectName()))
            return a;
    }
    return nullptr;
}

// Actions with a kind but without the user's right are ignored here, however they were triggered.
void TFormMain::execute(QAction *Action)
{
    const QString name = Action->objectName();
    // As the disabled entry: nothing without the right, from any path.
    if (!ActionAllowed(name))
        return;
    switch (Kind(m_kinds.value(name.toLower(), int(Kind::Nothing)))) {
    case Kind::FirstLevel: firstLevel(Action); break;
    case Kind::Nothing: break;
    case Kind::Frame: OpenActionFrame(Action); break;
    case Kind::Collect:
        if (CurrentFrame)
            CurrentFrame->DoCollect();
        break;
    case Kind::Dialog: runDialog(name); break;
    case Kind::Import: importAndReload(name); break;
    case Kind::StartPageDialog:
    // Both kinds first bring up the start page frame and then run the dialog registered under the
    // action's name.
    case Kind::Backup:
        toStartPage();
        runDialog(name);
        break;
    case Kind::Calculator:
        TDesktopTools::Start(TDesktopTools::Calculator(), {}, QStringLiteral("计算器"));
        break;
    case Kind::NotePad:
        TDesktopTools::Start(TDesktopTools::TextEditor(), {}, QStringLiteral("记事本"));
        break;
    case Kind::Help: openHelp(); break;
    case Kind::LogOut: logOut(); break;
    case Kind::ShowCaption: ShowMsg(Action->text(), 2); break;
    }
}

// Only the button layout has first-level buttons. Choosing one shows its second-level buttons,
// which hides the current frame, and puts the chosen function's path into the position line.
void TFormMain::firstLevel(QAction *Action)
{
    if (menuBarLayout())
        return;
    if (!CanSwitchFrame() || IsActionChecked(Action))
        return;
    SetActionChecked(Action, true);
    CurrentMenuAction = Action;
    ShowSubButtons(Action);
    // The content area is empty now: the position is the function just chosen.
    const QString path = m_menu ? m_menu->FunctionPath(m_menu->HintOf(Action->objectName())) : QString();
    if (!path.isEmpty())
        m_labCurPath->setText(QStringLiteral("当前位置：") + path);
}

// Looks up the opener registered under the lower-cased name. When there is none, or it is empty,
// the operator is told that the function with this caption is not yet provided. The opener's
// result is not used here.
void TFormMain::runDialog(const QString &Name)
{
    const auto it = m_dialogs.constFind(Name.toLower());
    if (it != m_dialogs.constEnd() && *it) {
        (*it)();
        return;
    }
    QAction *a = FindActionByName(Name);
    ShowMsg(QStringLiteral("“%1”尚未提供。").arg(a ? a->text() : Name), 2);
}

// An opener that returns true counts as a successful import. The unit tree is then reloaded, but
// only when the current frame is the unit frame or the person frame. A missing opener falls back
// to runDialog's message.
void TFormMain::importAndReload(const QString &Name)
{
    const auto it = m_dialogs.constFind(Name.toLower());
    if (it == m_dialogs.constEnd() || !*it) {
        runDialog(Name);
        return;
    }
    if (!(*it)())
        return;
    const QString cls = FrameClassOf(CurrentFrame);
    if (cls == QLatin1String("TFrameMainUnit") || cls == QLatin1String("TFramePersonEdit"))
        ReloadUnitTree();
}

// Goes through OpenActionFrame rather than execute. If no actGuideExplain action exists,
// OpenActionFrame receives nullptr and does nothing.
void TFormMain::toStartPage()
{
    // A step of the action being run (whose right was checked), not an
    // action of its own.
    if (FrameClassOf(CurrentFrame) != QLatin1String("TFrameGuideExplain"))
        OpenActionFrame(FindActionByName(QStringLiteral("actGuideExplain")));
}

QString TFormMain::programPath() const
{
    return QCoreApplication::applicationFilePath();
}

// After the operator agrees, a new instance of the program is started with the argument "R".
// m_closing then makes closeEvent skip both its question and the frame check, which is why a
// log-out from the head button is never refused.
void TFormMain::logOut()
{
    if (!ShowMsg(QStringLiteral("确定要注销吗"), 3))
        return;
    // The program path and "R" go as separate arguments.
    if (m_restarter)
        m_restarter(programPath(), {QStringLiteral("R")});
    // Ends the message loop without the closing question (Qt's quit() would
    // ask every window to close).
    m_closing = true;
    QCoreApplication::exit(0);
}

// The manual opens with whatever application the desktop associates with the file; a missing file
// only gives a message.
void TFormMain::openHelp()
{
    const QString file = programFile(QStringLiteral("help/操作手册.doc"));
    if (!QFileInfo::exists(file)) {
        ShowMsg(QStringLiteral("没发现帮助文件!"), 2);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TFormMain::openHomePage()
{
    const QString page = TDesktopTools::HomePage();
    if (page.isEmpty())
        return;
    TDesktopTools::Start(TDesktopTools::Browser(), {page}, QStringLiteral("浏览器"));
}

// ---------------------------------------------------------------------------
// The function menu
// ---------------------------------------------------------------------------

void TFormMain::BuildFunctionMenu()
{
    // The resolver maps a name from the user's functions to the exact objectName of a matching
    // action, or to "" when there is none. Before the new menu is built, everything from an
    // earlier build is removed: the bar's entries, the top buttons, their separators and the
    // no-functions label.
    TUserCenter *user = SysVar.UserCenter;
    m_menu = std::make_unique<TFunctionMenu>(
        user ? user->Functions : QList<TUserFunction>(), user ? user->FunACL : QString(), SysVar.MenuDisvisibleIsGray,
        SysVar.MainMenuType, SysVar.IsDebugMode(), [this](const QString &Name) {
            QAction *a = FindActionByName(Name);
            return a ? a->objectName() : QString();
        });
    m_menu->Build();

    menuBar()->setUpdatesEnabled(false);
    menuBar()->clear();
    for (QToolButton *b : std::as_const(m_topButtons))
        delete b;
    m_topButtons.clear();
    m_topSeparators.clear();
    // Deletes the separators and the no-functions label, which are the QLabels directly under this
    // row. That is why m_topSeparators and m_noFunctions are only cleared, not deleted.
    qDeleteAll(m_palMainMenu->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly));
    m_noFunctions = nullptr;
    m_topLeft = 0;

    // An icon index outside the menu image strip gives an empty icon.
    auto iconOf = [this](int index) { return index >= 0 && index < m_menuImages.size() ? m_menuImages.at(index) : QIcon(); };
    if (m_menu->IsMenuBar()) {
        QHash<int, QMenu *> menus;
        const auto &items = m_menu->Items();
        // Items come parents first, so every parent menu exists before its children.
        for (int i = 0; i < items.size(); ++i) {
            const TFunctionMenu::Item &it = items.at(i);
            if (it.Parent == TFunctionMenu::Unlinked)
                continue;
            // Parent holds the index of an earlier item, and the menus made so far are keyed by
            // item index.
            QMenu *parentMenu = it.Parent >= 0 ? menus.value(it.Parent) : nullptr;
            if (it.Parent >= 0 && !parentMenu)
                continue; // under an item that is no sub-menu, or not linked itself
            // A known action takes the item's caption, icon and code; an empty caption or code, or
            // a negative icon, leaves the action's own value.
            QAction *bound = it.Action.isEmpty() ? nullptr : FindActionByName(it.Action);
            if (bound) {
                if (!it.Caption.isEmpty())
                    bound->setText(it.Caption);
                if (it.Icon >= 0)
                    bound->setIcon(iconOf(it.Icon));
                if (!it.Code.isEmpty())
                    bound->setData(it.Code);
            }
            if (it.BeginGroup && parentMenu)
                parentMenu->addSeparator();
            if (it.SubMenu) {
                // The bar itself shows captions only (it would show an icon in place of the caption).
                QMenu *m = parentMenu ? parentMenu->addMenu(iconOf(it.Icon), it.Caption)
                                      : menuBar()->addMenu(it.Caption);
                m->menuAction()->setEnabled(it.Enabled);
                menus.insert(i, m);
            } else {
                // An item without a known action gets a disabled action owned by the menu bar, so
                // its caption shows but does nothing.
                QAction *a = bound;
                if (!a) {
                    a = new QAction(iconOf(it.Icon), it.Caption, menuBar());
                    a->setEnabled(false);
                }
                if (parentMenu)
                    parentMenu->addAction(a);
                else
                    menuBar()->addAction(a);
                // A bound action ends up enabled only when the item is enabled and the action was
                // enabled already.
                if (bound)
                    a->setEnabled(it.Enabled && a->isEnabled());
            }
        }
        // Applied after every item has been placed, so these actions end up disabled whatever the
        // items said.
        for (const QString &name : m_menu->DisabledActions())
            if (QAction *a = FindActionByName(name))
                a->setEnabled(false);
    } else {
        // A button marked SeparatorBefore is passed as not first, so addTopButton puts a separator
        // picture before it.
        for (const auto &b : m_menu->TopButtons()) {
            QAction *a = b.Action.isEmpty() ? nullptr : FindActionByName(b.Action);
            if (a && !b.Code.isEmpty())
                a->setData(b.Code);
            addTopButton(a, b.Caption, !b.SeparatorBefore, b.Icon);
        }
        layoutButtonRows();
    }
    menuBar()->setUpdatesEnabled(true);

    // The warning shows in the top row, and the button panel is shown for it even when the layout
    // hid that panel.
    if (m_menu->NoFunctions()) {
        m_noFunctions = new QLabel(QStringLiteral("此用户未分配任何功能"), m_palMainMenu);
        m_noFunctions->setFont(headFont(12, false));
        m_noFunctions->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
        m_noFunctions->move(10, 2);
        m_noFunctions->adjustSize();
        m_noFunctions->show();
        m_palButton->show();
    }
}

// Each button takes one TopStep: a 5-pixel separator when it is not first, then the 100-pixel
// button. layoutButtonRows moves both later to wrap the row. A button is enabled only with an
// action, and clicking it triggers the action, which goes through execute.
void TFormMain::addTopButton(QAction *Action, const QString &Caption, bool First, int Icon)
{
    QLabel *sep = nullptr;
    if (!First) {
        sep = new QLabel(m_palMainMenu);
        sep->setPixmap(*m_spit);
        sep->setAlignment(Qt::AlignCenter);
        sep->setGeometry(m_topLeft, 0, 5, TopLineHeight);
        sep->show();
    }
    auto *b = new QToolButton(m_palMainMenu);
    b->setGeometry(m_topLeft + 5, 2, 100, 25);
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setFont(headFont(11, true));
    if (!Caption.isEmpty())
        b->setText(Caption);
    // The icon goes beside the caption only where both fit the button's width.
    const bool iconFits = QFontMetrics(b->font()).horizontalAdvance(b->text()) + 30 <= 100;
    b->setToolButtonStyle(iconFits ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    if (Icon >= 0 && Icon < m_menuImages.size())
        b->setIcon(m_menuImages.at(Icon));
    b->setStyleSheet(QStringLiteral("QToolButton { color: black; border: none; border-radius: 3px; }"
                                    "QToolButton:hover { background: #d4e3f3; }"
                                    "QToolButton:checked { background: #b9d1ea; }"
                                    "QToolButton:disabled { color: #9aa4ae; }"));
    b->setEnabled(Action != nullptr);
    if (Action) {
        if (!Caption.isEmpty())
            Action->setText(Caption);
        connect(b, &QToolButton::clicked, Action, &QAction::trigger);
    }
    // Kept in both lists at the same index, with nullptr as the first button's separator, so
    // layoutButtonRows can pair each button with its separator.
    m_topGroup->addButton(b);
    b->show();
    m_topButtons.append(b);
    m_topSeparators.append(sep);
    m_topLeft += TopStep;
}

void TFormMain::clearSubButtons()
{
    // Each button's action is unchecked before the button is deleted, so no second-level action
    // stays chosen without its button.
    for (QToolButton *b : std::as_const(m_subButtons)) {
        if (QAction *a = b->property("qvAction").value<QAction *>())
            SetActionChecked(a, false);
        delete b;
    }
    m_subButtons.clear();
}

void TFormMain::ShowSubButtons(QAction *Action)
{
    // Clearing the old buttons and hiding the frame come first. An empty menu or a null action
    // leaves the sub row empty but still laid out at its one-line height.
    clearSubButtons();
    HideCurrentFrame();
    // No frame is shown now, so no second-level function stays chosen: the
    // function of the frame just hidden opens it again when chosen.
    for (QAction *a : std::as_const(m_actions))
        if (m_checkGroups.value(a, 0) == CheckGroupSub)
            SetActionChecked(a, false);
    m_subLeft = 0;
    if (!m_menu || !Action) {
        layoutButtonRows();
        return;
    }
    for (const auto &b : m_menu->SubButtons(m_menu->HintOf(Action->objectName()))) {
        QAction *a = b.Action.isEmpty() ? nullptr : FindActionByName(b.Action);
        if (a && !b.Code.isEmpty())
            a->setData(b.Code);
        addSubButton(a, b.Caption, b.Icon);
    }
    layoutButtonRows();
}

void TFormMain::addSubButton(QAction *Action, const QString &Caption, int)
{
    // Each button takes one SubStep, 15 pixels in from the row's running position. The qvAction
    // property is what clearSubButtons reads to uncheck the action. The icon index is not used.
    auto *b = new QToolButton(m_palBtnDetil);
    b->setGeometry(m_subLeft + 15, 5, 110, 20);
    b->setAutoRaise(true);
    b->setProperty("Tag", 99);
    b->setProperty("qvAction", QVariant::fromValue(Action));
    if (!Caption.isEmpty())
        b->setText(Caption);
    b->setFont(songFont(9));
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent; }"
                                    "QToolButton:hover { background: white; border: 1px solid #a9bfd6; }"
                                    "QToolButton:disabled { color: #9aa4ae; }"));
    b->setEnabled(Action != nullptr);
    if (Action) {
        if (!Caption.isEmpty())
            Action->setText(Caption);
        connect(b, &QToolButton::clicked, Action, &QAction::trigger);
    }
    b->show();
    m_subButtons.append(b);
    m_subLeft += SubStep;
}

void TFormMain::layoutButtonRows()
{
    // Until a row is shown it has no width of its own: one line, as placed.
    auto perLine = [](QWidget *Row, int Step) {
        // A row that is not shown yet gets INT_MAX buttons per line, so i % INT_MAX is i and all
        // its buttons stay on one line.
        return Row->isVisible() ? qMax(1, Row->width() / Step) : INT_MAX;
    };
    // Example: a 500-pixel top row holds 500 / 105 = 4 buttons per line. Nine buttons then take (9
    // − 1) / 4 + 1 = 3 lines and a row height of 87, button 4 starts the second line at x = 0, y =
    // 29, and the separators at the start of each line are hidden.
    const int topPerLine = perLine(m_palMainMenu, TopStep);
    for (int i = 0; i < m_topButtons.size(); ++i) {
        const int x = (i % topPerLine) * TopStep;
        const int y = (i / topPerLine) * TopLineHeight;
        if (QLabel *sep = m_topSeparators.value(i)) {
            sep->setGeometry(x, y, 5, TopLineHeight);
            sep->setVisible(i % topPerLine != 0);
        }
        m_topButtons.at(i)->move(x + 5, y + 2);
    }
    const int topLines = m_topButtons.isEmpty() ? 1 : int((m_topButtons.size() - 1) / topPerLine) + 1;
    m_palMainMenu->setFixedHeight(topLines * TopLineHeight);

    // The sub row works the same way: 500 / 125 = 4 buttons per line, so six buttons take two
    // lines and a height of 30 + 25 = 55. An empty row keeps its one-line height.
    const int subPerLine = perLine(m_palBtnDetil, SubStep);
    for (int i = 0; i < m_subButtons.size(); ++i)
        m_subButtons.at(i)->move((i % subPerLine) * SubStep + 15, 5 + (i / subPerLine) * SubLineHeight);
    const int subLines = m_subButtons.isEmpty() ? 1 : int((m_subButtons.size() - 1) / subPerLine) + 1;
    m_palBtnDetil->setFixedHeight(SubRowHeight + (subLines - 1) * SubLineHeight);
}

QList<QToolButton *> TFormMain::SubButtons() const
{
    // Returns a copy of the list; the buttons themselves are still deleted by the next
    // ShowSubButtons.
    return m_subButtons;
}

bool TFormMain::HasSubFunctions(const QString &Code) const
{
    return m_menu && m_menu->HasSubFunctions(Code);
}

// Switching is always allowed without a current frame, without a chosen first-level function, or
// when the frame agrees to be left. When it is refused in the button layout, the current
// first-level button and action are marked chosen again, so the click that tried to switch does
// not show as chosen.
bool TFormMain::CanSwitchFrame()
{
    if (!CurrentFrame || !CurrentMenuAction || CurrentFrame->CanLeave())
        return true;
    if (!menuBarLayout()) {
        if (QToolButton *b = FindMenuButton(CurrentMenuAction->text()))
            b->setChecked(true);
        SetActionChecked(CurrentMenuAction, true);
    }
    return false;
}

QToolButton *TFormMain::FindMenuButton(const QString &Caption) const
{
    // Matches by caption, so of two top buttons with the same caption the first is found.
    for (QToolButton *b : m_topButtons)
        if (b->text() == Caption)
            return b;
    return nullptr;
}

void TFormMain::UpdateCurrentPath(QAction *Action)
{
    if (!m_menu || !Action)
        return;
    // An empty path text keeps the position line as it was.
    const QString text = m_menu->CurrentPathText(Action->objectName());
    if (!text.isEmpty())
        m_labCurPath->setText(text);
}

QString TFormMain::FunctionPath(const QString &Code) const
{
    return m_menu ? m_menu->FunctionPath(Code) : QString();
}

// ---------------------------------------------------------------------------
// Shared controls
// ---------------------------------------------------------------------------

void TFormMain::FitLastColumn()
{
    // Widens the last visible column to fill the viewport: the viewport width, less 2, less the
    // widths of the other visible columns, and at least 20. Example: in a 180-pixel viewport with
    // visible columns of 60 and 50 before it, the last column gets 180 − 2 − 110 = 68. Debug mode,
    // which shows every column and the header, keeps the widths as they are.
    if (SysVar.IsDebugMode())
        return;
    const int columns = m_tree->Tree()->columnCount();
    int last = -1;
    int used = 0;
    for (int i = 0; i < columns; ++i) {
        if (m_tree->isColumnHidden(i))
            continue;
        if (last >= 0)
            used += m_tree->columnWidth(last);
        last = i;
    }
    if (last < 0)
        return;
    m_tree->setColumnWidth(last, qMax(20, m_tree->viewport()->width() - 2 - used));
}

void TFormMain::SetStatusPanelText(const QString &Text, int Index, const QColor &Color)
{
    // An index outside the five panels is ignored. The colour is set through the label's text
    // colour in its palette.
    if (Index < 0 || Index >= m_statusPanels.size())
        return;
    QLabel *l = m_statusPanels.at(Index);
    l->setText(Text);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Color);
    l->setPalette(p);
}

void TFormMain::FillMainTree()
{
    // Does nothing without a data center, a connected database and unit info. A fill that throws
    // is reported, and the column width is fitted either way.
    if (!SysVar.DataCenter || !SysVar.DataBaseConnected || !SysVar.UnitInfo)
        return;
    try {
        SysVar.DataCenter->FillUnitTree(*m_tree->Tree(), SysVar.UnitInfo->UnitID, SysVar.UnitInfo->ParentID);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
    FitLastColumn();
}

void TFormMain::ReloadUnitTree()
{
    // After the refill, the focused-node change is raised for the tree's focused node, so whatever
    // reacts to it works with the refilled tree.
    FillMainTree();
    m_tree->RaiseFocusedNodeChanged(nullptr, m_tree->FocusedNode());
}

// ---------------------------------------------------------------------------
// Tree search
// ---------------------------------------------------------------------------

void TFormMain::QueryClick()
{
    // An empty tree ignores the search, and an empty query asks for input and returns focus to the
    // box. When nothing matches, the focused node stays as it was.
    if (m_tree->Tree()->topLevelCount() == 0)
        return;
    const QString text = m_editQuery->text().trimmed();
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("请输入查询内容!"), 2);
        m_editQuery->setFocus();
        return;
    }
    if (TreeListNode *n = TTreeSearch::Find(*m_tree->Tree(), SearchColumn, text))
        m_tree->SetFocusedNode(n);
}

void TFormMain::FindNextNode()
{
    // Goes on from the focused node. Unlike QueryClick, an empty query or tree does nothing, with
    // no message.
    const QString text = m_editQuery->text().trimmed();
    if (m_tree->Tree()->topLevelCount() == 0 || text.isEmpty())
        return;
    if (TreeListNode *n = TTreeSearch::FindNext(*m_tree->Tree(), m_tree->FocusedNode(), SearchColumn, text))
        m_tree->SetFocusedNode(n);
}

// ---------------------------------------------------------------------------
// The actions
// ---------------------------------------------------------------------------

// Every action of the window, bound by name from `sysfunction`.
const TFormMain::ActionDef *TFormMain::actionDefs(int &count)
{
    using K = Kind;
    // A function-local static table, so the returned pointer stays valid for the program's life.
    // createActions makes one action per row, in this order. Every FirstLevel row goes into the
    // top check group, and every other row into the sub group.
    static const ActionDef defs[] = {
        // First-level functions.
        {"actMainUnit", "单位管理", K::FirstLevel, "", false},
        {"actMainReport", "报表管理", K::FirstLevel, "", false},
        {"actCollect", "综合汇总", K::FirstLevel, "", false},
        {"actDataCheck", "数据审核", K::FirstLevel, "", false},
        {"actSelect", "统计数据查询", K::FirstLevel, "", false},
        {"actUpload", "数据上传交换", K::FirstLevel, "", false},
        {"actAnalysis", "统计综合分析", K::FirstLevel, "", false},
        {"actSysManager", "系统管理", K::FirstLevel, "", false},
        {"actSysTools", "系统工具", K::FirstLevel, "", false},
        {"actHelp", "帮助", K::FirstLevel, "", false},
        {"actPerson", "人员管理", K::Nothing, "", false},
        {"actDataEdit", "数据编辑", K::Nothing, "", false},
        // Frames.
        {"actUnit", "单位信息维护", K::Frame, "TFrameMainUnit", true},
        {"actGuideExplain", "系统操作流程", K::Frame, "TFrameGuideExplain", false},
        {"actPersonEdit", "人员信息维护", K::Frame, "TFramePersonEdit", true},
        {"actOperator", "操作员管理(O)", K::Frame, "TframeOperator", true},
        {"actQueryConfig", "查询器查询", K::Frame, "TframeQuery", false},
        {"actQueryConfigSet", "查询器设置", K::Frame, "TformQueryConfig", false},
        {"actComplexQuery", "复杂查询", K::Frame, "TFrameComplexQuery", false},
        {"actBackConfig", "系统维护", K::Frame, "TFrameBackConfig", false},
        {"actUnitOrgList", "单位机构列表", K::Frame, "TUnitOrgList", false},
        {"actDataExportConfig", "数据导出设置", K::Frame, "TFrameDataExportConfig", false},
        {"actRole", "角色管理", K::Frame, "TframeRole", false},
        // Frame actions without a frame of their own.
        {"actOrg", "机构维护", K::Frame, "", false},
        {"actReportRelation", "上报关系管理", K::Frame, "", false},
        {"actUnitOrgOrder", "单位/机构管理", K::Frame, "", false},
        {"actQuery", "数据查询", K::Frame, "", false},
        {"actRowQuery", "行查询", K::Frame, "", false},
        {"actColQuery", "列查询", K::Frame, "", false},
        {"actPassByTable", "生成过路表", K::Frame, "", false},
        {"actPreData", "录入历史基数", K::Frame, "", false},
        {"actOtherRowQuery", "补充资料查询", K::Frame, "", false},
        {"actSingleCollect", "单表汇总", K::Frame, "", false},
        {"actMultipleCollect", "多表汇总", K::Frame, "", false},
        {"actSuperCollect", "超级汇总", K::Collect, "", false},
        {"actNextCollect", "逐级汇总", K::Collect, "", false},
        // Dialogs of other parts of the program.
        {"actEditPwd", "密码修改", K::Dialog, "", false},
        {"actAbout", "关于...", K::Dialog, "", false},
        {"actDebug", "Debug", K::Dialog, "", false},
        {"actDicSet", "字典项设置", K::Dialog, "", false},
        {"actServerCfg", "服务器配置", K::Dialog, "", false},
        {"actOnlineReport", "在线上报数据(&N)", K::Dialog, "", false},
        {"actPictureShow", "统计图形展示", K::Dialog, "", false},
        {"actReportStructure", "创建报表结构", K::Dialog, "", false},
        {"actExportToWeb", "导出上报数据", K::Dialog, "", false},
        {"actPersonExport", "导出单位人员信息", K::Dialog, "", false},
        {"actImportFormWeb", "导入上报数据", K::Import, "", false},
        {"actPersonImport", "接收单位人员信息", K::Import, "", false},
        {"actIDPersonReport", "导入导出报表结构", K::StartPageDialog, "", false},
        {"actInPersonReport", "导入人员报表结构", K::StartPageDialog, "", false},
        {"actExportStruct", "导出报表结构", K::Backup, "", false},
        {"actImportStruct", "导入报表结构", K::Backup, "", false},
        {"actExportData", "导出报表数据", K::Backup, "", false},
        {"actImportData", "导入报表数据", K::Backup, "", false},
        {"actSysBackUpRestore", "系统备份和恢复", K::Backup, "", false},
        {"actMultipleReceive", "批量接收上报文件", K::Backup, "", false},
        {"act2008Data", "导入2008年上报文件", K::Backup, "", false},
        // Tools and help.
        {"actCalculate", "计算器", K::Calculator, "", false},
        {"actNotePad", "记事本", K::NotePad, "", false},
        {"actHelper", "帮助", K::Help, "", false},
        {"actLogOutSys", "注销系统", K::LogOut, "", false},
        {"actReprtAdd", "增加报表", K::ShowCaption, "", false},
        // No effect.
        {"actCut", "剪切", K::Nothing, "", false},
        {"actCopy", "复制", K::Nothing, "", false},
        {"actPaste", "粘贴", K::Nothing, "", false},
        {"actOnlineSelectReport", "在线查询上报数据(&L)", K::Nothing, "", false},
        {"actMainEdit", "数据录入", K::Nothing, "", false},
        {"actPrintModel", "打印封面及样表", K::Nothing, "", false},
        {"actSysConfig", "系统设置", K::Nothing, "", false},
        {"actNetSend", "网络报送", K::Nothing, "", false},
        {"actSysDataExport", "系统数据迁出", K::Nothing, "", false},
        {"actSysDataImport", "系统数据迁入", K::Nothing, "", false},
        {"actExpress", "表达式维护", K::Nothing, "", false},
        {"actImportAudit", "导入上年基数", K::Nothing, "", false},
        {"actOutputAudit", "导出上年基数", K::Nothing, "", false},
        {"actImportExcel", "从Excel导入数据", K::Nothing, "", false},
        {"actImporExcel1", "综合处计划表", K::Nothing, "", false},
        {"actCxImportExcel", "从Excel导入数据(&E)", K::Nothing, "", false},
    };
    // The row count comes from the array's size, so adding or removing a row needs no other change
    // here.
    count = int(sizeof(defs) / sizeof(defs[0]));
    return defs;
}
