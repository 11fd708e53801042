#pragma once

#include "TExchangeUnitDialog.h"

#include <QDateTime>

class QCheckBox;
class QComboBox;
class QStandardItemModel;
class QTreeView;

// "导出单位数据": writes the chosen unit's data package ".dps" (with its
// sub-units, incremental, for a year and periods) or its unit person package
// ".dpsn".
class TformAllExportPerson : public TExchangeUnitDialog
{
    Q_OBJECT

public:
    explicit TformAllExportPerson(QWidget *parent = nullptr);
    ~TformAllExportPerson() override;

    // Creates the dialog, shows it modally and frees it.
    static void ShowAllExportPerson();

    // The period filters, the unit tree, the years and periods; the sub-unit
    // option off when this installation keeps a single unit.
    void InitDialog();
    void buttonSelectFileClick();
    void editFileNameChange(const QString &Text);
    void buttonCancelClick();

    // editUnitName's text + "数据文件(yyyyMMdd-hhmmss)".
    static QString ProposedName(const QString &UnitText, const QDateTime &Now);
    static QString Filter() { return QStringLiteral("数据文件(*.dps);;数据文件(*.dpsn)"); }

    QComboBox *cbYear = nullptr;
    QTreeView *lvDetail = nullptr;
    QStandardItemModel *Periods = nullptr;
    QCheckBox *cbAll = nullptr;
    QCheckBox *cbEdit = nullptr;
    QLineEdit *editFileName = nullptr;
};
