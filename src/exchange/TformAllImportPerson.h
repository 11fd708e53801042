#pragma once

#include "TExchangeUnitDialog.h"

class QCheckBox;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// "接收单位数据": receives unit data packages ".dps" and unit person packages
// ".dpsn" into the chosen unit, one listed file after another.
class TformAllImportPerson : public TExchangeUnitDialog
{
    Q_OBJECT

public:
    // The columns of lvFileName: the caption and status shown, the path and
    // the code ("0" waiting, "1" received, "999" failed) kept.
    enum { ColName = 0, ColStatus = 1, ColPath = 2, ColCode = 3 };

    explicit TformAllImportPerson(QWidget *parent = nullptr);
    ~TformAllImportPerson() override;

    // Creates the dialog, shows it modally and frees it; true when the last
    // file received succeeded.
    static bool ShowAllImportPerson();

    void InitDialog();
    void buttonSelectFileClick();
    void buttonCancelClick();
    void lvFileNameDblClick(QTreeWidgetItem *Item);

    static QString Filter() { return QStringLiteral("数据文件(*.dps);;数据文件(*.dpsn)"); }
    bool Received() const { return m_received; }

    QCheckBox *cbUnder = nullptr;
    QCheckBox *cbDelData = nullptr;
    QRadioButton *rbAll = nullptr;
    QRadioButton *rbSelectFile = nullptr;
    QTreeWidget *lvFileName = nullptr;

private:
    void addFile(const QString &Path);
    bool receive(const QString &Path, QString &ErrorText, bool &Stop);

    bool m_received = false;
};
