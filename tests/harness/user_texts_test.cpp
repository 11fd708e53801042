// What the operator reads is Chinese: no file-dialog filter and no text handed
// to a message box or the message routine in src/ is English, except the
// filter texts that the program has always shown (the table below).
#include "TestDb.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <set>

namespace {

// The calls whose text arguments the operator reads in a box. A new kind of
// message call goes here.
const char *const MessageCalls[] = {
    "ShowMsg", "ShowInfoBox", "ShowErrorBox", "showBox", "ShowBox", "messageBox", "ShowClientMessage",
    "Ask", "Inform", "QMessageBox::information", "QMessageBox::warning", "QMessageBox::critical",
    "QMessageBox::question", "QMessageBox::about", "EExcelError",
};

// Filter entries that stay as the program has always shown them: the file
// (below src/) and the entry.
const char *const KeptFilters[][2] = {
    {"records/TformMutImportUnit.cpp", "TXT Files(*.txt)"},        // the unit import's log
    {"records/TformImportUnitFromExcel.cpp", "TXT Files(*.txt)"},  // the person import's log
    {"statistics/TformChart.cpp", "Microsoft Excel Files(*.xls *.xlsx)"},
    {"statistics/TformChartClass.cpp", "Bitmap File (*.bmp)"},
    {"statistics/TformChartClass.cpp", "Metafile (*.wmf)"},
    {"statistics/TformChartClass.cpp", "Enhanced Metafile (*.emf)"},
    {"statistics/TFormAddBackConfig.cpp", "(*.*)"},                 // the report template
    {"records/TPersonPageControls.cpp", "*.jpg;*.jpeg;*.bmp (*.jpg *.jpeg *.bmp)"},  // photos and pictures
};

struct Literal
{
    QString text;
    qsizetype at = 0; // offset of the opening quote
};

struct Offence
{
    QString where;
    QString text;
};

QString unescape(const QString &Raw)
{
    QString out;
    for (qsizetype i = 0; i < Raw.size(); ++i) {
        if (Raw[i] != u'\\' || i + 1 == Raw.size()) {
            out += Raw[i];
            continue;
        }
        const QChar c = Raw[++i];
        out += c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c == u't' ? QChar(u'\t') : c;
    }
    return out;
}

// The source with comments and character literals blanked (lengths kept), and
// its string literals, neighbours that the compiler joins taken as one.
QString scan(const QString &Source, QList<Literal> &Literals)
{
    QString code = Source;
    qsizetype i = 0;
    const qsizetype n = code.size();
    bool joinNext = false;
    while (i < n) {
        const QChar c = code[i];
        if (c == u'/' && i + 1 < n && code[i + 1] == u'/') {
            while (i < n && code[i] != u'\n')
                code[i++] = u' ';
        } else if (c == u'/' && i + 1 < n && code[i + 1] == u'*') {
            while (i < n && !(code[i] == u'*' && i + 1 < n && code[i + 1] == u'/'))
                code[i++] = u' ';
            for (int k = 0; k < 2 && i < n; ++k)
                code[i++] = u' ';
        } else if (c == u'\'') {
            const qsizetype start = i++;
            while (i < n && code[i] != u'\'') {
                if (code[i] == u'\\')
                    ++i;
                ++i;
            }
            ++i;
            for (qsizetype k = start; k < i && k < n; ++k)
                code[k] = u' ';
        } else if (c == u'"') {
            const qsizetype start = i++;
            QString raw;
            while (i < n && code[i] != u'"') {
                if (code[i] == u'\\' && i + 1 < n)
                    raw += code[i++];
                raw += code[i++];
            }
            ++i;
            if (joinNext && !Literals.isEmpty())
                Literals.last().text += unescape(raw);
            else
                Literals.append({unescape(raw), start});
            // Blank the contents so that a quoted parenthesis is no parenthesis.
            for (qsizetype k = start + 1; k + 1 < i && k < n; ++k)
                code[k] = u' ';
            qsizetype j = i;
            while (j < n && code[j].isSpace())
                ++j;
            joinNext = j < n && code[j] == u'"';
            continue;
        } else {
            ++i;
        }
        if (!c.isSpace())
            joinNext = false;
    }
    return code;
}

bool hasChinese(const QString &Text)
{
    for (const QChar c : Text)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

// English: a word of Latin letters and not one Chinese character, file
// patterns ("*.txt") not counted as words.
bool isEnglish(const QString &Text)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.[A-Za-z0-9*]+"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QString rest = Text;
    rest.remove(pattern);
    return !hasChinese(Text) && rest.contains(word);
}

// A filter entry names its kind of file in Chinese; one without a name
// ("(*.*)") names nothing.
bool isUnnamedOrEnglishFilter(const QString &Entry)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.[A-Za-z0-9*]+"));
    QString name = Entry;
    name.remove(pattern);
    name.remove(QRegularExpression(QStringLiteral("[\\s();,]")));
    return isEnglish(Entry) || (!hasChinese(Entry) && name.isEmpty());
}

QList<Offence> offences(const QString &Source, const QString &File)
{
    QList<Literal> literals;
    const QString code = scan(Source, literals);
    auto where = [&](qsizetype At) { return File + u':' + QString::number(Source.left(At).count(u'\n') + 1); };
    std::set<QString> kept;
    for (const auto &k : KeptFilters)
        if (File == QString::fromUtf8(k[0]))
            kept.insert(QString::fromUtf8(k[1]));
    static const QRegularExpression filter(QStringLiteral("\\(\\s*\\*\\.[A-Za-z0-9*]"));

    QList<Offence> found;
    for (const Literal &l : std::as_const(literals)) {
        if (!l.text.contains(filter))
            continue;
        for (const QString &entry : l.text.split(QStringLiteral(";;")))
            if (isUnnamedOrEnglishFilter(entry) && !kept.count(entry.trimmed()))
                found.append({where(l.at), entry});
    }
    for (const char *call : MessageCalls) {
        const QRegularExpression name(QStringLiteral("(?<![A-Za-z0-9_])%1\\s*\\(")
                                          .arg(QRegularExpression::escape(QString::fromUtf8(call))));
        for (auto m = name.globalMatch(code); m.hasNext();) {
            const auto match = m.next();
            qsizetype end = match.capturedEnd();
            for (int depth = 1; end < code.size() && depth > 0; ++end)
                depth += code[end] == u'(' ? 1 : code[end] == u')' ? -1 : 0;
            for (const Literal &l : std::as_const(literals))
                if (l.at >= match.capturedEnd() && l.at < end && isEnglish(l.text))
                    found.append({where(l.at), l.text});
        }
    }
    return found;
}

QString listed(const QList<Offence> &Found)
{
    QString out;
    for (const Offence &o : Found)
        out += o.where + QStringLiteral(": \"") + o.text + QStringLiteral("\"\n");
    return out;
}

} // namespace

// The reading itself: what it must catch and what it must let pass.
TEST(UserTexts, TheReadingCatchesEnglishAndPassesChinese)
{
    struct Case
    {
        const char *source;
        int offences;
    };
    const Case cases[] = {
        {R"x(ShowMsg(QStringLiteral("the workbook was written to %1").arg(f), 1);)x", 1},
        {R"x(ShowErrorBox(u8("导出失败：") + QStringLiteral(" ") + error);)x", 0},
        {R"x(ShowMsg(QStringLiteral("确定要删除") + u'"' + name + u'"' + QStringLiteral("吗"), 3);)x", 0},
        {R"x(ShowMsg(QStringLiteral("personID 为空"), 2);)x", 0},
        {R"x(ShowMsg(QStringLiteral("no program "
                                   "could open it"), 2);)x", 1},
        {R"x(QMessageBox::critical(owner, caption, QStringLiteral("Cannot read")); x.setText("abc");)x", 1},
        {R"x(// ShowMsg(QStringLiteral("an English comment"), 1);)x", 0},
        {R"x(/* ShowInfoBox(QStringLiteral("commented out")); */ f(QStringLiteral("log line"));)x", 0},
        {R"x(d.getOpenFileName(this, QString(), QString(), QStringLiteral("Excel (*.xlsx *.xls);;(*.*)"));)x", 2},
        {R"x(f(QStringLiteral("Excel文件(*.xlsx *.xls);;所有文件(*.*)"));)x", 0},
        {R"x(f(QStringLiteral("TXT Files(*.txt)")); g(QStringLiteral("Text Files(*.txt)"));)x", 2},
        {R"x(QRegularExpression(QStringLiteral("^w+((-w+)|(.w+))*@[a-z]+((.|-)[a-z]+)*.[a-z]+$"));)x", 0},
        {R"x(Ask(this, QStringLiteral("提示"), QStringLiteral("Overwrite?"));)x", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offences(QString::fromUtf8(c.source), QStringLiteral("sample")).size(), c.offences) << c.source;
}

TEST(UserTexts, NoFilterOrMessageOfTheProgramIsEnglish)
{
    const QString root = qvtest::sourcePath(QStringLiteral("src"));
    QList<Offence> found;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        found += offences(QString::fromUtf8(f.readAll()), path.mid(root.size() + 1));
        ++files;
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << listed(found).toStdString();
}
