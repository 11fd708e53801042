/*
 * Evaluates computed-field formulas: tokenize turns the text into number, operator and parenthesis
 * tokens, replacing each [field] with the value text the OperandValue callback returns, and
 * records the most decimals seen. Parser then walks the tokens by recursive descent, one method
 * per precedence level from || down to primary. Numbers are Decimal values, an __int128
 * coefficient with a decimal scale, and every multiply and add checks for overflow. Every failure
 * throws EvalError, which only Evaluate catches; it turns the failure into an empty result with
 * the reason in *Error.
 */
#include "TFormulaEvaluator.h"

#include <QRegularExpression>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Int = __int128;

// An evaluation error: its text becomes the caller's reason.
struct EvalError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Every evaluation error leaves through here; the throw unwinds straight to Evaluate's catch, so
// no helper needs an error return.
[[noreturn]] void fail(const char *Reason)
{
    throw EvalError(Reason);
}

Int mul(Int a, Int b)
{
    Int r;
    // __builtin_mul_overflow reports whether the true product fits in Int; past about 1.7×10^38
    // the formula fails instead of wrapping.
    if (__builtin_mul_overflow(a, b, &r))
        fail("value too large");
    return r;
}

Int add(Int a, Int b)
{
    Int r;
    // Same overflow check for sums; subtraction arrives here as an add of a negated coefficient.
    if (__builtin_add_overflow(a, b, &r))
        fail("value too large");
    return r;
}

Int pow10(int n)
{
    Int r = 1;
    // Built from checked multiplies, so any n of 39 or more fails as "value too large" rather than
    // overflowing.
    for (int i = 0; i < n; ++i)
        r = mul(r, 10);
    return r;
}

// An exact decimal: Coef × 10^-Scale.
struct Decimal
{
    // Coef carries the sign; Scale counts decimal places and stays non-negative, since parsing,
    // sums, products, rescaled and divide never lower it below zero.
    Int Coef = 0;
    int Scale = 0;

    void normalise()
    {
        // Strips trailing zeros without changing the value: Coef 1500, Scale 3 becomes 15, Scale 1
        // (1.5); a zero ends at Scale 0.
        while (Scale > 0 && Coef % 10 == 0) {
            Coef /= 10;
            --Scale;
        }
    }
    Decimal rescaled(int To) const
    {
        // Only scaling up is supported: 1.5 to scale 3 gives Coef 1500; asking for fewer places
        // would lose digits, so it fails.
        if (To < Scale)
            fail("internal scale");
        return {mul(Coef, pow10(To - Scale)), To};
    }
};

// Digits (and an optional sign) to a coefficient; too many digits overflow.
Int digitsValue(const std::string &Digits)
{
    // Expects only '0' to '9': callers pass digits with the sign and dot already removed. "12"
    // gives 1×10+2 = 12.
    Int v = 0;
    for (char c : Digits)
        v = add(mul(v, 10), c - '0');
    return v;
}

std::string digitsOf(Int v)
{
    // Works on the magnitude; callers add any sign themselves.
    if (v < 0)
        v = -v;
    if (v == 0)
        return "0";
    std::string s;
    while (v > 0) {
        // Digits come out lowest first, so each is inserted at the front.
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    }
    return s;
}

// A plain decimal number text: optional sign, digits, optional "." and
// digits. Decimals: the characters after the first ".".
std::optional<Decimal> parseNumber(const QString &Text, int *Decimals)
{
    // Accepts "12", "12.", ".5" and "-0.50"; rejects empty text, exponents, inner spaces and a
    // lone ".".
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(Text).hasMatch())
        return std::nullopt;
    const bool negative = Text.startsWith(u'-');
    QString body = Text;
    if (body.startsWith(u'-') || body.startsWith(u'+'))
        body.remove(0, 1);
    const qsizetype dot = body.indexOf(u'.');
    const QString whole = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
    // A trailing dot counts zero decimals: "5." gives 0, "-0.50" gives 2.
    if (Decimals)
        *Decimals = int(fraction.size());
    Decimal d;
    // The digits on both sides of the dot form one coefficient: "-0.50" gives Coef -50, Scale 2.
    d.Coef = digitsValue((whole + fraction).toStdString());
    d.Scale = int(fraction.size());
    if (negative)
        d.Coef = -d.Coef;
    return d;
}

Decimal plus(Decimal a, Decimal b, bool Subtract)
{
    // Both sides are brought to the larger scale and the sum is not normalised, so 1.50 + 1.5 is
    // Coef 300 at Scale 2 and keeps its trailing zero.
    const int s = std::max(a.Scale, b.Scale);
    a = a.rescaled(s);
    b = b.rescaled(s);
    Decimal r{add(a.Coef, Subtract ? -b.Coef : b.Coef), s};
    return r;
}

Decimal times(const Decimal &a, const Decimal &b)
{
    // Scales add: 1.5 × 0.2 is 15 × 2 = 30 at scale 2, normalised to 3 at scale 1 (0.3).
    Decimal r{mul(a.Coef, b.Coef), a.Scale + b.Scale};
    r.normalise();
    return r;
}

// a / b rounded to 16 significant digits (half away from zero).
Decimal divide(const Decimal &a, const Decimal &b)
{
    if (b.Coef == 0)
        fail("division by zero");
    if (a.Coef == 0)
        return {};
    // The sign is settled here so the digit loop below works on the magnitudes A and B only.
    const bool negative = (a.Coef < 0) != (b.Coef < 0);
    const Int A = a.Coef < 0 ? -a.Coef : a.Coef;
    const Int B = b.Coef < 0 ? -b.Coef : b.Coef;
    // The quotient's digits: the whole part, then decimals until 17
    // significant digits are known or the division ends.
    std::string digits = digitsOf(A / B);
    Int rest = A % B;
    int fraction = 0;
    auto significant = [&digits] {
        const size_t first = digits.find_first_not_of('0');
        return first == std::string::npos ? 0 : int(digits.size() - first);
    };
    // Long division, one decimal per pass; leading zeros of the quotient are not significant, and
    // at most 80 decimals are produced. 1/3 gives "0" and seventeen 3s, with fraction 17.
    while (rest != 0 && significant() < 17 && fraction < 80) {
        rest = mul(rest, 10);
        digits += char('0' + int(rest / B));
        rest %= B;
        ++fraction;
    }
    const size_t first = digits.find_first_not_of('0');
    // keep indexes the first dropped digit. For 1/3, first is 1 and keep 17; digit '3' rounds
    // down, leaving "0" and sixteen 3s with fraction 16 (0.3333333333333333).
    const size_t keep = first + 16;
    if (first != std::string::npos && digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        const int wholeDigits = int(digits.size()) - fraction;
        digits.resize(keep);
        // When rounding reaches into the whole part, the dropped whole digits become zeros: a
        // whole quotient 12345678901234567890 keeps 16 digits, pads four zeros and, as '7' rounds
        // up, ends as 12345678901234570000.
        if (int(keep) < wholeDigits) {
            digits.append(size_t(wholeDigits - int(keep)), '0');
            fraction = 0;
        } else {
            fraction = int(keep) - wholeDigits;
        }
        if (up) {
            // Carry from the last kept digit.
            int i = int(keep) - 1;
            // A run of 9s turns to 0s; if every kept digit was 9, a leading 1 is added,
            // lengthening the number by one digit while fraction stays put.
            while (i >= 0 && digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
                --i;
            }
            if (i >= 0)
                digits[size_t(i)] = char(digits[size_t(i)] + 1);
            else
                digits.insert(digits.begin(), '1');
        }
    }
    // value = digits × 10^-fraction × 10^(b.Scale - a.Scale)
    Decimal r{digitsValue(digits), fraction - (b.Scale - a.Scale)};
    // A negative scale is multiplied out: 1 / 0.01 gives digits "1", fraction 0 and Scale 0 - 2 =
    // -2, so the result becomes Coef 100 at Scale 0.
    if (r.Scale < 0)
        r = {mul(r.Coef, pow10(-r.Scale)), 0};
    if (negative)
        r.Coef = -r.Coef;
    r.normalise();
    return r;
}

int compare(Decimal a, Decimal b)
{
    // Comparison is exact after common scaling: 1.50 and 1.5 both become 150 and compare equal.
    const int s = std::max(a.Scale, b.Scale);
    a = a.rescaled(s);
    b = b.rescaled(s);
    return a.Coef < b.Coef ? -1 : (a.Coef > b.Coef ? 1 : 0);
}

QString decimalText(const Decimal &d, int Decimals)
{
    Decimal v = d;
    // Decimals below zero asks for the shortest form; otherwise a value with fewer places is
    // padded, e.g. Coef 3, Scale 0 with Decimals 1 becomes 30 at scale 1.
    if (Decimals < 0) {
        v.normalise();
        Decimals = v.Scale;
    } else if (v.Scale < Decimals) {
        v = v.rescaled(Decimals);
    } else {
        // A value already carrying at least Decimals places keeps all of them; nothing is rounded
        // away here.
        Decimals = v.Scale;
    }
    std::string digits = digitsOf(v.Coef);
    if (Decimals > 0) {
        // Short coefficients get leading zeros so a whole digit stays before the dot: Coef 5 with
        // 2 decimals becomes "005", then "0.05".
        if (int(digits.size()) <= Decimals)
            digits.insert(digits.begin(), size_t(Decimals + 1 - int(digits.size())), '0');
        digits.insert(digits.end() - Decimals, '.');
    }
    if (v.Coef < 0)
        digits.insert(digits.begin(), '-');
    return QString::fromStdString(digits);
}

struct Value
{
    // IsBool picks which of Bool and Number holds the value; comparisons and ! give truth values,
    // everything else gives numbers.
    bool IsBool = false;
    bool Bool = false;
    Decimal Number;

    static Value of(bool b)
    {
        Value v;
        v.IsBool = true;
        v.Bool = b;
        return v;
    }
    static Value of(const Decimal &d)
    {
        Value v;
        v.Number = d;
        return v;
    }
    // A number counts as true unless it is zero, so && and || accept both kinds.
    bool truthy() const { return IsBool ? Bool : Number.Coef != 0; }
    const Decimal &number() const
    {
        // Arithmetic and relational operators refuse truth values rather than read them as 0 or 1.
        if (IsBool)
            fail("a truth value in arithmetic");
        return Number;
    }
};

struct Token
{
    // tokenize always appends an End token, so peek never reads past the list.
    enum Kind { Number, Op, LParen, RParen, End } kind = End;
    QString op;
    Decimal number;
};

// Decimals is only ever raised, to the most decimals of any number or operand value met; it is
// never lowered.
std::vector<Token> tokenize(const QString &Formula, const TFormulaEvaluator::OperandValue &OperandText, int &Decimals)
{
    std::vector<Token> tokens;
    const qsizetype n = Formula.size();
    qsizetype i = 0;
    // Field IDs in brackets are limited to ASCII letters, digits and '_', the same set Operands
    // matches.
    auto isWord = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    while (i < n) {
        const QChar c = Formula.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        if (c == u'[') {
            qsizetype j = i + 1;
            while (j < n && isWord(Formula.at(j)))
                ++j;
            if (j == i + 1 || j >= n || Formula.at(j) != u']')
                fail("an operand is not written as [field]");
            // The callback is called once per occurrence, so an operand written twice is looked up
            // twice; its value may carry a sign, unlike a number written in the formula.
            const QString value = OperandText(Formula.mid(i + 1, j - i - 1)).trimmed();
            if (value.isEmpty())
                fail("an operand is empty");
            int decimals = 0;
            const std::optional<Decimal> d = parseNumber(value, &decimals);
            if (!d)
                fail("an operand is not a number");
            Decimals = std::max(Decimals, decimals);
            t.kind = Token::Number;
            t.number = *d;
            i = j + 1;
        } else if (c.isDigit() || c == u'.') {
            qsizetype j = i;
            // Digits and dots are taken greedily, so "1.2.3" reaches parseNumber whole and fails;
            // a leading '-' is left to the parser as unary minus.
            while (j < n && (Formula.at(j).isDigit() || Formula.at(j) == u'.'))
                ++j;
            int decimals = 0;
            const std::optional<Decimal> d = parseNumber(Formula.mid(i, j - i), &decimals);
            if (!d)
                fail("a number is malformed");
            Decimals = std::max(Decimals, decimals);
            t.kind = Token::Number;
            t.number = *d;
            i = j;
        } else if (c == u'(' || c == u')') {
            t.kind = c == u'(' ? Token::LParen : Token::RParen;
            ++i;
        } else {
            // Longer operators come first so the longest match wins: "!==" before "!=" before "!",
            // and "<=" before "<".
            static const char *const ops[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||",
                                              "<",   ">",   "+",  "-",  "*",  "/",  "!"};
            bool found = false;
            for (const char *op : ops) {
                const QString o = QString::fromLatin1(op);
                if (Formula.mid(i, o.size()) == o) {
                    t.kind = Token::Op;
                    t.op = o;
                    i += o.size();
                    found = true;
                    break;
                }
            }
            if (!found)
                fail("a character outside the formula grammar");
        }
        tokens.push_back(t);
    }
    tokens.push_back(Token{});
    return tokens;
}

class Parser
{
public:
    // Holds a reference to Tokens, which must outlive the parser; Evaluate uses it within one
    // expression.
    explicit Parser(const std::vector<Token> &Tokens) : m_tokens(Tokens) {}

    Value parse()
    {
        Value v = logicalOr();
        // A complete parse must end on the End token: "1 2" stops after 1 and fails here.
        if (peek().kind != Token::End)
            fail("text after the end of the formula");
        return v;
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    // Consumes the current token only when it is exactly this operator.
    bool takeOp(const char *Op)
    {
        if (peek().kind == Token::Op && peek().op == QLatin1String(Op)) {
            ++m_pos;
            return true;
        }
        return false;
    }

    Value logicalOr()
    {
        Value left = logicalAnd();
        while (takeOp("||")) {
            const Value right = logicalAnd();
            // || yields one of its operands, not a truth value: 0 || 5 gives 5. Both sides are
            // always evaluated, so a division by zero on the right fails even when the left is
            // true.
            left = left.truthy() ? left : right;
        }
        return left;
    }
    Value logicalAnd()
    {
        Value left = equality();
        while (takeOp("&&")) {
            const Value right = equality();
            // && yields the right operand when the left is truthy, otherwise the left: 2 && 0
            // gives 0.
            left = left.truthy() ? right : left;
        }
        return left;
    }
    Value equality()
    {
        Value left = relational();
        for (;;) {
            bool equal;
            // == and === behave alike, as do != and !==.
            if (takeOp("==") || takeOp("==="))
                equal = true;
            else if (takeOp("!=") || takeOp("!=="))
                equal = false;
            else
                return left;
            const Value right = relational();
            // Values of different kinds never compare; numbers compare by value, so 1.0 == 1 is
            // true.
            if (left.IsBool != right.IsBool)
                fail("a truth value compared with a number");
            const bool same = left.IsBool ? left.Bool == right.Bool : compare(left.Number, right.Number) == 0;
            left = Value::of(equal ? same : !same);
        }
    }
    Value relational()
    {
        Value left = additive();
        for (;;) {
            QString op;
            // Relational operators chain left to right: in 1 < 2 < 3 the truth value of 1 < 2
            // meets 3, and number() fails.
            for (const char *o : {"<=", ">=", "<", ">"})
                if (takeOp(o)) {
                    op = QString::fromLatin1(o);
                    break;
                }
            if (op.isEmpty())
                return left;
            const Value right = additive();
            const int c = compare(left.number(), right.number());
            bool r = false;
            if (op == QLatin1String("<"))
                r = c < 0;
            else if (op == QLatin1String("<="))
                r = c <= 0;
            else if (op == QLatin1String(">"))
                r = c > 0;
            else
                r = c >= 0;
            left = Value::of(r);
        }
    }
    Value additive()
    {
        Value left = multiplicative();
        for (;;) {
            // Subtraction passes Subtract to plus, which adds the negated right coefficient.
            const bool sum = takeOp("+");
            if (!sum && !takeOp("-"))
                return left;
            const Value right = multiplicative();
            left = Value::of(plus(left.number(), right.number(), !sum));
        }
    }
    Value multiplicative()
    {
        Value left = unary();
        for (;;) {
            const bool product = takeOp("*");
            if (!product && !takeOp("/"))
                return left;
            const Value right = unary();
            left = Value::of(product ? times(left.number(), right.number()) : divide(left.number(), right.number()));
        }
    }
    Value unary()
    {
        // Each parenthesised level passes through unary on its way to primary, so this counter
        // bounds both runs of prefix operators and nesting at 200, limiting recursion. After a
        // throw the count is not restored, but the parser is then discarded.
        if (++m_depth > 200)
            fail("the formula is nested too deeply");
        Value v;
        if (takeOp("-")) {
            // Negation flips the coefficient only; '-' on a truth value fails in number().
            Decimal d = unary().number();
            d.Coef = -d.Coef;
            v = Value::of(d);
        } else if (takeOp("+")) {
            v = Value::of(unary().number());
        } else if (takeOp("!")) {
            // '!' accepts either kind and always yields a truth value: !0 gives true.
            v = Value::of(!unary().truthy());
        } else {
            v = primary();
        }
        --m_depth;
        return v;
    }
    Value primary()
    {
        const Token &t = peek();
        if (t.kind == Token::Number) {
            ++m_pos;
            return Value::of(t.number);
        }
        if (t.kind == Token::LParen) {
            ++m_pos;
            Value v = logicalOr();
            if (peek().kind != Token::RParen)
                fail("a parenthesis is not closed");
            ++m_pos;
            return v;
        }
        // fail never returns, so no value is needed after it.
        fail("an operand or number is missing");
    }

    const std::vector<Token> &m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

QString TFormulaEvaluator::Evaluate(const QString &Formula, const OperandValue &Value, QString *Error)
{
    // Error is cleared first so that a successful call leaves it empty.
    if (Error)
        Error->clear();
    try {
        int decimals = 0;
        const std::vector<Token> tokens = tokenize(Formula, Value, decimals);
        // A list holding only the End token means the formula held nothing but spaces.
        if (tokens.size() == 1)
            fail("the formula is empty");
        const ::Value v = Parser(tokens).parse();
        if (v.IsBool)
            return v.Bool ? QStringLiteral("true") : QStringLiteral("1");
        // '*' and '/' occur only as operators, so a formula containing either prints the shortest
        // form; otherwise the value is padded to the recorded decimals: "1.5+1.5" sums to Coef 30
        // at scale 1 and prints "3.0".
        const bool scaled = !Formula.contains(u'*') && !Formula.contains(u'/');
        return decimalText(v.Number, scaled ? decimals : -1);
    } catch (const EvalError &e) {
        if (Error)
            *Error = QString::fromUtf8(e.what());
        return QString();
    }
}

QStringList TFormulaEvaluator::Operands(const QString &Formula)
{
    // Matches the same bracket syntax as tokenize but ignores everything else, so it lists IDs
    // even in a formula Evaluate would reject.
    static const QRegularExpression operand(QStringLiteral("\\[([A-Za-z0-9_]+)\\]"));
    QStringList out;
    for (const QRegularExpressionMatch &m : operand.globalMatch(Formula))
        out << m.captured(1);
    return out;
}
