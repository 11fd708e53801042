// Pictures of the login window and of the main window after a login, for the
// documentation: run under xvfb-run with a program folder whose config.dat
// reaches a database with the operator "admin".
//   shell_screenshots <program folder> <login.png> <main.png> [password]
// It runs the real start-up objects: settings, shared objects, the login window
// (its pre-checks run at its first activation), the name and password typed as
// key presses and OK pressed, then the main window.
// QV_FRAME_SHOTS="actName=file.png;..." also saves the main window after each
// of those actions was triggered (a frame shown in the content area).
#include "SysConfig.h"
#include "TBuildSettings.h"
#include "TBmpButton.h"
#include "TFormLogin.h"
#include "TMainControl.h"
#include "TMessageBoxSink.h"
#include "TProgramStart.h"
#include "TSysVar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

namespace {

void wait(int Ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void type(QWidget *Widget, const QString &Text)
{
    for (const QChar c : Text) {
        QKeyEvent down(QEvent::KeyPress, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &down);
        QKeyEvent up(QEvent::KeyRelease, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &up);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <login.png> <main.png> [password]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString loginShot = QString::fromLocal8Bit(argv[2]);
    const QString mainShot = QString::fromLocal8Bit(argv[3]);
    const QString password = argc > 4 ? QString::fromLocal8Bit(argv[4]) : TBuildSettings::InitialOperatorPassword();
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    SetProgramPathOverride(QDir(folder).filePath(QStringLiteral("qorvel")));
    if (!LoadSysConfig().isEmpty())
        return 1;
    SysVar.AppTitle = TProgramStart::ApplicationTitle();
    TMainControl control{QString()};

    QWidget *mainWindow = nullptr;
    {
        TFormLogin login;
        login.show();
        login.activateWindow();
        wait(1500);
        type(login.edtPassWord, password);
        wait(300);
        if (!login.grab().save(loginShot))
            return 1;
        login.btnOK->click();
        if (login.result() != QDialog::Accepted) {
            std::fprintf(stderr, "login refused: %s\n", login.labDisp->text().toUtf8().constData());
            return 1;
        }
    }
    mainWindow = TProgramStart::CreateMainWindow();
    mainWindow->show();
    wait(2000);
    bool saved = mainWindow->grab().save(mainShot);
    const QStringList frameShots = qEnvironmentVariable("QV_FRAME_SHOTS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &shot : frameShots) {
        const QString action = shot.section(QLatin1Char('='), 0, 0);
        auto *a = mainWindow->findChild<QAction *>(action);
        if (!a) {
            std::fprintf(stderr, "no action %s\n", action.toUtf8().constData());
            saved = false;
            continue;
        }
        a->trigger();
        wait(1000);
        saved = mainWindow->grab().save(shot.section(QLatin1Char('='), 1)) && saved;
    }
    delete mainWindow;
    return saved ? 0 : 1;
}
