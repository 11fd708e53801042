/*
 * Runs the dialog for adding or editing a role and keeps the caller's roles list in step with the
 * database. ShowAddEditRole checks the mode, builds the dialog under the main window, calls
 * Prepare and runs it modally. Prepare fills the rights panel and, for an edit, copies the
 * selected row's name, memo and rights into the form. Save writes through the data centre and then
 * adds, changes or removes the matching list row. It accepts only when the write went through.
 */
#include "TformAddEditRole.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TFormMain.h"
#include "TRightsPanel.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Columns of the roles list: the name, then memo, rights text, role key.
enum Column { ColName, ColMemo, ColFunAcl, ColRoleID };

} // namespace

TformAddEditRole::TformAddEditRole(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formAddEditRole"));
    setWindowTitle(QStringLiteral("添加 角色信息"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1)); // 15856113
    setPalette(p);

    auto *info = new QGroupBox(QStringLiteral("角色信息"), this);
    info->setObjectName(QStringLiteral("gbRole"));
    editRoleName = new QLineEdit(info);
    editRoleName->setObjectName(QStringLiteral("editRoleName"));
    editRoleMemo = new QLineEdit(info);
    editRoleMemo->setObjectName(QStringLiteral("editRoleMemo"));
    auto *form = new QFormLayout(info);
    form->addRow(QStringLiteral("角色名称"), editRoleName);
    form->addRow(QStringLiteral("角色说明"), editRoleMemo);

    gbFunction = new TRightsPanel(this);

    buttonDelRole = new QPushButton(QStringLiteral("确定"), this);
    buttonDelRole->setObjectName(QStringLiteral("buttonDelRole"));
    RzBitBtn1 = new QPushButton(QStringLiteral("取消"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    buttonDelRole->setAutoDefault(false);
    RzBitBtn1->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonDelRole);
    buttons->addWidget(RzBitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(gbFunction, 1);
    layout->addLayout(buttons);
    resize(720, 520);

    connect(buttonDelRole, &QPushButton::clicked, this, [this] { Save(); });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { reject(); });
}

bool TformAddEditRole::ShowAddEditRole(int Mode, TreeListModel &Roles, TreeListNode *Selected)
{
    // An edit needs a row to work on; without one the dialog is not shown and false is returned.
    if (Mode == EditMode && !Selected)
        return false;
    TformAddEditRole form(FormMain);
    form.Prepare(Mode, Roles, Selected);
    // True only when Save accepted the dialog.
    return form.exec() == QDialog::Accepted;
}

void TformAddEditRole::Prepare(int Mode, TreeListModel &Roles, TreeListNode *Selected)
{
    FMode = Mode;
    m_roles = &Roles;
    // In add mode any Selected row is ignored, so Save never touches an existing row.
    m_selected = Mode == EditMode ? Selected : nullptr;
    setWindowTitle(Mode == EditMode ? QStringLiteral("修改 角色信息") : QStringLiteral("添加 角色信息"));
    if (FormMain)
        gbFunction->SetImages(FormMain->MenuImages());
    try {
        gbFunction->Fill();
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
    if (!m_selected)
        return;
    editRoleName->setText(m_selected->text(ColName));
    editRoleMemo->setText(m_selected->text(ColMemo));
    // Rights are ticked from the row's stored rights text, the same form of text that Save writes
    // back.
    gbFunction->Rights().Tick(m_selected->text(ColFunAcl));
}

void TformAddEditRole::Save()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc || !m_roles)
        return;
    const QString name = editRoleName->text();
    const QString memo = editRoleMemo->text();
    // The rights panel's current ticks, as the text that is stored and then put into the list.
    const QString acl = gbFunction->Rights().Text();
    // The data centre shows its own message when a write fails; the dialog stays open.
    try {
        if (FMode == AddMode) {
            // A name already in use is refused before the insert, and the dialog stays open so
            // another name can be entered.
            if (dc->RoleNameExists(name)) {
                ShowMsg(QStringLiteral("角色名称\"%1\"已经存在!").arg(name), 2);
                return;
            }
            QString roleID;
            if (!dc->InsertRole(name, memo, acl, roleID))
                return;
            // The new row's values follow the column order: name, memo, rights, then the key that
            // the insert returned.
            m_roles->addNode(nullptr, {name, memo, acl, roleID});
        } else {
            if (!m_selected)
                return;
            // The key comes from the row and cannot be edited, so the update always targets the
            // same role.
            const QString roleID = m_selected->text(ColRoleID);
            bool gone = false;
            if (!dc->UpdateRole(roleID, name, memo, acl, &gone)) {
                // A role another clerk deleted meanwhile (said so): the list drops it.
                if (gone) {
                    m_roles->removeNode(m_selected);
                    m_selected = nullptr;
                    // Closed as not saved, so the caller gets false; m_selected is cleared because
                    // its row has left the list.
                    reject();
                }
                return;
            }
            // Only the three edited columns change; the key column stays as it was.
            m_roles->setValue(m_selected, ColName, name);
            m_roles->setValue(m_selected, ColMemo, memo);
            m_roles->setValue(m_selected, ColFunAcl, acl);
        }
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
        return;
    }
    accept();
}
