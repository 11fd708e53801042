/*
 * Builds the unit picker window and routes its clicks into TSelectUnitChoice, which holds the
 * selection and decides whether a click closes the window. SelectUnitOrOrg copies the caller's
 * selection into that choice and calls Prepare, which sets the captions and fills the tree model
 * from the data centre. It then runs the dialog modally and copies the selection back, whatever
 * the outcome. On confirm, the view's current row is mapped back to a TreeListNode. Prepare has to
 * run before exec, because it resets Chosen and fills the tree.
 */
#include "TformSelectUnit.h"

#include "ImageStrip.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TNodeData.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

TformSelectUnit::TformSelectUnit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formSelectUnit"));
    setWindowTitle(QStringLiteral("选择单位"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1)); // 15856113
    setPalette(pal);
    resize(320, 420);

    labTitle = new QLabel(QStringLiteral("请选择单位"), this);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    // The model is parented to the dialog, so it lives as long as the window and the view that
    // shows it.
    m_tree = new TreeListModel(this);
    m_tree->setImages(LoadTreeImages());
    tvSelectUnit = new QTreeView(this);
    tvSelectUnit->setObjectName(QStringLiteral("tvSelectUnit"));
    tvSelectUnit->setModel(m_tree);
    tvSelectUnit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows cannot be edited, and a click selects a whole row, so the current index picks out a
    // node rather than one of its columns.
    tvSelectUnit->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSelectUnit->setUniformRowHeights(true);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, 确定 is also pressed by Enter in the dialog, and that press goes
    // through the same ConfirmFocused as a click.
    btnOK->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(labTitle);
    layout->addWidget(tvSelectUnit, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { ConfirmFocused(); });
    // The double-clicked index is not used: ConfirmFocused reads the view's current index instead.
    connect(tvSelectUnit, &QTreeView::doubleClicked, this, [this] { ConfirmFocused(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseClick(); });
}

TformSelectUnit::~TformSelectUnit() = default;

bool TformSelectUnit::Prepare(const QString &KindText)
{
    Choice.Chosen = false;
    setWindowTitle(TSelectUnitChoice::CaptionFor(KindText));
    labTitle->setText(TSelectUnitChoice::TitleFor(KindText));
    if (!SysVar.DataCenter)
        return false; // before the start-up made the data centre: nothing to pick from
    try {
        Choice.Prepare(*SysVar.DataCenter, *m_tree);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
        return false;
    }
    // The model is applied to the view only after a successful fill.
    m_tree->applyTo(tvSelectUnit);
    return true;
}

TreeListNode *TformSelectUnit::FocusedNode() const
{
    return m_tree->nodeOf(tvSelectUnit->currentIndex());
}

void TformSelectUnit::SetFocusedNode(TreeListNode *Node)
{
    // A null node clears the current index, so FocusedNode then reads an invalid index.
    tvSelectUnit->setCurrentIndex(Node ? m_tree->indexOf(Node) : QModelIndex());
}

void TformSelectUnit::ConfirmFocused()
{
    // Without a data centre the click does nothing and the dialog stays open.
    if (!SysVar.DataCenter)
        return;
    // Confirm returns false both when nothing is selected (after its message) and when an
    // organisation has no enclosing unit; either way the dialog stays open for another try.
    if (Choice.Confirm(*SysVar.DataCenter, FocusedNode()))
        accept();
}

void TformSelectUnit::CloseClick()
{
    Choice.Close();
    reject();
}

bool SelectUnitOrOrg(const QString &KindText, TNodeData &Selection, QWidget *Parent)
{
    TformSelectUnit form(Parent);
    form.Choice.SetSelection(Selection);
    // When Prepare fails the dialog is never shown, and Chosen stays false as Prepare left it.
    if (form.Prepare(KindText))
        form.exec();
    // The selection is copied back in every case: after a confirm, after a close, and after a
    // failed Prepare, where it returns as it went in.
    form.Choice.GetSelection(Selection);
    return form.Choice.Chosen;
}
