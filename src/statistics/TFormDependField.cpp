/*
 * Builds the field-dependency dialog with the same upper layout as the formula editor: a
 * description label, a read-only expression box, and a field list with an add button, followed by
 * OK and close. Only OK and close are connected. Each of them records Accepted before accept or
 * reject.
 */
#include "TFormDependField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TFormDependField::TFormDependField(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("字段依赖"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    auto *tab = new QWidget;
    auto *tabLayout = new QVBoxLayout(tab);
    labDescField = new QLabel(tab);
    tabLayout->addWidget(labDescField);
    memExpress = new QPlainTextEdit(tab);
    memExpress->setReadOnly(true);
    memExpress->setFixedHeight(80);
    tabLayout->addWidget(memExpress);
    auto *fieldRow = new QHBoxLayout;
    cbFieldName = new QComboBox(tab);
    btnAddField = new QPushButton(QStringLiteral("添加字段"), tab);
    fieldRow->addWidget(cbFieldName, 1);
    fieldRow->addWidget(btnAddField);
    tabLayout->addLayout(fieldRow);
    tabs->addTab(tab, QStringLiteral("显示项公式"));
    layout->addWidget(tabs);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // None of these becomes the default button on focus, so Enter does not press a focused button.
    for (QPushButton *b : {btnAddField, btnOk, btnClose})
        b->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseClick(); });
    setFixedSize(sizeHint());
}

void TFormDependField::OkClick()
{
    // Accepted is set before accept(), so the caller sees 1 as soon as the modal run returns.
    Accepted = 1;
    accept();
}

void TFormDependField::CloseClick()
{
    Accepted = 0;
    reject();
}
