/*
 * Moves an ODBC data source to another database server through a test-then-apply dialog. The
 * constructor reads the data source's current server into OldServer. btnTestClick writes the typed
 * server into the data source, restarts the service of the same name through RestartService and
 * opens a throwaway connection with TestConnection; it enables "应用" only on success and records
 * the tested server. btnApplyClick writes the data source again, updates the host of the stored
 * connection text through WriteConnectionHost and runs RestartProgram. ServerWritten marks that
 * the data source holds an unapplied server, and done writes OldServer back whenever the dialog
 * closes without Applied.
 */
#include "TformSetSrv.h"

#include "CommonHelpers.h"
#include "HiddenText.h"
#include "MessageRoutine.h"
#include "ServiceController.h"
#include "SysConfig.h"
#include "TConnectionText.h"
#include "TProgramStart.h"
#include "TSysVar.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <QVBoxLayout>

TformSetSrv::TformSetSrv(const QString &DsnName, QWidget *Parent)
    : QDialog(Parent), Dsn(DsnName), labOldSrv(new QLabel(this)), editSrv(new QLineEdit(this)),
      btnTest(new QPushButton(QStringLiteral("测试"), this)), btnApply(new QPushButton(QStringLiteral("应用"), this)),
      btnCancel(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("设置远程服务器"));
    labOldSrv->setObjectName(QStringLiteral("labOldSrv"));
    editSrv->setObjectName(QStringLiteral("editSrv"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("当前服务器"), this), 0, 0);
    grid->addWidget(labOldSrv, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("服务器"), this), 1, 0);
    grid->addWidget(editSrv, 1, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnTest);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    btnApply->setEnabled(false);
    connect(btnTest, &QPushButton::clicked, this, &TformSetSrv::btnTestClick);
    connect(btnApply, &QPushButton::clicked, this, &TformSetSrv::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformSetSrv::btnCancelClick);
    // A server edited after its test is not the one tested: "应用" waits for
    // the next successful test.
    connect(editSrv, &QLineEdit::textChanged, this, [this] {
        TestedServer.clear();
        btnApply->setEnabled(false);
    });

    RestartService = [this](const QString &Service) {
        // A name the service controller refuses counts as a failed stop and
        // start; the connection test shows the outcome.
        ServiceController::Stop(Service, ServiceTimeoutMs);
        ServiceController::Start(Service, ServiceTimeoutMs);
    };
    // This starts a new instance and then asks the running one to end. btnApplyClick calls it
    // before accept.
    RestartProgram = [] {
        TProgramStart::StartAgain();
        TProgramStart::RequestTerminate();
    };

    // OldServer is read once, at construction, and is what "取消" and done write back.
    OldServer = ReadOdbcServer(Dsn);
    labOldSrv->setText(OldServer);
}

void TformSetSrv::ShowSetServer(const QString &DsnName)
{
    TformSetSrv form(DsnName);
    form.exec();
}

bool TformSetSrv::TestConnection(const QString &Server, QString &ErrorText)
{
    ErrorText.clear();
    TConnectionText text;
    // The test reuses every setting of the current connection text except the server. A text that
    // cannot be parsed fails with Parse's reason, and no connection is made.
    if (!TConnectionText::Parse(SysVar.ConnectionString, &text, &ErrorText))
        return false;
    // A fresh name on every call keeps the test from replacing or sharing any other registered
    // connection.
    const QString name = QStringLiteral("qv_settest_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The inner block destroys db before removeDatabase runs, because removeDatabase expects
        // no QSqlDatabase handle to the connection to be alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(text.Driver, name);
        // For ODBC the server goes into Host and the whole ODBC connection string is rebuilt.
        // Other drivers get host, port, database and credentials separately.
        if (text.Driver == QLatin1String("QODBC")) {
            text.Host = Server;
            db.setDatabaseName(text.OdbcConnectionString());
        } else {
            db.setHostName(Server);
            // A port of 0 or less falls back to 3306.
            db.setPort(text.Port > 0 ? text.Port : 3306);
            db.setDatabaseName(text.Database);
            db.setUserName(text.User);
            db.setPassword(text.Password);
            // The test names a server: a socket of the old one must not answer for it.
            QStringList options;
            for (const QString &o : text.Options.split(u';', Qt::SkipEmptyParts)) {
                if (!o.trimmed().startsWith(QLatin1String("UNIX_SOCKET"), Qt::CaseInsensitive))
                    options << o.trimmed();
            }
            // A 10-second connect timeout is added unless the text already sets one, so an
            // unreachable server fails the test within a bounded wait.
            if (!text.Options.contains(QLatin1String("MYSQL_OPT_CONNECT_TIMEOUT"), Qt::CaseInsensitive))
                options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
            db.setConnectOptions(options.join(u';'));
        }
        // isValid is false when the driver could not be loaded, and in that case open is never
        // tried.
        if (!db.isValid())
            ErrorText = QStringLiteral("the database driver %1 is not available").arg(text.Driver);
        else if (db.open())
            ok = true;
        else
            ErrorText = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool TformSetSrv::WriteConnectionHost(const QString &Server, QString &ErrorText)
{
    ErrorText.clear();
    const QString key = QStringLiteral("ConnectionString");
    const QString stored = ReadConfigString(QStringLiteral("sys"), key, QString());
    const QString plain = DecryptText(stored);
    // If decryption leaves the text unchanged it is treated as stored in plain form, and the
    // changed text is written back plain; otherwise it is encrypted again.
    const bool hidden = plain != stored;
    TConnectionText parsed;
    if (!TConnectionText::Parse(plain, &parsed, &ErrorText))
        return false;
    // An ODBC text counts as success without any write.
    if (parsed.Driver == QLatin1String("QODBC"))
        return true;
    QString changed;
    if (!TConnectionText::ReplaceHost(plain, Server, &changed, &ErrorText))
        return false;
    if (!WriteConfigString(QStringLiteral("sys"), key, hidden ? EncryptText(changed) : changed, &ErrorText))
        return false;
    // SysVar keeps the plain text, which is the form TestConnection parses.
    SysVar.ConnectionString = changed;
    return true;
}

void TformSetSrv::btnTestClick()
{
    // The text is not trimmed, so an entry with blanks is written and tested as typed.
    const QString server = editSrv->text();
    if (server.isEmpty()) {
        ShowMsg(QStringLiteral("请输入服务器信息!"), 2);
        editSrv->setFocus();
        return;
    }
    QString writeError;
    // A failed write leaves ServerWritten as it was and keeps "应用" disabled.
    if (!WriteOdbcServer(Dsn, server, &writeError)) {
        // The data source still names its old server: there is nothing to test.
        LastTestFailed = true;
        ShowMsg(QStringLiteral("连接失败!\r\n") + writeError, 1);
        editSrv->setFocus();
        editSrv->selectAll();
        btnApply->setEnabled(false);
        return;
    }
    // The wait cursor covers both the service restart and the connection attempt.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // This is set before the restart, so any later close without "应用" puts OldServer back even
    // when the test fails.
    ServerWritten = true;
    if (RestartService)
        RestartService(Dsn);
    QString error;
    const bool ok = TestConnection(server, error);
    QApplication::restoreOverrideCursor();
    LastTestFailed = !ok;
    if (ok) {
        // btnApplyClick compares the box with TestedServer.
        TestedServer = server;
        ShowMsg(QStringLiteral("连接成功!"), 2);
        btnApply->setEnabled(true);
    } else {
        ShowMsg(QStringLiteral("连接失败!\r\n") + error, 1);
        editSrv->setFocus();
        editSrv->selectAll();
        btnApply->setEnabled(false);
    }
}

void TformSetSrv::btnApplyClick()
{
    // Reached only after a successful test of the server shown ("应用" is
    // disabled otherwise).
    if (!btnApply->isEnabled() || TestedServer.isEmpty() || editSrv->text() != TestedServer)
        return;
    const QString server = editSrv->text();
    if (server.isEmpty()) {
        ShowMsg(QStringLiteral("请输入服务器信息!"), 2);
        editSrv->setFocus();
        return;
    }
    QString error;
    // Each failure below returns with the dialog open and Applied still false, so closing the
    // dialog afterwards lets done put OldServer back.
    if (!WriteOdbcServer(Dsn, server, &error)) {
        // No restart onto a data source that does not name the new server.
        ShowMsg(QStringLiteral("数据源保存失败：") + error, 1);
        return;
    }
    if (!WriteConnectionHost(server, error)) {
        // The restart would connect to the old server: nothing is applied.
        ShowMsg(QStringLiteral("配置保存失败：") + error, 1);
        return;
    }
    // Applied is set before RestartProgram and accept, so done keeps the new server.
    Applied = true;
    if (RestartProgram)
        RestartProgram();
    accept();
}

void TformSetSrv::btnCancelClick()
{
    // On success RestoreOldServer clears ServerWritten, so the done call that reject makes does
    // not write again. After a failure, done tries the write once more.
    RestoreOldServer();
    reject();
}

void TformSetSrv::done(int Result)
{
    // Closed without "应用" after a test wrote the new server: the data source
    // gets its old server back, as "取消" does.
    if (!Applied && ServerWritten)
        RestoreOldServer();
    QDialog::done(Result);
}

void TformSetSrv::RestoreOldServer()
{
    QString error;
    // If the write fails, ServerWritten stays true.
    if (WriteOdbcServer(Dsn, OldServer, &error))
        ServerWritten = false;
    else
        ShowMsg(QStringLiteral("数据源保存失败：") + error, 1);
}
