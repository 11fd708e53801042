/*
 * Builds and drives the report-structure dialog. Its one page holds an export group and an import
 * group, each made of a read-only path edit, a browse button and a run button, with a progress
 * bar, a repair link and a close button below. FormShow runs on the first show that the program
 * requests; it keeps only the group for Mode and stretches it over the whole group area. The
 * browse buttons set FileName through the exchange file chooser. Export, import and repair each
 * hand FileName and the bar to a TConfigPackage over SysVar.DataCenter under a wait cursor, and a
 * database error is shown in place of the result.
 */
#include "TFormIEPersonReport.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TConfigPackage.h"
#include "TExchangeFileChooser.h"
#include "TExchangeWaitCursor.h"
#include "TPartProgressBar.h"
#include "TPersionInfoManager.h"
#include "TSysVar.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// This is the area both groups share. The constructor stacks them at height 140, and FormShow
// gives the group it keeps the full height of 290.
constexpr int GroupLeft = 7;
constexpr int GroupTop = 7;
constexpr int GroupWidth = 446;
constexpr int GroupHeight = 290;

// Builds a titled group with the path row on top and the run button aligned right below it, and
// hands the created widgets back through the reference arguments. Every widget is parented to the
// box, and the box to Page.
QGroupBox *fileGroup(const QString &Title, QWidget *Page, QLineEdit *&Edit, QPushButton *&Browse,
                     QPushButton *&Run, const QString &RunText)
{
    auto *box = new QGroupBox(Title, Page);
    Edit = new QLineEdit(box);
    Edit->setReadOnly(true);
    Browse = new QPushButton(QStringLiteral("..."), box);
    Browse->setFixedWidth(32);
    Run = new QPushButton(RunText, box);
    auto *row = new QHBoxLayout;
    row->addWidget(Edit);
    row->addWidget(Browse);
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(row);
    auto *runRow = new QHBoxLayout;
    runRow->addStretch();
    runRow->addWidget(Run);
    layout->addLayout(runRow);
    layout->addStretch();
    return box;
}

} // namespace

TFormIEPersonReport::TFormIEPersonReport(int Mode_, QWidget *parent) : QDialog(parent), Mode(Mode_)
{
    resize(480, 420);
    PageControl = new QTabWidget(this);
    auto *page = new QWidget;
    PageControl->addTab(page, QStringLiteral("报表结构"));
    gbExport = fileGroup(QStringLiteral("导出"), page, editSaveFile, editSaveFileButton, btnBK, QStringLiteral("导出"));
    gbImport =
        fileGroup(QStringLiteral("导入"), page, editSelectName, editSelectNameButton, BtnRE, QStringLiteral("导入"));
    editSaveFile->setObjectName(QStringLiteral("editSaveFile"));
    editSelectName->setObjectName(QStringLiteral("editSelectName"));
    btnBK->setObjectName(QStringLiteral("btnBK"));
    BtnRE->setObjectName(QStringLiteral("BtnRE"));
    gbExport->setGeometry(GroupLeft, GroupTop, GroupWidth, 140);
    // The groups start stacked: import begins at 7 + 147 = 154, which leaves a 7-pixel gap below
    // export's 140.
    gbImport->setGeometry(GroupLeft, GroupTop + 147, GroupWidth, 140);

    pbIEData = new TPartProgressBar(this);
    pbIEData->setObjectName(QStringLiteral("pbIEData"));
    // The href is never read, so activating the link always runs the repair.
    RzURLLabel1 = new QLabel(QStringLiteral("<a href=\"repair\">修复数据库</a>"), this);
    RzURLLabel1->setObjectName(QStringLiteral("RzURLLabel1"));
    FlatSpeedButton5 = new QPushButton(QStringLiteral("关闭"), this);
    FlatSpeedButton5->setObjectName(QStringLiteral("FlatSpeedButton5"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(RzURLLabel1);
    bottom->addStretch();
    bottom->addWidget(FlatSpeedButton5);
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl, 1);
    main->addWidget(pbIEData);
    main->addLayout(bottom);

    connect(editSaveFileButton, &QPushButton::clicked, this, &TFormIEPersonReport::editSaveFileButtonClick);
    connect(editSelectNameButton, &QPushButton::clicked, this, &TFormIEPersonReport::editSelectNameButtonClick);
    connect(btnBK, &QPushButton::clicked, this, &TFormIEPersonReport::btnBKClick);
    connect(BtnRE, &QPushButton::clicked, this, &TFormIEPersonReport::BtnREClick);
    // The lambda drops the link text that linkActivated passes, because RzURLLabel1Click takes no
    // argument.
    connect(RzURLLabel1, &QLabel::linkActivated, this, [this] { RzURLLabel1Click(); });
    connect(FlatSpeedButton5, &QPushButton::clicked, this, &QDialog::reject);
}

TFormIEPersonReport::~TFormIEPersonReport() = default;

void TFormIEPersonReport::ShowIEPersonReport(int Mode)
{
    // The dialog is modal and lives on the stack, so it is destroyed when exec returns.
    TFormIEPersonReport form(Mode);
    form.exec();
}

void TFormIEPersonReport::showEvent(QShowEvent *Event)
{
    // Shows that come from the window system are spontaneous, such as restoring a minimized
    // window; they do not reset the bar or the groups.
    if (!Event->spontaneous())
        FormShow();
    QDialog::showEvent(Event);
}

void TFormIEPersonReport::FormShow()
{
    pbIEData->Start(10, 0, 0);
    if (Mode == 1) {
        setWindowTitle(QStringLiteral("导入报表结构"));
        gbExport->hide();
        gbImport->show();
        gbImport->setGeometry(GroupLeft, GroupTop, GroupWidth, GroupHeight);
    } else {
        setWindowTitle(QStringLiteral("导出报表结构"));
        gbImport->hide();
        gbExport->show();
        gbExport->setGeometry(GroupLeft, GroupTop, GroupWidth, GroupHeight);
    }
}

QString TFormIEPersonReport::ProposedName(const QDateTime &Now)
{
    // The time uses hyphens because a colon is not allowed in a Windows file name.
    return QStringLiteral("人员信息表结构(") + Now.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + u')';
}

void TFormIEPersonReport::editSaveFileButtonClick()
{
    TExchangeFileChooser::Request r;
    r.StartFolder = TExchangeFileChooser::DesktopFolder();
    r.Filter = Filter();
    // QFileDialog appends this suffix only when the typed name has none.
    r.DefaultSuffix = QStringLiteral("PRP");
    r.ProposedName = ProposedName(QDateTime::currentDateTime());
    const QString path = ExchangeFileChooser().SaveFile(this, r);
    // On cancel, the earlier FileName and edit text stay as they were.
    if (path.isEmpty())
        return;
    FileName = path;
    editSaveFile->setText(path);
}

void TFormIEPersonReport::editSelectNameButtonClick()
{
    TExchangeFileChooser::Request r;
    r.StartFolder = TExchangeFileChooser::DesktopFolder();
    r.Filter = Filter();
    r.DefaultSuffix = QStringLiteral("PRP");
    // There is no proposed name here; ExistingFile mode in the chooser accepts only a file that
    // exists.
    const QString path = ExchangeFileChooser().OpenFile(this, r);
    if (path.isEmpty())
        return;
    FileName = path;
    editSelectName->setText(path);
}

void TFormIEPersonReport::btnBKClick()
{
    // The old file stays until the new one is complete: the pack replaces it
    // only after a successful export.
    if (!FileName.isEmpty() && QFileInfo::exists(FileName)
        && !ShowMsg(FileName + QStringLiteral(" 文件已经存在确定要覆盖吗"), 3))
        return;
    // A path typed with only spaces counts as empty, although the edit is read-only and normally
    // set only by the browse button.
    if (editSaveFile->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请选择导出的目标路径!"), 2);
        editSaveFile->setFocus();
        return;
    }
    // Without a data center nothing happens and no message is shown.
    if (!SysVar.DataCenter)
        return;
    bool ok = false;
    try {
        // Declared inside the try, so the cursor is restored before any error message is shown.
        TExchangeWaitCursor wait;
        ok = TConfigPackage(*SysVar.DataCenter).ExportConfigPackage(FileName, pbIEData);
    } catch (const EDatabaseError &e) {
        ShowMsg(e.Message, 1);
        return;
    }
    // A false result without an exception shows nothing here.
    if (ok)
        ShowMsg(QStringLiteral("结构导出成功"), 2);
}

void TFormIEPersonReport::BtnREClick()
{
    if (editSelectName->text().isEmpty()) {
        ShowMsg(QStringLiteral("请选择导入文件所在路径!"), 2);
        editSelectName->setFocus();
        return;
    }
    if (!SysVar.DataCenter)
        return;
    bool ok = false;
    try {
        TExchangeWaitCursor wait;
        // The last argument is 0 for an import; the repair link makes the same call with 1.
        ok = TConfigPackage(*SysVar.DataCenter).ImportConfigPackage(FileName, pbIEData, 0);
    } catch (const EDatabaseError &e) {
        ShowMsg(e.Message, 1);
        return;
    }
    // After a failed import the person editor's pages are kept as they were.
    if (!ok)
        return;
    // The next entry into the person editor loads the new pages.
    if (SysVar.PersionInfoManager)
        SysVar.PersionInfoManager->ClearPages();
    ShowMsg(QStringLiteral("结构导入成功"), 2);
}

void TFormIEPersonReport::RzURLLabel1Click()
{
    // ShowMsg with kind 3 returns the operator's answer, so declining the question or having no
    // data center stops the repair.
    if (!ShowMsg(FileName + QStringLiteral("确定执行数据库修复功能吗"), 3) || !SysVar.DataCenter)
        return;
    bool ok = false;
    try {
        TExchangeWaitCursor wait;
        ok = TConfigPackage(*SysVar.DataCenter).ImportConfigPackage(FileName, pbIEData, 1);
    } catch (const EDatabaseError &e) {
        ShowMsg(e.Message, 1);
        return;
    }
    if (ok)
        ShowMsg(QStringLiteral("数据库修复成功"), 2);
}
