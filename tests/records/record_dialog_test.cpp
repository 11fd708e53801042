/*
 * Tests for the person record dialog (TFormPersonModify) and the person editor frame, run against
 * a seeded database. DialogFixture inserts a unit, a person and three c01 rows, loads the pages
 * with every check switched off, and points the SysVar globals at its own objects until it is
 * destroyed. Each dialog test lays out one page through dialog(), fills controls found by tag
 * through ctl<>, and calls btnOKClick. It then checks the recorded messages, the focus, Saved,
 * visibility and row counts. EditFixture adds the editor frame. Its RunRecordDialog hook lets a
 * test act inside the dialog in place of a modal run.
 */
#include "PersonsTestSupport.h"
#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldImage.h"
#include "TFieldLineEdit.h"
#include "TFieldMemo.h"
#include "TFormPersonModify.h"
#include "TFrameHost.h"
#include "TFramePersonEdit.h"
#include "TCurQryInfo.h"
#include "TMainTreeView.h"
#include "TPersonPageControls.h"
#include "TQvPersonField.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

#include <malloc.h>

using persontest::PersonFixture;

namespace {

// Reads a literal as UTF-8, so the Chinese captions, messages and SQL values here reach Qt and the
// database as written.
QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

// A frame host whose overrides do nothing or return fixed values, with no status panels and an
// 88-pixel query panel, so the editor frame can attach without a main window.
class Host : public TFrameHost
{
public:
    void FitLastColumn() override {}
    void SetStatusPanelText(const QString &, int, const QColor &) override {}
    int StatusPanelCount() const override { return 0; }
    void SetSearchColumn(int) override {}
    int QueryPanelHeight() const override { return 88; }
};

// Sends only a key press, with no release, straight to Target through sendEvent. The handler has
// therefore run when this returns, whichever widget holds the focus.
void pressKey(QWidget *Target, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(Target, &press);
}

// The unit U1 with the person P1 (a basic row and three rows of c01), the
// settings record pointing at this schema's data centre and pages.
struct DialogFixture : ::testing::Test, PersonFixture
{
    // The order matters: the rows go in first, then the pages load, then the checks are cleared,
    // so that each test starts from no rules and can switch on just the one it exercises.
    DialogFixture()
    {
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                               "Flag_Order, cDate) VALUES ('U1','-1','0','U1','U1',1,1,'2026-01-01 00:00:00')"));
        // R1 is P1's basic row, with birth date 1980-05-01. The cross-field date tests compare
        // against that date and modify this row.
        db.exec(S("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101, A0103) VALUES "
                  "('R1','U1','P1',1,1,1,'张三','1980-05-01')"));
        // Sort order 1 to 3 makes G3 grid row index 2, which the grid-modify and leak tests
        // select. G1 at row 0 is the row a search bar copies its school from.
        db.exec(S("INSERT INTO c01 (ID, parentID, personID, sort, flag, C0107, C0102) VALUES "
                  "('G1','U1','P1',1,1,'一中',1), ('G2','U1','P1',2,0,'二中',2), ('G3','U1','P1',3,0,'三中',3)"));
        // Cleared before loading, so the manager holds only the pages of this load.
        manager.ClearPages();
        dc->LoadPersonPages(manager);
        // Every check switched off; each test switches on what it shows.
        for (TQvPersonPage *p : manager.Pages)
            for (TQvPersonField *f : p->Fields) {
                f->saveRequired = S("0");
                f->checkType.clear();
                f->formula.clear();
                f->FVisible = S("1");
            }
        // The globals are saved before they are overwritten, and the destructor puts them back so
        // later tests see them as they were.
        saved = {SysVar.DataCenter, SysVar.UserCenter, SysVar.UnitInfo, SysVar.RegUnitType};
        SysVar.DataCenter = dc.get();
        SysVar.UserCenter = &users;
        SysVar.UnitInfo = &unitInfo;
        // The single-person test switches this to 0 to make a save rename the unit; every other
        // test runs with 1.
        SysVar.RegUnitType = 1;
        users.UserName = S("admin");
        unitInfo.UnitID = S("U1");
        unitInfo.ParentID = S("-1");
        // Messages recorded while the fixture was set up are dropped, so each test counts only its
        // own.
        rec.clear();
    }
    // Restores the four globals saved in the constructor, in the same fields.
    ~DialogFixture()
    {
        SysVar.DataCenter = saved.dc;
        SysVar.UserCenter = saved.users;
        SysVar.UnitInfo = saved.unit;
        SysVar.RegUnitType = saved.regType;
    }

    // A linear search comparing each field's ID with the tag written as a number; for example,
    // BSex looks for ID "12" on the basic page. It throws when no field matches, so a wrong tag
    // fails the test instead of yielding a null pointer.
    TQvPersonField *field(int Page, int Tag) const
    {
        for (TQvPersonField *f : manager.Pages.at(Page)->Fields)
            if (f->ID == QString::number(Tag))
                return f;
        throw std::runtime_error("no such field");
    }
    // A dialog laid out for page Page (modify: filled from row Row of P1's data).
    std::unique_ptr<TFormPersonModify> dialog(int Page, int Mode, int Row = 0)
    {
        // P1's data is loaded before layout so that SetPageValues can fill the controls from row
        // Row. Mode 0 is an add and lays out empty controls; mode 1 is a modify and fills them.
        dc->LoadPersonData(S("U1"), S("P1"));
        auto d = std::make_unique<TFormPersonModify>();
        d->CurInfo.parentID = S("U1");
        d->CurInfo.personID = S("P1");
        d->Mode = Mode;
        d->PageIndex = Page;
        d->RowIndex = Row;
        // The active page is set before LayoutPage runs.
        controls.ActivePageIndex = Page;
        controls.LayoutPage(d->sbPerson, Page, true, Mode == 0, QString());
        if (Mode == 1)
            controls.SetPageValues(d->sbPerson, Page, Row, true);
        // Shown so that focusWidget() and isVisible() report real state; focus is only taken by
        // widgets in a visible window.
        d->show();
        return d;
    }
    // Finds the control laid out for Tag inside the scroll area. The result is null when that
    // control is not a T, for example when a QLineEdit is asked for at the memo's tag.
    template <class T> static T *ctl(const TFormPersonModify &D, int Tag)
    {
        return qobject_cast<T *>(TPersonPageControls::ControlByTag(D.sbPerson, Tag));
    }
    // The texts of all recorded messages in order. Comparing the whole list checks both which
    // messages came and that no others did.
    QStringList texts() const
    {
        QStringList out;
        for (const auto &m : rec.messages)
            out << m.text;
        return out;
    }

    TPersonPageControls controls;
    TUserCenter users;
    TUnitInfo unitInfo;
    // Brace-initialized so that every field is null or zero until the constructor copies the live
    // globals in.
    struct
    {
        TBaseDataCenter *dc;
        TUserCenter *users;
        TUnitInfo *unit;
        int regType;
    } saved{};
};

// Short names for the page indexes used throughout: the basic page, the form page and the grid
// page.
constexpr int Basic = persontest::BasicPage;
constexpr int Form = persontest::FormPage;
constexpr int GridP = persontest::GridPage;
// Tags of the basic page.
constexpr int BName = 11, BSex = 12, BBirth = 13, BIDNumber = 15, BWork = 16, BPhoto = 21;

} // namespace

// ---- required fields -------------------------------------------------------------------

TEST_F(DialogFixture, RequiredFieldsStopWithTheirMessageAndFocus)
{
    // Three fields marked required after layout; the dialog is built on the next line. Each click
    // below is refused by the first field in layout order that is still empty.
    field(Form, persontest::MemoTag)->saveRequired = S("1");
    field(Form, persontest::SexTag)->saveRequired = S("1");
    field(Form, persontest::DayTag)->saveRequired = S("1");
    auto d = dialog(Form, 0);
    ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("新人"));
    // Row count taken before any click, so every refused click can be shown to write nothing.
    const int before = count(S("select count(*) from a01"));

    // In layout order: the memo (blank lines only count as empty), then the
    // dictionary without an item, then the empty date.
    ctl<TFieldMemo>(*d, persontest::MemoTag)->setPlainText(S("  \n "));
    // The memo holds only blanks and a line break, which counts as empty. It is refused first and
    // takes the focus.
    d->btnOKClick();
    EXPECT_EQ(rec.lastText(), S("'备注' 不能为空"));
    EXPECT_EQ(d->focusWidget(), ctl<TFieldMemo>(*d, persontest::MemoTag));

    ctl<TFieldMemo>(*d, persontest::MemoTag)->setPlainText(S("有内容"));
    auto *sex = ctl<TFieldDicEdit>(*d, persontest::SexTag);
    sex->setText(S("男")); // a text without an item code is no item
    // A dictionary edit with text but no item code still counts as empty.
    d->btnOKClick();
    EXPECT_EQ(rec.lastText(), S("'性别' 不能为空"));
    EXPECT_EQ(d->focusWidget(), sex);

    sex->SetDicValue(S("1"), S("男"));
    d->btnOKClick();
    EXPECT_EQ(rec.lastText(), S("'日期' 不能为空"));
    // For a date field the focus goes to its inner Edit, not to the TFieldDateEdit itself.
    EXPECT_EQ(d->focusWidget(), ctl<TFieldDateEdit>(*d, persontest::DayTag)->Edit);

    EXPECT_EQ(d->Saved, 0);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(count(S("select count(*) from a01")), before);
    // One message for each refused click: three clicks, three messages, and no success among them.
    EXPECT_EQ(rec.messages.size(), 3);

    // With the last required field filled, the save goes through and exactly one a01 row is added.
    ctl<TFieldDateEdit>(*d, persontest::DayTag)->setDate(QDate(2020, 1, 2));
    d->btnOKClick();
    EXPECT_EQ(rec.lastText(), S("保存成功"));
    EXPECT_EQ(d->Saved, 1);
    EXPECT_EQ(count(S("select count(*) from a01")), before + 1);
}

// ---- formats -----------------------------------------------------------------------------

TEST_F(DialogFixture, FormatErrorStopsAndAFieldWithoutARuleIsNotChecked)
{
    auto d = dialog(Form, 0);
    auto *name = ctl<QLineEdit>(*d, persontest::NameTag);
    name->setText(S("abc"));
    // The rule is set after the dialog is built, so checks are read at OK time, not at layout
    // time.
    field(Form, persontest::NameTag)->checkType = S("9");
    d->btnOKClick();
    EXPECT_EQ(rec.lastText(), S("\"姓名\" 输入格式不正确，请重新输入!\r\n提示: 000000"));
    EXPECT_EQ(d->focusWidget(), name);
    EXPECT_EQ(d->Saved, 0);
    // The refused name was not written.
    EXPECT_EQ(count(S("select count(*) from a01 where A0101='abc'")), 0);

    // A dictionary value is its item code, checked as the code.
    field(Form, persontest::NameTag)->checkType.clear();
    // The rule tests the item code "1", not the displayed text.
    field(Form, persontest::SexTag)->checkType = S("11");
    ctl<TFieldDicEdit>(*d, persontest::SexTag)->SetDicValue(S("1"), S("男性"));
    d->btnOKClick();
    EXPECT_EQ(rec.lastText(), S("\"性别\" 输入格式不正确，请重新输入!\r\n提示: abc,12dc"));

    // A checkType that is no whole number names no rule; an empty value is
    // not tested; a memo is passed over.
    field(Form, persontest::SexTag)->checkType = S("select");
    field(Form, persontest::YearsTag)->checkType = S("9");
    field(Form, persontest::MemoTag)->checkType = S("9");
    ctl<TFieldMemo>(*d, persontest::MemoTag)->setPlainText(S("not six digits"));
    rec.clear();
    d->btnOKClick();
    EXPECT_EQ(texts(), QStringList{S("保存成功")});
    // The name "abc", refused earlier, is saved now that its rule is cleared.
    EXPECT_EQ(count(S("select count(*) from a01 where A0101='abc'")), 1);
}

// ---- cross-field date rules ----------------------------------------------------------------

TEST_F(DialogFixture, IDNumberAgainstTheBirthDate)
{
    // Rule kind 0: the date inside the ID number must equal the a01.A0103 birth date, 1980-05-01
    // in the fixture.
    field(Basic, BIDNumber)->formula = S("0;a01;A0103");
    const QString question = S("数据审核时发现错误:\r\n\"公民身份号码\"中日期:[%1]与\"出生日期\"中日期:[1980-05-01]"
                               "不相符, 忽略并继续保存吗");
    // Matching cases: the 18-character number holds 19800501 at characters 7 to 14, and the
    // 15-character number gives "19" plus 800501. The 0502 number differs by a day, and a
    // 16-character number yields no date at all.
    const struct { const char *number; bool asks; } cases[] = {
        {"110105198005010012", false}, // characters 7 to 14
        {"110105800501001", false},    // "19" and characters 7 to 12
        {"110105198005020012", true},
        {"1101051980050100", true},    // 16 characters always ask
    };
    for (const auto &c : cases) {
        auto d = dialog(Basic, 1);
        ctl<QLineEdit>(*d, BIDNumber)->setText(S(c.number));
        rec.clear();
        // The recorder answers the question with "no", which abandons the save.
        rec.answers = {false};
        d->btnOKClick();
        if (c.asks) {
            ASSERT_EQ(rec.messages.size(), 1) << c.number;
            EXPECT_EQ(rec.messages.at(0).text, question.arg(S(c.number)));
            // One question, kind 3. The save is abandoned, the dialog stays open, the focus is on
            // the ID field and A0105 stays empty.
            EXPECT_EQ(rec.messages.at(0).kind, 3);
            EXPECT_EQ(d->Saved, 0);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->focusWidget(), ctl<QLineEdit>(*d, BIDNumber));
            EXPECT_EQ(text(S("select coalesce(A0105,'') from a01 where ID='R1'")), QString()) << c.number;
        } else {
            EXPECT_EQ(texts(), QStringList{S("保存成功")}) << c.number;
            EXPECT_EQ(text(S("select A0105 from a01 where ID='R1'")), S(c.number));
            // A0105 is cleared after each saved case so that a later asking case can check that
            // nothing was written.
            db.exec(S("update a01 set A0105=NULL where ID='R1'"));
        }
    }
}

TEST_F(DialogFixture, LaterDateNotEarlierThanTheOther)
{
    // Rule kind 1: the work date (BWork) may not be earlier than the birth date.
    field(Basic, BWork)->formula = S("1;a01;A0103");
    // Each run builds a fresh modify dialog on R1, sets both dates and presses OK with the given
    // answers. The dialog is returned so the caller can still inspect it.
    auto run = [&](const QDate &Work, const QDate &Birth, QList<bool> Answers) {
        auto d = dialog(Basic, 1);
        ctl<TFieldDateEdit>(*d, BWork)->setDate(Work);
        ctl<TFieldDateEdit>(*d, BBirth)->setDate(Birth);
        rec.clear();
        rec.answers = Answers;
        d->btnOKClick();
        return d;
    };
    const QDate day(2001, 7, 1);
    // Equal dates ask nothing, so no answers are supplied.
    auto same = run(day, day, {});
    EXPECT_EQ(texts(), QStringList{S("保存成功")});
    EXPECT_EQ(text(S("select date(A0106) from a01 where ID='R1'")), S("2001-07-01"));

    const QString question = S("数据审核时发现错误:\r\n\"参加工作时间\"中日期:[2001-08-01]不能小于\"出生日期\"中日期:"
                               "[2001-08-02], 忽略并继续保存吗");
    // The work date is one day before the birth date and the answer is "no". A0106 keeps the
    // 2001-07-01 written by the first run.
    auto no = run(QDate(2001, 8, 1), QDate(2001, 8, 2), {false});
    EXPECT_EQ(texts(), QStringList{question});
    EXPECT_EQ(no->Saved, 0);
    EXPECT_TRUE(no->isVisible());
    EXPECT_EQ(no->focusWidget(), ctl<TFieldDateEdit>(*no, BWork)->Edit);
    EXPECT_EQ(text(S("select date(A0106) from a01 where ID='R1'")), S("2001-07-01"));

    // The same dates answered "yes": the question, then the success, and the new work date is
    // stored.
    auto yes = run(QDate(2001, 8, 1), QDate(2001, 8, 2), {true});
    EXPECT_EQ(texts(), (QStringList{question, S("保存成功")}));
    EXPECT_EQ(yes->Saved, 1);
    EXPECT_EQ(text(S("select date(A0106) from a01 where ID='R1'")), S("2001-08-01"));
}

TEST_F(DialogFixture, UnreadableDateInACrossRuleStopsTheSave)
{
    // Both kinds of rule are in place, yet an unreadable date is refused before either rule is
    // asked.
    field(Basic, BWork)->formula = S("1;a01;A0103");
    field(Basic, BIDNumber)->formula = S("0;a01;A0103");
    for (const int broken : {BWork, BBirth}) {
        auto d = dialog(Basic, 1);
        ctl<TFieldDateEdit>(*d, BWork)->setDate(QDate(2001, 7, 1));
        // Typed straight into the inner Edit, past setDate; month 13, day 45.
        ctl<TFieldDateEdit>(*d, broken)->Edit->setText(S("2001-13-45"));
        rec.clear();
        d->btnOKClick();
        const QString caption = broken == BWork ? S("参加工作时间") : S("出生日期");
        ASSERT_EQ(rec.messages.size(), 1);
        // Read before any rule: the message of a date that is no date.
        EXPECT_EQ(rec.lastText(), S("\"") + caption + S("\"不是有效日期，请按yyyy-MM-dd输入!"));
        EXPECT_EQ(d->Saved, 0);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), ctl<TFieldDateEdit>(*d, broken)->Edit);
        // The first save never happened, so A0106 is still empty.
        EXPECT_EQ(text(S("select coalesce(A0106,'') from a01 where ID='R1'")), QString());
    }
}

// ---- typed dates and numbers ----------------------------------------------------------------

TEST_F(DialogFixture, TypedDatesAreReadAsTheirDayOrRefusedWithNothingWritten)
{
    // Each accepted form is the same day, through the dialog's checks and save.
    const char *accepted[] = {"2020-03-04", "2020-3-4", "2020/3/4", "2020.3.4", "20200304", " 2020/03/04 "};
    // A counter gives each save its own name, so the row written by this case can be found.
    int n = 0;
    for (const char *typed : accepted) {
        auto d = dialog(Form, 0);
        const QString name = S("日%1").arg(++n);
        ctl<QLineEdit>(*d, persontest::NameTag)->setText(name);
        ctl<TFieldDateEdit>(*d, persontest::DayTag)->Edit->setText(S(typed));
        // The same text goes into an a01 date (BirthTag) and a c01 date (DayTag), so both tables
        // show how it was read.
        ctl<TFieldDateEdit>(*d, persontest::BirthTag)->Edit->setText(S(typed));
        rec.clear();
        d->btnOKClick();
        EXPECT_EQ(texts(), QStringList{S("保存成功")}) << typed;
        const QString person = text(S("select personID from a01 where A0101='%1'").arg(name));
        // The stored a01 value is the day at midnight, whatever form was typed.
        EXPECT_EQ(text(S("select date_format(A0103,'%Y-%m-%d %H:%i:%s') from a01 where personID='%1'").arg(person)),
                  S("2020-03-04 00:00:00"))
            << typed;
        EXPECT_EQ(text(S("select date(C0106) from c01 where personID='%1'").arg(person)), S("2020-03-04")) << typed;
    }

    // A text that is no date: the message naming the field, the focus on it,
    // the dialog open and nothing written, whichever table the field is on.
    const int a01 = count(S("select count(*) from a01"));
    const int c01 = count(S("select count(*) from c01"));
    // Rejected texts: a day that does not exist, letters, month 13, and a date followed by a time.
    // Each is tried on a field of each table.
    for (const char *typed : {"2020-02-30", "abc", "2020/13/1", "2020-3-4 10:00"}) {
        for (const int tag : {int(persontest::BirthTag), int(persontest::DayTag)}) {
            auto d = dialog(Form, 0);
            ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("错日"));
            ctl<TFieldDateEdit>(*d, tag)->Edit->setText(S(typed));
            rec.clear();
            d->btnOKClick();
            const QString caption = tag == persontest::BirthTag ? S("出生日期") : S("日期");
            EXPECT_EQ(texts(), QStringList{S("\"") + caption + S("\"不是有效日期，请按yyyy-MM-dd输入!")}) << typed;
            EXPECT_EQ(d->focusWidget(), ctl<TFieldDateEdit>(*d, tag)->Edit) << typed;
            EXPECT_EQ(d->Saved, 0);
            EXPECT_TRUE(d->isVisible());
        }
    }
    // None of the sixteen refused attempts added a row to either table.
    EXPECT_EQ(count(S("select count(*) from a01")), a01);
    EXPECT_EQ(count(S("select count(*) from c01")), c01);

    // Leaving a date edit shows its day as "yyyy-MM-dd"; a text that is no
    // date stays as typed.
    auto d = dialog(Basic, 1);
    auto *birth = ctl<TFieldDateEdit>(*d, BBirth);
    ASSERT_EQ(birth->text(), S("1980-05-01"));
    birth->Edit->setText(S("2020/3/4"));
    // Signalled by hand, since no real focus change happens here. "2020/3/4" becomes "2020-03-04"
    // and "20200305" becomes "2020-03-05", while month 13 is left as typed.
    emit birth->Edit->editingFinished();
    EXPECT_EQ(birth->text(), S("2020-03-04"));
    birth->Edit->setText(S("20200305"));
    emit birth->Edit->editingFinished();
    EXPECT_EQ(birth->text(), S("2020-03-05"));
    birth->Edit->setText(S("2020/13/1"));
    emit birth->Edit->editingFinished();
    EXPECT_EQ(birth->text(), S("2020/13/1"));

    // An emptied date is the empty date.
    birth->Edit->clear();
    rec.clear();
    d->btnOKClick();
    EXPECT_EQ(texts(), QStringList{S("保存成功")});
    // A cleared date saves without complaint and is stored as 1899-12-30.
    EXPECT_EQ(text(S("select date_format(A0103,'%Y-%m-%d') from a01 where ID='R1'")), S("1899-12-30"));
}

TEST_F(DialogFixture, NumberFieldsTakeOnlyNumbers)
{
    struct Case
    {
        int tag;
        const char *typed;
        // Null marks a value that must be refused; otherwise it is the column's text after the
        // save.
        const char *stored; // null: refused
    };
    // 年数 is an int column, 金额 a decimal(10,2) one.
    const Case cases[] = {
        {persontest::YearsTag, "12", "12"},      {persontest::YearsTag, "-3", "-3"},
        {persontest::PayTag, "1.25", "1.25"},    {persontest::PayTag, "-3", "-3.00"},
        {persontest::PayTag, " 12 ", "12.00"},   {persontest::YearsTag, "12a", nullptr},
        {persontest::YearsTag, "abc", nullptr},  {persontest::YearsTag, "1.2.3", nullptr},
        {persontest::PayTag, "12a", nullptr},    {persontest::PayTag, "abc", nullptr},
        {persontest::PayTag, "1.2.3", nullptr},  {persontest::YearsTag, "1.25", nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString name = S("数%1").arg(++n);
        const int a01 = count(S("select count(*) from a01"));
        const int c01 = count(S("select count(*) from c01"));
        auto d = dialog(Form, 0);
        ctl<QLineEdit>(*d, persontest::NameTag)->setText(name);
        ctl<QLineEdit>(*d, c.tag)->setText(S(c.typed));
        rec.clear();
        d->btnOKClick();
        const QString column = c.tag == persontest::YearsTag ? S("C0102") : S("C0103");
        if (c.stored) {
            EXPECT_EQ(texts(), QStringList{S("保存成功")}) << c.typed;
            const QString person = text(S("select personID from a01 where A0101='%1'").arg(name));
            // concat with '' reads the column as text, so the decimal's scale shows, as in "1.25"
            // or "12.00".
            EXPECT_EQ(text(S("select concat(%1,'') from c01 where personID='%2'").arg(column, person)), S(c.stored)) << c.typed;
            continue;
        }
        const QString caption = c.tag == persontest::YearsTag ? S("年数") : S("金额");
        EXPECT_EQ(texts(), QStringList{S("\"") + caption + S("\"必须是数字!")}) << c.typed;
        EXPECT_EQ(d->focusWidget(), ctl<QLineEdit>(*d, c.tag)) << c.typed;
        EXPECT_EQ(d->Saved, 0);
        EXPECT_TRUE(d->isVisible());
        // A refused number writes no row to either table.
        EXPECT_EQ(count(S("select count(*) from a01")), a01) << c.typed;
        EXPECT_EQ(count(S("select count(*) from c01")), c01) << c.typed;
    }
    // An empty number field keeps its rule: 0.
    auto d = dialog(Form, 0);
    ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("空数"));
    rec.clear();
    d->btnOKClick();
    EXPECT_EQ(texts(), QStringList{S("保存成功")});
    const QString person = text(S("select personID from a01 where A0101='空数'"));
    // Both number fields left empty are saved as 0, which reads back as "0|0.00".
    EXPECT_EQ(text(S("select concat(C0102,'|',C0103) from c01 where personID='%1'").arg(person)), S("0|0.00"));
}

// On a session that would round, clip or cut, a value that does not fit its
// column as the server holds it is refused naming its field, focus on it,
// nothing written.
TEST_F(DialogFixture, ValuesThatDoNotFitTheirColumnAreRefusedWithTheirField)
{
    // With an empty sql_mode the server would round or cut values without error, so these refusals
    // can only come from the dialog's own checks.
    dc->ExecSql(S("SET SESSION sql_mode = ''"));
    struct Case
    {
        int tag;
        QString typed;
        const char *refusal; // null: stored as typed
    };
    // 姓名 is varchar(50), 年数 int, 金额 decimal(10,2).
    const Case cases[] = {
        {persontest::PayTag, S("123.456"), "\"金额\"最多2位小数!"},
        {persontest::PayTag, S("123456789"), "\"金额\"超出数值范围!"},
        {persontest::YearsTag, S("2147483648"), "\"年数\"超出数值范围!"},
        {persontest::NameTag, QString(51, QChar(0x5F20)), "\"姓名\"最多50个字符!"},
        {persontest::NameTag, QString(50, QChar(0x5F20)), nullptr},
    };
    for (const Case &c : cases) {
        // Labels any failure with the typed value, since the expectations inside the loop carry no
        // stream of their own.
        SCOPED_TRACE(c.typed.toStdString());
        const int a01 = count(S("select count(*) from a01"));
        const int c01 = count(S("select count(*) from c01"));
        auto d = dialog(Form, 0);
        // The name is set first; in the name cases, the next line overwrites it with the value
        // under test.
        ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("合适"));
        ctl<QLineEdit>(*d, c.tag)->setText(c.typed);
        rec.clear();
        d->btnOKClick();
        if (!c.refusal) {
            EXPECT_EQ(texts(), QStringList{S("保存成功")});
            // The 50-character value was typed into the name field, so the saved row is found by
            // it.
            EXPECT_EQ(count(S("select count(*) from a01 where A0101='%1'").arg(c.typed)), 1);
            continue;
        }
        EXPECT_EQ(texts(), QStringList{S(c.refusal)});
        EXPECT_EQ(d->focusWidget(), ctl<QLineEdit>(*d, c.tag));
        EXPECT_EQ(d->Saved, 0);
        EXPECT_EQ(count(S("select count(*) from a01")), a01);
        EXPECT_EQ(count(S("select count(*) from c01")), c01);
    }
}

// An unsigned decimal column refuses a negative number before the save, the
// dialog open with the typed values; a memo is measured as it is saved, its
// trailing blanks trimmed first.
TEST_F(DialogFixture, UnsignedDecimalsRefuseNegativesAndAMemoIsMeasuredAsItIsSaved)
{
    // The column is made unsigned, and A0110 (the memo's column) is made tinytext, which holds 255
    // bytes.
    db.exec(S("ALTER TABLE c01 MODIFY C0103 decimal(10,2) unsigned"));
    db.exec(S("ALTER TABLE a01 MODIFY A0110 tinytext"));
    {
        auto d = dialog(Form, 0);
        ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("无符号"));
        ctl<QLineEdit>(*d, persontest::PayTag)->setText(S("-0.5"));
        rec.clear();
        d->btnOKClick();
        EXPECT_EQ(texts(), QStringList{S("\"金额\"超出数值范围!")});
        EXPECT_EQ(d->focusWidget(), ctl<QLineEdit>(*d, persontest::PayTag));
        EXPECT_EQ(d->Saved, 0);
        // After the refusal, the typed values stay in their controls.
        EXPECT_EQ(ctl<QLineEdit>(*d, persontest::PayTag)->text(), S("-0.5"));
        EXPECT_EQ(ctl<QLineEdit>(*d, persontest::NameTag)->text(), S("无符号"));
        EXPECT_EQ(count(S("select count(*) from a01 where A0101='无符号'")), 0);
    }
    // 85 characters of three bytes fill the 255 bytes; three blanks after them are trimmed.
    const QString full(85, QChar(0x5F20));
    const struct
    {
        QString typed;
        const char *refusal;
    } memos[] = {
        {full + S("   "), nullptr},
        {full + S("x"), "\"备注\"最多255个字节!"},
    };
    for (const auto &m : memos) {
        auto d = dialog(Form, 0);
        ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("备注人"));
        ctl<TFieldMemo>(*d, persontest::MemoTag)->setPlainText(m.typed);
        rec.clear();
        d->btnOKClick();
        if (m.refusal) {
            EXPECT_EQ(texts(), QStringList{S(m.refusal)});
            EXPECT_EQ(d->Saved, 0);
        } else {
            EXPECT_EQ(texts(), QStringList{S("保存成功")});
            // The stored memo equals the 85 characters with no blanks.
            EXPECT_EQ(count(S("select count(*) from a01 where A0110='%1'").arg(full)), 1);
        }
    }
}

TEST_F(DialogFixture, RulesWithoutBothValuesOrOfOtherKindsPass)
{
    // Formulas that compare nothing: too few items, a kind with no rule, a kind that is not a
    // number, a field missing from the page, and an empty other field (A0106 is empty in R1). Each
    // one saves "1234" without a question.
    const struct { const char *formula; } cases[] = {
        {"0;a01"},            // fewer than three items
        {"2;a01;A0103"},      // another kind
        {"x;a01;A0103"},      // no whole number: no kind
        {"0;a01;A0999"},      // no such field on the page
        {"0;a01;A0106"},      // the other field is empty
    };
    for (const auto &c : cases) {
        field(Basic, BIDNumber)->formula = S(c.formula);
        auto d = dialog(Basic, 1);
        ctl<QLineEdit>(*d, BIDNumber)->setText(S("1234"));
        rec.clear();
        d->btnOKClick();
        EXPECT_EQ(texts(), QStringList{S("保存成功")}) << c.formula;
    }
    // Worked cases: 15 characters give "19" plus characters 7 to 12; 18 characters give characters
    // 7 to 14; 16 characters give an empty string.
    EXPECT_EQ(TFormPersonModify::BirthDateFromIDNumber(S("110105800501001")), S("19800501"));
    EXPECT_EQ(TFormPersonModify::BirthDateFromIDNumber(S("110105198005010012")), S("19800501"));
    EXPECT_EQ(TFormPersonModify::BirthDateFromIDNumber(S("1101051980050100")), QString());
}

// ---- save paths -----------------------------------------------------------------------------

TEST_F(DialogFixture, OkWritesEveryTableOfThePageAndCloseOrEscWriteNothing)
{
    auto d = dialog(Form, 0);
    ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("王五"));
    ctl<QLineEdit>(*d, persontest::YearsTag)->setText(S("7"));
    // A successful OK records one message, sets Saved to 1 and hides the dialog. The c01 row for
    // the new person carries the typed 7.
    d->btnOKClick();
    EXPECT_EQ(texts(), QStringList{S("保存成功")});
    EXPECT_EQ(d->Saved, 1);
    EXPECT_FALSE(d->isVisible());
    const QString person = text(S("select personID from a01 where A0101='王五'"));
    ASSERT_FALSE(person.isEmpty());
    EXPECT_EQ(count(S("select count(*) from c01 where C0102=7 and personID='%1'").arg(person)), 1);

    const int a01 = count(S("select count(*) from a01"));
    const int c01 = count(S("select count(*) from c01"));
    auto closed = dialog(Form, 0);
    ctl<QLineEdit>(*closed, persontest::NameTag)->setText(S("赵六"));
    // The close button rejects the dialog without saving.
    closed->RzBitBtn2->click();
    EXPECT_EQ(closed->Saved, 0);
    EXPECT_EQ(closed->result(), QDialog::Rejected);
    auto escaped = dialog(Form, 0);
    ctl<QLineEdit>(*escaped, persontest::NameTag)->setText(S("赵六"));
    // Escape is pressed inside the name edit and still closes the dialog without a save.
    pressKey(ctl<QLineEdit>(*escaped, persontest::NameTag), Qt::Key_Escape);
    EXPECT_EQ(escaped->Saved, 0);
    EXPECT_FALSE(escaped->isVisible());
    auto windowClosed = dialog(Form, 0);
    windowClosed->close();
    EXPECT_EQ(windowClosed->Saved, 0);
    // None of the three ways of closing wrote anything.
    EXPECT_EQ(count(S("select count(*) from a01")), a01);
    EXPECT_EQ(count(S("select count(*) from c01")), c01);
}

TEST_F(DialogFixture, FailureOnTheSecondTableWritesNothingAndClosesSaved)
{
    // The trigger makes every c01 insert fail after the a01 insert of the same save has run.
    db.exec(S("CREATE TRIGGER c01_refuse BEFORE INSERT ON c01 FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'c01 refuses'"));
    const int a01 = count(S("select count(*) from a01"));
    auto d = dialog(Form, 0);
    ctl<QLineEdit>(*d, persontest::NameTag)->setText(S("王五"));
    d->btnOKClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.lastText().startsWith(S("保存失败"))) << rec.lastText().toStdString();
    EXPECT_TRUE(rec.lastText().contains(S("c01 refuses")));
    // The a01 count is unchanged, so the earlier insert did not survive the failure. Even so,
    // Saved is 1 and the dialog closes, with only the failure message shown.
    EXPECT_EQ(d->Saved, 1);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(count(S("select count(*) from a01")), a01);
}

TEST_F(DialogFixture, SinglePersonModeRenamesTheUnit)
{
    // With RegUnitType 0, saving the basic page renames the unit to the person's name.
    SysVar.RegUnitType = 0;
    {
        auto d = dialog(Basic, 1);
        ctl<QLineEdit>(*d, BName)->setText(S("张三丰"));
        d->btnOKClick();
        EXPECT_EQ(texts(), QStringList{S("保存成功")});
        EXPECT_EQ(text(S("select unit_name from org_unit where Unit_ID='U1'")), S("张三丰"));
    }
    // A second basic row: the rename's sub-select has two values and the
    // server refuses; its error is shown, not the success, and the record
    // itself is saved.
    rec.clear();
    // An add on the basic page gives P1 a second basic row, which makes the rename's sub-select
    // return two values.
    auto d = dialog(Basic, 0);
    ctl<QLineEdit>(*d, BName)->setText(S("李四"));
    d->btnOKClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.lastText().startsWith(S("单位名称更新失败: "))) << rec.lastText().toStdString();
    // The rename error is recorded as kind 1 and replaces the success message. The record is
    // saved, and the unit keeps the earlier name.
    EXPECT_EQ(rec.messages.at(0).kind, 1);
    EXPECT_EQ(d->Saved, 1);
    EXPECT_EQ(count(S("select count(*) from a01 where A0101='李四'")), 1);
    EXPECT_EQ(text(S("select unit_name from org_unit where Unit_ID='U1'")), S("张三丰"));
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(DialogFixture, EnterWalksTheControlsInLayoutOrderAndNeverPressesOk)
{
    // Without a KeyFrame, the page controls have no handler for Enter.
    TFrameBase keys; // the key handler the person editor lends the page controls
    controls.KeyFrame = &keys;
    auto d = dialog(Form, 1);
    QList<QWidget *> expected;
    // Builds the expected walk from the field controls in layout order, taking each one's focus
    // proxy where it has one and skipping any that cannot take focus.
    for (TFieldControl *c : TPersonPageControls::FieldControls(d->sbPerson)) {
        QWidget *w = c->Widget()->focusProxy() ? c->Widget()->focusProxy() : c->Widget();
        if (!w->isVisibleTo(d.get()) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        expected << w;
    }
    // At least six stops, so the walk exercises more than a couple of moves.
    ASSERT_GE(expected.size(), 6);
    expected.first()->setFocus();
    QList<QWidget *> walked{d->focusWidget()};
    // Each Return is sent to the current focus widget, and the widget it moves to is recorded.
    for (int i = 1; i < expected.size(); ++i) {
        pressKey(d->focusWidget(), Qt::Key_Return);
        walked << d->focusWidget();
    }
    // Prints class name plus tag for each widget, so a failing walk shows where it left the
    // expected order.
    auto names = [](const QList<QWidget *> &L) {
        QStringList out;
        for (QWidget *w : L)
            out << QString::fromLatin1(w->metaObject()->className()) + QString::number(TFieldControl::TagOf(w));
        return out.join(u' ').toStdString();
    };
    EXPECT_EQ(walked, expected) << names(walked) << " / " << names(expected);

    // Ctrl+Enter breaks a memo's line; Enter in a memo moves on.
    auto *memo = ctl<TFieldMemo>(*d, persontest::MemoTag);
    memo->setPlainText(QString());
    memo->setFocus();
    // Ctrl+Return adds a line break and keeps the focus in the memo.
    pressKey(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), S("\n"));
    EXPECT_EQ(d->focusWidget(), memo);
    pressKey(memo, Qt::Key_Return);
    EXPECT_NE(d->focusWidget(), memo);

    // Enter on the buttons moves on as well: nothing is saved.
    d->btnOK->setFocus();
    // btnOK is not autoDefault, so Return on it moves the focus on. Enter on the next widget saves
    // nothing and records no message either.
    pressKey(d->btnOK, Qt::Key_Return);
    pressKey(d->focusWidget(), Qt::Key_Enter);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->Saved, 0);
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(DialogFixture, DesignedSizeAndButtons)
{
    // Built with no layout and no data: the designed geometry, button texts and a Saved of 0.
    TFormPersonModify d;
    EXPECT_EQ(d.size(), QSize(827, 414));
    EXPECT_EQ(d.sbPerson->geometry(), QRect(8, 9, 811, 374));
    EXPECT_EQ(d.btnOK->text(), S("确定"));
    EXPECT_EQ(d.RzBitBtn2->text(), S("关闭"));
    EXPECT_FALSE(d.btnOK->autoDefault());
    EXPECT_EQ(d.Saved, 0);
}

// ---- the person editor's add and modify --------------------------------------------------------

struct EditFixture : DialogFixture
{
    // The tree is parented to left and is destroyed with it. The frame has no parent, so the
    // destructor deletes it, before host and left go.
    EditFixture()
    {
        left.resize(300, 600);
        tree = new TMainTreeView(&left);
        frame = new TFramePersonEdit;
        frame->resize(900, 700);
        // Collects the captions passed to ShowNotProvided, so a test can check that none were
        // reported.
        frame->ShowNotProvided = [this](const QString &C) { notProvided << C; };
    }
    ~EditFixture() { delete frame; }
    // The controls are attached before EnterFrame. rec is cleared afterwards so that messages from
    // entering do not count.
    void enter()
    {
        TFrameControls c;
        c.Host = &host;
        c.MainTree = tree;
        c.LeftPanel = &left;
        frame->AttachControls(c);
        frame->EnterFrame();
        rec.clear();
    }
    // Saves a searcher with one condition and one result, both on c01.C0107, and binds it to page
    // ID "0000000006". SaveSearcher fills info.QueryID, which is returned.
    QString searcherOnGrid()
    {
        TCurQryInfo info;
        info.QueryName = S("学校搜索");
        info.Conditions = {{QString(), S("c01"), S("C0107"), QString(), QString(), S("varchar"), S("等于"), S("并且"),
                            QString(), S("0")}};
        info.Results = {{QString(), S("c01"), S("C0107"), QString(), S("varchar"), QString(), S("0"), S("0")}};
        EXPECT_TRUE(dc->SaveSearcher(info));
        dc->SetPageQuery(S("0000000006"), info.QueryID);
        return info.QueryID;
    }
    // The current row, or -1 when the view has no current index.
    int focusedRow(QTreeView *View) const
    {
        return View->currentIndex().isValid() ? View->currentIndex().row() : -1;
    }

    Host host;
    QWidget left;
    TMainTreeView *tree = nullptr;
    TFramePersonEdit *frame = nullptr;
    QStringList notProvided;
};

TEST_F(EditFixture, AddOnASearcherBoundGridStoresTheSearchedValue)
{
    searcherOnGrid();
    enter();
    frame->pcPerson->setCurrentIndex(GridP);
    auto *bar = frame->SearchBar(GridP)->widget()->findChild<QLineEdit *>(S("C0107"));
    ASSERT_TRUE(bar);
    // The blanks around the typed school are trimmed in what is stored.
    bar->setText(S("  实验中学 "));
    QString caption;
    // Runs in place of the dialog: it checks the add setup, types a different school and a year
    // count, and presses OK.
    frame->RunRecordDialog = [&](TFormPersonModify &D) {
        caption = D.windowTitle();
        EXPECT_EQ(D.Mode, 0);
        EXPECT_EQ(D.PageIndex, GridP);
        EXPECT_EQ(D.CurInfo.personID, S("P1"));
        ctl<QLineEdit>(D, persontest::SchoolTag)->setText(S("别的学校"));
        ctl<QLineEdit>(D, persontest::GridYearsTag)->setText(S("9"));
        D.btnOKClick();
    };
    frame->btnPageAdd->click();
    EXPECT_EQ(caption, S("增加信息"));
    // The stored school is the search bar's value, not the one typed in the dialog.
    EXPECT_EQ(text(S("select C0107 from c01 where C0102=9")), S("实验中学"));
    // Reloaded, the new last row focused.
    TreeListModel *g = frame->Grid(GridP);
    // Reloaded after the add, the grid has four rows and focuses the new last one, index 3.
    ASSERT_EQ(g->topLevelCount(), 4);
    EXPECT_EQ(focusedRow(frame->GridView(GridP)), 3);
    EXPECT_TRUE(notProvided.isEmpty());
}

TEST_F(EditFixture, ModifyingGridRowThreeFocusesItAgain)
{
    enter();
    frame->pcPerson->setCurrentIndex(GridP);
    QTreeView *view = frame->GridView(GridP);
    TreeListModel *g = frame->Grid(GridP);
    // Row 2 is G3, the third school by sort order.
    view->setCurrentIndex(g->indexOf(g->topLevelNode(2)));
    frame->RunRecordDialog = [&](TFormPersonModify &D) {
        EXPECT_EQ(D.windowTitle(), S("修改信息"));
        EXPECT_EQ(D.RowIndex, 2);
        auto *school = ctl<QLineEdit>(D, persontest::SchoolTag);
        EXPECT_EQ(school->text(), S("三中"));
        school->setText(S("三中分校"));
        D.btnOKClick();
    };
    emit view->doubleClicked(view->currentIndex()); // the grid's double click acts as "修改"
    EXPECT_EQ(text(S("select C0107 from c01 where ID='G3'")), S("三中分校"));
    // The modify changed G3 in place, so the count stays at 3 and row 2 is focused again.
    EXPECT_EQ(count(S("select count(*) from c01")), 3);
    EXPECT_EQ(focusedRow(frame->GridView(GridP)), 2);
    EXPECT_EQ(rec.lastText(), S("保存成功"));
}

TEST_F(EditFixture, AddOnTheFirstPageFocusesTheNewLastPerson)
{
    enter();
    // The fixture's single person.
    ASSERT_EQ(frame->PersonList()->topLevelCount(), 1);
    frame->RunRecordDialog = [&](TFormPersonModify &D) {
        ctl<QLineEdit>(D, BName)->setText(S("新同事"));
        D.btnOKClick();
    };
    frame->btnPageAdd->click();
    ASSERT_EQ(frame->PersonList()->topLevelCount(), 2);
    // The new person is row 1, is focused, and becomes CurInfo's person.
    EXPECT_EQ(focusedRow(frame->PersonListTreeView), 1);
    const QString person = text(S("select personID from a01 where A0101='新同事'"));
    EXPECT_EQ(frame->CurInfo.personID, person);
    // The pages show the new person.
    EXPECT_EQ(persontest::PersonFixture::cell(table(Basic, "a01"), 0, S("A0101")), S("新同事"));

    // A cancelled dialog reloads nothing.
    SysVar.SqlRecorder.clear();
    // The dialog is closed with the close button, and no SQL statement is recorded after that.
    frame->RunRecordDialog = [](TFormPersonModify &D) { D.RzBitBtn2->click(); };
    frame->btnPageAdd->click();
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());
}

TEST_F(EditFixture, ModifyKeepsTheStoredPhotoByteForByte)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG keeps the pixels exactly, so the bytes read back can be compared whole.
    image.save(&buffer, "PNG"); // not JPEG: a re-encoding would show
    QSqlQuery q(db.db());
    q.prepare(S("INSERT INTO xspictures (ID, parentID, personID, flag, flag1, pictureContext) VALUES "
                "('X1','U1','P1',1,1,?)"));
    q.addBindValue(png);
    ASSERT_TRUE(q.exec());
    enter();
    frame->RunRecordDialog = [&](TFormPersonModify &D) {
        auto *photo = qobject_cast<TFieldImage *>(TPersonPageControls::ControlByTag(D.sbPerson, BPhoto));
        ASSERT_TRUE(photo);
        // A modify that never touches the photo reports it as unchanged.
        EXPECT_FALSE(photo->PictureChanged());
        ctl<QLineEdit>(D, BName)->setText(S("张三改"));
        D.btnOKClick();
    };
    frame->btnPageModify->click();
    EXPECT_EQ(text(S("select A0101 from a01 where ID='R1'")), S("张三改"));
    QSqlQuery read(db.db());
    ASSERT_TRUE(read.exec(S("select pictureContext from xspictures where ID='X1'")) && read.next());
    // The stored picture bytes are identical after the save.
    EXPECT_EQ(read.value(0).toByteArray(), png);
}

TEST_F(EditFixture, AddWithoutAUnitOrWithAnEmptySearchBarOpensNoDialog)
{
    searcherOnGrid();
    enter();
    int shown = 0;
    frame->RunRecordDialog = [&](TFormPersonModify &) { ++shown; };
    frame->pcPerson->setCurrentIndex(GridP);
    // The bar took the focused row's school; emptied, it stops the add.
    auto *bar = frame->SearchBar(GridP)->widget()->findChild<QLineEdit *>(S("C0107"));
    // On entering, the bar took the school of the focused row 0, G1.
    EXPECT_EQ(bar->text(), S("一中"));
    bar->setText(S("  "));
    frame->btnPageAdd->click();
    // A bar holding only blanks stops the add with a message and focuses the bar.
    EXPECT_EQ(rec.lastText(), S("学校 不能为空!"));
    EXPECT_EQ(frame->SearchBar(GridP)->window()->focusWidget(), bar);
    // With no unit, EditRecord(0) refuses as well, and neither attempt reaches the dialog hook.
    frame->CurInfo.parentID.clear();
    frame->EditRecord(0);
    EXPECT_EQ(rec.lastText(), S("单位代码不能为空，请先增加单位"));
    EXPECT_EQ(shown, 0);
}

// Shown, saved and reloaded again and again, the dialog leaves nothing behind:
// the same widgets and windows, and the heap within a few hundred bytes a time.
TEST_F(EditFixture, ShownAndSavedOverAndOverTheDialogKeepsNothing)
{
    // VersionType "1" keeps the debug-mode statement record from growing and skewing the heap
    // count.
    SysVar.VersionType = QStringLiteral("1"); // the statement record of debug mode aside
    enter();
    frame->pcPerson->setCurrentIndex(GridP);
    QTreeView *view = frame->GridView(GridP);
    TreeListModel *g = frame->Grid(GridP);
    view->setCurrentIndex(g->indexOf(g->topLevelNode(2)));
    int shown = 0;
    frame->RunRecordDialog = [&](TFormPersonModify &D) {
        // Queued with zero delay, this runs inside exec()'s event loop. It types a new school and
        // presses OK, and that ends exec().
        QTimer::singleShot(0, &D, [&D, &shown] {
            ++shown;
            ctl<QLineEdit>(D, persontest::SchoolTag)->setText(QStringLiteral("school %1").arg(shown));
            D.btnOKClick();
        });
        D.exec();
    };
    // malloc_trim first, then mallinfo2().uordblks: the bytes glibc has allocated and still in
    // use.
    const auto heap = [] {
        malloc_trim(0);
        return qint64(mallinfo2().uordblks);
    };
    // Thirty warm-up cycles let one-time allocations settle before the baseline is read.
    for (int i = 0; i < 30; ++i)
        frame->btnPageModify->click();
    const qsizetype widgets = QApplication::allWidgets().size();
    const qsizetype windows = QGuiApplication::allWindows().size();
    const qint64 before = heap();
    const int cycles = 200;
    for (int i = 0; i < cycles; ++i)
        frame->btnPageModify->click();
    // Heap growth averaged over 200 cycles must stay under 1024 bytes each. Widget and window
    // counts must return to the baseline exactly.
    const qint64 perCycle = (heap() - before) / cycles;
    EXPECT_EQ(shown, 30 + cycles);
    // The last save wrote "school 230", since shown counts all 230 cycles.
    EXPECT_EQ(text(S("select C0107 from c01 where ID='G3'")), QStringLiteral("school %1").arg(shown));
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    EXPECT_EQ(QGuiApplication::allWindows().size(), windows);
    EXPECT_LT(perCycle, 1024) << perCycle << " bytes a cycle";
}
