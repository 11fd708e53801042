#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "备份与恢复": backs the whole database up into one file and restores it.
// MySQL: the folder backup of TBakResClass into a ".DBJ" file chosen on this
// machine (through the exchange dialogs' file chooser). SQL Server: the server's own BACKUP and RESTORE statements, the
// file chosen on the server's disks (TformSelectPath).
class TformBak : public QDialog
{
    Q_OBJECT

public:
    explicit TformBak(QWidget *parent = nullptr);
    ~TformBak() override;

    // Creates the window for the unit, shows it modally and frees it; true
    // when a backup or restore was completed.
    static bool ShowBackupRestore(const QString &unitID, const QString &unitName);
    // Takes the unit and the service name and puts the version into the caption.
    void Prepare(const QString &unitID, const QString &unitName);
    static QString Version() { return QStringLiteral("v6.10.1221a"); }
    // "备份文件文件(yyyyMMdd-hhmmss)".
    static QString ProposedName(const QDateTime &Now);

    void editSaveFileButtonClick();
    void editSelectNameButtonClick();
    void btnBackupClick();
    void btnRestoreClick();

    // Whether the last backup or restore was completed.
    bool Completed() const { return m_completed; }

    // Chooses a path on the SQL Server's disks (TformSelectPath::ShowSelectPath
    // unless replaced).
    std::function<QString(int Mode, const QString &DefaultName)> SelectServerPath;

    QString UnitID;
    QString UnitName;
    // Each page keeps its own file, the one its box shows: the backup writes
    // editSaveFile's file, the restore reads editSelectName's (the two
    // choosers never share a file, so that a backup never lands on the
    // archive chosen for a restore).
    QString ServiceName;

    QTabWidget *PageControl = nullptr;
    QGroupBox *gbBackup = nullptr;
    QGroupBox *gbRestore = nullptr;
    QLineEdit *editSaveFile = nullptr;
    QLineEdit *editSelectName = nullptr;
    QPushButton *btnBackup = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnClose = nullptr;

private:
    bool sqlServer() const;
    // What a restore makes stale: the person pages, report modules and
    // dictionary texts held in memory.
    static void dropCachedMetadata();

    bool m_completed = false;
};
