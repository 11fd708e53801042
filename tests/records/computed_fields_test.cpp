#include "PageTestKit.h"
#include "TFieldDicEdit.h"
#include "TFormDic.h"
#include "TFormulaEvaluator.h"

#include <QLineEdit>
#include <QMap>

#include <gtest/gtest.h>

using namespace pagetest;

namespace {

struct Case
{
    const char *formula;
    QMap<QString, QString> operands;
    const char *result;
};

QMap<QString, QString> ops(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QMap<QString, QString> m;
    for (const auto &p : list)
        m.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    return m;
}

} // namespace

TEST(FormulaEvaluator, ResultsAndErrors)
{
    const Case cases[] = {
        {"[A0103]+[A0104]", ops({{"A0103", "1.5"}, {"A0104", "2.25"}}), "3.75"},
        {"[A0103]+[A0104]", ops({{"A0103", "0.01"}, {"A0104", "0.02"}}), "0.03"},
        {"[A0103]+[A0104]", ops({{"A0103", "0.07"}, {"A0104", "0.01"}}), "0.08"},
        {"[A0103]+[A0104]", ops({{"A0103", "1.5"}, {"A0104", "1.5"}}), "3.0"},
        {"[A0103]-[A0104]", ops({{"A0103", "5"}, {"A0104", "8"}}), "-3"},
        {"[A0103]-[A0104]", ops({{"A0103", "5"}, {"A0104", "-2"}}), "7"},
        {"[A0103]*[A0104]", ops({{"A0103", "1.5"}, {"A0104", "2"}}), "3"},
        {"[A]/[B]", ops({{"A", "1"}, {"B", "3"}}), "0.3333333333333333"},
        {"[A]/[B]", ops({{"A", "2"}, {"B", "3"}}), "0.6666666666666667"},
        {"[A]/[B]", ops({{"A", "7"}, {"B", "2"}}), "3.5"},
        {"[A]+0.5", ops({{"A", "1"}}), "1.5"},
        {"[A]+0.5", ops({{"A", "1.5"}}), "2.0"},
        {"[A]>[B]", ops({{"A", "1"}, {"B", "2"}}), "1"},
        {"[A]<[B]", ops({{"A", "1"}, {"B", "2"}}), "true"},
        {"[A]<[B]", ops({{"A", "1.5"}, {"B", "2"}}), "true"},
        {"([A]>0) && !([B]==2)", ops({{"A", "1"}, {"B", "2"}}), "1"},
        {"([A]>0) || ([B]==2)", ops({{"A", "1"}, {"B", "3"}}), "true"},
        {"-([A]+[A])*2", ops({{"A", "0.25"}}), "-1"},
        {"[A]*[A]", ops({{"A", "123456789012345678"}}), "15241578753238836527968299765279684"},
        // Errors: empty, no number, outside the grammar, division by zero, overflow.
        {"[A]+[B]", ops({{"A", "1"}, {"B", ""}}), ""},
        {"[A]+1", ops({{"A", "12a"}}), ""},
        {"[A]+1", ops({{"A", "1e5"}}), ""},
        {"[A]/[B]", ops({{"A", "1"}, {"B", "0"}}), ""},
        {"alert(1)", ops({}), ""},
        {"x=1", ops({}), ""},
        {"[A]=1", ops({{"A", "1"}}), ""},
        {"[A]+", ops({{"A", "1"}}), ""},
        {"([A]", ops({{"A", "1"}}), ""},
        {"[A]*[A]*[A]", ops({{"A", "123456789012345678"}}), ""},
        {"[A]+1", ops({{"A", "1234567890123456789012345678901234567890"}}), ""},
        {"", ops({}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        const QMap<QString, QString> values = c.operands;
        QString error;
        const QString r = TFormulaEvaluator::Evaluate(
            QString::fromUtf8(c.formula), [&values](const QString &id) { return values.value(id); }, &error);
        EXPECT_EQ(r, QString::fromUtf8(c.result));
        EXPECT_EQ(error.isEmpty(), r.isEmpty() == false) << error.toStdString();
    }
    EXPECT_EQ(TFormulaEvaluator::Operands(QStringLiteral("[A0103]+[a_1]*[A0103]")),
              QStringList({QStringLiteral("A0103"), QStringLiteral("a_1"), QStringLiteral("A0103")}));
}

namespace {

// A dialog page: A and B edits, C := [A]+[B], D := [C]*2, E := [A]-1 (a second
// formula on A, never reached), and X/Y computed from each other.
struct ComputedPage
{
    ComputedPage() : b(pages.manager)
    {
        TQvPersonField *c = field(3, "C", "丙", "decimal");
        c->Calculate = QStringLiteral("[A]+[B]");
        TQvPersonField *d = field(4, "D", "丁", "decimal");
        d->Calculate = QStringLiteral("[C]*2");
        TQvPersonField *e = field(5, "E", "戊", "decimal");
        e->Calculate = QStringLiteral("[A]-1");
        TQvPersonField *x = field(6, "X", "X", "decimal");
        x->Calculate = QStringLiteral("[Y]+1");
        TQvPersonField *y = field(7, "Y", "Y", "decimal");
        y->Calculate = QStringLiteral("[X]+1");
        pages.add({field(1, "A", "甲", "decimal"), field(2, "B", "乙", "decimal"), c, d, e, x, y});
        b.controls.LayoutPage(&b.box, 0, true, false, QString());
    }
    QLineEdit *edit(int Tag) const { return static_cast<QLineEdit *>(b.byTag(Tag)); }
    TPersonPageControls &controls() { return b.controls; }
    Pages pages;
    Box b;
};

} // namespace

// A change recomputes the first formula on the field, and that field's own
// change the next; the second formula on the same operand stays.
TEST(ComputedFields, ChainFromTheFirstFormula)
{
    ComputedPage p;
    p.edit(2)->setText(QStringLiteral("2.25"));
    EXPECT_EQ(p.edit(3)->text(), QString()); // A is empty: C unchanged
    p.edit(1)->setText(QStringLiteral("1.5"));
    EXPECT_EQ(p.edit(3)->text(), QStringLiteral("3.75"));
    EXPECT_EQ(p.edit(4)->text(), QStringLiteral("7.5"));
    EXPECT_EQ(p.edit(5)->text(), QString());
    p.edit(1)->setText(QStringLiteral("12a"));
    EXPECT_EQ(p.edit(3)->text(), QStringLiteral("3.75"));
    EXPECT_EQ(p.controls().FindCalculatedField(0, QStringLiteral("A"))->fieldID, QStringLiteral("C"));
    EXPECT_EQ(p.controls().FindCalculatedField(0, QStringLiteral("D")), nullptr);
}

// X and Y are computed from each other: typing into X writes Y, Y's change
// writes X once, and the chain ends there.
TEST(ComputedFields, CycleEnds)
{
    ComputedPage p;
    p.edit(6)->setText(QStringLiteral("1"));
    EXPECT_EQ(p.edit(7)->text(), QStringLiteral("2"));
    EXPECT_EQ(p.edit(6)->text(), QStringLiteral("3"));
    p.edit(6)->setText(QStringLiteral("10"));
    EXPECT_EQ(p.edit(7)->text(), QStringLiteral("11"));
    EXPECT_EQ(p.edit(6)->text(), QStringLiteral("12"));
}

// On the person editor's tabs the handlers can be switched off, and a value
// written there does not go on to the next formula.
TEST(ComputedFields, TabHandlersOff)
{
    ComputedPage p;
    p.b.controls.TabBoxes = {&p.b.box};
    p.b.controls.SetChangeHandlers(false);
    p.edit(2)->setText(QStringLiteral("1"));
    p.edit(1)->setText(QStringLiteral("1"));
    EXPECT_EQ(p.edit(3)->text(), QString());
    p.b.controls.SetChangeHandlers(true);
    p.edit(1)->setText(QStringLiteral("2"));
    EXPECT_EQ(p.edit(3)->text(), QStringLiteral("3"));
    EXPECT_EQ(p.edit(4)->text(), QString());
}

TEST(DependFields, DelimitedText)
{
    const std::pair<const char *, QStringList> cases[] = {
        {"1,3", {QStringLiteral("1"), QStringLiteral("3")}},
        {"1, 3", {QStringLiteral("1"), QStringLiteral("3")}},
        {"1 3", {QStringLiteral("1"), QStringLiteral("3")}},
        {"1,,3", {QStringLiteral("1"), QString(), QStringLiteral("3")}},
        {"1,", {QStringLiteral("1"), QString()}},
        {"\"a b\",c", {QStringLiteral("a b"), QStringLiteral("c")}},
        {"\"say \"\"x\"\"\"", {QStringLiteral("say \"x\"")}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(TPersonPageControls::DelimitedText(QString::fromUtf8(c.first)), c.second);
    }
}

// A field that depends on A0105 with "1,3" is enabled for the codes 1 and 3
// (any case) and disabled for 2 and for no value, read from the controls and
// from the loaded data; the picker's choice applies it at once.
TEST(DependFields, EnabledOnlyForListedValues)
{
    Pages pages;
    TQvPersonField *kind = field(1, "A0105", "类别");
    kind->dicID = QStringLiteral("LB");
    TQvPersonField *dep = field(2, "A0106", "依赖");
    dep->DependField = QStringLiteral("A0105");
    dep->DependValue = QStringLiteral("1,3,x");
    pages.add({kind, dep});
    Box b(pages.manager);
    b.controls.LayoutPage(&b.box, 0, true, false, QString());
    auto *dic = static_cast<TFieldDicEdit *>(b.byTag(1));
    QWidget *target = b.byTag(2);

    const std::pair<const char *, bool> values[] = {{"1", true}, {"3", true}, {"X", true}, {"2", false}, {"", false}};
    for (const auto &v : values) {
        SCOPED_TRACE(v.first);
        dic->SetDicValue(QString::fromUtf8(v.first), QStringLiteral("文本"));
        b.controls.ApplyDependFields(&b.box, 0, 0, true);
        EXPECT_EQ(target->isEnabled(), v.second);
        pages.setRow(0, "a01", {QStringLiteral("A0105")}, {QString::fromUtf8(v.first)});
        target->setEnabled(!v.second);
        b.controls.ApplyDependFields(&b.box, 0, 0, false);
        EXPECT_EQ(target->isEnabled(), v.second);
    }

    // The dictionary button: the picker's choice, then the dependency.
    QString askedFor;
    b.controls.ChooseItem = [&askedFor](const QString &DicID, QWidget *Edit) {
        askedFor = DicID;
        SetDicControl(Edit, QStringLiteral("3"), QStringLiteral("三"));
        return int(TFormDic::mrOk);
    };
    target->setEnabled(false);
    dic->Button()->trigger();
    EXPECT_EQ(askedFor, QStringLiteral("LB"));
    EXPECT_EQ(dic->text(), QStringLiteral("三"));
    EXPECT_TRUE(target->isEnabled());
}
