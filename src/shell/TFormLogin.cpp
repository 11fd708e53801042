/*
 * Runs the frameless login window. It sizes and places its boxes from SysVar values, chooses one
 * of three picture modes or a painted default look, and hands the real work to Steps (pre-checks,
 * login, progress) and FirstRun (registration or download) through callbacks set in the
 * constructor. The calls follow a fixed order: the constructor calls FormCreate, the first show
 * calls FormShow, each activation defers FormActivate, and OK runs Steps.Ok. A registration page,
 * built once the pre-checks pass, can cover the whole window and is freed whenever the window
 * closes. An application-wide event filter swallows right clicks and lets the picture and the
 * register title drag the window.
 */
#include "TFormLogin.h"

#include "DataCenterSql.h"
#include "HiddenText.h"
#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TBmpButton.h"
#include "TBuildSettings.h"
#include "TCxCreateControl1.h"
#include "TFormDic.h"
#include "TLoginYearBox.h"
#include "TShellSettings.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "TformSetSrv.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include <exception>

namespace {

// These sizes apply to every login box and button; only their top-left corners come from SysVar.
const QSize kEditSize(150, 22);
const QSize kButtonSize(80, 28);
// Used for the version label only when no picture mode applies.
const QRect kDesignedVersionRect(9, 8, 107, 17);
// The registration page's design size; the window takes it plus 8 pixels.
const QSize kRegisterPanelSize(640, 420);
// Added to both panel dimensions in the register layout, so 640×420 gives a 648×428 window.
const int kRegisterMargin = 8;

// A settings flag counts as on only for the exact text "1"; " 1" or "true" counts as off.
bool isOne(const QString &Value)
{
    return Value == QLatin1String("1");
}

} // namespace

// The hex value is read with blue in the high byte and red in the low byte, so "FF0000" yields
// blue (0, 0, 255) and "0000FF" yields red. Text that toUInt cannot parse gives Fallback.
QColor TFormLogin::SettingColor(const QString &Hex, const QColor &Fallback)
{
    bool ok = false;
    const uint v = Hex.trimmed().toUInt(&ok, 16);
    if (!ok)
        return Fallback;
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

TFormLogin::TFormLogin(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), edtName(new QLineEdit(this)),
      edtPassWord(new QLineEdit(this)), edtYear(new TLoginYearBox(this)), labYear(new QLabel(this)),
      btnOK(new TBmpButton(QStringLiteral("登录"), this)), btnCancel(new TBmpButton(QStringLiteral("取消"), this)),
      btn1(new TBmpButton(QString(), this)), btn2(new TBmpButton(QString(), this)), palDispProcess(new QFrame(this)),
      labDisp(new QLabel(palDispProcess)), flgDisp(new QProgressBar(palDispProcess)), palVerson(new QFrame(this)),
      labVersion(new QLabel(palVerson)), labVersionBmp(new QLabel(this)), imgLogin(new QLabel(this)),
      ShockwaveFlash1(new QLabel(this)), imgSpitLine(new QFrame(this)), labOnline(new QLabel(this)),
      labConfigLabel(new QLabel(this)), palRegister(new QFrame(this)), labInitDisp(new QLabel(palRegister)),
      labRegisterTitle(new QLabel(palRegister)), MainScrollBox(new QScrollArea(palRegister)),
      RzBmpButton1(new TBmpButton(QStringLiteral("确定"), palRegister)),
      RzBmpButton2(new TBmpButton(QStringLiteral("取消"), palRegister)), edtUnitCode(new QLineEdit(palRegister)),
      edtArea(new QLineEdit(palRegister)), edtUnitName(new QLineEdit(palRegister)),
      edtAddress(new QLineEdit(palRegister)), edtPostCode(new QLineEdit(palRegister)),
      edtContact(new QLineEdit(palRegister)), edtTel(new QLineEdit(palRegister)),
      edtUnitType(new QLineEdit(palRegister)), edtRegUserName(new QLineEdit(palRegister)),
      edtRegPassword(new QLineEdit(palRegister)), btnArea(new QPushButton(QStringLiteral("..."), palRegister)),
      btnUnitType(new QPushButton(QStringLiteral("..."), palRegister))
{
    setWindowTitle(QStringLiteral("系统登陆"));
    setObjectName(QStringLiteral("FormLogin"));
    // One loop sets each widget's object name from this table, so a widget added later needs its
    // own entry here.
    const struct
    {
        QWidget *w;
        const char *name;
    } names[] = {{edtName, "edtName"}, {edtPassWord, "edtPassWord"}, {edtYear, "edtYear"},
                 {btnOK, "btnOK"}, {btnCancel, "btnCancel"}, {btn1, "btn1"}, {btn2, "btn2"},
                 {palDispProcess, "palDispProcess"}, {labDisp, "labDisp"}, {flgDisp, "flgDisp"},
                 {palVerson, "palVerson"}, {labVersion, "labVersion"}, {labVersionBmp, "labVersionBmp"},
                 {imgLogin, "imgLogin"}, {ShockwaveFlash1, "ShockwaveFlash1"}, {imgSpitLine, "imgSpitLine"},
                 {labOnline, "labOnline"}, {labConfigLabel, "labConfigLabel"}, {palRegister, "palRegister"},
                 {labInitDisp, "labInitDisp"}, {labRegisterTitle, "labRegisterTitle"},
                 {MainScrollBox, "MainScrollBox"}, {RzBmpButton1, "RzBmpButton1"}, {RzBmpButton2, "RzBmpButton2"},
                 {edtUnitCode, "edtUnitCode"}, {edtArea, "edtArea"}, {edtUnitName, "edtUnitName"},
                 {edtAddress, "edtAddress"}, {edtPostCode, "edtPostCode"}, {edtContact, "edtContact"},
                 {edtTel, "edtTel"}, {edtUnitType, "edtUnitType"}, {edtRegUserName, "edtRegUserName"},
                 {edtRegPassword, "edtRegPassword"}, {btnArea, "btnArea"}, {btnUnitType, "btnUnitType"}};
    for (const auto &n : names)
        n.w->setObjectName(QLatin1String(n.name));

    // Status text from both Steps and FirstRun goes through ShowLoginStatus, which writes to the
    // register page's label while that page is showing.
    Steps.Status = [this](const QString &Text) { ShowLoginStatus(Text); };
    // The maximum is set before the value so the clamp matches the bar's range: Position 12 with
    // Maximum 10 shows 10, and -3 shows 0.
    Steps.Meter = [this](int Position, int Maximum) {
        flgDisp->setMaximum(Maximum);
        flgDisp->setValue(qBound(0, Position, Maximum));
    };
    Steps.OnlineText = [this](const QString &Text) {
        labOnline->setText(Text);
        // repaint paints immediately, so the text appears even while a long step keeps the event
        // loop busy.
        labOnline->repaint();
    };
    // Steps calls back into FirstRunStep, which ties the first-run outcome into the OK button.
    Steps.FirstRun = [this] { return FirstRunStep(); };
    FirstRun.Status = [this](const QString &Text) { ShowLoginStatus(Text); };

    // The visible buttons, the hidden btn1/btn2 pair and the register page's buttons all share the
    // same two handlers. What OK does depends on Steps and FirstRun, not on which button was
    // pressed.
    connect(btnOK, &QPushButton::clicked, this, &TFormLogin::btnOKClick);
    connect(btn1, &QPushButton::clicked, this, &TFormLogin::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFormLogin::btnCancelClick);
    connect(btn2, &QPushButton::clicked, this, &TFormLogin::btnCancelClick);
    connect(RzBmpButton1, &QPushButton::clicked, this, &TFormLogin::btnOKClick);
    connect(RzBmpButton2, &QPushButton::clicked, this, &TFormLogin::btnCancelClick);
    // Enter in the name box moves to the password; Enter in the password box logs in.
    connect(edtName, &QLineEdit::returnPressed, this, [this] { edtPassWord->setFocus(); });
    connect(edtPassWord, &QLineEdit::returnPressed, this, &TFormLogin::btnOKClick);
    connect(labConfigLabel, &QLabel::linkActivated, this, [this] { labConfigLabelClick(); });
    // Opening the year list first runs the pre-checks if they have not passed yet; the list opens
    // whatever they return.
    edtYear->BeforeDropDown = [this] {
        if (!Steps.PreChecksDone)
            RunPreChecks();
    };

    // One filter on the application sees every event once: right-button presses
    // anywhere are swallowed while the window exists, and the Cancel button's
    // keys and the picture's mouse are watched here.
    qApp->installEventFilter(this);

    // FormCreate runs last, once every member widget and callback exists.
    FormCreate();
}

TFormLogin::~TFormLogin()
{
    // Takes the application-wide filter off again, so right clicks reach other windows once more.
    qApp->removeEventFilter(this);
}

QString TFormLogin::ProgramFile(const QString &Relative) const
{
    // Plain concatenation, so SysPath must end with a separator for the result to be a path.
    return SysVar.SysPath + Relative;
}

void TFormLogin::FormCreate()
{
    // Clears the buffer of keys typed on Cancel.
    KeyBuffer.clear();
    labDisp->setStyleSheet(QStringLiteral("color: blue;"));
    labDisp->setText(QStringLiteral("等待用户登陆..."));

    const TSysVar &v = SysVar;
    // The window is fixed at the configured size; FormCreate saves that size so the register
    // layout can be undone.
    setFixedSize(v.LoginFormWidth, v.LoginFormHeight);
    edtName->setGeometry(QRect(QPoint(v.UserNameLeft, v.UserNameTop), kEditSize));
    edtPassWord->setGeometry(QRect(QPoint(v.PWLeft, v.PWTop), kEditSize));
    edtPassWord->setEchoMode(QLineEdit::Password);
    edtPassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edtYear->setGeometry(QRect(QPoint(v.YearLeft, v.YearTop), kEditSize));
    labYear->setText(QStringLiteral("年  度："));
    labYear->adjustSize();
    // Each caption sits 4 pixels left of its box and 3 pixels lower; adjustSize runs first so that
    // width() is the text's width.
    labYear->move(v.YearLeft - labYear->width() - 4, v.YearTop + 3);
    btnOK->setGeometry(QRect(QPoint(v.BtnLoginLeft, v.BtnLoginTop), kButtonSize));
    btnCancel->setGeometry(QRect(QPoint(v.BtnCancelLeft, v.BtnCancelTop), kButtonSize));
    btn1->hide();
    btn2->hide();

    imgSpitLine->setFrameShape(QFrame::VLine);
    imgSpitLine->setVisible(isOne(v.imgSpitLineVisible));
    imgSpitLine->setGeometry(v.imgSpitLineLeft, v.imgSpitLineTop, v.imgSpitLineWidth, v.imgSpitLineHeight);
    palDispProcess->setVisible(isOne(v.palDispProcessVisible));
    palDispProcess->setGeometry(v.palDispProcessLeft, v.palDispProcessTop, v.palDispProcessWidth,
                                v.palDispProcessHeight);
    // The status text over the thin meter along the panel's bottom edge.
    labDisp->setGeometry(4, 0, qMax(0, v.palDispProcessWidth - 8), qMax(0, v.palDispProcessHeight - 3));
    // Example: a 300×20 panel gives the label 4,0 at 292×17 and the meter 0,17 at 300×3. For a
    // panel under 3 pixels tall, qMax keeps the sizes and the meter's top at 0.
    flgDisp->setGeometry(0, qMax(0, v.palDispProcessHeight - 3), v.palDispProcessWidth, 3);
    flgDisp->setTextVisible(false);

    // These captions are shown only with the designed look, as ApplyPictureMode decides.
    m_labName = new QLabel(QStringLiteral("用户名："), this);
    m_labPass = new QLabel(QStringLiteral("密　码："), this);
    for (QLabel *caption : {m_labName, m_labPass}) {
        caption->adjustSize();
        caption->setStyleSheet(QStringLiteral("color: white;"));
    }
    m_labName->move(v.UserNameLeft - m_labName->width() - 4, v.UserNameTop + 3);
    m_labPass->move(v.PWLeft - m_labPass->width() - 4, v.PWTop + 3);

    ApplyPictureMode();

    labVersion->setText(VersionText());
    labVersionBmp->setText(VersionText());

    Dragging = false;
    // Stays Rejected until OK succeeds, so any other way of closing reads as a cancel.
    setResult(QDialog::Rejected);
    Steps.SetMeter(0);
    labOnline->clear();
    labOnline->hide();
    Steps.PreChecksDone = false;

    // The password box always starts empty.
    edtPassWord->clear();

    // The panel is built and hidden here, and its size is read just below, so this call must come
    // before the saved sizes.
    CreateRegisterPanel();
    palRegister->hide();
    // Light on the login picture's dark blue.
    labConfigLabel->setText(QStringLiteral("<a href=\"config\" style=\"color: #DDEAFF;\">数据库配置</a>"));
    labConfigLabel->adjustSize();
    labConfigLabel->setVisible(isOne(v.ShowConfigLabel));
    labConfigLabel->move(ConfigLabelPlace());
    // Captured before anything resizes the window; ApplyShowLayout and AfterRegistration switch
    // between these two sizes.
    RegisterPanelWidth = palRegister->width();
    RegisterPanelHeight = palRegister->height();
    SavedWidth = width();
    SavedHeight = height();
}

void TFormLogin::CreateRegisterPanel()
{
    // The panel's design size; ApplyShowLayout later stretches the panel to cover the window.
    palRegister->resize(kRegisterPanelSize);
    palRegister->setFrameShape(QFrame::Box);
    palRegister->setAutoFillBackground(true);
    QPalette panel = palRegister->palette();
    panel.setColor(QPalette::Window, QColor(0xF3, 0xF6, 0xFB));
    panel.setColor(QPalette::WindowText, Qt::black);
    palRegister->setPalette(panel);

    labRegisterTitle->setText(QStringLiteral("单位注册"));
    labRegisterTitle->setAlignment(Qt::AlignCenter);
    labRegisterTitle->setStyleSheet(QStringLiteral(
        "background-color: #1E4E9A; color: white; font-size: 15pt; font-weight: bold;"));
    labRegisterTitle->setGeometry(0, 0, kRegisterPanelSize.width(), 44);

    MainScrollBox->setGeometry(10, 54, kRegisterPanelSize.width() - 20, 262);
    MainScrollBox->setFrameShape(QFrame::StyledPanel);

    // The fixed boxes of the unit lie under the scroll box, covered by it.
    const QList<QLineEdit *> unitBoxes{edtUnitCode, edtArea,    edtUnitName, edtAddress,
                                       edtPostCode, edtContact, edtTel,      edtUnitType};
    // Two columns 300 pixels apart and rows 30 apart: i=5 (edtTel) lands at x 10+60+300 = 370, y
    // 54+10+60 = 124.
    for (int i = 0; i < unitBoxes.size(); ++i) {
        unitBoxes[i]->setGeometry(MainScrollBox->x() + 60 + (i % 2) * 300, MainScrollBox->y() + 10 + (i / 2) * 30, 180,
                                  22);
        unitBoxes[i]->hide();
    }
    btnArea->setGeometry(edtArea->geometry().right() + 2, edtArea->y(), 24, 22);
    btnUnitType->setGeometry(edtUnitType->geometry().right() + 2, edtUnitType->y(), 24, 22);
    btnArea->hide();
    btnUnitType->hide();
    // Raised so that the scroll box, where the generated page appears, covers the hidden fixed
    // boxes.
    MainScrollBox->raise();

    // The first operator, under the scroll box.
    const int rowTop = MainScrollBox->geometry().bottom() + 14;
    // The operator row sits 14 pixels below the scroll box: its bottom() is 54+262-1 = 315, so
    // rowTop is 329.
    m_labRegUserName = new QLabel(QStringLiteral("用户名："), palRegister);
    m_labRegPassword = new QLabel(QStringLiteral("密  码："), palRegister);
    m_labRegUserName->setGeometry(28, rowTop + 3, 60, 18);
    m_labRegPassword->setGeometry(330, rowTop + 3, 60, 18);
    edtRegUserName->setGeometry(88, rowTop, 180, 22);
    edtRegPassword->setGeometry(390, rowTop, 180, 22);
    edtRegPassword->setEchoMode(QLineEdit::Password);
    // They show what the registration will give; what is typed here is never read.
    edtRegUserName->setReadOnly(true);
    edtRegPassword->setReadOnly(true);

    labInitDisp->setText(QStringLiteral("等待用户注册..."));
    labInitDisp->setStyleSheet(QStringLiteral("color: blue;"));
    // The status line and the buttons are placed from the panel's bottom edge: 420-38 = 382 for
    // the text and 420-44 = 376 for both buttons.
    labInitDisp->setGeometry(18, kRegisterPanelSize.height() - 38, 380, 22);
    labInitDisp->show();
    RzBmpButton1->setGeometry(kRegisterPanelSize.width() - 200, kRegisterPanelSize.height() - 44, kButtonSize.width(),
                              kButtonSize.height());
    RzBmpButton2->setGeometry(kRegisterPanelSize.width() - 100, kRegisterPanelSize.height() - 44, kButtonSize.width(),
                              kButtonSize.height());

    // Enter: the text boxes move on, the dictionary boxes press their button
    // and move on, the last boxes press OK.
    for (QLineEdit *box : {edtUnitCode, edtUnitName, edtAddress, edtPostCode, edtContact})
        connect(box, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    // The dictionary button's click runs to completion first, so the choice is made before focus
    // moves on.
    connect(edtArea, &QLineEdit::returnPressed, this, [this] {
        btnArea->click();
        focusNextChild();
    });
    connect(edtUnitType, &QLineEdit::returnPressed, this, [this] {
        btnUnitType->click();
        focusNextChild();
    });
    // The last box of each group logs in or registers through the common OK handler.
    for (QLineEdit *box : {edtTel, edtRegUserName, edtRegPassword})
        connect(box, &QLineEdit::returnPressed, this, &TFormLogin::btnOKClick);
    // Each button opens its dictionary through ChooseFixedDicItem, and the choice is written into
    // the matching box.
    connect(btnArea, &QPushButton::clicked, this, [this] { ChooseFixedDicItem(QStringLiteral("AB"), edtArea); });
    connect(btnUnitType, &QPushButton::clicked, this,
            [this] { ChooseFixedDicItem(QStringLiteral("BD"), edtUnitType); });
}

void TFormLogin::ChooseFixedDicItem(const QString &DicID, QLineEdit *Box)
{
    // The dictionaries need the pre-checks to have passed; if running them here fails, nothing
    // opens.
    if (!Steps.PreChecksDone && !RunPreChecks())
        return;
    ChooseDicItem(DicID, Box);
}

QPoint TFormLogin::ConfigLabelPlace() const
{
    const TSysVar &v = SysVar;
    // Both coordinates must be non-negative; one negative value sends the link to the computed
    // corner. Example: a 500-pixel window, an 80-pixel link and a badge at (9, 8) put the link at
    // (411, 8).
    if (v.ConfigLabelLeft >= 0 && v.ConfigLabelTop >= 0)
        return QPoint(v.ConfigLabelLeft, v.ConfigLabelTop);
    // Without a place in config.dat the link takes the top-right corner, as
    // far from the edges as the version badge is in the top-left one.
    return QPoint(qMax(0, width() - labConfigLabel->width() - qMax(0, v.palVersonLeft)), qMax(0, v.palVersonTop));
}

void TFormLogin::ApplyPictureMode()
{
    const TSysVar &v = SysVar;
    const QColor fontColour = SettingColor(v.labVersionColor, Qt::white);
    const QRect versionRect(v.palVersonLeft, v.palVersonTop, v.palVersonWidth, v.palVersonHeight);
    // fill scales a picture over the whole window and lowers it beneath every other child. When
    // the file is missing or does not load, it hides the label instead.
    const auto fill = [this](QLabel *Picture, const QString &File) {
        QPixmap pixmap;
        if (QFileInfo::exists(File) && pixmap.load(File)) {
            Picture->setPixmap(pixmap);
            Picture->setScaledContents(true);
            Picture->setGeometry(rect());
            Picture->show();
            Picture->lower();
        } else {
            Picture->hide(); // no picture: the designed background shows
        }
    };
    // bitmapMode shows the login picture, moves the version text onto labVersionBmp at the
    // configured rectangle, and points both buttons at a pair of pictures chosen by Suffix.
    const auto bitmapMode = [&](const QString &Picture, const QString &Suffix) {
        ShockwaveFlash1->hide();
        fill(imgLogin, ProgramFile(Picture));
        labVersionBmp->setStyleSheet(QStringLiteral("color: %1;").arg(fontColour.name()));
        labVersionBmp->setGeometry(versionRect);
        labVersionBmp->show();
        palVerson->hide();
        labVersion->hide();
        btnOK->SetPictureFiles(ProgramFile(QStringLiteral("image/登录-%1a.bmp").arg(Suffix)),
                               ProgramFile(QStringLiteral("image/登录-%1b.bmp").arg(Suffix)));
        btnCancel->SetPictureFiles(ProgramFile(QStringLiteral("image/取消-%1a.bmp").arg(Suffix)),
                                   ProgramFile(QStringLiteral("image/取消-%1b.bmp").arg(Suffix)));
    };
    // Mode "0" uses login.png and the coloured version badge. Modes "1" and "2" use different
    // bitmaps with swapped button suffixes. Any other value hides both pictures, so paintEvent
    // draws the designed look.
    if (v.LoginPicType == QLatin1String("0")) {
        imgLogin->hide();
        // The animation's static picture fills the window.
        fill(ShockwaveFlash1, ProgramFile(QStringLiteral("image/login.png")));
        labVersionBmp->hide();
        palVerson->show();
        labVersion->show();
        palVerson->setAutoFillBackground(true);
        QPalette palette = palVerson->palette();
        palette.setColor(QPalette::Window, SettingColor(v.palVersonColor, QColor(0, 0x58, 0xED)));
        palVerson->setPalette(palette);
        palVerson->setGeometry(versionRect);
        labVersion->setStyleSheet(QStringLiteral("color: %1;").arg(fontColour.name()));
        labVersion->setGeometry(0, 0, versionRect.width(), versionRect.height());
        labVersion->setAlignment(Qt::AlignCenter);
    } else if (v.LoginPicType == QLatin1String("1")) {
        bitmapMode(QStringLiteral("image/login.bmp"), QStringLiteral("2"));
    } else if (v.LoginPicType == QLatin1String("2")) {
        bitmapMode(QStringLiteral("image/loginA.bmp"), QStringLiteral("1"));
    } else {
        imgLogin->hide();
        ShockwaveFlash1->hide();
        // The designed place and colour of the version label, which the
        // showing makes visible.
        labVersionBmp->setStyleSheet(QStringLiteral("color: white;"));
        labVersionBmp->setGeometry(kDesignedVersionRect);
        // Stays hidden until ShowVersionLabel, which shows labVersionBmp for every mode except
        // "0".
        labVersionBmp->hide();
        palVerson->hide();
        labVersion->hide();
    }
    // DesignedLook reads the picture visibility just set above, so the captions follow the mode.
    const bool designed = DesignedLook();
    m_labName->setVisible(designed);
    m_labPass->setVisible(designed);
}

bool TFormLogin::DesignedLook() const
{
    // isVisibleTo asks relative to this window, which gives an answer even before the window
    // itself is shown.
    return !imgLogin->isVisibleTo(this) && !ShockwaveFlash1->isVisibleTo(this);
}

void TFormLogin::FormShow()
{
    // FirstRun.Ask runs first, before the name, the password and the layout are set.
    FirstRun.Ask();
    // Without a user centre in SysVar, the remembered name goes into the instance from
    // UserCenterInstance.
    TUserCenter *user = SysVar.UserCenter ? SysVar.UserCenter : UserCenterInstance();
    user->UserLoginName = ReadConfigString(QStringLiteral("sys"), QStringLiteral("UserLoginName"), QString()).trimmed();
    // The remembered login name, trimmed, fills the name box; when there is none, the box shows
    // "admin".
    edtName->setText(user->UserLoginName.isEmpty() ? QStringLiteral("admin") : user->UserLoginName);
    InitUserName = edtName->text();
    // Kept for the register layout, which shows it in edtRegPassword.
    InitPassword = TBuildSettings::InitialOperatorPassword();
    const bool year = isOne(SysVar.HaveSysYear);
    edtYear->setVisible(year);
    labYear->setVisible(year);
    ApplyShowLayout();
}

void TFormLogin::ShowVersionLabel()
{
    // Mirrors ApplyPictureMode: mode "0" uses the badge pair, and every other value, the designed
    // look included, uses labVersionBmp.
    if (SysVar.LoginPicType != QLatin1String("0")) {
        labVersionBmp->show();
    } else {
        palVerson->show();
        labVersion->show();
    }
}

void TFormLogin::SetLoginBoxesVisible(bool Visible)
{
    edtName->setVisible(Visible);
    edtPassWord->setVisible(Visible);
    // The captions appear only together with the boxes, and only in the designed look.
    const bool captions = Visible && DesignedLook();
    m_labName->setVisible(captions);
    m_labPass->setVisible(captions);
}

void TFormLogin::CentreOnScreen()
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->geometry();
    // Centres on the whole screen geometry: a 648×428 window on a 1920×1080 screen at the origin
    // moves to (636, 326).
    move(area.x() + qRound((area.width() - width()) / 2.0), area.y() + qRound((area.height() - height()) / 2.0));
}

void TFormLogin::FocusRegisterPage()
{
    if (RegisterPage) {
        // Focus goes to the page's unit_code control when the page exists and has one.
        if (QWidget *code = RegisterPage->FindControl(QStringLiteral("unit_code")))
            code->setFocus();
    }
}

void TFormLogin::ApplyShowLayout()
{
    // Login shows the version label and focuses a box. Register enlarges the window to the panel
    // and covers it. Download hides the login boxes and clears the status.
    switch (TFirstRun::ShowLayout()) {
    case TFirstRun::Layout::Login:
        ShowVersionLabel();
        // A prefilled name sends focus straight to the password box.
        ApplyFocus(edtName->text().isEmpty() ? TLoginSteps::Focus::Name : TLoginSteps::Focus::Password);
        break;
    case TFirstRun::Layout::Register: {
        labVersion->hide();
        palVerson->hide();
        labVersionBmp->hide();
        // 640×420 plus 8 each way makes the window 648×428; it is re-centred before the panel
        // fills it.
        setFixedSize(RegisterPanelWidth + kRegisterMargin, RegisterPanelHeight + kRegisterMargin);
        CentreOnScreen();
        palRegister->setGeometry(rect());
        palRegister->show();
        palRegister->raise();
        SetLoginBoxesVisible(false);
        labDisp->clear();
        // The operator row appears only when RegisterUser is "1", and then shows the initial user
        // name and InitPassword.
        const bool fixed = isOne(SysVar.RegisterUser);
        for (QWidget *w : std::initializer_list<QWidget *>{edtRegUserName, edtRegPassword, m_labRegUserName,
                                                           m_labRegPassword})
            w->setVisible(fixed);
        if (fixed) {
            edtRegUserName->setText(TFirstRun::InitUserName());
            edtRegPassword->setText(InitPassword);
        }
        FocusRegisterPage();
        break;
    }
    case TFirstRun::Layout::Download:
        palRegister->hide();
        SetLoginBoxesVisible(false);
        labDisp->clear();
        break;
    }
}

void TFormLogin::FormActivate()
{
    // The pre-checks run at the first activation only: a failed check shows a
    // message, and returning from it activates the window again. Later
    // attempts come from OK, the year list and the dictionary buttons.
    if (!m_activated) {
        m_activated = true;
        if (!Steps.PreChecksDone) {
            RunPreChecks();
            return;
        }
    }
    // Later activations, and a first one after the checks have already passed, only make sure the
    // page exists.
    EnsureRegisterPage();
}

void TFormLogin::EnsureRegisterPage()
{
    // Builds the page at most once, and never before the pre-checks pass.
    if (RegisterPage || !Steps.PreChecksDone)
        return;
    RegisterPage = new TCxCreateControl1(this, MainScrollBox, QStringLiteral("all"));
    RegisterPage->LeftColumnX = 18;
    RegisterPage->RightColumnX = 320;
    // Dictionary buttons inside the generated page open the same chooser as the fixed boxes, using
    // the edit's own dictionary ID.
    RegisterPage->OnDicButtonClick = [](QWidget *Sender) {
        if (auto *edit = qobject_cast<TcxButtonEdit *>(Sender))
            ChooseDicItem(edit->DicID(), edit);
    };
    try {
        RegisterPage->BuildForm();
    } catch (const std::exception &e) {
        // A build failure shows the error and frees the half-built page, so the next activation or
        // OK starts over.
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        FreeRegisterPage();
        return;
    }
    // Focus moves to the page only while the register panel is on screen.
    if (palRegister->isVisibleTo(this))
        FocusRegisterPage();
}

void TFormLogin::FreeRegisterPage()
{
    delete RegisterPage;
    RegisterPage = nullptr;
}

bool TFormLogin::FirstRunStep()
{
    // The OK that passed the pre-checks builds the page the activation could not.
    EnsureRegisterPage();
    // Returns false only for Continue. It returns true for Stopped, for the two finishing outcomes
    // after their follow-up, and for any other value.
    switch (FirstRun.Ok(RegisterPage)) {
    case TFirstRun::Outcome::Continue: return false;
    case TFirstRun::Outcome::Stopped: return true;
    case TFirstRun::Outcome::Registered: AfterRegistration(); return true;
    case TFirstRun::Outcome::Downloaded: AfterDownload(); return true;
    }
    return true;
}

void TFormLogin::AfterRegistration()
{
    // Returns to the login layout at the sizes saved in FormCreate, with the new operator's name
    // filled in and focus on the password.
    palRegister->hide();
    SetLoginBoxesVisible(true);
    Steps.SetMeter(0);
    ShowLoginStatus(QString());
    setFixedSize(SavedWidth, SavedHeight);
    CentreOnScreen();
    edtName->setText(TFirstRun::InitUserName());
    ShowVersionLabel();
    ApplyFocus(TLoginSteps::Focus::Password);
    // The reminder text is red; btnOKClick turns the label blue again.
    labDisp->setStyleSheet(QStringLiteral("color: red;"));
    labDisp->setText(TFirstRun::RememberText());
    ShowMsg(TFirstRun::RegisteredText(), 2);
}

void TFormLogin::AfterDownload()
{
    // Unlike after registration, the window keeps its size, because the download layout never
    // resized it.
    SetLoginBoxesVisible(true);
    labDisp->setText(QStringLiteral("等待用户登陆..."));
    Steps.SetMeter(0);
    ApplyFocus(edtName->text().isEmpty() ? TLoginSteps::Focus::Name : TLoginSteps::Focus::Password);
    ShowLoginStatus(QStringLiteral("等待用户登陆..."));
    ShowMsg(TFirstRun::DownloadedText(), 2);
}

void TFormLogin::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // FormShow runs on the first show only; later shows leave the boxes as they are.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TFormLogin::event(QEvent *Event)
{
    // Every activation, once the window has painted: the pre-checks the first
    // time, the registration page once they have passed.
    if (Event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    // The zero-delay timer makes FormActivate run after the activation event has returned, not
    // inside it; the event itself passes on unchanged.
    return QDialog::event(Event);
}

bool TFormLogin::RunPreChecks()
{
    // On success the registration page is built at once, so a dictionary or OK that triggered the
    // checks finds it ready.
    const bool passed = Steps.RunPreChecks();
    if (passed)
        EnsureRegisterPage();
    return passed;
}

void TFormLogin::ApplyFocus(TLoginSteps::Focus Focus)
{
    switch (Focus) {
    case TLoginSteps::Focus::Year: edtYear->setFocus(); break;
    case TLoginSteps::Focus::Name: edtName->setFocus(); break;
    case TLoginSteps::Focus::Password: edtPassWord->setFocus(); break;
    // None leaves focus where it is.
    case TLoginSteps::Focus::None: break;
    }
}

void TFormLogin::btnOKClick()
{
    // Resets the status colour that the registration reminder turned red.
    labDisp->setStyleSheet(QStringLiteral("color: blue;"));
    // Steps gets the year text and the number of years in the list along with the name and
    // password. Its result says whether to accept or where to put focus.
    const TLoginSteps::Result r =
        Steps.Ok(edtYear->currentText(), edtYear->count(), edtName->text(), edtPassWord->text());
    if (r.LoggedIn) {
        accept();
        return;
    }
    ApplyFocus(r.FocusOn);
}

void TFormLogin::btnCancelClick()
{
    // reject finishes through done, which frees the registration page.
    reject();
}

void TFormLogin::labConfigLabelClick()
{
    TformSetSrv::ShowSetServer(SysVar.DataBaseServiceName);
}

void TFormLogin::ShowLoginStatus(const QString &Text)
{
    // The register page's label takes the text while that panel is showing, labDisp otherwise;
    // repaint shows it at once during long steps.
    QLabel *label = palRegister->isVisibleTo(this) ? labInitDisp : labDisp;
    label->setText(Text);
    label->show();
    label->repaint();
}

bool TFormLogin::eventFilter(QObject *Watched, QEvent *Event)
{
    // Runs for every object in the application while this window exists: right-button presses,
    // releases and double clicks, and every context-menu request, stop here.
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::RightButton)
            return true;
        break;
    }
    case QEvent::ContextMenu:
        return true;
    default:
        break;
    }

    if (Watched == btnCancel) {
        if (Event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(Event);
            // Each key press on Cancel appends the low byte of its key code; letters arrive as
            // their uppercase codes (Qt::Key_A is 0x41). When the trimmed buffer equals the
            // deciphered sequence, VersionType becomes "0".
            KeyBuffer += QChar(char16_t(key->key() & 0xFF));
            if (KeyBuffer.trimmed() == DecryptText(TShellSettings::LoginKeySequence()))
                SysVar.VersionType = QStringLiteral("0");
        } else if (Event->type() == QEvent::MouseButtonPress) {
            // A mouse press on Cancel starts the sequence over.
            KeyBuffer.clear();
        }
    } else if (Watched == imgLogin || Watched == labRegisterTitle) {
        // The cast happens up front but is read only in the mouse cases below, where the event is
        // a QMouseEvent.
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            Dragging = true;
            // The press point is kept in the watched widget's coordinates. Each move shifts the
            // window by how far the cursor has moved from that point, so the grab point stays
            // under the cursor.
            DragX = int(mouse->position().x());
            DragY = int(mouse->position().y());
            return true;
        case QEvent::MouseMove:
            // Drags only while the left button alone is held; other moves pass through.
            if (Dragging && mouse->buttons() == Qt::LeftButton) {
                move(pos() + QPoint(int(mouse->position().x()) - DragX, int(mouse->position().y()) - DragY));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            Dragging = false;
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TFormLogin::paintEvent(QPaintEvent *Event)
{
    // When a picture is visible it covers the window, and the default painting is enough.
    if (!DesignedLook()) {
        QDialog::paintEvent(Event);
        return;
    }
    // The designed look: a calm gradient with the product's name.
    QPainter painter(this);
    // Example: at 400 pixels tall the title fills y 80 to 180 and the subtitle y 180 to 210, both
    // centred across the width.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x1E, 0x4E, 0x9A));
    gradient.setColorAt(1, QColor(0x0B, 0x2A, 0x5C));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 230));
    QFont title = font();
    title.setPointSize(28);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, height() / 5, width(), height() / 4), Qt::AlignCenter, QStringLiteral("Dovrant"));
    QFont sub = font();
    sub.setPointSize(12);
    painter.setFont(sub);
    painter.drawText(QRect(0, height() / 5 + height() / 4, width(), 30), Qt::AlignCenter,
                     QStringLiteral("人力资源和社会保障统计系统"));
    // A faint one-pixel border; adjusted keeps its right and bottom edges inside the window.
    painter.setPen(QColor(255, 255, 255, 60));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFormLogin::closeEvent(QCloseEvent *Event)
{
    // FreeRegisterPage can run twice on one close; the second call deletes a null pointer, which
    // does nothing.
    FreeRegisterPage();
    QDialog::closeEvent(Event);
}

void TFormLogin::done(int Result)
{
    // However the window closes (OK, Cancel, Escape), the page goes with it.
    FreeRegisterPage();
    QDialog::done(Result);
}
