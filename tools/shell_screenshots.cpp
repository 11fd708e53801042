// Pictures of the program's windows for the documentation: run under xvfb-run
// with a program folder whose config.dat reaches a database with the operator
// "admin", or a new installation (IsInited not 1, InitWay 0), which it
// registers first.
//   shell_screenshots <program folder> <output folder> [password]
// It runs the real start-up objects: the application's title and Qt's texts,
// settings, shared objects, the login window (its pre-checks run at its first
// activation), on a new installation the registration page filled with a
// sample unit and its OK, then the name and password typed as key presses and
// OK pressed, then the main window. It saves in the output folder:
//   first-run-register.png  the registration page filled (new installations only)
//   login.png         the login window
//   main-menubar.png  the main window with the menu bar (MainMenuType 0), 1024 × 768
//   main-buttons.png  the main window with the button rows (MainMenuType 3),
//                     1024 × 768, "系统管理" chosen (its row wraps)
//   messagebox.png    the question asked when the main window is closed
//   main-titlebar.png the whole screen with the main window: with a window
//                     manager running, its title bar shows the caption
// QV_FRAME_SHOTS="actName=file.png;..." also saves the menu-bar window after
// each of those actions was triggered (a frame shown in the content area),
// in the output folder unless the file is given with an absolute path.
// QV_PICKER_SHOT=file.png also saves the unit picker opened over it, its
// tree opened and the first unit below the top focused.
#include "ToolWait.h"
#include "SysConfig.h"
#include "TBuildSettings.h"
#include "TBaseDataCenter.h"
#include "TBmpButton.h"
#include "TCreateControl.h"
#include "TCxCreateControl1.h"
#include "TFormDic.h"
#include "TFormLogin.h"
#include "TFormMain.h"
#include "TMainControl.h"
#include "TMessageBoxSink.h"
#include "TProgramStart.h"
#include "TNodeData.h"
#include "TSysVar.h"
#include "TformSelectUnit.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

void type(QWidget *Widget, const QString &Text)
{
    for (const QChar c : Text) {
        QKeyEvent down(QEvent::KeyPress, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &down);
        QKeyEvent up(QEvent::KeyRelease, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &up);
    }
}

bool save(const QPixmap &Picture, const QString &File)
{
    if (Picture.save(File))
        return true;
    std::fprintf(stderr, "cannot save %s\n", File.toLocal8Bit().constData());
    return false;
}

// The registration page filled with a sample unit: each dictionary field its
// dictionary's first item.
void fillRegisterPage(TCxCreateControl1 &Page)
{
    const struct
    {
        const char *field;
        const char *text;
    } sample[] = {{"unit_name", "示例单位"},      {"unit_code", "100001"},
                  {"unit_adress", "北京市东城区示例路1号"}, {"unit_zip", "100010"},
                  {"unit_tel", "010-12345678"}};
    for (const auto &f : sample) {
        if (auto *edit = qobject_cast<QLineEdit *>(Page.FindControl(QString::fromUtf8(f.field))))
            edit->setText(QString::fromUtf8(f.text));
    }
    for (const TCreateControl &def : std::as_const(UnitFieldDefs)) {
        auto *dic = qobject_cast<TcxButtonEdit *>(Page.FindControl(def.fieldID));
        QStringList codes, texts;
        if (dic && SysVar.DataCenter->GetDicItems(def.dicID, codes, texts) && !codes.isEmpty())
            SetDicControl(dic, codes.first(), texts.first());
    }
}

// A new installation: the registration page saved, then registered. The
// success message is answered; false (with the reason) when it failed.
bool registerFirst(TFormLogin &Login, const QDir &Out)
{
    if (!Login.RegisterPage) {
        std::fprintf(stderr, "no registration page: %s\n", Login.labInitDisp->text().toUtf8().constData());
        return false;
    }
    fillRegisterPage(*Login.RegisterPage);
    wait(300);
    if (!save(Login.grab(), Out.filePath(QStringLiteral("first-run-register.png"))))
        return false;
    QStringList shown;
    std::function<void()> answer = [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
        QTimer::singleShot(300, answer);
    };
    QTimer::singleShot(300, answer);
    Login.RzBmpButton1->click();
    answer = [] {};
    if (!SysVar.IsInited) {
        std::fprintf(stderr, "registration refused: %s\n", shown.join(QStringLiteral(" / ")).toUtf8().constData());
        return false;
    }
    std::printf("registered: %s\n", shown.join(QStringLiteral(" / ")).toUtf8().constData());
    wait(500);
    return true;
}

// A main window of the given layout at 1024 × 768 (not maximized).
std::unique_ptr<TFormMain> mainWindow(const char *MenuType)
{
    SysVar.MainMenuType = QString::fromLatin1(MenuType);
    std::unique_ptr<TFormMain> w(qobject_cast<TFormMain *>(TProgramStart::CreateMainWindow()));
    w->setWindowState(Qt::WindowNoState);
    w->setGeometry(0, 0, 1024, 768);
    w->show();
    w->resize(1024, 768);
    wait(1500);
    return w;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program folder> <output folder> [password]\n", argv[0]);
        return 2;
    }
    TProgramStart::InitApplication();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString password = argc > 3 ? QString::fromLocal8Bit(argv[3]) : TBuildSettings::InitialOperatorPassword();
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    SetProgramPathOverride(QDir(folder).filePath(QStringLiteral("qorvel")));
    if (!LoadSysConfig().isEmpty())
        return 1;
    SysVar.AppTitle = TProgramStart::ApplicationTitle();
    TMainControl control{QString()};

    {
        TFormLogin login;
        login.show();
        login.activateWindow();
        wait(1500);
        if (!SysVar.IsInited && SysVar.InitWay == 1 && !registerFirst(login, out))
            return 1;
        type(login.edtPassWord, password);
        wait(300);
        if (!save(login.grab(), out.filePath(QStringLiteral("login.png"))))
            return 1;
        login.btnOK->click();
        if (login.result() != QDialog::Accepted) {
            std::fprintf(stderr, "login refused: %s\n", login.labDisp->text().toUtf8().constData());
            return 1;
        }
    }

    {
        auto w = mainWindow("0");
        if (!save(w->grab(), out.filePath(QStringLiteral("main-menubar.png"))))
            return 1;
        const QStringList frameShots =
            qEnvironmentVariable("QV_FRAME_SHOTS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &shot : frameShots) {
            const QString action = shot.section(QLatin1Char('='), 0, 0);
            QAction *a = w->FindActionByName(action);
            if (!a) {
                std::fprintf(stderr, "no action %s\n", action.toUtf8().constData());
                return 1;
            }
            a->trigger();
            wait(1000);
            // A file without a folder goes into the output folder; an absolute
            // path stays as it is.
            if (!save(w->grab(), out.filePath(shot.section(QLatin1Char('='), 1))))
                return 1;
        }

        const QString pickerShot = qEnvironmentVariable("QV_PICKER_SHOT");
        if (!pickerShot.isEmpty()) {
            bool pickerSaved = false;
            QTimer::singleShot(800, [&] {
                if (auto *form = qobject_cast<TformSelectUnit *>(QApplication::activeModalWidget())) {
                    form->tvSelectUnit->expandAll();
                    if (TreeListNode *top = form->Tree()->firstNode())
                        form->SetFocusedNode(top->childCount() > 0 ? top->child(0) : top);
                    wait(300);
                    pickerSaved = save(form->grab(), pickerShot);
                    form->btnClose->click();
                }
            });
            TNodeData selection;
            SelectUnitOrOrg(QStringLiteral("单位"), selection, w.get());
            if (!pickerSaved)
                return 1;
        }

        // The closing question, answered No.
        bool boxSaved = false;
        QTimer::singleShot(800, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxSaved = save(box->grab(), out.filePath(QStringLiteral("messagebox.png")));
                box->button(QMessageBox::No)->click();
            }
        });
        w->close();
        if (!boxSaved)
            return 1;
        w->hide();
    }
    {
        auto w = mainWindow("3");
        if (QToolButton *b = w->FindMenuButton(QStringLiteral("系统管理")))
            b->click();
        wait(300);
        if (!save(w->grab(), out.filePath(QStringLiteral("main-buttons.png"))))
            return 1;
        w->hide();
    }
    {
        // A little smaller than the screen, so that a window manager's title
        // bar above it shows too.
        SysVar.MainMenuType = QStringLiteral("0");
        std::unique_ptr<QWidget> w(TProgramStart::CreateMainWindow());
        w->setWindowState(Qt::WindowNoState);
        w->setGeometry(16, 40, 992, 700);
        w->show();
        wait(2000);
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen || !save(screen->grabWindow(0), out.filePath(QStringLiteral("main-titlebar.png"))))
            return 1;
        std::printf("main window caption: %s\n", w->windowTitle().toUtf8().constData());
    }
    return 0;
}
