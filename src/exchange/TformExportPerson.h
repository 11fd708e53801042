#pragma once

#include "TNodeData.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TreeListModel;

// "导出信息": writes a person file ".psn" of the ticked persons (none ticked:
// all) of a unit or organisation chosen with the unit picker.
class TformExportPerson : public QDialog
{
    Q_OBJECT

public:
    // The unit picker: fills the first four members of the node data; true
    // when a choice was confirmed.
    using UnitPicker = std::function<bool(const QString &KindText, TNodeData &Selection, QWidget *Parent)>;

    explicit TformExportPerson(QWidget *parent = nullptr);
    ~TformExportPerson() override;

    static void ShowExportPerson();

    void buttonUnitClick();
    void cbAllClick();
    void buttonSelectFileClick();
    void buttonCancelClick();

    // "人员信息文件(yyyyMMdd-hhmmss)".
    static QString ProposedName(const QDateTime &Now);
    static QString Filter() { return QStringLiteral("人员信息文件(*.psn)"); }

    TreeListModel *List() const { return m_list; }

    // SelectUnitOrOrg unless replaced.
    UnitPicker SelectUnit;
    TNodeData NodeData;

    QLineEdit *editUnitName = nullptr;
    QPushButton *buttonUnit = nullptr;
    QLabel *labList = nullptr;
    QTreeView *lvInfo = nullptr;
    QCheckBox *cbAll = nullptr;
    QLineEdit *editFileName = nullptr;
    QPushButton *buttonSelectFile = nullptr;
    QPushButton *buttonCancel = nullptr; // "确定"
    QPushButton *buttonClose = nullptr;

private:
    TreeListModel *m_list = nullptr;
};
