/*
 * Lays out the report preview window: a top bar of print, export, merge and exit buttons with a
 * report chooser, and a client panel where a workbook widget lies over a red caption in the same
 * grid cell. The data and the decisions sit in Steps. Each handler calls one Steps method, and
 * syncFromSteps then copies the caption, the visibilities and the chooser index back to the
 * controls. Loading waits for the first show. The destructor deletes the child widgets first
 * because they use members of Steps.
 */
#include "TFormReportPreview.h"

#include "WorkbookWidget.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Short form for UTF-8 literals, used for every caption here.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TFormReportPreview::TFormReportPreview(QWidget *parent) : QDialog(parent)
{
    // FormCreate: maximised, not merged.
    setWindowTitle(u8("表格预览"));
    setWindowState(windowState() | Qt::WindowMaximized);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Steps learns its owner window and starts unmerged before any control is built.
    Steps.Owner = this;
    Steps.Merged = false;

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 4);
    btnDelteList = new QPushButton(u8("打印"), top);
    RzBitBtn2 = new QPushButton(u8("导出到Excel"), top);
    btnMergeCell = new QPushButton(u8("合并单元格"), top);
    btnOtherInfo = new QLabel(u8("报表选择"), top);
    BevelOther = new QFrame(top);
    BevelOther->setFrameShape(QFrame::VLine);
    BevelOther->setFrameShadow(QFrame::Sunken);
    cbModuleReportInfo = new QComboBox(top);
    cbModuleReportInfo->setMinimumWidth(220);
    // The combo box shows Steps.Chooser directly, so whatever Steps puts in its list appears in
    // the box without copying.
    cbModuleReportInfo->setModel(&Steps.Chooser);
    topLayout->addWidget(btnDelteList);
    topLayout->addWidget(RzBitBtn2);
    topLayout->addWidget(btnMergeCell);
    topLayout->addWidget(BevelOther);
    topLayout->addWidget(btnOtherInfo);
    topLayout->addWidget(cbModuleReportInfo);
    topLayout->addStretch(1);
    auto *right = new QWidget(top);
    auto *rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RzBitBtn1 = new QPushButton(u8("退出"), right);
    rightLayout->addWidget(RzBitBtn1);
    topLayout->addWidget(right);

    // The client panel: its caption shows while the workbook is hidden.
    auto *client = new QFrame(this);
    client->setFrameShape(QFrame::StyledPanel);
    auto *clientLayout = new QGridLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    ClientCaption = new QLabel(u8("报表模板为空"), client);
    ClientCaption->setAlignment(Qt::AlignCenter);
    QFont captionFont = ClientCaption->font();
    captionFont.setPixelSize(16);
    ClientCaption->setFont(captionFont);
    ClientCaption->setStyleSheet(QStringLiteral("color: red;"));
    // The workbook shows the workbook held in Steps, and it goes into the same grid cell (0,0) as
    // the caption below. It covers the caption, so hiding it through CellVisible uncovers the
    // caption.
    Cell1 = new WorkbookWidget(&Steps.Cell1, client);
    clientLayout->addWidget(ClientCaption, 0, 0);
    clientLayout->addWidget(Cell1, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(client, 1);

    connect(btnDelteList, &QPushButton::clicked, this, &TFormReportPreview::btnDelteListClick);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFormReportPreview::RzBitBtn2Click);
    connect(btnMergeCell, &QPushButton::clicked, this, &TFormReportPreview::btnMergeCellClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFormReportPreview::RzBitBtn1Click);
    // Only the operator's choice loads a report, never the fill of the list.
    connect(cbModuleReportInfo, &QComboBox::activated, this, &TFormReportPreview::cbModuleReportInfoChange);

    // The first sync runs before the window is shown. Because m_shown is still false, the title is
    // replaced only if Steps already has a caption.
    syncFromSteps();
}

TFormReportPreview::~TFormReportPreview()
{
    // The workbook widget and the chooser use the workbook and the list of
    // Steps, which go before the base class deletes its children.
    delete layout();
    // Members are destroyed before the QDialog base deletes its children. Deleting the direct
    // child widgets here ensures no widget outlives the Steps data it points at.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // Cleared so that no member keeps pointing at the deleted workbook widget.
    Cell1 = nullptr;
}

void TFormReportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events repeat, for example after restoring a minimised window; m_shown limits the load
    // to the first one.
    if (!m_shown)
        FormShow();
}

void TFormReportPreview::FormShow()
{
    m_shown = true;
    Steps.Open();
    syncFromSteps();
}

void TFormReportPreview::cbModuleReportInfoChange(int Index)
{
    // The state is synced even when the choice fails, so the combo goes back to
    // Steps.ChooserIndex, and focus returns to it.
    const bool chosen = Steps.ChooseReport(Index);
    syncFromSteps();
    if (!chosen)
        cbModuleReportInfo->setFocus();
}

void TFormReportPreview::btnDelteListClick()
{
    Steps.PrintCurrent();
}

void TFormReportPreview::RzBitBtn2Click()
{
    Steps.ExportToExcel();
}

void TFormReportPreview::btnMergeCellClick()
{
    Steps.MergeCells();
}

void TFormReportPreview::RzBitBtn1Click()
{
    close();
}

void TFormReportPreview::syncFromSteps()
{
    // Before the first show an empty caption keeps the constructor's title; after it, the caption
    // in Steps always wins, even when empty.
    if (!Steps.WindowCaption.isEmpty() || m_shown)
        setWindowTitle(Steps.WindowCaption);
    Cell1->setVisible(Steps.CellVisible);
    btnMergeCell->setVisible(Steps.MergeButtonVisible);
    btnOtherInfo->setVisible(Steps.ChooserVisible);
    BevelOther->setVisible(Steps.ChooserVisible);
    cbModuleReportInfo->setVisible(Steps.ChooserVisible);
    // Set only when it differs. setCurrentIndex does not emit activated, so a sync never loads a
    // report by itself.
    if (cbModuleReportInfo->currentIndex() != Steps.ChooserIndex)
        cbModuleReportInfo->setCurrentIndex(Steps.ChooserIndex);
}
