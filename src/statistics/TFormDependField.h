#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "字段依赖": shows a page item's formula beside the page's fields and
// accepts or closes. Nothing in it changes the expression, so accepting hands
// the formula back unchanged.
class TFormDependField : public QDialog
{
    Q_OBJECT

public:
    explicit TFormDependField(QWidget *parent = nullptr);

    int Accepted = 0;

    void OkClick();    // "确定"
    void CloseClick(); // "关闭"

    QLabel *labDescField = nullptr;
    QPlainTextEdit *memExpress = nullptr;
    QComboBox *cbFieldName = nullptr;
    QPushButton *btnAddField = nullptr; // no action
    QPushButton *btnOk = nullptr;
    QPushButton *btnClose = nullptr;
};
