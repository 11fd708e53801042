/*
 * Generates a benchmark database on the server: it drops and recreates the database, loads the
 * schema and seed scripts, reads field metadata from xstableitem and xslistnation, adds dictionary
 * items, and creates and registers twelve further person tables. It then builds a tree of units
 * and organisations in memory and writes units, persons, their further-table rows and photos as
 * multi-row INSERTs through RowWriter. Every random value comes from an Rng seeded from the
 * options' seed and a row or step constant, so a given seed and scale always give the same data.
 * run() calls the steps in a fixed order, each using state an earlier one filled (m_standardDefs,
 * m_dicts, m_units, m_photos), and the first exception ends the run. Person loading is split by
 * unit range across threads, each with its own connection, all adding to one atomic row counter.
 */
#include "BenchDbGenerator.h"

#include "SqlName.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// ---- small deterministic helpers ---------------------------------------------

quint64 mix(quint64 x)
{
    // Mixes all 64 bits of x with an add, then xor-shift and multiply rounds. Each step can be
    // undone (both multipliers are odd), so distinct inputs always give distinct outputs. Both the
    // seeding and the stepping of Rng and the random tail of key() rely on it.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Deterministic generator whose whole state is s: the same seed always yields the same sequence.
// This is why each unit, person and step gets its own Rng seeded from an index instead of sharing
// one across rows or threads.
struct Rng
{
    quint64 s;
    explicit Rng(quint64 seed) : s(mix(seed)) {}
    quint64 next() { return s = mix(s); }
    // below(n) is in [0, n) by modulo and is 0 for n <= 0. range(lo, hi) includes both ends, e.g.
    // range(4, 12) gives one of nine values. chance(p) is true for p of the 100 values below(100)
    // can take.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
};

// Record keys in the program's GUID text form; the first group is the row
// number so that rows of one table go into the indexes in order.
std::string key(quint64 n, unsigned kind)
{
    // Layout: the row number's low 32 bits as eight hex digits, the kind as four, then '4' and
    // three digits, then a group forced to start with 8 to B by 0x8000, then twelve digits, all
    // drawn from mix(n*131+kind). E.g. key(1, 2) starts "00000001-0002-4". Row numbers at or above
    // 2^32 wrap in the first group, and then only the random tail tells the keys apart.
    const quint64 r = mix(n * 131 + kind);
    char buf[40];
    // Thirty-six characters plus the terminator fit the 40-byte buffer.
    std::snprintf(buf, sizeof buf, "%08X-%04X-4%03X-%04X-%012llX", unsigned(n & 0xFFFFFFFFu), kind & 0xFFFFu,
                  unsigned(r & 0xFFF), unsigned(0x8000 | ((r >> 12) & 0x3FFF)),
                  (unsigned long long)((r >> 16) & 0xFFFFFFFFFFFFull));
    return buf;
}

// Wraps text in single quotes as a MySQL literal, putting a backslash before each quote and
// backslash; all other bytes, UTF-8 included, go through unchanged.
void appendQuoted(std::string &out, const std::string &text)
{
    out += '\'';
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '\'';
}

// Decimal text of v, appended without quotes, for numeric columns.
void appendInt(std::string &out, long long v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", v);
    out += buf;
}

// Converts to UTF-8 bytes, the encoding every statement text here is built in.
std::string utf8(const QString &s)
{
    return s.toStdString();
}

// Days since 1970-01-01 to a calendar date.
void civil(long z, int &y, int &m, int &d)
{
    // Turns a day count since the epoch into year, month and day with whole-number arithmetic on
    // 400-year eras of 146097 days. It counts the year internally from March so that the leap day
    // falls at its end; (m <= 2) then moves January and February into the next calendar year.
    // daysOf is its inverse, so civil(daysOf(y, m, d)) gives back y, m and d.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Inverse of civil: shifts January and February into the previous year, counts the day within the
// March-based year with (153*month+2)/5, and adds whole eras.
long daysOf(int y, int m, int d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// With withTime the result is a datetime literal at midnight. Without it, the result is the eight
// digits yyyymmdd that idCard puts into its body.
std::string dateText(long day, bool withTime = true)
{
    int y, m, d;
    civil(day, y, m, d);
    char buf[32];
    if (withTime)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d 00:00:00", y, m, d);
    else
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

// ---- vocabulary: characters with their pinyin initials --------------------------

struct Syl
{
    // A syllable's characters with the Latin initial that pair() and the dictionaries join into
    // the spelling column.
    const char *text;
    char initial;
};

// The tables below supply building blocks for names. Their counts are taken with sizeof where they
// are used, so entries can be added without other changes.
const Syl kSyllables[] = {
    {"安", 'A'}, {"白", 'B'}, {"宝", 'B'}, {"北", 'B'}, {"长", 'C'}, {"成", 'C'}, {"大", 'D'}, {"德", 'D'},
    {"东", 'D'}, {"方", 'F'}, {"丰", 'F'}, {"福", 'F'}, {"高", 'G'}, {"光", 'G'}, {"广", 'G'}, {"海", 'H'},
    {"和", 'H'}, {"红", 'H'}, {"华", 'H'}, {"黄", 'H'}, {"吉", 'J'}, {"建", 'J'}, {"江", 'J'}, {"金", 'J'},
    {"锦", 'J'}, {"康", 'K'}, {"乐", 'L'}, {"利", 'L'}, {"龙", 'L'}, {"隆", 'L'}, {"明", 'M'}, {"南", 'N'},
    {"宁", 'N'}, {"平", 'P'}, {"庆", 'Q'}, {"泉", 'Q'}, {"荣", 'R'}, {"瑞", 'R'}, {"山", 'S'}, {"胜", 'S'},
    {"盛", 'S'}, {"泰", 'T'}, {"天", 'T'}, {"通", 'T'}, {"万", 'W'}, {"文", 'W'}, {"新", 'X'}, {"信", 'X'},
    {"兴", 'X'}, {"阳", 'Y'}, {"永", 'Y'}, {"远", 'Y'}, {"云", 'Y'}, {"正", 'Z'}, {"中", 'Z'}, {"志", 'Z'},
    {"众", 'Z'}, {"卓", 'Z'}, {"佳", 'J'}, {"鑫", 'X'}, {"恒", 'H'}, {"力", 'L'}, {"峰", 'F'}, {"源", 'Y'}};
constexpr int kSyllableCount = int(sizeof kSyllables / sizeof kSyllables[0]);

// Two-character surnames carry one initial like the rest; personName only uses the text.
const Syl kSurnames[] = {
    {"王", 'W'}, {"李", 'L'}, {"张", 'Z'}, {"刘", 'L'}, {"陈", 'C'}, {"杨", 'Y'}, {"黄", 'H'}, {"赵", 'Z'},
    {"吴", 'W'}, {"周", 'Z'}, {"徐", 'X'}, {"孙", 'S'}, {"马", 'M'}, {"朱", 'Z'}, {"胡", 'H'}, {"郭", 'G'},
    {"何", 'H'}, {"林", 'L'}, {"罗", 'L'}, {"高", 'G'}, {"郑", 'Z'}, {"梁", 'L'}, {"谢", 'X'}, {"宋", 'S'},
    {"唐", 'T'}, {"许", 'X'}, {"韩", 'H'}, {"冯", 'F'}, {"邓", 'D'}, {"曹", 'C'}, {"欧阳", 'O'}, {"司马", 'S'}};
const char *const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
                              "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "建", "国", "文", "辉", "玲", "红",
                              "鹏", "浩", "宇", "欣", "怡", "琳", "晨", "睿", "博", "婷"};

// Every word is exactly two characters, which words() counts on.
const char *const kWords[] = {"管理", "服务", "发展", "建设", "技术", "工作", "项目", "计划", "质量", "安全",
                              "培训", "考核", "规范", "综合", "协调", "保障", "信息", "数据", "统计", "社会"};

const char *const kUnitSuffix[] = {"有限公司", "集团有限公司", "股份有限公司", "局", "中心", "研究院",
                                   "学校", "医院", "事务所", "合作社"};
const char *const kOrgNames[] = {"办公室", "人事处", "财务处", "技术部", "销售部", "生产车间", "后勤处",
                                 "研发中心", "质检科", "信息科", "党群工作部", "工会", "采购部", "安全环保部",
                                 "市场部", "客户服务部"};

struct Province
{
    const char *code;
    const char *name;
    char initial;
};
// code is the two-digit province prefix that createDictionaries extends to six-digit area codes
// ending in 0000; initial starts the province's spelling.
const Province kProvinces[] = {
    {"11", "北京市", 'B'}, {"12", "天津市", 'T'}, {"13", "河北省", 'H'}, {"14", "山西省", 'S'},
    {"15", "内蒙古自治区", 'N'}, {"21", "辽宁省", 'L'}, {"22", "吉林省", 'J'}, {"23", "黑龙江省", 'H'},
    {"31", "上海市", 'S'}, {"32", "江苏省", 'J'}, {"33", "浙江省", 'Z'}, {"34", "安徽省", 'A'},
    {"35", "福建省", 'F'}, {"36", "江西省", 'J'}, {"37", "山东省", 'S'}, {"41", "河南省", 'H'},
    {"42", "湖北省", 'H'}, {"43", "湖南省", 'H'}, {"44", "广东省", 'G'}, {"45", "广西壮族自治区", 'G'},
    {"46", "海南省", 'H'}, {"50", "重庆市", 'C'}, {"51", "四川省", 'S'}, {"52", "贵州省", 'G'},
    {"53", "云南省", 'Y'}, {"54", "西藏自治区", 'X'}, {"61", "陕西省", 'S'}, {"62", "甘肃省", 'G'},
    {"63", "青海省", 'Q'}, {"64", "宁夏回族自治区", 'N'}, {"65", "新疆维吾尔自治区", 'X'}};

// Two syllables: a made-up place or subject name, with its initials.
void pair(Rng &r, std::string &text, std::string &spell)
{
    // Draws two syllables independently, so the same one may repeat. spell always gets exactly two
    // initials, to which callers append a suffix initial.
    const Syl &a = kSyllables[r.below(kSyllableCount)];
    const Syl &b = kSyllables[r.below(kSyllableCount)];
    text = std::string(a.text) + b.text;
    spell = std::string(1, a.initial) + b.initial;
}

// ---- the further person tables ---------------------------------------------------

struct FieldSpec
{
    // name is the field's text name in the metadata, type and length go to columnType and prepare,
    // and an empty dicID means the field has no dictionary.
    const char *name;
    const char *type;
    const char *length;
    const char *dicID;
};
// group is written to every field's tableGroup when the table is registered.
struct TableSpec
{
    const char *name;
    const char *group;
    std::vector<FieldSpec> fields;
};

const std::vector<TableSpec> &furtherSpecs()
{
    // Twelve tables, registered later as c01 to c12 in this order. A field's position within its
    // table gives the last two digits of its fieldID, so reordering entries changes the generated
    // IDs.
    static const std::vector<TableSpec> specs = {
        {"学历学位信息", "1", {{"学历", "varchar", "20", "XL"}, {"学位", "varchar", "20", "XW"}, {"所学专业", "varchar", "20", "ZY"},
                           {"毕业院校", "varchar", "100", ""}, {"入学时间", "datetime", "", ""}, {"毕业时间", "datetime", "", ""}}},
        {"工作经历", "0", {{"起始时间", "datetime", "", ""}, {"终止时间", "datetime", "", ""}, {"工作单位", "varchar", "100", ""},
                       {"职务", "varchar", "20", "ZW"}, {"证明人", "varchar", "50", ""}}},
        {"职务任职信息", "2", {{"职务名称", "varchar", "20", "ZW"}, {"任职时间", "datetime", "", ""}, {"任职文号", "varchar", "50", ""},
                           {"任职方式", "varchar", "20", "RZFS"}, {"免职时间", "datetime", "", ""}}},
        {"专业技术职务", "2", {{"专业技术职务", "varchar", "20", "ZC"}, {"取得时间", "datetime", "", ""},
                           {"评审单位", "varchar", "100", ""}, {"聘任时间", "datetime", "", ""}}},
        {"奖励信息", "0", {{"奖励名称", "varchar", "100", ""}, {"奖励级别", "varchar", "20", "JLJB"}, {"奖励时间", "datetime", "", ""},
                       {"批准机关", "varchar", "100", ""}}},
        {"惩处信息", "0", {{"惩处名称", "varchar", "100", ""}, {"惩处时间", "datetime", "", ""}, {"解除时间", "datetime", "", ""},
                       {"惩处原因", "mediumtext", "", ""}}},
        {"培训信息", "1", {{"培训名称", "varchar", "100", ""}, {"开始时间", "datetime", "", ""}, {"结束时间", "datetime", "", ""},
                       {"学时", "int", "11", ""}, {"培训机构", "varchar", "100", ""}}},
        {"家庭成员", "0", {{"称谓", "varchar", "20", "GX"}, {"姓名", "varchar", "50", ""}, {"出生日期", "datetime", "", ""},
                       {"政治面貌", "varchar", "20", "ZZMM"}, {"工作单位及职务", "varchar", "200", ""}}},
        {"社会保险缴费", "3", {{"缴费年度", "varchar", "20", "ND"}, {"险种", "varchar", "20", "XZ"}, {"缴费基数", "decimal", "20,2", ""},
                           {"缴费金额", "decimal", "20,2", ""}, {"缴费月数", "int", "11", ""}}},
        {"工资变动", "3", {{"变动时间", "datetime", "", ""}, {"岗位工资", "decimal", "20,2", ""}, {"薪级工资", "decimal", "20,2", ""},
                       {"变动原因", "varchar", "100", ""}}},
        {"年度考核", "0", {{"考核年度", "varchar", "20", "ND"}, {"考核结果", "varchar", "20", "KHJG"}, {"考核单位", "varchar", "100", ""}}},
        {"劳动合同", "3", {{"合同类型", "varchar", "20", "HTLX"}, {"开始时间", "datetime", "", ""}, {"终止时间", "datetime", "", ""},
                       {"合同编号", "varchar", "50", ""}}},
    };
    return specs;
}

// ---- values from field definitions ----------------------------------------------

enum Kind { KNull, KDic, KDate, KBirth, KInt, KDecimal, KText, KLongText, KPersonName, KIdCard, KZip, KPhone,
            KAddress, KOrgText, KUnitName, KUnitCode };

// Picks the generator for a field, and the order of the tests matters: blob fields are left NULL,
// any dictionary field draws a code whatever its type, and only then do type and name decide.
// checkType 13 is taken as an ID number and 9 as a postal code. The name tests look for parts of
// the Chinese field name, so a name holding both 电话 and 地址 becomes a phone.
int kindOf(const BenchDbGenerator::FieldDef &f)
{
    const QString t = f.type.toLower();
    const QString &n = f.name;
    if (t == QLatin1String("blob"))
        return KNull;
    if (!f.dicID.isEmpty())
        return KDic;
    if (t == QLatin1String("datetime"))
        return n.contains(QStringLiteral("出生")) ? KBirth : KDate;
    if (t == QLatin1String("int"))
        return KInt;
    if (t == QLatin1String("decimal"))
        return KDecimal;
    if (t == QLatin1String("mediumtext"))
        return KLongText;
    if (f.checkType == QLatin1String("13") || n.contains(QStringLiteral("身份")))
        return KIdCard;
    if (f.checkType == QLatin1String("9") || n.contains(QStringLiteral("邮政")))
        return KZip;
    if (n.contains(QStringLiteral("电话")) || n.contains(QStringLiteral("传真")) || n.contains(QStringLiteral("手机")))
        return KPhone;
    if (n.contains(QStringLiteral("地址")))
        return KAddress;
    if (n.contains(QStringLiteral("姓名")) || n.contains(QStringLiteral("证明人")))
        return KPersonName;
    if (n.contains(QStringLiteral("单位")) || n.contains(QStringLiteral("院校")) || n.contains(QStringLiteral("机构"))
        || n.contains(QStringLiteral("机关")))
        return KOrgText;
    return KText;
}

// A surname plus one given character, and a second one in 70 of 100 cases. Each draw moves the
// person's generator on, so every call before this one changes the values that come after it.
std::string personName(Rng &r)
{
    std::string s = kSurnames[r.below(int(sizeof kSurnames / sizeof kSurnames[0]))].text;
    const int given = int(sizeof kGiven / sizeof kGiven[0]);
    s += kGiven[r.below(given)];
    if (r.chance(70))
        s += kGiven[r.below(given)];
    return s;
}

// Text of at most maxChars characters (every piece is three UTF-8 bytes a character).
std::string words(Rng &r, int maxChars)
{
    // The target is a random 4 to 12 characters, capped at maxChars and raised to at least 2,
    // filled with two-character words while they fit. E.g. maxChars 20 and a draw of 7 give three
    // words, six characters. The result is never empty, and an odd target leaves one character
    // unused.
    std::string s;
    int chars = 0;
    const int want = std::max(2, std::min(maxChars, r.range(4, 12)));
    while (chars + 2 <= want) {
        s += kWords[r.below(int(sizeof kWords / sizeof kWords[0]))];
        chars += 2;
    }
    return s;
}

// Values shared by all fields of one person, so that the birth date, later dates and the ID number
// agree. area points into m_areaCodes, which must outlive the context.
struct PersonContext
{
    long birth = 0;
    const std::string *area = nullptr;
    int serial = 0;
};

// The body holds 17 digits: the six-digit area, the birth date as yyyymmdd and the serial's last
// three digits. Each digit is weighted, and the weighted sum modulo 11 selects the check character
// from the string, which may be X. The area must be exactly six digits for body[0..16] to be the
// intended digits.
std::string idCard(const std::string &area, long birth, int serial)
{
    char body[24];
    std::snprintf(body, sizeof body, "%s%s%03d", area.c_str(), dateText(birth, false).c_str(), serial % 1000);
    static const int w[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (body[i] - '0') * w[i];
    std::string s(body, 17);
    s += "10X98765432"[sum % 11];
    return s;
}

} // namespace

// A multi-row INSERT being built for one table on one connection.
class RowWriter
{
public:
    // The caller calls begin(), writes the row's comma-separated values into the returned buffer
    // in column order, and calls end(). A statement is sent at 2000 rows or once the buffer passes
    // 4 MiB, and counter grows by the rows sent. The destructor sends nothing, so every user calls
    // flush() before the writer goes.
    RowWriter(QSqlDatabase db, const QString &table, const std::vector<QString> &columns, std::atomic<qint64> &counter,
              const char *verb = "INSERT")
        : m_db(db), m_counter(counter)
    {
        // verb lets a caller write INSERT IGNORE. The table and column names are put between
        // backticks but are not checked here.
        m_head = std::string(verb) + " INTO `" + utf8(table) + "` (";
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                m_head += ',';
            m_head += '`' + utf8(columns[i]) + '`';
        }
        m_head += ") VALUES ";
        // Room for one full statement, which can pass 4 MiB with its last row before end() sends
        // it.
        m_buf.reserve(5 << 20);
        m_buf = m_head;
    }
    ~RowWriter() = default;

    std::string &begin()
    {
        // A comma goes only between rows, so the first row after each flush follows the head
        // directly.
        if (m_rows)
            m_buf += ',';
        m_buf += '(';
        return m_buf;
    }
    void end()
    {
        m_buf += ')';
        // E.g. 2000 short rows are sent at the 2000th end(), while rows carrying photo hex text
        // are sent as soon as the buffer passes 4 MiB.
        if (++m_rows >= 2000 || m_buf.size() > (4u << 20))
            flush();
    }
    void flush()
    {
        // With nothing buffered no statement is sent, so a second flush or a flush of an unused
        // writer does nothing.
        if (!m_rows)
            return;
        QSqlQuery q(m_db);
        // The statement is sent as one UTF-8 text. A failure throws with the server's message and
        // the statement's first 400 bytes, and the buffered rows stay in place.
        if (!q.exec(QString::fromUtf8(m_buf.data(), qsizetype(m_buf.size()))))
            throw std::runtime_error("insert failed: " + q.lastError().text().toStdString() + "\n"
                                     + m_buf.substr(0, 400));
        // Counted only after the server accepted the statement; with INSERT IGNORE this includes
        // rows the server skipped.
        m_counter += m_rows;
        m_rows = 0;
        m_buf = m_head;
    }

private:
    QSqlDatabase m_db;
    // Shared by all writers of a step, and by all threads in loadPersons, hence atomic.
    std::atomic<qint64> &m_counter;
    std::string m_head;
    std::string m_buf;
    int m_rows = 0;
};

namespace {

// Runs one statement or throws with the server's error and the first 400 characters of the text.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error("statement failed: " + q.lastError().text().toStdString() + "\n"
                                 + sql.left(400).toStdString());
}

// Names read from the metadata are put into statements between backticks, so each one must pass
// IsSqlName first; otherwise the step throws.
QString checkedName(const QString &name)
{
    if (!IsSqlName(name))
        throw std::runtime_error("metadata holds an invalid name: " + name.toStdString());
    return name;
}

// Maps a metadata type and length to a column definition. A varchar without a numeric length
// becomes varchar(50), an int keeps a numeric width or has none, and a decimal keeps 'p,s' or
// becomes (20,2). datetime, mediumtext and blob pass as they are, and any other type throws.
QString columnType(const BenchDbGenerator::FieldDef &f)
{
    const QString t = f.type.toLower();
    const QString len = f.length.trimmed();
    static const QRegularExpression num(QStringLiteral("^\\d+$"));
    static const QRegularExpression dec(QStringLiteral("^\\d+,\\d+$"));
    if (t == QLatin1String("varchar"))
        return QStringLiteral("varchar(%1)").arg(num.match(len).hasMatch() ? len : QStringLiteral("50"));
    if (t == QLatin1String("int"))
        return num.match(len).hasMatch() ? QStringLiteral("int(%1)").arg(len) : QStringLiteral("int");
    if (t == QLatin1String("decimal"))
        return dec.match(len).hasMatch() ? QStringLiteral("decimal(%1)").arg(len) : QStringLiteral("decimal(20,2)");
    if (t == QLatin1String("datetime") || t == QLatin1String("mediumtext") || t == QLatin1String("blob"))
        return t;
    throw std::runtime_error("unknown field kind " + t.toStdString());
}

// Derives the generator inputs from the metadata: kind, maxChars and precision and scale. An
// empty, zero or 'p,s' length gives maxChars 50, since toInt fails on the comma. Precision is 20
// when absent. E.g. '20,2' gives maxChars 50, precision 20 and scale 2.
void prepare(BenchDbGenerator::FieldDef &f)
{
    f.kind = kindOf(f);
    f.maxChars = f.length.toInt();
    if (f.maxChars <= 0)
        f.maxChars = 50;
    const QStringList ps = f.length.split(u',');
    f.precision = ps.value(0).toInt();
    f.scale = ps.value(1).toInt();
    if (f.precision <= 0)
        f.precision = 20;
}

} // namespace

// Non-positive threads or scale are raised, so loadPersons always has at least one worker to
// divide units between, and the counts stay positive.
BenchDbGenerator::BenchDbGenerator(const BenchServer &server, const Options &options) : m_server(server), m_opt(options)
{
    if (m_opt.threads < 1)
        m_opt.threads = 1;
    if (m_opt.scale <= 0)
        m_opt.scale = 1;
}

BenchDbGenerator::~BenchDbGenerator() = default;

// At scale 1 there are 10000 units, 20000 organisations and 200000 persons. Each count has a floor
// (5, 2 and 10) for tiny scales, e.g. scale 0.0001 gives 5 units, 2 organisations and 20 persons.
int BenchDbGenerator::unitCount() const { return std::max(5, int(std::lround(10000 * m_opt.scale))); }
int BenchDbGenerator::organisationCount() const { return std::max(2, int(std::lround(20000 * m_opt.scale))); }
int BenchDbGenerator::personCount() const { return std::max(10, int(std::lround(200000 * m_opt.scale))); }

// Progress goes to standard error unless quiet is set.
void BenchDbGenerator::log(const QString &text) const
{
    if (!m_opt.quiet) {
        QTextStream(stderr) << text << Qt::endl;
    }
}

// The steps run in this order because each uses what an earlier one set. The metadata gives the
// standard columns for the further tables, the dictionaries give codes for units and persons,
// buildUnits gives the tree both load steps write, and makePhotos the pictures loadPersons cycles
// through. The first exception stops the run and leaves its text in m_error. Tables already
// written stay as they are.
bool BenchDbGenerator::run()
{
    QElapsedTimer total;
    total.start();
    try {
        createDatabase();
        loadScripts();
        readMetadata();
        createDictionaries();
        createFurtherTables();
        buildUnits();
        loadUnits();
        makePhotos();
        loadPersons();
        finish();
    } catch (const std::exception &e) {
        m_error = QString::fromStdString(e.what());
        return false;
    }
    // m_rows is the sum of the rows each step sent.
    log(QStringLiteral("done: %1 rows in %2 s").arg(m_rows).arg(double(total.elapsed()) / 1000.0, 0, 'f', 1));
    return true;
}

void BenchDbGenerator::createDatabase()
{
    // A connection used only to inspect, drop and create the database.
    QSqlDatabase db = m_server.open(QStringLiteral("gen-admin"), false);
    {
        QSqlQuery q(db);
        // Counts the target's tables and, separately, checks whether the schema exists. The run
        // stops only when an existing schema has tables and replace is off, so an empty existing
        // database is dropped and recreated without a message.
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=?"));
        q.addBindValue(m_server.database);
        if (!q.exec() || !q.next())
            throw std::runtime_error("cannot inspect the server: " + q.lastError().text().toStdString());
        QSqlQuery s(db);
        s.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME=?"));
        s.addBindValue(m_server.database);
        s.exec();
        const bool exists = s.next() && s.value(0).toInt() > 0;
        if (exists && q.value(0).toInt() > 0 && !m_opt.replace)
            throw std::runtime_error("database " + m_server.database.toStdString()
                                     + " exists and is not empty; pass --replace to drop it");
        // The name goes into DDL between backticks, so it is checked first.
        const QString name = checkedName(m_server.database);
        exec(db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
        exec(db, QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8mb4").arg(name));
    }
    // The handle is cleared before removeDatabase because Qt removes a named connection only once
    // no QSqlDatabase copy of it remains. Every step ends its connection in this order, with its
    // queries in an inner block that closes first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gen-admin"));
    log(QStringLiteral("database %1 created on %2:%3").arg(m_server.database, m_server.host).arg(m_server.port));
}

void BenchDbGenerator::loadScripts()
{
    // schema.sql is loaded before seed.sql, each as a whole file through runClient. A failure of
    // either stops the run with the client's error text.
    for (const char *file : {"db/schema.sql", "db/seed.sql"}) {
        QFile f(BenchServer::sourcePath(QString::fromLatin1(file)));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(std::string("cannot read ") + file);
        QString err;
        if (!m_server.runClient(f.readAll(), &err))
            throw std::runtime_error(std::string("loading ") + file + " failed: " + err.toStdString());
    }
    log(QStringLiteral("schema and seed loaded"));
}

void BenchDbGenerator::readMetadata()
{
    // Reads three lists from the seeded metadata: the standard columns every person table begins
    // with, the usable own fields of a01, and the fields of the unit-information page.
    QSqlDatabase db = m_server.open(QStringLiteral("gen-meta"));
    {
        QSqlQuery q(db);
        // The standard columns, in the order every person table starts with.
        if (!q.exec(QStringLiteral("SELECT fieldID, name, type, length FROM xstableitem WHERE tableID='a01' AND flag='1'")))
            throw std::runtime_error(q.lastError().text().toStdString());
        // The fixed order of the standard columns. The further tables' DDL and the standard()
        // writer both use this order once it is in m_standardColumns.
        static const QStringList order{QStringLiteral("ID"), QStringLiteral("parentID"), QStringLiteral("personID"),
                                       QStringLiteral("unitID"), QStringLiteral("sort"), QStringLiteral("flag"),
                                       QStringLiteral("flag1"), QStringLiteral("cDate")};
        std::vector<FieldDef> stdCols;
        while (q.next()) {
            FieldDef f;
            f.tableID = QStringLiteral("a01");
            f.fieldID = checkedName(q.value(0).toString());
            f.name = q.value(1).toString();
            f.type = q.value(2).toString();
            f.length = q.value(3).toString();
            stdCols.push_back(f);
        }
        // Sorts by position in order, with unknown names last (99). The sort is stable, so equal
        // entries keep the query's order. The check below rejects any unknown name, and the count
        // check then requires exactly eight rows.
        std::stable_sort(stdCols.begin(), stdCols.end(), [](const FieldDef &a, const FieldDef &b) {
            const auto ia = order.indexOf(a.fieldID), ib = order.indexOf(b.fieldID);
            return (ia < 0 ? 99 : ia) < (ib < 0 ? 99 : ib);
        });
        for (const FieldDef &f : stdCols)
            if (order.indexOf(f.fieldID) < 0)
                throw std::runtime_error("unknown standard column " + f.fieldID.toStdString());
        if (stdCols.size() != size_t(order.size()))
            throw std::runtime_error("the seed does not register the eight standard columns of a01");
        // The standard definitions are kept without prepare(): only their fieldID, type and length
        // are used, for the DDL.
        m_standardDefs = stdCols;
        for (const FieldDef &f : stdCols)
            m_standardColumns.push_back(f.fieldID);

        // Own fields come in their sort order, which is also the column order of the a01 rows.
        // Fields whose kind is KNull (blob) are dropped, so a01 rows never name them.
        if (!q.exec(QStringLiteral("SELECT fieldID, name, type, length, dicID, checkType FROM xstableitem "
                                   "WHERE tableID='a01' AND (flag IS NULL OR flag<>'1') AND useable='1' ORDER BY sort")))
            throw std::runtime_error(q.lastError().text().toStdString());
        while (q.next()) {
            FieldDef f;
            f.tableID = QStringLiteral("a01");
            f.fieldID = checkedName(q.value(0).toString());
            f.name = q.value(1).toString();
            f.type = q.value(2).toString();
            f.length = q.value(3).toString();
            f.dicID = q.value(4).toString().trimmed();
            f.checkType = q.value(5).toString().trimmed();
            prepare(f);
            if (f.kind != KNull)
                m_personFields.push_back(f);
        }
        // Fields of the page with this code, in page order. The LEFT JOIN leaves type and length
        // empty for page entries without an xstableitem row, and kindOf then decides by name
        // alone.
        if (!q.exec(QStringLiteral("SELECT a.tableID, a.fieldID, a.textName, b.type, b.length, b.dicID, b.checkType "
                                   "FROM xslistnation a LEFT JOIN xstableitem b ON a.tableID=b.tableID AND a.fieldID=b.fieldID "
                                   "WHERE a.pagecode='0000000011' ORDER BY a.sort")))
            throw std::runtime_error(q.lastError().text().toStdString());
        bool first = true;
        while (q.next()) {
            FieldDef f;
            f.tableID = q.value(0).toString();
            f.fieldID = checkedName(q.value(1).toString());
            f.name = q.value(2).toString();
            f.type = q.value(3).toString();
            f.length = q.value(4).toString();
            f.dicID = q.value(5).toString().trimmed();
            f.checkType = q.value(6).toString().trimmed();
            prepare(f);
            // The page's first entry becomes the unit name whatever its metadata. A unit_code
            // field, or a non-dictionary field whose name contains 代码, becomes the unit code.
            // first is cleared after the first row even when that row belongs to another table.
            if (first)
                f.kind = KUnitName;
            else if (f.fieldID.compare(QLatin1String("unit_code"), Qt::CaseInsensitive) == 0
                     || (f.dicID.isEmpty() && f.name.contains(QStringLiteral("代码"))))
                f.kind = KUnitCode;
            first = false;
            // Only org_unit fields are kept; page entries of other tables are skipped.
            if (f.tableID.compare(QLatin1String("org_unit"), Qt::CaseInsensitive) == 0)
                m_unitFields.push_back(f);
        }
        if (m_unitFields.empty())
            throw std::runtime_error("the seed has no unit-information page");
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gen-meta"));
}

void BenchDbGenerator::createDictionaries()
{
    // One dictionary item. For top-level items, parent is the dictionary's own ID. hasChild marks
    // group items, and root goes to rootFlag as the item's position among its siblings.
    struct Item
    {
        std::string dic, code, text, parent, spell;
        bool hasChild;
        int root;
    };
    std::vector<Item> items;
    // A seed fixed to this step keeps the dictionaries the same for a given seed, whatever the
    // later steps draw.
    Rng r(m_opt.seed ^ 0xD1C7);
    std::string t, sp;
    // Areas: every province with cities and counties (three levels).
    int pi = 0;
    // Area codes are six digits: the province prefix, a two-digit city and a two-digit county,
    // with 00 standing for the level above. E.g. province 32's third city is 320300 and its fifth
    // county is 320305. Each province gets 8 to 12 cities, and each city gets 8 to 12 counties.
    for (const Province &p : kProvinces) {
        const std::string pc = std::string(p.code) + "0000";
        items.push_back({"AB", pc, p.name, "AB", std::string(1, p.initial), true, ++pi});
        const int cities = r.range(8, 12);
        for (int c = 1; c <= cities; ++c) {
            char cc[8];
            std::snprintf(cc, sizeof cc, "%s%02d00", p.code, c);
            pair(r, t, sp);
            items.push_back({"AB", cc, t + "市", pc, sp + "S", true, c});
            const int counties = r.range(8, 12);
            for (int d = 1; d <= counties; ++d) {
                char dc[8];
                std::snprintf(dc, sizeof dc, "%s%02d%02d", p.code, c, d);
                pair(r, t, sp);
                // A county or a district, in a 60 to 40 proportion, with the suffix's initial
                // added to the spelling.
                const bool county = r.chance(60);
                items.push_back({"AB", dc, t + (county ? "县" : "区"), cc, sp + (county ? "X" : "Q"), false, d});
            }
        }
    }
    // Two-level dictionaries: groups are coded 01, 02 and so on, and items by group plus a
    // three-digit number, e.g. group 03 item 7 is 03007. Each item name is two syllables plus a
    // suffix drawn from the list.
    auto grouped = [&](const char *dic, int groups, int perGroup, const char *groupSuffix, char gInitial,
                       const std::vector<std::pair<const char *, char>> &suffixes) {
        for (int g = 1; g <= groups; ++g) {
            char gc[8];
            std::snprintf(gc, sizeof gc, "%02d", g);
            pair(r, t, sp);
            items.push_back({dic, gc, t + groupSuffix, dic, sp + gInitial, true, g});
            for (int i = 1; i <= perGroup; ++i) {
                char ic[12];
                std::snprintf(ic, sizeof ic, "%02d%03d", g, i);
                pair(r, t, sp);
                const auto &s = suffixes[size_t(r.below(int(suffixes.size())))];
                items.push_back({dic, ic, t + s.first, gc, sp + s.second, false, i});
            }
        }
    };
    // ZY gets 40 groups of 100 items, ZW 15 of 100 and ZC 20 of 30, besides the group rows
    // themselves.
    grouped("ZY", 40, 100, "类", 'L', {{"学", 'X'}, {"工程", 'G'}, {"技术", 'J'}, {"管理", 'G'}, {"教育", 'J'}});
    grouped("ZW", 15, 100, "序列", 'X', {{"处长", 'C'}, {"科长", 'K'}, {"主任", 'Z'}, {"经理", 'J'}, {"主管", 'Z'}, {"专员", 'Z'}});
    grouped("ZC", 20, 30, "系列", 'X', {{"工程师", 'G'}, {"高级工程师", 'G'}, {"助理工程师", 'Z'}, {"技术员", 'J'}});
    // One-level dictionaries: codes 1, 2 and so on in list order, each item's parent being the
    // dictionary ID.
    auto flat = [&](const char *dic, const std::vector<std::pair<const char *, const char *>> &list) {
        int i = 0;
        for (const auto &e : list) {
            const std::string c = std::to_string(++i);
            items.push_back({dic, c, e.first, dic, e.second, false, i});
        }
    };
    flat("XW", {{"博士", "BS"}, {"硕士", "SS"}, {"学士", "XS"}});
    flat("RZFS", {{"选任", "XR"}, {"委任", "WR"}, {"聘任", "PR"}, {"考任", "KR"}});
    flat("JLJB", {{"国家级", "GJJ"}, {"省级", "SJ"}, {"市级", "SJ"}, {"县级", "XJ"}, {"单位级", "DWJ"}});
    flat("GX", {{"配偶", "PO"}, {"儿子", "EZ"}, {"女儿", "NE"}, {"父亲", "FQ"}, {"母亲", "MQ"}});
    flat("XZ", {{"养老保险", "YLBX"}, {"医疗保险", "YLBX"}, {"失业保险", "SYBX"}, {"工伤保险", "GSBX"}, {"生育保险", "SYBX"}});
    flat("KHJG", {{"优秀", "YX"}, {"称职", "CZ"}, {"基本称职", "JBCZ"}, {"不称职", "BCZ"}});
    flat("HTLX", {{"固定期限", "GDQX"}, {"无固定期限", "WGDQX"}, {"以完成一定工作任务为期限", "YWCYDGZRWWQX"}});

    QSqlDatabase db = m_server.open(QStringLiteral("gen-dic"));
    std::atomic<qint64> count{0};
    {
        // Dictionary headers. INSERT IGNORE leaves alone any header the seed already has.
        exec(db, QStringLiteral("INSERT IGNORE INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES "
                                "('ZY','专业','0','1'),('ZW','职务','0','1'),('ZC','专业技术职务','0','1'),"
                                "('XW','学位','0','1'),('RZFS','任职方式','0','1'),('JLJB','奖励级别','0','1'),"
                                "('GX','家庭关系','0','1'),('XZ','险种','0','1'),('KHJG','考核结果','0','1'),"
                                "('HTLX','合同类型','0','1')"));
        // INSERT IGNORE keeps the items the seed already has under the same code.
        RowWriter w(db, QStringLiteral("xsdicitem"),
                    {QStringLiteral("dicID"), QStringLiteral("dicItemID"), QStringLiteral("dicItemIllus"),
                     QStringLiteral("dicItemType"), QStringLiteral("parentID"), QStringLiteral("hasChild"),
                     QStringLiteral("dicItemSpell"), QStringLiteral("rootFlag")},
                    count, "INSERT IGNORE");
        // One transaction covers all item statements, however many flushes they need.
        exec(db, QStringLiteral("START TRANSACTION"));
        for (const Item &it : items) {
            std::string &b = w.begin();
            appendQuoted(b, it.dic);
            b += ',';
            appendQuoted(b, it.code);
            b += ',';
            appendQuoted(b, it.text);
            b += ",'0',";
            appendQuoted(b, it.parent);
            b += it.hasChild ? ",'1'," : ",'0',";
            appendQuoted(b, it.spell);
            b += ',';
            appendInt(b, it.root);
            w.end();
        }
        w.flush();
        exec(db, QStringLiteral("COMMIT"));
        // The seed's own items that now have children below them.
        exec(db, QStringLiteral("UPDATE xsdicitem a JOIN (SELECT DISTINCT dicID, parentID FROM xsdicitem) b "
                                "ON a.dicID=b.dicID AND a.dicItemID=b.parentID SET a.hasChild='1'"));
    }
    // Read back after the inserts, so the seed's own items are used as well as the generated ones.
    // The ORDER BY fixes the list order that random indexes pick from.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT dicID, dicItemID, hasChild FROM xsdicitem ORDER BY dicID, rootFlag, dicItemID")))
        throw std::runtime_error(q.lastError().text().toStdString());
    std::map<QString, Dict> all, leaves;
    while (q.next()) {
        const QString dic = q.value(0).toString();
        const std::string code = utf8(q.value(1).toString());
        all[dic].codes.push_back(code);
        // A hasChild other than '1' marks a leaf.
        if (q.value(2).toString() != QLatin1String("1"))
            leaves[dic].codes.push_back(code);
    }
    // Each dictionary offers its leaves, or all its items when none is a leaf, so a value is a
    // group code only when the dictionary has nothing else. Every list holds at least one code.
    for (auto &[dic, d] : all)
        m_dicts.emplace_back(dic, leaves[dic].codes.empty() ? d : leaves[dic]);
    // Six-character AB codes not ending in 00 are county level, and only these go into person ID
    // numbers. Without any, a single default keeps m_areaCodes non-empty for the random pick in
    // loadPersons.
    for (const std::string &c : dict(QStringLiteral("AB")).codes)
        if (c.size() == 6 && c.substr(4) != "00")
            m_areaCodes.push_back(c);
    if (m_areaCodes.empty())
        m_areaCodes.push_back("110101");
    // count is the number of item rows sent, skipped duplicates included.
    m_rows += count;
    // q lives outside the inner block, so it is reset by hand before the connection is removed.
    q = QSqlQuery();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gen-dic"));
    log(QStringLiteral("dictionaries: %1 items added").arg(count.load()));
}

const BenchDbGenerator::Dict &BenchDbGenerator::dict(const QString &dicID) const
{
    // An unknown dictionary yields a single code "0", so callers indexing with below(size) always
    // get a valid element. The lookup scans the dictionaries one by one.
    static const Dict empty{{"0"}};
    for (const auto &[id, d] : m_dicts)
        if (id == dicID)
            return d;
    return empty;
}

void BenchDbGenerator::createFurtherTables()
{
    QSqlDatabase db = m_server.open(QStringLiteral("gen-ddl"));
    {
        QSqlQuery q(db);
        // New pages follow the highest numeric pageCode and the highest sort already present. On
        // an empty table COALESCE gives 0, so numbering starts at 1.
        q.exec(QStringLiteral("SELECT COALESCE(MAX(CAST(pageCode AS UNSIGNED)),0), COALESCE(MAX(sort),0) FROM xspagenation"));
        q.next();
        qlonglong nextPage = q.value(0).toLongLong() + 1;
        int nextSort = q.value(1).toInt() + 1;
        int n = 0;
        for (const TableSpec &spec : furtherSpecs()) {
            ++n;
            TableDef t;
            // Table IDs are c01, c02 and so on. Field IDs are the table ID plus a two-digit
            // position, e.g. the third field of c05 is c0503.
            t.tableID = QStringLiteral("c%1").arg(n, 2, 10, QLatin1Char('0'));
            t.tableName = QString::fromUtf8(spec.name);
            int i = 0;
            for (const FieldSpec &fs : spec.fields) {
                FieldDef f;
                f.tableID = t.tableID;
                f.fieldID = t.tableID + QStringLiteral("%1").arg(++i, 2, 10, QLatin1Char('0'));
                f.name = QString::fromUtf8(fs.name);
                f.type = QString::fromLatin1(fs.type);
                f.length = QString::fromLatin1(fs.length);
                f.dicID = QString::fromLatin1(fs.dicID);
                prepare(f);
                t.fields.push_back(f);
            }
            // The physical table: the standard columns as the seed defines them for
            // a01, then the table's own fields.
            QString ddl = QStringLiteral("CREATE TABLE `%1` (").arg(t.tableID);
            // ID is NOT NULL and becomes the primary key. Standard columns of type int default to
            // 0 and the others to NULL. The table's own fields all default to NULL.
            for (const FieldDef &s : m_standardDefs) {
                ddl += QStringLiteral("`%1` %2 ").arg(s.fieldID, columnType(s));
                if (s.fieldID == QLatin1String("ID"))
                    ddl += QStringLiteral("NOT NULL,");
                else if (s.type.compare(QLatin1String("int"), Qt::CaseInsensitive) == 0)
                    ddl += QStringLiteral("DEFAULT 0,");
                else
                    ddl += QStringLiteral("DEFAULT NULL,");
            }
            for (const FieldDef &f : t.fields)
                ddl += QStringLiteral("`%1` %2 DEFAULT NULL,").arg(f.fieldID, columnType(f));
            // Indexes on (parentID, personID), on personID and on unitID, named after the table.
            ddl += QStringLiteral("PRIMARY KEY (`ID`), KEY `ix_%1_parent_person` (`parentID`,`personID`), "
                                  "KEY `ix_%1_person` (`personID`), KEY `ix_%1_unit` (`unitID`)) "
                                  "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")
                       .arg(t.tableID);
            exec(db, ddl);

            // Registers the table in the metadata with an xstable row, copies of a01's
            // standard-column items, a page, and one item and one page entry for each own field.
            // One prepared query object is reused for every statement.
            q.prepare(QStringLiteral("INSERT INTO xstable (tableID, tableName, tableType, useable, cDate) VALUES (?,?,'2','1',NOW())"));
            q.addBindValue(t.tableID);
            q.addBindValue(t.tableName);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
            q.prepare(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name, type, length, flag) "
                                     "SELECT ?, fieldID, name, type, length, flag FROM xstableitem WHERE tableID='a01' AND flag='1'"));
            q.addBindValue(t.tableID);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
            // The page code is ten digits, zero-padded, e.g. 42 becomes 0000000042.
            const QString pageCode = QStringLiteral("%1").arg(nextPage++, 10, 10, QLatin1Char('0'));
            q.prepare(QStringLiteral("INSERT INTO xspagenation (pageCode, pageName, type, pageLevel, sort, flag1, pagedate, cDate) "
                                     "VALUES (?,?,'2','2',?,'3',NOW(),NOW())"));
            q.addBindValue(pageCode);
            q.addBindValue(t.tableName);
            q.addBindValue(nextSort++);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
            int sort = 0;
            for (const FieldDef &f : t.fields) {
                ++sort;
                q.prepare(QStringLiteral(
                    "INSERT INTO xstableitem (tableID, fieldID, name, type, length, description, dicID, useable, saveRequired, "
                    "sort, tableGroup, ExportDisp, OtherType, defaultValue, checkType, formula, TransFieldKey, TransMuti, flag, cDate) "
                    "VALUES (?,?,?,?,?,'',?,'1','0',?,?,'1','0','','','',0,0,NULL,NOW())"));
                q.addBindValue(f.tableID);
                q.addBindValue(f.fieldID);
                q.addBindValue(f.name);
                q.addBindValue(f.type);
                q.addBindValue(f.length);
                q.addBindValue(f.dicID);
                // sort starts at 1 in xstableitem, while the page entries below get sort - 1,
                // starting at 0.
                q.addBindValue(sort);
                // The spec's group goes into tableGroup for every field of the table.
                q.addBindValue(QString::fromLatin1(spec.group));
                if (!q.exec())
                    throw std::runtime_error(q.lastError().text().toStdString());
                q.prepare(QStringLiteral("INSERT INTO xslistnation (pagecode, tableID, fieldID, textName, type, saveflag, Calculate, "
                                         "FVisible, DependField, DependValue, sort) VALUES (?,?,?,?,'1','1','','1','','',?)"));
                q.addBindValue(pageCode);
                q.addBindValue(f.tableID);
                q.addBindValue(f.fieldID);
                q.addBindValue(f.name);
                q.addBindValue(sort - 1);
                if (!q.exec())
                    throw std::runtime_error(q.lastError().text().toStdString());
            }
            // m_further keeps the specs' order. loadPersons relies on this order both for its
            // writers and for the key kinds 0x0C01 + index.
            m_further.push_back(t);
        }
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gen-ddl"));
    log(QStringLiteral("%1 further person tables created and registered").arg(m_further.size()));
}

void BenchDbGenerator::buildUnits()
{
    // Five levels: one root, levels 1 to 3 by share of U, and level 4 the rest. E.g. U = 10000
    // gives 1, 9, 90, 900 and 9000 units, and U = 5 gives one unit on each level.
    const int U = unitCount();
    // Five levels in the proportions 1 : 9 : 90 : 900 : 9000.
    static const double share[5] = {0, 0.0009, 0.009, 0.09, 0};
    std::vector<int> perLevel(5, 1);
    int used = 1;
    for (int k = 1; k <= 3; ++k) {
        perLevel[size_t(k)] = std::max(1, int(std::lround(U * share[k])));
        used += perLevel[size_t(k)];
    }
    perLevel[4] = std::max(1, U - used);
    std::vector<int> levelStart(5, 0);
    Rng r(m_opt.seed ^ 0x0417);
    // Units are stored level by level, so levelStart[k] is the index of level k's first unit.
    // m_units[0 .. unitsOnly) holds only units, and loadPersons relies on that.
    for (int k = 0; k < 5; ++k) {
        levelStart[size_t(k)] = int(m_units.size());
        for (int j = 0; j < perLevel[size_t(k)]; ++j) {
            UnitRow u;
            u.level = k;
            // Spreads children evenly: child j of level k goes to parent j * previous count / this
            // count within the previous level, so consecutive children share a parent. E.g. 90
            // level-2 units over 9 parents give each parent ten.
            u.parent = k == 0 ? -1 : levelStart[size_t(k - 1)] + int(qint64(j) * perLevel[size_t(k - 1)] / perLevel[size_t(k)]);
            // A unit owns itself; organisations set owner to their unit.
            u.owner = int(m_units.size());
            m_units.push_back(u);
        }
    }
    const int unitsOnly = int(m_units.size());
    // Organisations: a random share per unit, more than half directly below the
    // unit, the others nested inside an earlier organisation of the same unit.
    const int O = organisationCount();
    // Weights 0 to 4 per unit; a unit whose weight is 0 gets no organisation.
    std::vector<int> weights(static_cast<size_t>(unitsOnly));
    qint64 wsum = 0;
    for (int &w : weights) {
        w = r.range(0, 4);
        wsum += w;
    }
    qint64 acc = 0;
    int assigned = 0;
    for (int u = 0; u < unitsOnly; ++u) {
        acc += weights[size_t(u)];
        // The cumulative share of O up to this unit. Rounding errors do not add up, and the last
        // unit ends exactly at O, or at 0 when every weight was 0.
        const int upto = int(acc * O / std::max<qint64>(1, wsum));
        for (; assigned < upto; ++assigned) {
            UnitRow o;
            o.organisation = true;
            o.owner = u;
            const auto &orgs = m_units[size_t(u)].orgs;
            // A unit's first organisation always hangs below the unit. Each later one picks an
            // earlier organisation of the same unit 40 times in 100, and otherwise the unit.
            o.parent = (!orgs.empty() && r.chance(40)) ? orgs[size_t(r.below(int(orgs.size())))] : u;
            // Levels continue below the parent's, so nested organisations can sit deeper than the
            // five unit levels.
            o.level = m_units[size_t(o.parent)].level + 1;
            // orgs is a reference into m_units. It is used only before m_units.push_back below,
            // which may move the elements, and is bound again in the next pass.
            m_units[size_t(u)].orgs.push_back(int(m_units.size()));
            m_units.push_back(o);
        }
    }
    // IDs come from the index in m_units, units first and then organisations, all with kind 1.
    for (size_t i = 0; i < m_units.size(); ++i)
        m_units[i].id = key(i, 0x0001);
    // Persons per unit: random weights, exact total.
    const int P = personCount();
    // Weights 1 to 39, so every unit can get persons. Cumulative rounding makes the counts add up
    // to P exactly, e.g. weights 1 and 3 with P = 10 give 2 and 8. Organisations get no count of
    // their own; loadPersons spreads persons to them.
    m_personsPerUnit.assign(size_t(unitsOnly), 0);
    std::vector<int> pw(static_cast<size_t>(unitsOnly));
    qint64 psum = 0;
    for (int &w : pw) {
        w = r.range(1, 39);
        psum += w;
    }
    acc = 0;
    qint64 prev = 0;
    for (int u = 0; u < unitsOnly; ++u) {
        acc += pw[size_t(u)];
        const qint64 upto = acc * P / psum;
        m_personsPerUnit[size_t(u)] = int(upto - prev);
        prev = upto;
    }
}

void BenchDbGenerator::loadUnits()
{
    QSqlDatabase db = m_server.open(QStringLiteral("gen-units"));
    std::atomic<qint64> count{0};
    {
        // The fixed columns first, then the page's unit fields whose fieldID is not already among
        // them.
        std::vector<QString> cols{QStringLiteral("Unit_ID"),    QStringLiteral("Parent_ID"), QStringLiteral("sysType"),
                                  QStringLiteral("Remote_Unit_ID"), QStringLiteral("Flag_Use"), QStringLiteral("Flag_Order"),
                                  QStringLiteral("flag"),       QStringLiteral("flag1"),     QStringLiteral("FLevel"),
                                  QStringLiteral("hasChild"),   QStringLiteral("cDate")};
        for (const FieldDef &f : m_unitFields)
            if (std::find(cols.begin(), cols.end(), f.fieldID) == cols.end())
                cols.push_back(f.fieldID);
        // order[i] is the entry's position among its parent's children in m_units order and goes
        // to Flag_Order; childCount feeds hasChild.
        std::vector<int> childCount(m_units.size(), 0), order(m_units.size(), 0);
        for (size_t i = 0; i < m_units.size(); ++i)
            if (m_units[i].parent >= 0)
                order[i] = childCount[size_t(m_units[size_t(i)].parent)]++;
        RowWriter w(db, QStringLiteral("org_unit"), cols, count);
        exec(db, QStringLiteral("START TRANSACTION"));
        // cDate counts from a fixed base day.
        const long base = daysOf(2015, 1, 1);
        for (size_t i = 0; i < m_units.size(); ++i) {
            const UnitRow &u = m_units[i];
            // Each row has its own generator from the seed and its index, so a row's values do not
            // depend on the rows before it.
            Rng r(m_opt.seed * 7919 + i);
            std::string &b = w.begin();
            appendQuoted(b, u.id);
            b += ',';
            // The root's parent is written as '-1'.
            appendQuoted(b, u.parent < 0 ? std::string("-1") : m_units[size_t(u.parent)].id);
            b += u.organisation ? ",'1'," : ",'0',";
            // Only units get a Remote_Unit_ID, half of them, as a key of kind 9.
            if (!u.organisation && r.chance(50))
                appendQuoted(b, key(i, 0x0009));
            else
                b += "NULL";
            b += ",'1',";
            appendInt(b, order[i]);
            b += ",0,0,";
            appendInt(b, u.level);
            b += childCount[i] ? ",1," : ",0,";
            // cDate: one second apart, so that the tree's order is fixed.
            {
                // Row i is i seconds after midnight of the base day, e.g. i = 90061 gives the next
                // day at 01:01:01. The time replaces the eight characters of 00:00:00 after the
                // date.
                const long secs = long(i);
                std::string d = dateText(base + secs / 86400);
                char hms[12];
                std::snprintf(hms, sizeof hms, "%02ld:%02ld:%02ld", (secs / 3600) % 24, (secs / 60) % 60, secs % 60);
                d.replace(11, 8, hms);
                appendQuoted(b, d);
            }
            // Unit fields in the page's order, following the fixed columns as cols lists them.
            for (const FieldDef &f : m_unitFields) {
                b += ',';
                switch (f.kind) {
                case KUnitName: {
                    std::string t, sp;
                    if (u.organisation) {
                        t = kOrgNames[r.below(int(sizeof kOrgNames / sizeof kOrgNames[0]))];
                    } else {
                        pair(r, t, sp);
                        t += kUnitSuffix[r.below(int(sizeof kUnitSuffix / sizeof kUnitSuffix[0]))];
                    }
                    appendQuoted(b, t);
                    break;
                }
                case KUnitCode: {
                    // Units get 9 followed by their eight-digit index. Organisations get 9, their
                    // owner's index and the last three digits of their own index.
                    char c[24];
                    if (u.organisation)
                        std::snprintf(c, sizeof c, "9%08d-%03d", u.owner, int(i % 1000));
                    else
                        std::snprintf(c, sizeof c, "9%08d", int(i));
                    appendQuoted(b, c);
                    break;
                }
                case KDic: {
                    const Dict &d = dict(f.dicID);
                    appendQuoted(b, d.codes[size_t(r.below(int(d.codes.size())))]);
                    break;
                }
                case KZip: {
                    char c[8];
                    std::snprintf(c, sizeof c, "%06d", r.range(100000, 860000));
                    appendQuoted(b, c);
                    break;
                }
                case KPhone: {
                    char c[20];
                    // Landline style: 0, a two- or three-digit area part and eight digits.
                    std::snprintf(c, sizeof c, "0%d-%08d", r.range(10, 999), r.range(20000000, 89999999));
                    appendQuoted(b, c);
                    break;
                }
                case KAddress: {
                    std::string t, sp;
                    pair(r, t, sp);
                    char no[16];
                    std::snprintf(no, sizeof no, "%d号", r.range(1, 999));
                    appendQuoted(b, t + "路" + no);
                    break;
                }
                case KNull:
                    b += "NULL";
                    break;
                default:
                    // Any other kind gets words sized by the field's length.
                    appendQuoted(b, words(r, f.maxChars));
                }
            }
            w.end();
        }
        w.flush();
        exec(db, QStringLiteral("COMMIT"));
    }
    m_rows += count;
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gen-units"));
    log(QStringLiteral("org_unit: %1 rows").arg(count.load()));
}

void BenchDbGenerator::makePhotos()
{
    // A few dozen distinct small JPEG portraits, reused.
    for (int i = 0; i < 48; ++i) {
        Rng r(m_opt.seed + 0xF0 + quint64(i));
        // The picture is a plain background with a block at the bottom and an ellipse for the
        // face, its colours drawn from the picture's own generator.
        QImage img(238, 298, QImage::Format_RGB32);
        QPainter p(&img);
        p.fillRect(img.rect(), QColor::fromHsv(r.below(360), 40, 230));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(r.below(360), 120, 120));
        p.drawRect(20, 190, 198, 108);
        p.setBrush(QColor(230, 190 + r.below(30), 160 + r.below(30)));
        p.drawEllipse(QPoint(119, 120), 55 + r.below(10), 70 + r.below(10));
        p.end();
        // Fine noise so that the pictures compress like photographs.
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // The same offset from -12 to 11 is added to all three channels, each clamped to
                // 0..255.
                const int n = int(r.next() % 24) - 12;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255), std::clamp(qBlue(c) + n, 0, 255));
            }
        }
        QByteArray jpg;
        QBuffer buf(&jpg);
        buf.open(QIODevice::WriteOnly);
        // Saved at quality 75. Without a JPEG writer the save fails and the run stops.
        if (!img.save(&buf, "JPG", 75))
            throw std::runtime_error("cannot write a JPEG picture (Qt's JPEG plugin is missing)");
        // Stored as a hex literal X'...', ready to append to a row as it is.
        m_photos.push_back("X'" + jpg.toHex() + "'");
    }
}

void BenchDbGenerator::loadPersons()
{
    const int unitsOnly = int(m_personsPerUnit.size());
    // firstPerson[u] is the global index of unit u's first person. Each person's index, and with
    // it its keys and generator, is therefore the same whatever the number of threads.
    std::vector<qint64> firstPerson(size_t(unitsOnly) + 1, 0);
    for (int u = 0; u < unitsOnly; ++u)
        firstPerson[size_t(u) + 1] = firstPerson[size_t(u)] + m_personsPerUnit[size_t(u)];
    std::atomic<qint64> count{0};
    std::mutex errorLock;
    std::string error;
    const int T = m_opt.threads;
    QElapsedTimer timer;
    timer.start();

    auto worker = [&](int t) {
        // Each thread opens its own named connection, since a Qt connection is used only from the
        // thread that created it.
        const QString name = QStringLiteral("gen-persons-%1").arg(t);
        try {
            QSqlDatabase db = m_server.open(name);
            {
                // The setting applies only to this thread's session.
                exec(db, QStringLiteral("SET unique_checks=0"));
                std::vector<QString> a01cols = m_standardColumns;
                for (const FieldDef &f : m_personFields)
                    a01cols.push_back(f.fieldID);
                // One writer per table, all adding to the shared count. Each keeps its own buffer
                // and sends when its own limit is reached.
                RowWriter a01(db, QStringLiteral("a01"), a01cols, count);
                std::vector<QString> piccols = m_standardColumns;
                piccols.push_back(QStringLiteral("pictureContext"));
                RowWriter pics(db, QStringLiteral("xspictures"), piccols, count);
                std::vector<std::unique_ptr<RowWriter>> further;
                for (const TableDef &td : m_further) {
                    std::vector<QString> cols = m_standardColumns;
                    for (const FieldDef &f : td.fields)
                        cols.push_back(f.fieldID);
                    further.push_back(std::make_unique<RowWriter>(db, td.tableID, cols, count));
                }
                // A fixed day and timestamp instead of the clock, so repeated runs produce the
                // same data.
                const long today = daysOf(2026, 12, 1);
                const std::string now = "2026-12-01 08:00:00";
                // Writes the standard columns in m_standardColumns order. The organisation goes
                // into unitID (empty text when there is none) and the unit into parentID, followed
                // by the person, the sort and cDate. flag and flag1 get 0.
                auto standard = [&](std::string &b, const std::string &id, const std::string &org, const std::string &unit,
                                    const std::string &person, int sort) {
                    for (size_t c = 0; c < m_standardColumns.size(); ++c) {
                        if (c)
                            b += ',';
                        const QString &col = m_standardColumns[c];
                        if (col == QLatin1String("ID")) appendQuoted(b, id);
                        else if (col == QLatin1String("unitID")) appendQuoted(b, org);
                        else if (col == QLatin1String("parentID")) appendQuoted(b, unit);
                        else if (col == QLatin1String("personID")) appendQuoted(b, person);
                        else if (col == QLatin1String("sort")) appendInt(b, sort);
                        else if (col == QLatin1String("cDate")) appendQuoted(b, now);
                        else b += '0';
                    }
                };
                // Appends one field's value with its leading comma, drawing from the person's
                // generator in field order.
                auto value = [&](std::string &b, const FieldDef &f, Rng &r, const PersonContext &ctx) {
                    b += ',';
                    switch (f.kind) {
                    case KDic: {
                        const Dict &d = dict(f.dicID);
                        appendQuoted(b, d.codes[size_t(r.below(int(d.codes.size())))]);
                        break;
                    }
                    case KBirth:
                        appendQuoted(b, dateText(ctx.birth));
                        break;
                    case KDate:
                        // Dates other than the birth date fall between 18 * 365 days after birth
                        // and the fixed day.
                        appendQuoted(b, dateText(r.range(int(ctx.birth + 18 * 365), int(today))));
                        break;
                    case KInt:
                        appendInt(b, r.range(1, 120));
                        break;
                    case KDecimal: {
                        // An integer part of 800 to 30000 plus scale random digits, e.g. scale 2
                        // may give 12345.07. With scale 0 a separate draw gives a plain integer
                        // and the formatted c is not used.
                        const int scale = std::clamp(f.scale, 0, 6);
                        char c[48];
                        std::snprintf(c, sizeof c, "%d.%0*d", r.range(800, 30000), scale,
                                      scale > 0 ? r.below(int(std::pow(10, scale))) : 0);
                        b += scale > 0 ? c : std::to_string(r.range(800, 30000));
                        break;
                    }
                    case KLongText:
                        // A quarter of long texts are filled, the rest left NULL.
                        if (r.chance(25))
                            appendQuoted(b, words(r, 40) + words(r, 40));
                        else
                            b += "NULL";
                        break;
                    case KPersonName:
                        appendQuoted(b, personName(r));
                        break;
                    case KIdCard:
                        // The ID number agrees with the person's area and birth date.
                        appendQuoted(b, idCard(*ctx.area, ctx.birth, ctx.serial));
                        break;
                    case KZip: {
                        char c[8];
                        std::snprintf(c, sizeof c, "%06d", r.range(100000, 860000));
                        appendQuoted(b, c);
                        break;
                    }
                    case KPhone: {
                        char c[16];
                        // Mobile style: 1, two digits from 30 to 99 and eight more digits, eleven
                        // in all.
                        std::snprintf(c, sizeof c, "1%d%08d", r.range(30, 99), r.range(0, 99999999));
                        appendQuoted(b, c);
                        break;
                    }
                    case KOrgText: {
                        std::string s, sp;
                        pair(r, s, sp);
                        appendQuoted(b, s + kUnitSuffix[r.below(int(sizeof kUnitSuffix / sizeof kUnitSuffix[0]))]);
                        break;
                    }
                    case KNull:
                        b += "NULL";
                        break;
                    default:
                        appendQuoted(b, words(r, f.maxChars));
                    }
                };
                exec(db, QStringLiteral("START TRANSACTION"));
                int sinceCommit = 0;
                // Units are split into T contiguous ranges, e.g. 10000 units over 4 threads give
                // 0-2500, 2500-5000 and so on. Persons always stay with their unit's thread.
                const int from = int(qint64(unitsOnly) * t / T), to = int(qint64(unitsOnly) * (t + 1) / T);
                for (int u = from; u < to; ++u) {
                    const UnitRow &unit = m_units[size_t(u)];
                    for (int k = 0; k < m_personsPerUnit[size_t(u)]; ++k) {
                        const qint64 pidx = firstPerson[size_t(u)] + k;
                        // Seeded from the global person index, so a person's values are the same
                        // whichever thread writes them.
                        Rng r(m_opt.seed * 104729 + quint64(pidx));
                        PersonContext ctx;
                        // The context is drawn first, then the organisation, then each field in
                        // order. Adding or reordering fields therefore changes every value drawn
                        // after them.
                        ctx.birth = r.range(int(daysOf(1960, 1, 1)), int(daysOf(2004, 12, 31)));
                        ctx.area = &m_areaCodes[size_t(r.below(int(m_areaCodes.size())))];
                        ctx.serial = int(pidx);
                        const std::string person = key(quint64(pidx), 0x0002);
                        // About half of a unit's persons go to one of its organisations; the rest
                        // have none.
                        const std::string org = (!unit.orgs.empty() && r.chance(50))
                                                    ? m_units[size_t(unit.orgs[size_t(r.below(int(unit.orgs.size())))])].id
                                                    : std::string();
                        {
                            std::string &b = a01.begin();
                            // sort is the person's position within its unit.
                            standard(b, key(quint64(pidx), 0x0A01), org, unit.id, person, k);
                            for (const FieldDef &f : m_personFields)
                                value(b, f, r, ctx);
                            a01.end();
                        }
                        for (size_t ti = 0; ti < m_further.size(); ++ti) {
                            // One to five rows per further table. The key row pidx * 5 + j stays
                            // apart between persons because j is below 5, and the kind 0x0C01 + ti
                            // keeps the tables apart.
                            const int rows = r.range(1, 5);
                            for (int j = 0; j < rows; ++j) {
                                std::string &b = further[ti]->begin();
                                standard(b, key(quint64(pidx) * 5 + quint64(j), 0x0C01 + unsigned(ti)), org, unit.id, person, j);
                                for (const FieldDef &f : m_further[ti].fields)
                                    value(b, f, r, ctx);
                                further[ti]->end();
                            }
                        }
                        // Every tenth person gets a picture, with the photos used in turn.
                        if (pidx % 10 == 0) {
                            std::string &b = pics.begin();
                            standard(b, key(quint64(pidx), 0x0F01), org, unit.id, person, 0);
                            b += ',';
                            const QByteArray &jpg = m_photos[size_t(pidx / 10) % m_photos.size()];
                            b.append(jpg.constData(), size_t(jpg.size()));
                            pics.end();
                        }
                        // Commits every 2000 persons. The writers flush on their own limits, so
                        // rows still buffered at a commit go into the next transaction.
                        if (++sinceCommit >= 2000) {
                            exec(db, QStringLiteral("COMMIT"));
                            exec(db, QStringLiteral("START TRANSACTION"));
                            sinceCommit = 0;
                        }
                    }
                }
                // Each writer's remaining rows are sent before the final commit.
                a01.flush();
                pics.flush();
                for (auto &w : further)
                    w->flush();
                exec(db, QStringLiteral("COMMIT"));
            }
            db = QSqlDatabase();
        } catch (const std::exception &e) {
            std::lock_guard<std::mutex> g(errorLock);
            if (error.empty())
                error = e.what();
        }
        // Called outside the try, after db has gone out of scope, so the connection is removed
        // after a failure too.
        QSqlDatabase::removeDatabase(name);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < T; ++t)
        threads.emplace_back(worker, t);
    for (auto &th : threads)
        th.join();
    if (!error.empty())
        throw std::runtime_error(error);
    // count covers the a01, picture and further-table rows together.
    m_rows += count;
    log(QStringLiteral("persons: %1 persons, %2 rows in %3 s")
            .arg(firstPerson.back())
            .arg(count.load())
            .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
}

void BenchDbGenerator::finish()
{
    // Updates the index statistics of every table this run wrote. The results are read to the end,
    // and any failure is ignored, since the data is complete by then.
    QSqlDatabase db = m_server.open(QStringLiteral("gen-finish"));
    {
        QString tables = QStringLiteral("org_unit,a01,xspictures,xsdicitem");
        for (const TableDef &t : m_further)
            tables += u',' + t.tableID;
        QSqlQuery q(db);
        q.exec(QStringLiteral("ANALYZE TABLE ") + tables);
        while (q.next()) {
        }
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gen-finish"));
}
