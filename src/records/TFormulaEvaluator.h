#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The formulas of computed fields. A formula names its operands as field IDs
// in square brackets ("[A0103]+[A0104]") and is read by a small grammar of
// its own, never by a script engine (formulas travel between installations):
//   numbers, operands, + - * /, unary - + !, parentheses,
//   < <= > >= == != === !==, && ||
// Arithmetic is exact decimal arithmetic. The result text:
//   - a formula without * or / gives its value with exactly p decimals, p the
//     most decimals of any operand value or number written in the formula
//     ("1.5+1.5" -> "3.0", "5-8" -> "-3");
//   - a formula with * or / gives its exact value without trailing zeros, a
//     quotient rounded to 16 significant digits ("1/3" -> "0.3333333333333333");
//   - a false comparison or logical result gives "1", a true one "true".
// An operand that is empty or no number, anything outside the grammar, a
// division by zero or a value too large to hold exactly gives an empty result.
class TFormulaEvaluator
{
public:
    // The field ID of an operand's value text (already trimmed).
    using OperandValue = std::function<QString(const QString &FieldID)>;

    // The formula's result, empty when it cannot be computed (*Error then
    // says why).
    static QString Evaluate(const QString &Formula, const OperandValue &Value, QString *Error = nullptr);
    // The field IDs of the formula's operands, in order, each as often as it occurs.
    static QStringList Operands(const QString &Formula);
};
