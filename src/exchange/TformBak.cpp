/*
 * The backup and restore window has one tab with a backup box and a restore box. Each box has a
 * read-only path field whose trailing button opens a chooser, and a run button. sqlServer decides
 * both the chooser and the engine. Either paths come from SelectServerPath and the run goes
 * through TSqlServerBackup with the data center and DBFolder, or paths come from the local file
 * chooser and the run goes through TBakResClass in mode 0 for backup or 1 for restore, with
 * ServiceName. Prepare must run before exec; ShowBackupRestore does this and returns Completed.
 */
#include "TformBak.h"

#include "MessageBoxes.h"
#include "MessageRoutine.h"
#include "TBakResClass.h"
#include "TBaseDataCenter.h"
#include "TExchangeFileChooser.h"
#include "TPersionInfoManager.h"
#include "TQvReportPreview.h"
#include "TSqlServerBackup.h"
#include "TSysVar.h"
#include "TformSelectPath.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The hourglass while a run blocks the window.
struct WaitCursor
{
    // Put back on any exit from the scope, including the early returns in btnBackupClick and
    // btnRestoreClick.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A box with a button at its end (the button edit).
QLineEdit *buttonEdit(QWidget *Parent, const std::function<void()> &Click)
{
    auto *edit = new QLineEdit(Parent);
    edit->setReadOnly(true);
    // The trailing action acts as the field's button. It is connected with Parent as the context,
    // so the connection ends when Parent is destroyed.
    QAction *button = edit->addAction(Parent->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    button->setText(QStringLiteral("..."));
    QObject::connect(button, &QAction::triggered, Parent, Click);
    return edit;
}

// Both choosers use this filter, for backup and for restore.
const char *const Filter = "系统数据文件(*.DBJ)";

} // namespace

// SelectServerPath starts as TformSelectPath::ShowSelectPath, and the caller can replace it before
// the path buttons are used.
TformBak::TformBak(QWidget *parent) : QDialog(parent), SelectServerPath(&TformSelectPath::ShowSelectPath)
{
    setWindowTitle(QString::fromUtf8("备份与恢复"));
    resize(520, 400);
    PageControl = new QTabWidget(this);
    auto *page = new QWidget(PageControl);
    PageControl->addTab(page, QString::fromUtf8("备份与恢复"));

    gbBackup = new QGroupBox(QString::fromUtf8("备份"), page);
    auto *backupText = new QLabel(QString::fromUtf8("该操作将备份系统中的数据库到一个文件。"), gbBackup);
    backupText->setWordWrap(true);
    // Created with the dialog as parent; backupRow's layout then moves it into gbBackup.
    editSaveFile = buttonEdit(this, [this] { editSaveFileButtonClick(); });
    btnBackup = new QPushButton(QString::fromUtf8("备份"), gbBackup);
    auto *backupRow = new QHBoxLayout;
    backupRow->addWidget(editSaveFile, 1);
    backupRow->addWidget(btnBackup);
    auto *backupLayout = new QVBoxLayout(gbBackup);
    backupLayout->addWidget(backupText);
    backupLayout->addWidget(new QLabel(QString::fromUtf8("请选择备份的目标路径:"), gbBackup));
    backupLayout->addLayout(backupRow);

    gbRestore = new QGroupBox(QString::fromUtf8("恢复"), page);
    auto *restoreText =
        new QLabel(QString::fromUtf8("从所选的备份文件中，恢复系统数据库。系统数据将回复到该文件备份时的状态。"), gbRestore);
    restoreText->setWordWrap(true);
    editSelectName = buttonEdit(this, [this] { editSelectNameButtonClick(); });
    btnRestore = new QPushButton(QString::fromUtf8("恢复"), gbRestore);
    auto *restoreRow = new QHBoxLayout;
    restoreRow->addWidget(editSelectName, 1);
    restoreRow->addWidget(btnRestore);
    auto *restoreLayout = new QVBoxLayout(gbRestore);
    restoreLayout->addWidget(restoreText);
    restoreLayout->addWidget(new QLabel(QString::fromUtf8("请选择备份文件所在路径:"), gbRestore));
    restoreLayout->addLayout(restoreRow);

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(gbBackup);
    pageLayout->addWidget(gbRestore);
    pageLayout->addStretch();

    btnClose = new QPushButton(QString::fromUtf8("关闭"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(bottom);

    connect(btnBackup, &QPushButton::clicked, this, &TformBak::btnBackupClick);
    connect(btnRestore, &QPushButton::clicked, this, &TformBak::btnRestoreClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TformBak::~TformBak() = default;

bool TformBak::ShowBackupRestore(const QString &unitID, const QString &unitName)
{
    // Parented to the active window so that it opens over it; it is freed when this call returns.
    TformBak form(QApplication::activeWindow());
    form.Prepare(unitID, unitName);
    form.exec();
    return form.Completed();
}

void TformBak::Prepare(const QString &unitID, const QString &unitName)
{
    UnitID = unitID;
    UnitName = unitName;
    // Taken at Prepare time; only the TBakResClass runs use it.
    ServiceName = SysVar.DataBaseServiceName;
    setWindowTitle(QString::fromUtf8("备份与恢复") + u'(' + Version() + u')');
}

QString TformBak::ProposedName(const QDateTime &Now)
{
    return QString::fromUtf8("备份文件文件(") + Now.toString(QStringLiteral("yyyyMMdd-hhmmss")) + u')';
}

bool TformBak::sqlServer() const
{
    // Read on each call, so both path buttons and both runs follow the current
    // SysVar.DataBaseType.
    return SysVar.DataBaseType == 2;
}

void TformBak::editSaveFileButtonClick()
{
    const QString proposed = ProposedName(QDateTime::currentDateTime());
    if (sqlServer()) {
        // SelectServerPath gets mode 1 here and mode 0 for the restore box.
        const QString path = SelectServerPath(1, proposed);
        // The server's file always gets the extension, even after a typed one.
        editSaveFile->setText(path.isEmpty() ? QString() : path + QStringLiteral(".DBJ"));
        return;
    }
    TExchangeFileChooser::Request r;
    r.StartFolder = TExchangeFileChooser::DesktopFolder();
    r.Filter = QString::fromUtf8(Filter);
    r.DefaultSuffix = QStringLiteral("DBJ");
    r.ProposedName = proposed;
    const QString path = ExchangeFileChooser().SaveFile(this, r);
    if (!path.isEmpty())
        editSaveFile->setText(path);
}

void TformBak::editSelectNameButtonClick()
{
    if (sqlServer()) {
        // The field takes whatever comes back, so a dropped server choice empties it.
        editSelectName->setText(SelectServerPath(0, QString()));
        return;
    }
    TExchangeFileChooser::Request r;
    r.StartFolder = TExchangeFileChooser::DesktopFolder();
    r.Filter = QString::fromUtf8(Filter);
    // No default suffix here: an existing archive is opened as named.
    const QString path = ExchangeFileChooser().OpenFile(this, r);
    if (!path.isEmpty())
        editSelectName->setText(path);
}

void TformBak::dropCachedMetadata()
{
    // Each cache is cleared only when its holder exists.
    if (SysVar.PersionInfoManager)
        SysVar.PersionInfoManager->ClearPages();
    if (SysVar.DataCenter)
        SysVar.DataCenter->ClearDicTextCache();
    if (ReportPreview)
        ReportPreview->ClearModules();
}

void TformBak::btnBackupClick()
{
    // Reset first, so a failed run reports false even after an earlier success in the same window.
    m_completed = false;
    if (editSaveFile->text().isEmpty()) {
        ShowMsg(QString::fromUtf8("请选择备份的目标路径!"), 2);
        editSaveFile->setFocus();
        return;
    }
    bool ok = false;
    {
        WaitCursor wait;
        if (sqlServer()) {
            QString error;
            // A missing data center counts as a failure and is shown with an empty error text.
            if (!SysVar.DataCenter
                || !TSqlServerBackup::Backup(*SysVar.DataCenter, SysVar.DBFolder, editSaveFile->text(), error)) {
                ShowMsg(QString::fromUtf8("备份数据库出错!\r\n") + error, 2);
                return;
            }
            ok = true;
        } else {
            TBakResClass bak;
            bak.SetMode(0);
            bak.ServiceName = ServiceName;
            bak.SetArchiveFile(editSaveFile->text());
            // Only Run's result counts; on false this method shows nothing and keeps the window
            // open.
            ok = bak.Run();
        }
    }
    if (!ok)
        return;
    m_completed = true;
    ShowInfoBox(QString::fromUtf8("备份完成!"));
    // Closing through accept ends exec, and ShowBackupRestore then returns true.
    accept();
}

void TformBak::btnRestoreClick()
{
    m_completed = false;
    if (editSelectName->text().isEmpty()) {
        ShowMsg(QString::fromUtf8("请选择备份文件所在路径!"), 2);
        editSelectName->setFocus();
        return;
    }
    bool ok = false;
    {
        WaitCursor wait;
        if (sqlServer()) {
            QString error;
            // A missing data center counts as a failed restore, so the caches are still dropped
            // and the message shown.
            ok = SysVar.DataCenter
                 && TSqlServerBackup::Restore(*SysVar.DataCenter, SysVar.DBFolder, editSelectName->text(), error);
            if (!ok) {
                // What the restore may have changed is read again in any case.
                dropCachedMetadata();
                ShowMsg(QString::fromUtf8("恢复数据库出错!\r\n") + error, 2);
                return;
            }
        } else {
            // A failed local restore returns below without dropping the caches, unlike a failed
            // server restore.
            TBakResClass bak;
            bak.SetMode(1);
            bak.ServiceName = ServiceName;
            bak.SetArchiveFile(editSelectName->text());
            ok = bak.Run();
        }
    }
    if (!ok)
        return;
    // The restored tables are read again when next needed.
    dropCachedMetadata();
    m_completed = true;
    ShowInfoBox(QString::fromUtf8("恢复完成!"));
    accept();
}
