// Pictures of the About box (the water moving on its picture) and of the
// password dialog (its boxes filled, masked) for the documentation; no
// database is needed. Run under xvfb-run with the program folder whose
// image/ holds the pictures:
//   about_password_screenshots <program folder> <about.png> <password.png>
#include "TSysVar.h"
#include "TformAbout.h"
#include "TformEditPwd.h"
#include "ToolWait.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <about.png> <password.png>\n", argv[0]);
        return 2;
    }
    SysVar.SysPath = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    TformAbout about;
    about.show();
    // Two drops a moment apart, so that rings of two sizes show.
    about.FlatWater.Drop(120, 90, 4, 600);
    for (int i = 0; i < 6; ++i)
        about.Tick();
    about.FlatWater.Drop(280, 150, 3, 500);
    for (int i = 0; i < 3; ++i)
        about.Tick();
    about.Timer.stop();
    wait(300);
    if (!about.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;

    TformEditPwd pwd;
    pwd.editOldPwd->setText(QStringLiteral("old-pw"));
    pwd.editNewPwd->setText(QStringLiteral("new-pw1"));
    pwd.editConfirmPwd->setText(QStringLiteral("new-pw1"));
    pwd.show();
    wait(500);
    return pwd.grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
