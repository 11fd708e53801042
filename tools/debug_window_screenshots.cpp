// Pictures of the debug message window for the documentation: the compact
// message window showing a message, and the console after a login with the
// variables and the result of a statement. Run under xvfb-run with a program
// folder whose config.dat reaches a database:
//   debug_window_screenshots <program folder> <message.png> <console.png> [password]
#include "ToolSession.h"
#include "TBuildSettings.h"
#include "TFormDebugMsg.h"
#include "TMessageBoxSink.h"
#include "TUserCenter.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <message.png> <console.png> [password]\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    SysVar.VersionType = QStringLiteral("0"); // the statement recorder on
    if (!LoginAsAdmin(argc > 4 ? QString::fromLocal8Bit(argv[4]) : TBuildSettings::InitialOperatorPassword()))
        return 1;

    TFormDebugMsg message;
    message.MemoMsg->setPlainText(TMessageBoxSink::DebugMemoText(QStringLiteral("保存完成!"), QString()));
    message.show();
    wait(500);
    const bool first = message.grab().save(QString::fromLocal8Bit(argv[2]));
    message.close();

    TFormDebugMsg console;
    console.MemoMsg->setPlainText(QStringLiteral("调试信息："));
    console.setWindowTitle(QStringLiteral("调试窗口"));
    console.resize(843, 603);
    console.show();
    console.MainTreeView->expandAll();
    console.MemoSql->setPlainText(QStringLiteral("select unit_code, unit_name, sysType, Parent_ID from org_unit"));
    console.RunStatement();
    wait(800);
    const bool second = console.grab().save(QString::fromLocal8Bit(argv[3]));
    return first && second ? 0 : 1;
}
