// The main block in this process: a login closed with Cancel ends the run
// normally, with the hint timings applied and no main window.

#include "DataCenterTestSupportShell.h"
#include "MessageRoutine.h"
#include "TBmpButton.h"
#include "TFormLogin.h"
#include "TFormMain.h"
#include "TProgramStart.h"
#include "SysConfig.h"
#include "TSysVar.h"
#include "TMessageBoxSink.h"
#include "TToolTipTimings.h"
#include "TestDb.h"

#include <QApplication>
#include <QDate>
#include <QEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ProgramStart, CancelledLoginEndsNormallyWithHintsAndWithoutMainWindow)
{
    qvtest::TestDb db(qvtest::TestDb::SchemaAndSeed);
    QTemporaryDir program, runtime;
    {
        QFile f(program.filePath(QStringLiteral("config.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("[sys]\nIsInited=1\nDataBaseType=0\nConnectionString=")
                 + qvtest::shellConnectionText(db.schema()) + u'\n')
                    .toUtf8());
    }
    const TSysVar saved = SysVar;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", program.filePath(QStringLiteral("cfg")).toLocal8Bit());
    qputenv("QV_PROGRAM_DIR", program.path().toLocal8Bit());

    bool sawLogin = false, sawMain = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TFormMain *>(w))
                sawMain = true;
            auto *login = qobject_cast<TFormLogin *>(w);
            if (login && login->isVisible() && login->Steps.PreChecksDone) {
                sawLogin = true;
                login->btnCancel->click();
            }
        }
    });
    closer.start(50);
    const int code = TProgramStart::Run(*qApp);
    closer.stop();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sawLogin);
    EXPECT_FALSE(sawMain);
    ASSERT_NE(TToolTipTimings::Current(), nullptr);
    EXPECT_EQ(TToolTipTimings::Current()->PauseMs, 100);
    EXPECT_EQ(TToolTipTimings::Current()->HidePauseMs, 2000);
    EXPECT_EQ(SysVar.DataCenter, nullptr); // freed at the end of the run
    EXPECT_EQ(SysVar.AppTitle, QStringLiteral("Dovrant"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Dovrant"));

    qunsetenv("QV_PROGRAM_DIR");
    SetProgramPathOverride(QString());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    SysVar = saved;
}

// The start-up titles the application without giving it a display name (Qt
// on X11 would append that to every window title), and Qt's own texts of the
// program's message boxes and edit menus are Chinese.
TEST(ProgramStart, TheApplicationIsTitledDovrantAndQtsOwnTextsAreChinese)
{
    const QString savedName = QCoreApplication::applicationName();
    ASSERT_TRUE(TProgramStart::InitApplication()) << "qtbase_zh_CN.qm is missing";
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Dovrant"));
    QCoreApplication::setApplicationName(QStringLiteral("x"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("x")); // follows the name: never set
    QCoreApplication::setApplicationName(savedName);
    EXPECT_TRUE(TProgramStart::InitApplication()); // a second call changes nothing

    TMessageBoxSink boxes;
    TMessageSink *previous = SetMessageSink(&boxes);
    QStringList buttons;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    answer.start(20);
    EXPECT_FALSE(ShowMsg(QStringLiteral("确定要退出吗"), 3));
    answer.stop();
    SetMessageSink(previous);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text().section(u'\t', 0, 0);
    EXPECT_TRUE(texts.contains(QStringLiteral("全选"))) << texts.join(u' ').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("撤消(&U)"))) << texts.join(u' ').toStdString();

    // Whatever the machine's language: Qt's widgets write dates and numbers
    // the Chinese way, and the file dialog names a folder's type in Chinese.
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 15), QLocale::LongFormat), QStringLiteral("2026年12月15日星期二"));
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 15), QLocale::ShortFormat), QStringLiteral("2026/12/15"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFileIconProvider icons;
    EXPECT_EQ(icons.type(QFileInfo(folder.path())), QStringLiteral("文件夹"));
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/"))), QStringLiteral("驱动器"));
    QLocale::setDefault(QLocale::c());
}

TEST(BmpButton, PointingMovesItOnePixelAndBack)
{
    TBmpButton button(QStringLiteral("登录"));
    button.move(10, 20);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.pos(), QPoint(11, 21));
    QApplication::sendEvent(&button, &enter); // a second enter does not move it further
    EXPECT_EQ(button.pos(), QPoint(11, 21));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.pos(), QPoint(10, 20));
}

} // namespace
