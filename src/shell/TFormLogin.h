#pragma once

#include "TFirstRun.h"
#include "TLoginSteps.h"

#include <QDialog>
#include <QPixmap>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TBmpButton;
class TCxCreateControl1;
class TLoginYearBox;

// "系统登陆": the borderless window shown modally before the main window. It
// lays itself out from the settings, checks once that the database can be
// reached, and logs the operator in; it closes with Accepted only after a
// successful login. The work itself is TLoginSteps'; this window shows it.
class TFormLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TFormLogin(QWidget *Parent = nullptr);
    ~TFormLogin() override;

    static QString VersionText() { return QStringLiteral("v6.10.1221a"); }
    // A colour of the settings file: hexadecimal in the order blue, green, red
    // ("$00BBGGRR"); text that is no hexadecimal number gives Fallback.
    static QColor SettingColor(const QString &Hex, const QColor &Fallback);

    bool RunPreChecks();
    void btnOKClick();
    void btnCancelClick();
    void labConfigLabelClick();
    void ShowLoginStatus(const QString &Text);
    // Builds the registration page once the pre-checks have passed, once per
    // window (also when it stays hidden); a page whose fields cannot be read
    // is not kept, so that the next attempt reads them again.
    void EnsureRegisterPage();

    TLoginSteps Steps;
    TFirstRun FirstRun;
    // The first run's registration page, its design size, and the first
    // operator's name and password that the window tells.
    TCxCreateControl1 *RegisterPage = nullptr;
    int RegisterPanelWidth = 0;
    int RegisterPanelHeight = 0;
    QString InitUserName;
    QString InitPassword;
    QString KeyBuffer;
    bool Dragging = false;
    int DragX = 0;
    int DragY = 0;
    int SavedWidth = 0;
    int SavedHeight = 0;

    QLineEdit *edtName;
    QLineEdit *edtPassWord;
    TLoginYearBox *edtYear;
    QLabel *labYear;
    TBmpButton *btnOK;
    TBmpButton *btnCancel;
    TBmpButton *btn1;
    TBmpButton *btn2;
    QFrame *palDispProcess;
    QLabel *labDisp;
    QProgressBar *flgDisp;
    QFrame *palVerson;
    QLabel *labVersion;
    QLabel *labVersionBmp;
    QLabel *imgLogin;
    QLabel *ShockwaveFlash1; // the animation's static picture
    QFrame *imgSpitLine;
    QLabel *labOnline;
    QLabel *labConfigLabel;
    QFrame *palRegister;
    QLabel *labInitDisp;
    // Inside palRegister: the heading, the scroll box of the generated unit
    // form, its OK and Cancel, and the fixed boxes under the scroll box (never
    // read: the unit's values come from the page, the first operator is
    // always "admin" with the initial password).
    QLabel *labRegisterTitle;
    QScrollArea *MainScrollBox;
    TBmpButton *RzBmpButton1;
    TBmpButton *RzBmpButton2;
    QLineEdit *edtUnitCode;
    QLineEdit *edtArea;
    QLineEdit *edtUnitName;
    QLineEdit *edtAddress;
    QLineEdit *edtPostCode;
    QLineEdit *edtContact;
    QLineEdit *edtTel;
    QLineEdit *edtUnitType;
    QLineEdit *edtRegUserName;
    QLineEdit *edtRegPassword;
    QPushButton *btnArea;
    QPushButton *btnUnitType;

protected:
    void showEvent(QShowEvent *Event) override;
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void done(int Result) override;

private:
    void CreateRegisterPanel();
    // Showing, last step: the ordinary login or the first run's layout.
    void ApplyShowLayout();
    void ShowVersionLabel();
    void SetLoginBoxesVisible(bool Visible);
    void CentreOnScreen();
    void FocusRegisterPage();
    // The first-run step of OK; true when it ends the press.
    bool FirstRunStep();
    void AfterRegistration();
    void AfterDownload();
    void ChooseFixedDicItem(const QString &DicID, QLineEdit *Box);
    void FreeRegisterPage();
    void FormCreate();
    void FormShow();
    void FormActivate();
    void ApplyPictureMode();
    void ApplyFocus(TLoginSteps::Focus Focus);
    bool DesignedLook() const;
    // Where the "数据库配置" link goes: ConfigLabelLeft/ConfigLabelTop when
    // config.dat gives them, else a corner the version badge does not use.
    QPoint ConfigLabelPlace() const;
    QString ProgramFile(const QString &Relative) const;

    bool m_shown = false;
    bool m_activated = false;
    QPixmap m_picture;
    QLabel *m_labName = nullptr; // captions of the designed look
    QLabel *m_labPass = nullptr;
    QLabel *m_labRegUserName = nullptr;
    QLabel *m_labRegPassword = nullptr;
};
