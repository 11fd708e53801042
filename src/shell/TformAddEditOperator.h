#pragma once

#include "TOperatorClass.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class TRightsPanel;

// "添加 操作员信息" / "修改 操作员信息": one operator with its role and its
// rights ticked in the function tree, the person pages and the other rights.
//
// A new operator is one insert. A change replaces the operator's row by a row
// with a new key in one transaction, so a failed save keeps the old operator;
// its password box starts empty and, left empty, keeps the stored password.
// A login name already in use is refused and the dialog stays open.
class TformAddEditOperator : public QDialog
{
    Q_OBJECT

public:
    explicit TformAddEditOperator(QWidget *parent = nullptr);

    // Open the dialog modally; afterwards Operator holds what was saved and
    // Result is "Save" when it was saved.
    static void ShowAddOperator(TOperatorClass &Operator, QString &Result);
    static void ShowEditOperator(TOperatorClass &Operator, QString &Result);

    // Fills the lists and shows Operator: a new one (keeps its unit) or an
    // existing one (its values, its role chosen, its rights ticked).
    // Database errors are shown; the dialog opens all the same.
    void Prepare(const TOperatorClass &Operator, bool Edit);

    // "保存" and the role choice, as the buttons and the combo run them.
    void Save();
    void ChooseRole(int Index);

    const TOperatorClass &Operator() const { return FOperator; }
    QString Result() const { return FResult; }
    bool IsEdit() const { return m_edit; }

    QLineEdit *editUserName = nullptr;
    QLineEdit *editPassWord = nullptr;
    QComboBox *cbRole = nullptr;
    QLineEdit *editMemo = nullptr;
    TRightsPanel *gbFunction = nullptr;
    QPushButton *buttonSave = nullptr;
    QPushButton *buttonClose = nullptr;

    TOperatorClass FOperator;
    QStringList FRoleIDs;
    QStringList FFunAcls;
    QString FResult;

private:
    bool m_edit = false;
};
