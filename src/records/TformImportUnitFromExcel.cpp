/*
 * Runs a three-page wizard that imports person data from one or more Excel workbooks under the
 * given unit and organisation IDs. InitWizard must run before exec (ShowImportPersonFromExcel does
 * so), because it loads the shared PersonImportConfig that the sheet-page list and the importer
 * both read. The first page picks the files and the second offers the configured sheet pages as
 * check boxes. StartImport copies the check states into the config's selected flags and drives one
 * TPersonImporter over every file (read, build SQL, write rows), while the importer's callbacks
 * feed the log list and the page progress bar. While m_importing is set, navigation, closing and
 * the template link are blocked. File choosing, log and template saving, and template opening go
 * through the ChooseFiles, ChooseSaveFile and OpenTemplate members, which the constructor sets to
 * Qt file dialogs and ShowPersonExcelModel.
 */
#include "TformImportUnitFromExcel.h"

#include "CheckedSaveFile.h"
#include "LogListFile.h"
#include "TemplateLink.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TformPersonExcelModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using PersonImport::PersonImportConfig;
using PersonImport::TImportPerson;

namespace {

// Kept as a constant because showFirstPage restores this text each time the wizard returns to the
// first page.
const QString FirstContent = QStringLiteral("请选择要导入的Excel文件(支持多选,可以选择多个Excel文件).");
// An item data role on log column 0 that records, beside the icon, whether the line succeeded.
constexpr int OkRole = Qt::UserRole + 1;

// Gives the starting folder for choosing files and the prefix of every proposed save name.
QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QLabel *boldLabel(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

TformImportUnitFromExcel::TformImportUnitFromExcel(const QString &UnitID, const QString &OrgID, QWidget *parent)
    : QDialog(parent), m_unitID(UnitID), m_orgID(OrgID)
{
    setWindowTitle(QStringLiteral("从Excel中导入信息"));
    // Both icons are fetched once and reused for each log line.
    m_okIcon = style()->standardIcon(QStyle::SP_DialogApplyButton);
    m_failIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1)); // 15856113
    setPalette(pal);
    setAutoFillBackground(true);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);

    // The white title panel.
    auto *head = new QWidget(this);
    QPalette white = head->palette();
    white.setColor(QPalette::Window, Qt::white);
    head->setPalette(white);
    head->setAutoFillBackground(true);
    auto *hh = new QHBoxLayout(head);
    auto *texts = new QVBoxLayout;
    lblTitle = boldLabel(QString(), head);
    lblContent = new QLabel(head);
    lblContent->setWordWrap(true);
    texts->addWidget(lblTitle);
    texts->addWidget(lblContent);
    hh->addLayout(texts, 1);
    auto *icon = new QLabel(head);
    icon->setPixmap(QApplication::windowIcon().pixmap(40, 40));
    hh->addWidget(icon);
    v->addWidget(head);

    // The pages are added in the order first, select, start, and navigation compares currentWidget
    // with these page pointers rather than with indexes.
    Notebook = new QStackedWidget(this);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(10, 0, 10, 0);
    inner->addWidget(Notebook, 1);
    v->addLayout(inner, 1);

    // nbFirst: the files.
    nbFirst = new QWidget(Notebook);
    nbFirst->setObjectName(QStringLiteral("nbFirst"));
    {
        auto *l = new QVBoxLayout(nbFirst);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("选择EXCEL文件"), nbFirst));
        edtFolder = new QLineEdit(nbFirst);
        // Read-only: only btnSelectClick writes the folder shown here.
        edtFolder->setReadOnly(true);
        row->addWidget(edtFolder, 1);
        btnSelect = new QToolButton(nbFirst);
        btnSelect->setText(QStringLiteral("..."));
        btnSelect->setToolTip(QStringLiteral("选择Excel文件"));
        row->addWidget(btnSelect);
        l->addLayout(row);
        lvFiles = new QTreeWidget(nbFirst);
        lvFiles->setRootIsDecorated(false);
        // The header text of this list is set in InitWizard.
        lvFiles->setColumnCount(1);
        l->addWidget(lvFiles, 1);
    }
    // nbSelect: the pages.
    nbSelect = new QWidget(Notebook);
    nbSelect->setObjectName(QStringLiteral("nbSelect"));
    {
        auto *l = new QVBoxLayout(nbSelect);
        l->addWidget(new QLabel(QStringLiteral("工作簿列表(请确认与所有的Excel文件中的工作簿名称相同)"), nbSelect));
        clbPages = new QTreeWidget(nbSelect);
        clbPages->setRootIsDecorated(false);
        clbPages->setHeaderLabels({QStringLiteral("列表信息")});
        l->addWidget(clbPages, 1);
    }
    // nbStart: the import and its log.
    nbStart = new QWidget(Notebook);
    nbStart->setObjectName(QStringLiteral("nbStart"));
    {
        auto *l = new QVBoxLayout(nbStart);
        lblFile = new QLabel(QStringLiteral("正在导入文件"), nbStart);
        l->addWidget(lblFile);
        pbFiles = new QProgressBar(nbStart);
        pbPages = new QProgressBar(nbStart);
        pbFiles->setValue(0);
        pbPages->setValue(0);
        l->addWidget(pbFiles);
        l->addWidget(pbPages);
        l->addWidget(new QLabel(QStringLiteral("导入信息:"), nbStart));
        lvLog = new QTreeWidget(nbStart);
        lvLog->setRootIsDecorated(false);
        lvLog->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("信息"), QStringLiteral("标识")});
        lvLog->setColumnWidth(0, 90);
        lvLog->setColumnWidth(1, 250);
        lvLog->setColumnWidth(2, 186);
        lvLog->setToolTip(QStringLiteral("右键保存导出日志"));
        // A custom menu makes a right click offer the save-log action connected below.
        lvLog->setContextMenuPolicy(Qt::CustomContextMenu);
        l->addWidget(lvLog, 1);
    }
    Notebook->addWidget(nbFirst);
    Notebook->addWidget(nbSelect);
    Notebook->addWidget(nbStart);

    // The template link and the buttons.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 0, 10, 0);
    lblTemplate = boldLabel(QStringLiteral("生成导入信息的Excel模板"), this);
    // The link object is parented to the label and dies with it. A click runs only while the label
    // is enabled, which StartImport turns off during an import.
    new TTemplateLink(lblTemplate, [this] { lblTemplateClick(); });
    bottom->addWidget(lblTemplate);
    bottom->addStretch();
    btnPrev = new QPushButton(QStringLiteral("上一步"), this);
    btnNext = new QPushButton(QStringLiteral("下一步"), this);
    // Next stays disabled until btnSelectClick receives at least one file.
    btnNext->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    bottom->addWidget(btnPrev);
    bottom->addWidget(btnNext);
    bottom->addWidget(btnClose);
    v->addLayout(bottom);
    resize(620, 460);

    ChooseFiles = [this](const QString &Caption, const QString &Filter, const QString &Folder) {
        return QFileDialog::getOpenFileNames(this, Caption, Folder, Filter);
    };
    ChooseSaveFile = [this](const QString &Caption, const QString &Filter, const QString &Proposed) {
        return QFileDialog::getSaveFileName(this, Caption, Proposed, Filter);
    };
    OpenTemplate = [this](const QString &FileName) { ShowPersonExcelModel(FileName, this); };

    connect(btnSelect, &QToolButton::clicked, this, &TformImportUnitFromExcel::btnSelectClick);
    connect(btnPrev, &QPushButton::clicked, this, &TformImportUnitFromExcel::btnPrevClick);
    connect(btnNext, &QPushButton::clicked, this, &TformImportUnitFromExcel::btnNextClick);
    // Close goes through the overridden reject, which does nothing while an import runs.
    connect(btnClose, &QPushButton::clicked, this, &TformImportUnitFromExcel::reject);
    connect(lvLog, &QTreeWidget::itemDoubleClicked, this, &TformImportUnitFromExcel::LogDblClick);
    // The click point arrives in viewport coordinates and is mapped to global coordinates for the
    // menu. SaveLog runs only if the save action was chosen.
    connect(lvLog, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        QMenu menu(this);
        QAction *save = menu.addAction(QStringLiteral("保存日志到(&S)..."));
        if (menu.exec(lvLog->viewport()->mapToGlobal(At)) == save)
            SaveLog();
    });
}

// Shared by InitWizard and Back. It resets Next's caption because the select page renames Next to
// "开始导入".
void TformImportUnitFromExcel::showFirstPage()
{
    lblTitle->setText(QStringLiteral("选择文件"));
    lblContent->setText(FirstContent);
    Notebook->setCurrentWidget(nbFirst);
    btnPrev->setEnabled(false);
    btnNext->setText(QStringLiteral("下一步"));
}

void TformImportUnitFromExcel::InitWizard()
{
    showFirstPage();
    lvFiles->setHeaderLabels({QStringLiteral("Excel文件")});
    lvFiles->setColumnWidth(0, 500);
    // PersonImportConfig is cleared first, so entries from an earlier load are dropped.
    PersonImportConfig.clear();
    // With no data centre or a failed load, the file button is disabled and no message is shown
    // here.
    if (!SysVar.DataCenter || !SysVar.DataCenter->LoadImportPages(PersonImportConfig)) {
        btnSelect->setEnabled(false);
        return;
    }
    // A load that succeeds but finds no pages also leaves nothing to import.
    if (PersonImportConfig.isEmpty()) {
        btnSelect->setEnabled(false);
        ShowMsg(QStringLiteral("配置信息为空!"), 2);
    }
}

void TformImportUnitFromExcel::btnSelectClick()
{
    const QStringList files = ChooseFiles(QStringLiteral("请选择Excel文件(可多选)"),
                                          QStringLiteral("Microsoft Office Excel 97-2003 工作表(*.xls);;"
                                                         "Microsoft Office Excel  2007 工作表(*.xlsx)"),
                                          desktop());
    // A cancelled choice returns no files: Next is disabled, but the earlier list and m_files stay
    // as they were.
    btnNext->setEnabled(!files.isEmpty());
    if (files.isEmpty())
        return;
    // The folder of the first file becomes m_folder, and file names in that folder are stored
    // relative to it.
    m_folder = QFileInfo(files.first()).absolutePath();
    edtFolder->setText(QDir::toNativeSeparators(m_folder));
    lvFiles->clear();
    m_files.clear();
    for (const QString &f : files) {
        // Files of another folder keep their whole path.
        const QFileInfo info(f);
        // For example, C:/a/x.xls and C:/b/y.xls give m_folder C:/a and the names "x.xls" and
        // "C:/b/y.xls". StartImport joins relative names back onto m_folder.
        const QString name = info.absolutePath() == m_folder ? info.fileName() : info.absoluteFilePath();
        m_files << name;
        new QTreeWidgetItem(lvFiles, {name});
    }
}

void TformImportUnitFromExcel::btnPrevClick()
{
    // Back works only from the select page, and never during an import.
    if (m_importing || Notebook->currentWidget() != nbSelect)
        return;
    showFirstPage();
}

void TformImportUnitFromExcel::btnNextClick()
{
    if (Notebook->currentWidget() == nbFirst) {
        if (m_files.isEmpty())
            return;
        lblTitle->setText(QStringLiteral("选择工作簿"));
        lblContent->setText(QStringLiteral("请选择Excel文件中要导入的工作簿信息."));
        Notebook->setCurrentWidget(nbSelect);
        btnPrev->setEnabled(true);
        btnNext->setText(QStringLiteral("开始导入"));
        clbPages->clear();
        // The list is rebuilt from the config with every page checked. Item i stands for config
        // entry i, which StartImport relies on.
        for (const TImportPerson &p : PersonImportConfig) {
            auto *item = new QTreeWidgetItem(clbPages, {p.pageName});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Checked);
        }
    } else if (Notebook->currentWidget() == nbSelect) {
        StartImport();
    }
}

void TformImportUnitFromExcel::StartImport()
{
    bool any = false;
    // Check states are copied by index, and a missing item counts as unchecked.
    for (int i = 0; i < PersonImportConfig.size(); ++i) {
        const QTreeWidgetItem *item = clbPages->topLevelItem(i);
        const bool on = item && item->checkState(0) == Qt::Checked;
        PersonImportConfig[i].selected = on ? 1 : 0;
        any = any || on;
    }
    // At least one page must be checked before anything starts.
    if (!any) {
        ShowMsg(QStringLiteral("请选择要导入的工作簿!"), 2);
        return;
    }
    if (!SysVar.DataCenter)
        return;
    lblTitle->setText(QStringLiteral("执行导入"));
    lblContent->setText(QStringLiteral("将Excel文件中的数据导入到数据库中,导入信息列表中显示导入状态."));
    Notebook->setCurrentWidget(nbStart);
    btnPrev->setEnabled(false);
    btnNext->setEnabled(false);
    // Every control that could leave or restart the wizard is disabled, and m_importing also makes
    // close and reject ignore requests.
    btnClose->setEnabled(false);
    lblTemplate->setEnabled(false);
    m_importing = true;

    // One importer serves all the files, and its callbacks route log lines and page progress to
    // this dialog.
    TPersonImporter importer(*SysVar.DataCenter, PersonImportConfig, m_unitID, m_orgID);
    importer.Log = [this](const TPersonImporter::LogLine &Line) { addLog(Line); };
    importer.PageProgress = [this](int Position, int Maximum) {
        // qMax keeps the range non-empty: a Maximum of 0 gives 0..1 instead of 0..0, which
        // QProgressBar would show as a busy indicator.
        pbPages->setRange(0, qMax(1, Maximum));
        pbPages->setValue(Position);
    };
    // The importer pumps events so the dialog repaints, and events are pumped again before each
    // file. Close and reject are blocked meanwhile, so these events cannot end the dialog.
    importer.ProcessMessages = [] { QCoreApplication::processEvents(); };
    pbFiles->setRange(0, qMax(1, int(m_files.size())));
    pbFiles->setValue(0);
    int taken = 0;
    for (int i = 0; i < m_files.size(); ++i) {
        QCoreApplication::processEvents();
        const QString &name = m_files.at(i);
        // Relative names are joined back onto m_folder, and absolute names are used as they are.
        const QString path = QFileInfo(name).isAbsolute() ? name : m_folder + u'/' + name;
        lblFile->setText(QStringLiteral("正在读取文件 %1 ...").arg(name));
        // The wait cursor covers only reading and SQL building, and it is restored before the rows
        // are written.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // BuildInsertSQL runs only after a successful read. A file that fails either step is not
        // counted, but the file bar still advances.
        const bool read = importer.ReadWorkbook(path) && importer.BuildInsertSQL();
        QApplication::restoreOverrideCursor();
        if (read) {
            lblFile->setText(QStringLiteral("正在导入文件 %1 ...").arg(name));
            // A file counts as taken only when WriteRows reports success.
            if (importer.WriteRows(path))
                ++taken;
        }
        pbFiles->setValue(i + 1);
    }
    importer.ClearImportData();
    const QString outcome = ImportOutcomeText(taken, int(m_files.size()));
    lblFile->setText(outcome);
    // Only Close is enabled again, since Back and Next stay disabled, so the wizard ends on this
    // page.
    m_importing = false;
    btnClose->setEnabled(true);
    ShowMsg(outcome, 2);
}

// With Taken 3 and Files 5, the text reports 3 files imported and 2 not imported; equal counts
// give the plain completion text.
QString TformImportUnitFromExcel::ImportOutcomeText(int Taken, int Files)
{
    if (Taken == Files)
        return QStringLiteral("导入完成!");
    return QStringLiteral("导入结束: %1 个文件已导入, %2 个文件未导入, 详见导入信息!").arg(Taken).arg(Files - Taken);
}

void TformImportUnitFromExcel::addLog(const TPersonImporter::LogLine &Line)
{
    // The columns follow the headers 项目, 信息 and 标识.
    auto *item = new QTreeWidgetItem(lvLog, {Line.Item, Line.Info, Line.Name});
    item->setIcon(0, Line.Ok ? m_okIcon : m_failIcon);
    item->setData(0, OkRole, Line.Ok);
    lvLog->scrollToItem(item);
}

// A double-click shows the full info text (column 1), which a narrow column may cut off.
void TformImportUnitFromExcel::LogDblClick()
{
    if (const QTreeWidgetItem *item = lvLog->currentItem())
        ShowMsg(item->text(1), 2);
}

// An empty log offers nothing to save. The proposed name carries today's date.
void TformImportUnitFromExcel::SaveLog()
{
    if (lvLog->topLevelItemCount() == 0)
        return;
    const QString proposed = desktop() + QStringLiteral("/导入日志(")
                             + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(").txt");
    const QString file = ChooseSaveFile(QStringLiteral("保存日志到"), QStringLiteral("TXT Files(*.txt)"), proposed);
    if (file.isEmpty())
        return;
    QString error;
    // The error text filled in by SaveLogListFile is shown when the save fails.
    if (!SaveLogListFile(*lvLog, file, &error)) {
        ShowMsg(QStringLiteral("保存日志失败:") + error, 1);
        return;
    }
    ShowMsg(QStringLiteral("保存完成!"), 2);
}

// The template is refused during an import, on top of the label being disabled. The proposed name
// carries a timestamp.
void TformImportUnitFromExcel::lblTemplateClick()
{
    if (m_importing)
        return;
    const QString proposed = desktop() + QStringLiteral("/人员信息模板文件(")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))
                             + QStringLiteral(").xlsx");
    QString file = ChooseSaveFile(QStringLiteral("保存人员信息模板"), QStringLiteral("Excel 2007 工作簿(*.xlsx)"),
                                  proposed);
    if (file.isEmpty())
        return;
    // Every workbook written here is Office Open XML, whatever it was called.
    const QFileInfo info(file);
    // The check ignores case: "a.xlsx" is kept, "a.xls" becomes "a.xlsx", "A.XLS" becomes
    // "A.XLSx", "a.txt" becomes "a.txt.xlsx" and "a" becomes "a.xlsx".
    if (info.suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        file = info.suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0 ? file + u'x'
                                                                                       : file + QStringLiteral(".xlsx");
    // OpenTemplate receives the final name; by default it is ShowPersonExcelModel.
    OpenTemplate(file);
}

void TformImportUnitFromExcel::closeEvent(QCloseEvent *Event)
{
    // A workbook being imported is finished first.
    if (m_importing) {
        // Ignoring the event keeps the dialog open, and a close after the import ends goes
        // through.
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

// Esc and the Close button both arrive here and are ignored while m_importing is set.
void TformImportUnitFromExcel::reject()
{
    if (m_importing)
        return;
    QDialog::reject();
}

// InitWizard loads the page configuration before exec shows the modal wizard; the wizard lives on
// the stack for the call.
void ShowImportPersonFromExcel(const QString &UnitID, const QString &OrgID, QWidget *Parent)
{
    TformImportUnitFromExcel wizard(UnitID, OrgID, Parent);
    wizard.InitWizard();
    wizard.exec();
}
