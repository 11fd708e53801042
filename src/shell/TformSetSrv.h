#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// "设置远程服务器": moves the database's data source to another server. "测试"
// writes the new server into the data source, restarts the database service
// and connects on a connection of its own; "应用" (only after a successful
// test of the server shown; an edit after the test disables it) keeps the new server, also as the host of the connection text, and
// restarts the program; "取消", and any other
// way of closing without "应用" after a test wrote the new server, puts the old
// server back (the service is not restarted again).
class TformSetSrv : public QDialog
{
    Q_OBJECT
public:
    explicit TformSetSrv(const QString &DsnName, QWidget *Parent = nullptr);

    // Creates the dialog for the data source (and service) DsnName and shows it modally.
    static void ShowSetServer(const QString &DsnName);

    void btnTestClick();
    void btnApplyClick();
    void btnCancelClick();

    // Tries the connection of the settings (ConnectionString) against Server on
    // a connection of its own, which is closed again; the error text on failure.
    static bool TestConnection(const QString &Server, QString &ErrorText);

    // The MySQL connection takes its server from the Host of the connection
    // text in "config.dat": the new server is written there, in the form
    // (hidden or plain) the text is stored in, every other item kept. The SQL
    // Server text is left alone (its address comes from [srvconfig]). False with
    // the reason when the text cannot be read or written.
    static bool WriteConnectionHost(const QString &Server, QString &ErrorText);

    QString Dsn;
    QString OldServer;
    bool Applied = false;
    bool LastTestFailed = false;
    bool ServerWritten = false;
    // The server of the last successful test, emptied by any edit of the box.
    QString TestedServer;

    // How the service is restarted and the program started again; tests replace them.
    std::function<void(const QString &Service)> RestartService;
    std::function<void()> RestartProgram;
    int ServiceTimeoutMs = 60000;

    QLabel *labOldSrv;
    QLineEdit *editSrv;
    QPushButton *btnTest;
    QPushButton *btnApply;
    QPushButton *btnCancel;

    void done(int Result) override;

private:
    // Writes OldServer back; a failure is reported.
    void RestoreOldServer();
};
