/*
 * Tests the formula editor and the field dependency dialog without a database. RemoveLastElement
 * cuts from the last "[" to the end when the text ends with "]", leaves the text alone when no "["
 * precedes that "]", and otherwise drops one character, a surrogate pair counting as one. Both
 * dialogs record how they ended in Accepted, 1 after OK and 0 after close. exec is driven by a
 * zero-delay timer whose click arrives once the modal loop runs.
 */
#include "TFormBackConfigCalculate.h"
#include "TFormDependField.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(FormulaEditor, BackRemovesTheLastElementCountingCharacters)
{
    const struct
    {
        const char *before;
        const char *after;
    } cases[] = {
        {"[姓名]*12", "[姓名]*1"},
        {"[姓名]*1", "[姓名]*"},
        {"[姓名]*", "[姓名]"},
        {"[姓名]", ""},
        {"[基本工资]+[津贴]", "[基本工资]+"},
        {"ab]", "ab]"},       // no "[" before the "]": nothing removed
        {"", ""},
        {"1+工资", "1+工"},   // a Chinese character whole
        {"1+𠀋", "1+"},       // a character outside the BMP whole
        {"[𠀋]", ""},
        {"x[a]b]", "x"},      // from the last "[" to the end
    };
    // In "x[a]b]" the last "[" sits right after x, so everything from it is removed and "x"
    // remains.
    for (const auto &c : cases)
        EXPECT_EQ(TFormBackConfigCalculate::RemoveLastElement(u8(c.before)), u8(c.after)) << c.before;
}

TEST(FormulaEditor, ButtonsBuildTheExpressionAndOnlyOkAccepts)
{
    TFormBackConfigCalculate d;
    EXPECT_EQ(d.windowTitle(), u8("公式编辑"));
    EXPECT_EQ(d.Accepted, 0);
    QStringList captions;
    for (QPushButton *b : d.ExpressionButtons)
        captions << b->text();
    // The buttons are kept in caption order, so index 7 is 1, index 11 is 5 and index 16 is the
    // decimal point.
    EXPECT_EQ(captions.join(QString()), QStringLiteral("+-*/()0123456789."));
    EXPECT_TRUE(d.btnBackArrow->isHidden());
    EXPECT_EQ(d.btnBack->toolTip(), u8("删除最后一个字符"));
    EXPECT_TRUE(d.memExpress->isReadOnly());

    d.cbFieldName->addItems({u8("基本工资"), u8("津贴")});
    d.cbFieldName->setCurrentIndex(0);
    d.memExpress->setPlainText(u8("[基本工资]"));
    d.ExpressionButtons[0]->click(); // +
    d.cbFieldName->setCurrentIndex(1);
    // btnAddField appends the current caption in brackets, here [津贴] after the +.
    d.btnAddField->click();
    d.ExpressionButtons[2]->click(); // *
    d.ExpressionButtons[7]->click(); // 1
    d.ExpressionButtons[16]->click(); // .
    d.ExpressionButtons[11]->click(); // 5
    EXPECT_EQ(d.memExpress->toPlainText(), u8("[基本工资]+[津贴]*1.5"));
    // Five backs remove 5, the point, 1, * and then [津贴] as one element.
    d.btnBack->click();
    d.btnBack->click();
    d.btnBack->click();
    d.btnBack->click();
    d.btnBack->click();
    EXPECT_EQ(d.memExpress->toPlainText(), u8("[基本工资]+"));
    d.btnCheck->click();
    EXPECT_EQ(d.memExpress->toPlainText(), u8("[基本工资]+"));
    d.btnClear->click();
    EXPECT_TRUE(d.memExpress->toPlainText().isEmpty());

    // "关闭" leaves the formula as it was: Accepted stays 0.
    QTimer::singleShot(0, &d, [&d] { d.btnClose->click(); });
    d.exec();
    EXPECT_EQ(d.Accepted, 0);
    QTimer::singleShot(0, &d, [&d] { d.btnOk->click(); });
    d.exec();
    EXPECT_EQ(d.Accepted, 1);
}

TEST(FormulaEditor, TheDependencyDialogAcceptsOrClosesAndChangesNothing)
{
    TFormDependField d;
    EXPECT_EQ(d.windowTitle(), u8("字段依赖"));
    EXPECT_TRUE(d.memExpress->isReadOnly());
    d.memExpress->setPlainText(u8("[性别]"));
    d.cbFieldName->addItem(u8("性别"));
    d.btnAddField->click();
    EXPECT_EQ(d.memExpress->toPlainText(), u8("[性别]"));
    QTimer::singleShot(0, &d, [&d] { d.btnOk->click(); });
    d.exec();
    EXPECT_EQ(d.Accepted, 1);
    QTimer::singleShot(0, &d, [&d] { d.btnClose->click(); });
    d.exec();
    // Closing after the earlier OK resets Accepted to 0 and leaves the text unchanged.
    EXPECT_EQ(d.Accepted, 0);
    EXPECT_EQ(d.memExpress->toPlainText(), u8("[性别]"));
}
