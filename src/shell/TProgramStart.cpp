#include "TProgramStart.h"
#include "MessageBoxes.h"

#include "ClientRequests.h"
#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TFormLogin.h"
#include "TFormMain.h"
#include "TMainControl.h"
#include "TFormDebugMsg.h"
#include "THiddenScreen.h"
#include "TMessageBoxSink.h"
#include "TSingleInstance.h"
#include "TSysVar.h"
#include "TToolTipTimings.h"
#include "TformServerCfg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

bool g_terminateRequested = false;

// The test mode's sink: every message as one line on standard error; questions answer No.
class StderrSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int Kind, const QString &ExtraText) override
    {
        std::fprintf(stderr, "message %d: %s%s\n", Kind, Text.toUtf8().constData(),
                     ExtraText.isEmpty() ? "" : (" | " + ExtraText.toUtf8()).constData());
        std::fflush(stderr);
        return false;
    }
};

// Qt's own texts that its Chinese catalogue lacks: the type names of the file
// dialog's list.
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *Context, const char *Source, const char *, int) const override
    {
        if (qstrcmp(Context, "QAbstractFileIconProvider") != 0)
            return QString();
        if (qstrcmp(Source, "Folder") == 0)
            return QStringLiteral("文件夹");
        if (qstrcmp(Source, "Drive") == 0)
            return QStringLiteral("驱动器");
        if (qstrcmp(Source, "Unknown") == 0)
            return QStringLiteral("未知");
        return QString();
    }
};

int exitAfterStartupMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QV_EXIT_AFTER_STARTUP", &ok);
    return ok ? qMax(0, ms) : -1;
}

// The exit code of a second start.
int showAlreadyRunning()
{
    const QString text = QStringLiteral("系统已经在运行");
    // On a screen nobody sees the box would wait for ever: the terminal gets
    // the text, and the start fails at once.
    if (THiddenScreen::IsHidden()) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
        return 1;
    }
    if (TProgramStart::TestExitMode()) {
        std::fprintf(stderr, "message box: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
        return 0;
    }
    ShowMessageBox(QApplication::activeWindow(), QMessageBox::Information, QStringLiteral("系统提示"), text);
    return 0;
}

} // namespace

QString TProgramStart::ApplicationTitle()
{
    return QStringLiteral("Dovrant");
}

bool TProgramStart::InitApplication()
{
    QCoreApplication::setApplicationName(ApplicationTitle());
    // Dates, numbers and names in Qt's own widgets, whatever the machine's language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    static QPointer<QTranslator> qtTexts;
    if (qtTexts)
        return true;
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new MissingQtTexts(translator));
    qtTexts = translator;
    return true;
}

bool TProgramStart::TestExitMode()
{
    return exitAfterStartupMs() >= 0;
}

bool TProgramStart::StartAgain()
{
    // The program path and "R" as separate arguments; the new instance waits
    // for this one's lock.
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("R")});
}

void TProgramStart::RequestTerminate()
{
    g_terminateRequested = true;
    QCoreApplication::exit(0);
}

bool TProgramStart::TerminateRequested()
{
    return g_terminateRequested;
}

QWidget *TProgramStart::CreateMainWindow()
{
    auto *window = new TFormMain();
    window->SetDialog(QStringLiteral("actServerCfg"), [] { return TformServerCfg::ShowServerConfig(0); });
    return window;
}

void TProgramStart::PreparedMainWindow::Discard()
{
    Said.Hold();
    Window.reset();
    Said.Drop();
}

void TProgramStart::PrepareMainWindowDuringLogin(TLoginSteps &Steps, PreparedMainWindow &Prepared)
{
    Steps.PrepareWhileChecking = [&Prepared] {
        Prepared.Said.Drop();
        Prepared.Said.Hold();
        try {
            Prepared.Window.reset(CreateMainWindow());
            if (auto *main = dynamic_cast<TFormMain *>(Prepared.Window.get()))
                main->FormShow();
        } catch (...) {
            // The login discards the window; made again after it, the
            // window shows its failure then.
            Prepared.Said.Release();
            throw;
        }
        Prepared.Said.Release();
        // A question cannot wait for the login: the window is made after it,
        // where the question is asked.
        if (Prepared.Said.QuestionRefused())
            Prepared.Discard();
    };
    Steps.DiscardPrepared = [&Prepared] { Prepared.Discard(); };
}

std::unique_ptr<QWidget> TProgramStart::ShowMainWindow(PreparedMainWindow &Prepared)
{
    std::unique_ptr<QWidget> window =
        Prepared.Window ? std::move(Prepared.Window) : std::unique_ptr<QWidget>(CreateMainWindow());
    window->show();
    Prepared.Said.Show();
    return window;
}

int TProgramStart::Run(QApplication &App)
{
    Q_UNUSED(App);
    g_terminateRequested = false;
    // 1. The application's title and Qt's texts in Chinese.
    InitApplication();
    TMessageBoxSink boxes;
    StderrSink lines;
    const int testExitMs = exitAfterStartupMs();
    TMessageSink *previousSink = SetMessageSink(testExitMs >= 0 ? static_cast<TMessageSink *>(&lines) : &boxes);
    struct SinkRestore
    {
        TMessageSink *previous;
        ~SinkRestore() { SetMessageSink(previous); }
    } sinkRestore{previousSink};
    // In debug mode the messages go to the debug message window.
    const TDebugMessageHook previousHook = SetDebugMessageHook(&TFormDebugMsg::ShowDebugMessage);
    struct HookRestore
    {
        TDebugMessageHook previous;
        ~HookRestore() { SetDebugMessageHook(previous); }
    } hookRestore{previousHook};
    // The reporting-server requests open the server settings through the shell.
    SetServerConfigOpener([](int Mode) { return TformServerCfg::ShowServerConfig(Mode); });

    const QString programDir = qEnvironmentVariable("QV_PROGRAM_DIR");
    if (!programDir.isEmpty())
        SetProgramPathOverride(QDir(programDir).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));

    // 2. Settings; a SQL Server database without a usable address ends the run
    //    after the server settings dialog.
    if (!LoadSysConfig().isEmpty()) {
        if (testExitMs < 0)
            TformServerCfg::ShowServerConfig(1);
        return 0;
    }

    // 3-4. One instance; a restart takes the lock of the instance that is ending.
    if (SysVar.AppTitle.isEmpty())
        SysVar.AppTitle = ApplicationTitle();
    const QStringList arguments = QCoreApplication::arguments();
    const QString firstArgument = arguments.size() > 1 ? arguments.at(1) : QString();
    const bool restart = firstArgument == QLatin1String("R");
    TSingleInstance instance(SysVar.AppTitle);
    // A restart waits a while for the ending instance; an instance that is
    // still there after that is running, and the restart ends as any second
    // start does, never beside it.
    if (restart ? !instance.AcquireForRestart(RestartWaitMs) : !instance.Acquire())
        return showAlreadyRunning();

    // 5. The shared objects and working folders.
    auto control = std::make_unique<TMainControl>(firstArgument);

    if (testExitMs >= 0) {
        std::printf("startup VersionType=%s restart=%d\n", SysVar.VersionType.toUtf8().constData(), restart ? 1 : 0);
        std::fflush(stdout);
        QTimer::singleShot(testExitMs, qApp, [] { QCoreApplication::exit(0); });
        // A test that needs the instance until a later step ends it with a
        // file, not with a time that a loaded machine could outlast.
        const QString endFile = qEnvironmentVariable("QV_EXIT_WHEN_FILE");
        if (!endFile.isEmpty()) {
            auto *poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, qApp, [endFile] {
                if (QFileInfo::exists(endFile))
                    QCoreApplication::exit(0);
            });
            poll->start(50);
        }
        QApplication::exec();
        return 0;
    }

    // 6. The login, modal; the main window only after OK.
    //    The main window is prepared while the password is checked and
    //    shown only after a good login.
    bool loggedIn = false;
    PreparedMainWindow prepared;
    {
        TFormLogin login;
        PrepareMainWindowDuringLogin(login.Steps, prepared);
        loggedIn = login.exec() == QDialog::Accepted;
    }
    std::unique_ptr<QWidget> mainWindow;
    if (loggedIn && !g_terminateRequested) {
        mainWindow = ShowMainWindow(prepared);
        // QV_SCREENSHOT=<file.png>: a picture of the main window shortly after
        // it is shown, then the run ends (used to check the window's look).
        const QString shot = qEnvironmentVariable("QV_SCREENSHOT");
        if (!shot.isEmpty()) {
            QWidget *window = mainWindow.get();
            QTimer::singleShot(1500, window, [window, shot] {
                window->grab().save(shot);
                QCoreApplication::exit(0);
            });
        }
    }

    // 7. Hint timings, also after a cancelled login.
    TToolTipTimings::Apply(HintPauseMs, HintHidePauseMs);

    // 8. The message loop runs only with a main window.
    if (mainWindow)
        QApplication::exec();

    // 9. The main window (with its cached frames), then the shared objects go.
    mainWindow.reset();
    prepared.Discard();
    control.reset();
    return 0;
}
