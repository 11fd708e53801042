#pragma once

#include "TNodeData.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// "导入信息": receives a person file ".psn" into a unit or organisation
// chosen with the unit picker.
class TformImportPerson : public QDialog
{
    Q_OBJECT

public:
    using UnitPicker = std::function<bool(const QString &KindText, TNodeData &Selection, QWidget *Parent)>;

    explicit TformImportPerson(QWidget *parent = nullptr);
    ~TformImportPerson() override;

    // True when the receive succeeded.
    static bool ShowImportPerson();

    void FormCreate() { m_received = false; }
    void buttonSelectFileClick();
    void buttonUnitClick();
    void buttonCancelClick();

    static QString Filter() { return QStringLiteral("人员信息文件(*.psn)"); }
    bool Received() const { return m_received; }

    // SelectUnitOrOrg unless replaced.
    UnitPicker SelectUnit;
    TNodeData NodeData;

    QLineEdit *editFileName = nullptr;
    QPushButton *buttonSelectFile = nullptr;
    QLabel *labInfo = nullptr;
    QTextEdit *reInfo = nullptr;
    QLineEdit *editUnitName = nullptr;
    QPushButton *buttonUnit = nullptr;
    QPushButton *buttonCancel = nullptr; // "确定"
    QPushButton *buttonClose = nullptr;

private:
    bool m_received = false;
};
