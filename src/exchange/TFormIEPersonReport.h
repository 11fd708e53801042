#pragma once

#include <QDateTime>
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TPartProgressBar;

// "导出报表结构" (Mode 0) and "导入报表结构" (Mode 1): writes and reads the
// table-structure file ".PRP", and repairs the database from the local
// metadata.
class TFormIEPersonReport : public QDialog
{
    Q_OBJECT

public:
    explicit TFormIEPersonReport(int Mode, QWidget *parent = nullptr);
    ~TFormIEPersonReport() override;

    static void ShowIEPersonReport(int Mode);

    // Caption, the group of the mode and the bar at 10 parts, none completed.
    void FormShow();
    void editSaveFileButtonClick();
    void editSelectNameButtonClick();
    void btnBKClick();
    void BtnREClick();
    void RzURLLabel1Click();

    // "人员信息表结构(yyyy-MM-dd hh-mm-ss)".
    static QString ProposedName(const QDateTime &Now);
    static QString Filter() { return QStringLiteral("系统数据文件(*.PRP)"); }

    int Mode = 0;
    QString FileName;

    QTabWidget *PageControl = nullptr;
    QGroupBox *gbExport = nullptr;
    QLineEdit *editSaveFile = nullptr;
    QPushButton *editSaveFileButton = nullptr;
    QPushButton *btnBK = nullptr;
    QGroupBox *gbImport = nullptr;
    QLineEdit *editSelectName = nullptr;
    QPushButton *editSelectNameButton = nullptr;
    QPushButton *BtnRE = nullptr;
    TPartProgressBar *pbIEData = nullptr;
    QLabel *RzURLLabel1 = nullptr;
    QPushButton *FlatSpeedButton5 = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
};
