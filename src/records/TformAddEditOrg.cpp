/*
 * Shows a modal dialog for the code and name of an organisation: in Mode 0 it adds one below a
 * tree node, and in Mode 1 it edits the node's own row. The constructor builds a one-tab form and,
 * when modifying, fills it from the tree's "unit_code" and "unit_name" columns. SaveClick first
 * checks that both fields are filled and that each value fits its org_unit column. It then hands
 * an insert or an update to WriteWithFreeUnitCode, whose outcome decides whether the dialog stays
 * open, is rejected as "gone", or is accepted. ShowAddEditOrg reads Result once exec returns.
 */
#include "TformAddEditOrg.h"

#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TformAddEditUnit.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

const QColor kDialogColor(0xF1, 0xF1, 0xF1);

// Places a red asterisk in the third grid column beside each required field; the WindowText colour
// is what a QLabel paints its text with.
QLabel *requiredMark(QWidget *Parent)
{
    auto *mark = new QLabel(QStringLiteral("*"), Parent);
    QPalette p = mark->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    mark->setPalette(p);
    return mark;
}

// Finds the column by its caption. A caption that is not a column (index below 0) or a null Node
// gives an empty string, so the edit is left blank.
QString nodeColumn(const TreeListModel &Tree, const TreeListNode *Node, const char *Caption)
{
    const int c = Tree.columnIndex(QString::fromUtf8(Caption));
    return c >= 0 && Node ? Node->text(c) : QString();
}

} // namespace

TformAddEditOrg::TformAddEditOrg(int Mode, const TreeListModel &Tree, TreeListNode *Node, QWidget *parent)
    : QDialog(parent), m_mode(Mode), m_node(Node)
{
    setObjectName(QStringLiteral("TformAddEditOrg"));
    setWindowTitle(Mode == 0 ? QStringLiteral("添加 机构信息") : QStringLiteral("修改 机构信息"));
    QPalette p = palette();
    p.setColor(QPalette::Window, kDialogColor);
    setPalette(p);
    setAutoFillBackground(true);
    resize(400, 200);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    auto *page = new QWidget;
    pcMain->addTab(page, QStringLiteral("机构信息"));
    editOrgCode = new QLineEdit(page);
    editOrgCode->setObjectName(QStringLiteral("editOrgCode"));
    editOrgName = new QLineEdit(page);
    editOrgName->setObjectName(QStringLiteral("editOrgName"));
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("机构代码"), page), 0, 0);
    grid->addWidget(editOrgCode, 0, 1);
    grid->addWidget(requiredMark(page), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("机构名称"), page), 1, 0);
    grid->addWidget(editOrgName, 1, 1);
    grid->addWidget(requiredMark(page), 1, 2);
    grid->setRowStretch(2, 1);

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Neither button becomes the dialog's default, so Enter in a line edit clicks neither.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain, 1);
    layout->addLayout(buttons);

    // Result starts empty, so a dialog closed by Esc or the title bar returns an empty Result.
    Result.clear();
    btnSave->setText(Mode == 0 ? QStringLiteral("添加保存") : QStringLiteral("修改保存"));
    // Only a modify is prefilled; an add starts with both edits blank.
    if (Mode == 1) {
        editOrgCode->setText(nodeColumn(Tree, Node, "unit_code"));
        editOrgName->setText(nodeColumn(Tree, Node, "unit_name"));
    }
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// The dialog lives on the stack, and its Result is copied after exec returns, before the dialog is
// destroyed.
void TformAddEditOrg::ShowAddEditOrg(int Mode, const TreeListModel &Tree, TreeListNode *Node, QString &Result)
{
    TformAddEditOrg form(Mode, Tree, Node);
    form.exec();
    Result = form.Result;
}

void TformAddEditOrg::SaveClick()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    // Without a data centre or a node the click does nothing, and the dialog stays open.
    if (!dc || !m_node)
        return;
    const QString code = editOrgCode->text();
    const QString name = editOrgName->text();
    // The code is checked before the name, and the first empty field gets the focus.
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("\"机构代码\"是必填项目!"), 2);
        editOrgCode->setFocus();
        return;
    }
    if (name.isEmpty()) {
        ShowMsg(QStringLiteral("\"机构名称\"是必填项目!"), 2);
        editOrgName->setFocus();
        return;
    }
    // Against the columns as the server holds them: never cut without a word.
    try {
        // Pairs each edit with its org_unit column and caption. A non-empty refusal from
        // ValueRefusal stops the save at the first offending field.
        const struct
        {
            QLineEdit *Edit;
            const char *Field;
            QString Caption;
        } typed[] = {{editOrgCode, "unit_code", QStringLiteral("机构代码")},
                     {editOrgName, "unit_name", QStringLiteral("机构名称")}};
        for (const auto &t : typed) {
            const QString refusal =
                dc->ValueRefusal(QStringLiteral("org_unit"), QString::fromLatin1(t.Field), t.Edit->text(), t.Caption);
            if (!refusal.isEmpty()) {
                ShowMsg(refusal, 2);
                t.Edit->setFocus();
                return;
            }
        }
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("保存数据出现错误! 详细:\r\n") + DataCenterSql::ErrorText(e), 2);
        return;
    }
    // Column 3 of the node is used as the parent ID for an add and as the row key for a modify.
    const QString unitID = m_node->text(3);
    // The check and the write are one step (see TformAddEditUnit).
    const QString newID = m_mode == 0 ? NewGuidText() : QString();
    // The node edited, or the parent of a new organisation, must still be
    // there (locked in that step); a new child marks its parent with it.
    const auto written = dc->WriteWithFreeUnitCode(
        code, m_mode == 0 ? QString() : unitID,
        [&] {
            // The add inserts the node's ID as Parent_ID, one level below the node (a node at
            // level 2 gives FLevel 3), with hasChild 0. The parent is marked only after the insert
            // succeeds, and a false from either step fails the write.
            if (m_mode == 0) {
                // A new organisation has no children and was never sent.
                return dc->ExecSaveSqlInTrans(
                           QStringLiteral("INSERT INTO org_unit (unit_name, unit_code, Parent_ID, systype, "
                                          "flag, flag1, hasChild, Unit_ID, FLevel, cdate) "
                                          "VALUES(?, ?, ?, '1', 0, 0, 0, ?, ?, ?)"),
                           {name, code, unitID, newID, m_node->level() + 1, QDateTime::currentDateTime()})
                       && TformAddEditUnit::MarkParentHasChild(*dc, unitID);
            }
            // The modify rewrites the name and code, resets flag to 0, and keys the row on the
            // node's ID.
            return dc->ExecSaveSqlInTrans(
                QStringLiteral("UPDATE org_unit SET unit_name=?, unit_code=?, flag = 0 where UNIT_ID = ?"),
                {name, code, unitID});
        },
        {}, unitID);
    // The code belongs to another unit or organisation, so the dialog stays open with the focus on
    // the code.
    if (written == TBaseDataCenter::TCodedWrite::CodeTaken) {
        ShowMsg(QStringLiteral("机构代码已存在,请重新填写!"), 2);
        editOrgCode->setFocus();
        return;
    }
    // The node's column 1 is passed as the NodeKind that picks the unit or organisation wording.
    // "gone" tells the caller to read the node again.
    if (written == TBaseDataCenter::TCodedWrite::UnitGone) {
        ShowMsg(TformAddEditUnit::UnitGoneMessage(m_mode, m_node->text(1)), 2);
        Result = QStringLiteral("gone");
        reject();
        return;
    }
    // Any other outcome leaves the dialog open without a message here.
    if (written != TBaseDataCenter::TCodedWrite::Written)
        return;
    // An add returns the ID generated before the write, and a modify returns "ok".
    Result = m_mode == 0 ? newID : QStringLiteral("ok");
    accept();
}

// Clearing Result makes the caller see that nothing was saved.
void TformAddEditOrg::CloseClick()
{
    Result.clear();
    reject();
}
