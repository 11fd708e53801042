#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "公式编辑": builds the display formula of one page item from buttons and
// field references ("[" caption "]"), so that no formula is typed by hand.
// The caller fills cbFieldName, sets labDescField and memExpress, shows it
// modally and takes the trimmed expression when Accepted is 1.
class TFormBackConfigCalculate : public QDialog
{
    Q_OBJECT

public:
    explicit TFormBackConfigCalculate(QWidget *parent = nullptr);

    int Accepted = 0;

    // The expression without its last element: a whole field reference when
    // it ends in "]" after a "[", nothing when it ends in "]" without one,
    // else its last character (a character outside the BMP counts as one).
    static QString RemoveLastElement(const QString &Expression);

    void AppendText(const QString &Text);
    void AddFieldClick();  // "添加字段"
    void BackClick();      // "后退"
    void ClearClick();     // "清空"
    void CheckClick();     // "语法检查": no behaviour
    void OkClick();        // "确定"
    void CloseClick();     // "关闭"

    QLabel *labDescField = nullptr;
    QPlainTextEdit *memExpress = nullptr;
    QComboBox *cbFieldName = nullptr;
    // The seventeen buttons in caption order: + - * / ( ) 0 ... 9 .
    QList<QPushButton *> ExpressionButtons;
    QPushButton *btnBackArrow = nullptr; // "<-", hidden, no action
    QPushButton *btnAddField = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnCheck = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnClose = nullptr;
};
