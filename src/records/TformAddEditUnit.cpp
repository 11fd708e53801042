#include "TformAddEditUnit.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TCxCreateControl1.h"
#include "TFormDic.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// The dialogs' background (15856113).
const QColor kDialogColor(0xF1, 0xF1, 0xF1);

} // namespace

TformAddEditUnit::TformAddEditUnit(int Mode, const TreeListModel &Tree, TreeListNode *Node, QWidget *parent)
    : QDialog(parent), m_mode(Mode), m_node(Node)
{
    setObjectName(QStringLiteral("TformAddEditUnit"));
    setWindowTitle(Mode == 0 ? QStringLiteral("添加 单位信息") : QStringLiteral("修改 单位信息"));
    QPalette p = palette();
    p.setColor(QPalette::Window, kDialogColor);
    setPalette(p);
    setAutoFillBackground(true);
    resize(640, 400);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    MainScrollBox = new QScrollArea;
    MainScrollBox->setObjectName(QStringLiteral("MainScrollBox"));
    pcMain->addTab(MainScrollBox, QStringLiteral("单位信息"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain, 1);
    layout->addLayout(buttons);

    m_form = new TCxCreateControl1(this, MainScrollBox, QStringLiteral("all"));
    m_form->LeftColumnX = 18;
    m_form->RightColumnX = 320;
    m_form->OnDicButtonClick = [](QWidget *Sender) {
        if (auto *e = qobject_cast<TcxButtonEdit *>(Sender))
            ChooseDicItem(e->DicID(), e, SysVar.DataCenter);
    };
    // Enter moves on to the next control instead of reaching the editor.
    m_form->OnEditKeyPress = [this](QWidget *, QChar &Key) {
        if (Key == u'\r' || Key == u'\n') {
            focusNextChild();
            Key = QChar();
        }
    };
    try {
        m_form->BuildForm();
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    btnSave->setText(Mode == 0 ? QStringLiteral("添加保存") : QStringLiteral("修改保存"));
    if (Mode == 1)
        m_form->FillFromNode(Tree, Node);

    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseClick(); });
}

TformAddEditUnit::~TformAddEditUnit() = default;

void TformAddEditUnit::ShowAddEditUnit(int Mode, const TreeListModel &Tree, TreeListNode *Node, QString &Result)
{
    TformAddEditUnit form(Mode, Tree, Node);
    form.exec();
    Result = form.Result;
}

void TformAddEditUnit::SaveClick()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc || !m_node)
        return;
    if (!m_form->ValidateControls())
        return;
    QString code;
    m_form->GetFieldValue(QStringLiteral("unit_code"), code);
    const QString unitID = m_node->text(3);
    // The check and the write are one step: another clerk's save of the same
    // code waits for this one and then finds the code taken. The unit edited,
    // or the parent of a new unit, must still be there (locked in that step),
    // and a new child marks its parent in the same transaction.
    QString newID;
    const auto written = dc->WriteWithFreeUnitCode(
        code, m_mode == 0 ? QString() : unitID,
        [&] {
            if (m_mode != 0)
                return m_form->UpdateUnit(unitID);
            return m_form->InsertUnit(unitID, newID, m_node->level() + 1) && MarkParentHasChild(*dc, unitID);
        },
        {}, unitID);
    if (written == TBaseDataCenter::TCodedWrite::CodeTaken) {
        ShowMsg(QStringLiteral("单位代码已存在,请重新填写!"), 2);
        return;
    }
    if (written == TBaseDataCenter::TCodedWrite::UnitGone) {
        ShowMsg(UnitGoneMessage(m_mode, m_node->text(1)), 2);
        // The tree reads the vanished node again (it drops it).
        Result = QStringLiteral("gone");
        reject();
        return;
    }
    if (written != TBaseDataCenter::TCodedWrite::Written)
        return;
    Result = m_mode == 0 ? newID : QStringLiteral("ok");
    accept();
}

QString TformAddEditUnit::UnitGoneMessage(int Mode, const QString &NodeKind)
{
    const bool unit = NodeKind == QLatin1String("0");
    if (Mode == 0)
        return unit ? QStringLiteral("上级单位已被其他操作员删除，不能保存!")
                    : QStringLiteral("上级机构已被其他操作员删除，不能保存!");
    return unit ? QStringLiteral("该单位已被其他操作员删除，不能保存!") : QStringLiteral("该机构已被其他操作员删除，不能保存!");
}

bool TformAddEditUnit::MarkParentHasChild(TBaseDataCenter &Dc, const QString &ParentID)
{
    // In the add's transaction: a parent left unmarked would hide the new
    // node, so the add fails with it.
    if (Dc.SetUnitHasChild(ParentID, 1))
        return true;
    ShowMsg(QStringLiteral("保存数据出现错误! 详细:\r\n上级的下级标记(hasChild)未能写入，没有保存。"), 2);
    return false;
}

void TformAddEditUnit::CloseClick()
{
    Result.clear();
    reject();
}
