/*
 * Builds the modal formula editor. It has a read-only expression box, a keypad of operator,
 * bracket, digit and point buttons, a field list whose choice is appended as "[" caption "]", and
 * back, clear and check buttons. Every change to the expression goes through AppendText, BackClick
 * or ClearClick. The first two rewrite the whole text and put the cursor at its end. BackClick
 * relies on RemoveLastElement so that a field reference goes as one piece. OkClick and CloseClick
 * set Accepted before closing, and the caller reads it after the modal run.
 */
#include "TFormBackConfigCalculate.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Makes one keypad button: flat, with a bold blue caption and a fixed size of 36 by 28 pixels. It
// is not auto-default, so it never becomes the dialog's default button when it takes focus.
QPushButton *flatButton(const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setFlat(true);
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral("color: blue"));
    b->setFixedSize(36, 28);
    return b;
}

} // namespace

TFormBackConfigCalculate::TFormBackConfigCalculate(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("公式编辑"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    auto *tab = new QWidget;
    auto *tabLayout = new QVBoxLayout(tab);

    labDescField = new QLabel(tab);
    tabLayout->addWidget(labDescField);
    memExpress = new QPlainTextEdit(tab);
    // Read-only so the operator can only build the expression through the buttons, while
    // setPlainText from code still changes it.
    memExpress->setReadOnly(true);
    memExpress->setFixedHeight(80);
    tabLayout->addWidget(memExpress);

    auto *keys = new QGridLayout;
    // Seventeen captions are laid nine to a row: index i goes to row i / 9, column i % 9. So "+"
    // sits at (0,0), "3" (index 9) starts the second row at (1,0), and "." (index 16) sits at
    // (1,7).
    const char *captions[] = {"+", "-", "*", "/", "(", ")", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "."};
    int i = 0;
    for (const char *c : captions) {
        QPushButton *b = flatButton(QString::fromLatin1(c), tab);
        ExpressionButtons << b;
        keys->addWidget(b, i / 9, i % 9);
        // Each button appends its own caption, read from the button when clicked, so the text
        // added is exactly what the button shows.
        connect(b, &QPushButton::clicked, this, [this, b] { AppendText(b->text()); });
        ++i;
    }
    // Placed after the loop with i at 17, so it takes the last cell of the second row, (1,8).
    btnBackArrow = flatButton(QStringLiteral("<-"), tab);
    btnBackArrow->setVisible(false);
    keys->addWidget(btnBackArrow, i / 9, i % 9);
    tabLayout->addLayout(keys);

    auto *fieldRow = new QHBoxLayout;
    cbFieldName = new QComboBox(tab);
    cbFieldName->setEditable(false);
    btnAddField = new QPushButton(QStringLiteral("添加字段"), tab);
    fieldRow->addWidget(cbFieldName, 1);
    fieldRow->addWidget(btnAddField);
    tabLayout->addLayout(fieldRow);

    auto *editRow = new QHBoxLayout;
    btnBack = new QPushButton(QStringLiteral("后退"), tab);
    btnBack->setToolTip(QStringLiteral("删除最后一个字符"));
    btnClear = new QPushButton(QStringLiteral("清空"), tab);
    btnCheck = new QPushButton(QStringLiteral("语法检查"), tab);
    editRow->addWidget(btnBack);
    editRow->addWidget(btnClear);
    editRow->addWidget(btnCheck);
    editRow->addStretch(1);
    tabLayout->addLayout(editRow);
    tabs->addTab(tab, QStringLiteral("显示项公式"));
    layout->addWidget(tabs);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // None of these becomes the default button on focus, so Enter does not press a focused button
    // by itself.
    for (QPushButton *b : {btnAddField, btnBack, btnClear, btnCheck, btnOk, btnClose})
        b->setAutoDefault(false);

    connect(btnAddField, &QPushButton::clicked, this, [this] { AddFieldClick(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { ClearClick(); });
    connect(btnCheck, &QPushButton::clicked, this, [this] { CheckClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseClick(); });
    // Fixed size; a dialog without a parent is centred on the screen.
    setFixedSize(sizeHint());
}

QString TFormBackConfigCalculate::RemoveLastElement(const QString &Expression)
{
    if (Expression.isEmpty())
        return Expression;
    // The search for "[" runs from the end, so only the last reference goes: for "a+[F1]" the last
    // "[" is at 2 and left(2) leaves "a+".
    if (Expression.endsWith(u']')) {
        const qsizetype open = Expression.lastIndexOf(u'[');
        return open < 0 ? Expression : Expression.left(open);
    }
    qsizetype cut = 1;
    const qsizetype n = Expression.size();
    // A character outside the BMP is a high and low surrogate pair in QString, so cutting one code
    // unit would leave half a pair; both units are cut together.
    if (n >= 2 && Expression.at(n - 1).isLowSurrogate() && Expression.at(n - 2).isHighSurrogate())
        cut = 2;
    return Expression.left(n - cut);
}

void TFormBackConfigCalculate::AppendText(const QString &Text)
{
    // The whole text is rebuilt rather than inserted at the cursor, so added text always lands at
    // the end wherever the operator clicked; the cursor then moves there for the view.
    memExpress->setPlainText(memExpress->toPlainText() + Text);
    memExpress->moveCursor(QTextCursor::End);
}

void TFormBackConfigCalculate::AddFieldClick()
{
    // With an empty field list there is no current entry, and nothing is appended.
    if (cbFieldName->currentIndex() < 0)
        return;
    AppendText(u'[' + cbFieldName->currentText() + u']');
}

void TFormBackConfigCalculate::BackClick()
{
    memExpress->setPlainText(RemoveLastElement(memExpress->toPlainText()));
    memExpress->moveCursor(QTextCursor::End);
}

void TFormBackConfigCalculate::ClearClick()
{
    memExpress->clear();
}

void TFormBackConfigCalculate::CheckClick()
{
}

void TFormBackConfigCalculate::OkClick()
{
    // Accepted is set before accept(), so it already reads 1 when the modal run returns to the
    // caller.
    Accepted = 1;
    accept();
}

void TFormBackConfigCalculate::CloseClick()
{
    Accepted = 0;
    reject();
}
