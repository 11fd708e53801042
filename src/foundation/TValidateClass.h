#pragma once

#include <QRegularExpression>
#include <QString>

// The ten input-format rules of the information fields (a field's checkType
// names one by its number) and the test of a value against one of them.
//
// The rules, in table order (number, name, expression, hint):
//    5  email     ^\w+((-\w+)|(\.\w+))*\@[a-zA-Z0-9]+((\.|-)[a-zA-Z0-9]+)*\.[a-zA-Z0-9]+$
//                 hint "zhangsan@example.com"
//    6  tel       ^\d{11}$                          hint "139****5678"
//    7  web       ^[http:\/\/]                      hint "http://"
//    8  fax       (^\d{3,4}\-\d{7,8}$)              hint "010-62345***"
//    9  post      ^\d{6}$                           hint "000000"
//   10  phone     (^\d{3,4}\-\d{7,11}$)|(^\d{11}$)   hint "010-62345***或139****5678"
//    4  number    \d+$                              hint "1,2.0,3.14159 ..."
//   11  username  ^\w{3,20}$                        hint "abc,12dc"
//   12  money     ^\d+(\.\d+)?$                     hint "1,1.0,354.039 ..."
//   13  IDCard    ^[1-9]([0-9]{16}|[0-9]{13})[xX0-9]$   no hint
//
// An expression is searched anywhere in the value (only ^ and $ tie it to the
// ends), case-sensitively, with \d and \w ASCII only. The number rule is
// written without the optional start anchor it was once given ("^?"), which
// the expression library refuses; it accepts the same values: any value that
// ends in digits.
//
// One instance, Validator, lives for the whole run and serves the record
// dialog; the unit forms make one of their own for each check. An instance
// keeps the last rule's expression between calls and is not re-entrant.
class TValidateClass
{
public:
    struct Rule
    {
        const char *Number;
        const char *Expression;
        const char *Hint; // empty: the rule has no hint
    };

    TValidateClass();

    // Tests Value against the rule numbered RuleNumber. On entry Message holds
    // the field's caption; when the rule exists it becomes the message that
    // names the field and gives the rule's hint, whatever the result. A number
    // that names no rule accepts any value and leaves Message as it is.
    bool Validate(int RuleNumber, const QString &Value, QString &Message);

    // The table of rules, in order.
    static const Rule *Rules(int *Count);

    QRegularExpression Expr;
};

extern TValidateClass Validator;
