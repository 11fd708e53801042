#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "配置": the database and reporting-server addresses of [srvconfig] in
// "config.dat". Mode 1 (start-up and login, after the SQL Server database
// could not be reached) asks the user to log in again after saving; mode 0
// (main window, online report) to try the connection.
class TformServerCfg : public QDialog
{
    Q_OBJECT
public:
    explicit TformServerCfg(QWidget *Parent = nullptr);

    // Creates the dialog, shows it modally and returns whether it saved.
    static bool ShowServerConfig(int Mode);

    // Reads the four keys with their defaults into the edits.
    void LoadFields();
    void btnSaveClick();
    void btnCloseClick();
    void btnTestClick();

    int Mode = 0;
    bool Saved = false;

    QLineEdit *editDBIP;
    QLineEdit *editDBPort;
    QLineEdit *editDataIP;
    QLineEdit *editDataPort;
    QLabel *labIP;
    QPushButton *btnTest;
    QPushButton *btnSave;
    QPushButton *btnClose;
};
