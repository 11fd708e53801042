/*
 * Holds the table of input-format rules and tests a value against the rule a field names by
 * number. Validate walks the table looking for an entry whose number text equals the given number.
 * It loads that rule's expression into the instance's own QRegularExpression, so each call
 * replaces the pattern left by the previous one. It then searches the value. Rules hands out the
 * same table with its length.
 */
#include "TValidateClass.h"

#include <iterator>

namespace {

const TValidateClass::Rule ValidateRules[] = {
    {"5", R"(^\w+((-\w+)|(\.\w+))*\@[a-zA-Z0-9]+((\.|-)[a-zA-Z0-9]+)*\.[a-zA-Z0-9]+$)", "zhangsan@example.com"},
    {"6", R"(^\d{11}$)", "139****5678"},
    {"7", R"(^[http:\/\/])", "http://"},
    {"8", R"((^\d{3,4}\-\d{7,8}$))", "010-62345***"},
    {"9", R"(^\d{6}$)", "000000"},
    {"10", R"((^\d{3,4}\-\d{7,11}$)|(^\d{11}$))", "010-62345***或139****5678"},
    {"4", R"(\d+$)", "1,2.0,3.14159 ..."},
    {"11", R"(^\w{3,20}$)", "abc,12dc"},
    {"12", R"(^\d+(\.\d+)?$)", "1,1.0,354.039 ..."},
    {"13", R"(^[1-9]([0-9]{16}|[0-9]{13})[xX0-9]$)", ""},
};

} // namespace

TValidateClass Validator;

TValidateClass::TValidateClass() = default;

const TValidateClass::Rule *TValidateClass::Rules(int *Count)
{
    if (Count)
        *Count = int(std::size(ValidateRules));
    return ValidateRules;
}

bool TValidateClass::Validate(int RuleNumber, const QString &Value, QString &Message)
{
    // Numbers are compared as text: 5 becomes "5", and only the first table entry with that text
    // is used.
    const QString number = QString::number(RuleNumber);
    for (const Rule &rule : ValidateRules) {
        if (QLatin1String(rule.Number) != number)
            continue;
        // Without the Unicode-properties option \d and \w are ASCII only.
        Expr.setPattern(QString::fromUtf8(rule.Expression));
        const bool matched = Expr.match(Value).hasMatch();
        const QString hint = QString::fromUtf8(rule.Hint);
        // Message is rebuilt whether or not the value matches, so on return it no longer holds the
        // bare caption.
        Message = QLatin1Char('"') + Message + QLatin1Char('"') + QStringLiteral(" 输入格式不正确，请重新输入!");
        if (!hint.isEmpty())
            Message += QStringLiteral("\r\n提示: ") + hint;
        return matched;
    }
    // No rule carries this number: the value passes and Message is left as the caption.
    return true;
}
