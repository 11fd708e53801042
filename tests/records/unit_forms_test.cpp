// The generated unit form: its layout from field definitions, filling from a
// unit tree, the values it gives, its checks, and the insert and update of
// the unit's row on the real server.

#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TCreateControl.h"
#include "TCxCreateControl1.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TestDb.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSqlQuery>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Every literal in these tests goes through UTF-8 decoding, so the Chinese captions and messages
// compare equal to the strings the form builds.
QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

// Builds one field definition. By default it has no dictionary and belongs to table org_unit.
// CheckType and Required stay as text, for example "1" to make a field required or "9" to name a
// check rule.
TCreateControl def(const char *Field, const char *Caption, const char *CheckType, const char *Required,
                   const char *DicID = "", const char *Table = "org_unit")
{
    TCreateControl c;
    c.tableID = S(Table);
    c.fieldID = S(Field);
    c.textName = S(Caption);
    c.CheckType = S(CheckType);
    c.saveRequired = S(Required);
    c.dicID = S(DicID);
    return c;
}

// A window with a scroll box and the form built into it; the definitions are
// the run's shared ones, emptied again afterwards.
struct FormHost
{
    // The definitions go into the shared UnitFieldDefs, and both column positions are set, before
    // BuildForm runs, because the build reads all of them. The window is shown so that isVisible
    // checks on child buttons can come out true.
    explicit FormHost(const QList<TCreateControl> &Defs, const char *Mode = "all", int Left = 13, int Right = 380)
    {
        UnitFieldDefs = Defs;
        window.resize(700, 400);
        box = new QScrollArea(&window);
        box->resize(700, 400);
        form = new TCxCreateControl1(&window, box, S(Mode));
        form->LeftColumnX = Left;
        form->RightColumnX = Right;
        form->BuildForm();
        window.show();
    }
    // Clearing the shared list lets the next host start from nothing. The database tests depend on
    // this: an empty list makes the build load the unit page's definitions from the server.
    ~FormHost() { UnitFieldDefs.clear(); }

    // Looks only at the panel's direct child labels and returns the first whose text matches. It
    // returns null when none matches, and the tests dereference the result without checking.
    QLabel *caption(const char *Text) const
    {
        for (QLabel *l : form->Panel()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (l->text() == S(Text))
                return l;
        return nullptr;
    }
    // The required marks are the panel's direct child labels whose text is "*", collected in child
    // order.
    QList<QLabel *> marks() const
    {
        QList<QLabel *> out;
        for (QLabel *l : form->Panel()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (l->text() == S("*"))
                out << l;
        return out;
    }
    // Looks an editor up through the form by its field name, the same name the editor reports as
    // its objectName.
    QWidget *editor(const char *Field) const { return form->FindControl(S(Field)); }

    QWidget window;
    QScrollArea *box = nullptr;
    TCxCreateControl1 *form = nullptr;
};

// Five fields: a required edit, a dictionary field, an edit of rule 9, a
// required date (in the right column) and a dictionary field by check type "3".
QList<TCreateControl> fiveFields()
{
    return {def("unit_name", "单位名称", "", "1"), def("B0175", "企业类型", "select", "0", "BD"),
            def("unit_zip", "邮政编码", "9", "0"), def("B0180", "成立日期", "datetime", "1"),
            def("unit_tel", "电话号码", "3", "0")};
}

} // namespace

// Two column settings show that every position follows LeftColumnX and RightColumnX rather than
// fixed numbers.
TEST(UnitForm, LayoutInPairsWithMarksBesideTheirOwnEditors)
{
    struct Case
    {
        int left, right;
    };
    for (const Case &c : {Case{13, 380}, Case{18, 320}}) {
        SCOPED_TRACE(c.left);
        FormHost h(fiveFields(), "all", c.left, c.right);
        // The row pitch is taken from a real caption's height plus 22, so the checks hold whatever
        // height the font gives.
        const int pitch = h.caption("单位名称")->height() + 22;
        struct Place
        {
            const char *field, *caption;
            int column, row;
        };
        // Fields alternate left and right in definition order, so the fifth field sits alone in
        // the left column of row 2.
        const std::vector<Place> places = {{"unit_name", "单位名称", c.left, 0}, {"B0175", "企业类型", c.right, 0},
                                           {"unit_zip", "邮政编码", c.left, 1}, {"B0180", "成立日期", c.right, 1},
                                           {"unit_tel", "电话号码", c.left, 2}};
        for (const Place &p : places) {
            SCOPED_TRACE(p.field);
            QWidget *e = h.editor(p.field);
            ASSERT_NE(e, nullptr);
            // The first row's top is 18. For example, row 1's top is 18 + pitch, its caption sits
            // 4 below that, and its editor starts 70 to the right of the column.
            const int top = 18 + p.row * pitch;
            EXPECT_EQ(h.caption(p.caption)->pos(), QPoint(p.column, top + 4));
            EXPECT_EQ(h.caption(p.caption)->font().family(), S("宋体"));
            EXPECT_EQ(h.caption(p.caption)->font().pointSize(), 9);
            EXPECT_EQ(e->pos(), QPoint(p.column + 70, top));
            EXPECT_EQ(e->width(), 180);
        }
        // Only full pairs move the next row down.
        EXPECT_EQ(h.form->NextTop, 18 + 2 * pitch);
        // The marks: the left edit's, and the right date's beside its own editor.
        const QList<QLabel *> marks = h.marks();
        // Only unit_name and B0180 are required, so exactly two marks exist. They come back in the
        // order the build created them.
        ASSERT_EQ(marks.size(), 2);
        // Each mark sits 7 pixels past its editor's right edge. With left column 13 that gives 13
        // + 70 + 180 + 7 = 270.
        EXPECT_EQ(marks.at(0)->pos(), QPoint(c.left + 70 + 180 + 7, 18 + 4));
        EXPECT_EQ(marks.at(1)->pos(), QPoint(c.right + 70 + 180 + 7, 18 + pitch + 4));
        EXPECT_EQ(marks.at(1)->palette().color(QPalette::WindowText), QColor(Qt::red));

        // Kinds, tags, captions and states.
        auto *dic = qobject_cast<TcxButtonEdit *>(h.editor("B0175"));
        ASSERT_NE(dic, nullptr);
        EXPECT_TRUE(dic->isReadOnly());
        EXPECT_TRUE(dic->Button()->isVisible());
        EXPECT_EQ(dic->Button()->toolTip(), S("BD"));
        auto *date = qobject_cast<TcxDateTimeEdit *>(h.editor("B0180"));
        ASSERT_NE(date, nullptr);
        EXPECT_FALSE(date->isReadOnly());
        EXPECT_EQ(date->TodayButton->text(), S("今天"));
        EXPECT_EQ(date->ClearButton->text(), S("清空"));
        EXPECT_EQ(date->FieldRequired, S("1"));
        EXPECT_EQ(date->FieldCaption, S("成立日期"));
        auto *name = qobject_cast<TcxEdit *>(h.editor("unit_name"));
        ASSERT_NE(name, nullptr);
        EXPECT_FALSE(name->isReadOnly());
        // Empty, "select" and "datetime" check types all give tag 0, while numeric check types
        // become the tag, as 9 and 3 below show.
        EXPECT_EQ(TFieldControl::TagOf(name), 0);
        EXPECT_EQ(TFieldControl::TagOf(dic), 0);
        EXPECT_EQ(TFieldControl::TagOf(date), 0);
        EXPECT_EQ(TFieldControl::TagOf(h.editor("unit_zip")), 9);
        EXPECT_EQ(TFieldControl::TagOf(h.editor("unit_tel")), 3);
        // unit_tel has no dictionary id, yet its check type "3" still makes it a button edit while
        // keeping tag 3.
        EXPECT_NE(qobject_cast<TcxButtonEdit *>(h.editor("unit_tel")), nullptr);
        // Names compare case-sensitively.
        EXPECT_EQ(h.form->FindControl(S("UNIT_NAME")), nullptr);
    }
}

// In "showonly" mode the same five fields build with no required marks. Every editor is read-only
// and the dictionary button is hidden.
TEST(UnitForm, ShowOnlyHasNoMarksNoButtonAndNothingEditable)
{
    FormHost h(fiveFields(), "showonly");
    EXPECT_TRUE(h.marks().isEmpty());
    EXPECT_TRUE(qobject_cast<TcxEdit *>(h.editor("unit_name"))->isReadOnly());
    EXPECT_TRUE(qobject_cast<TcxEdit *>(h.editor("unit_zip"))->isReadOnly());
    EXPECT_TRUE(qobject_cast<TcxDateTimeEdit *>(h.editor("B0180"))->isReadOnly());
    auto *dic = qobject_cast<TcxButtonEdit *>(h.editor("B0175"));
    EXPECT_TRUE(dic->isReadOnly());
    EXPECT_FALSE(dic->Button()->isVisible());
}

// With an empty definition list, this test expects no child widgets on the panel, and NextTop
// keeps the first row's top of 18.
TEST(UnitForm, NothingIsBuiltWithoutDefinitions)
{
    FormHost h({});
    EXPECT_TRUE(h.form->Panel()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_EQ(h.form->NextTop, 18);
}

TEST(UnitForm, EditorsReportTheirKeysAndButtons)
{
    FormHost h(fiveFields());
    QStringList seen;
    // Each handler records the sender's objectName, which is its field name, so the order of calls
    // can be compared as a list.
    h.form->OnDicButtonClick = [&](QWidget *Sender) { seen << S("button ") + Sender->objectName(); };
    h.form->OnEditKeyPress = [&](QWidget *Sender, QChar &Key) {
        seen << S("key ") + Sender->objectName() + u' ' + Key;
        // Setting the key to a null character tells the form to drop the keystroke, so "x" must
        // never reach the edit.
        if (Key == u'x')
            Key = QChar();
    };
    qobject_cast<TcxButtonEdit *>(h.editor("B0175"))->Button()->trigger();
    auto *name = qobject_cast<TcxEdit *>(h.editor("unit_name"));
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, S("a"));
    QApplication::sendEvent(name, &a);
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, S("x"));
    QApplication::sendEvent(name, &x);
    auto *date = qobject_cast<TcxDateTimeEdit *>(h.editor("B0180"));
    QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, S("1"));
    // The key goes to the date control's inner edit, but it is reported with the date control
    // itself as sender.
    QApplication::sendEvent(date->Edit, &one);
    EXPECT_EQ(seen, QStringList({S("button B0175"), S("key unit_name a"), S("key unit_name x"), S("key B0180 1")}));
    // The swallowed key did not reach the edit.
    EXPECT_EQ(name->text(), S("a"));
}

TEST(UnitForm, ValidateControlsStopsAtTheFirstFailure)
{
    struct Case
    {
        const char *name;
        std::function<void(FormHost &)> fill;
        const char *message; // null: passes
        const char *focused;
    };
    // Gives every field a passing value. Each case starts from this and then breaks at most two
    // things.
    const auto good = [](FormHost &h) {
        qobject_cast<TcxEdit *>(h.editor("unit_name"))->setText(S("总公司"));
        qobject_cast<TcxButtonEdit *>(h.editor("B0175"))->SetDicValue(S("110"), S("国有企业"));
        qobject_cast<TcxDateTimeEdit *>(h.editor("B0180"))->setDate(QDate(2020, 1, 2));
        qobject_cast<TcxEdit *>(h.editor("unit_zip"))->setText(S("100010"));
        qobject_cast<TcxEdit *>(h.editor("unit_tel"))->setText(S("abc"));
    };
    QList<TCreateControl> defs = fiveFields();
    defs[1].saveRequired = S("1"); // the dictionary field required too
    defs[4].CheckType = S("1");    // a plain edit whose tag names no rule
    const std::vector<Case> cases = {
        {"everything filled", good, nullptr, nullptr},
        {"a required edit empty",
         [&](FormHost &h) {
             good(h);
             qobject_cast<TcxEdit *>(h.editor("unit_name"))->clear();
         },
         "\"单位名称\"是必填项目!", "unit_name"},
        {"a required dictionary field without its shown text",
         [&](FormHost &h) {
             good(h);
             qobject_cast<TcxButtonEdit *>(h.editor("B0175"))->setText(QString());
         },
         "\"企业类型\"是必填项目!", "B0175"},
        {"a required date empty",
         [&](FormHost &h) {
             good(h);
             // Clearing a required date must fail just like an empty text, even though the date
             // editor is a different kind of control.
             qobject_cast<TcxDateTimeEdit *>(h.editor("B0180"))->clear();
         },
         "\"成立日期\"是必填项目!", "B0180"},
        {"a postal code of five digits under rule 9",
         [&](FormHost &h) {
             good(h);
             // Under rule 9 the postal code needs six digits, so five digits fail.
             qobject_cast<TcxEdit *>(h.editor("unit_zip"))->setText(S("10001"));
         },
         "\"邮政编码\" 输入格式不正确，请重新输入!", "unit_zip"},
        {"check type 1 is never a rule: any text",
         [&](FormHost &h) {
             good(h);
             qobject_cast<TcxEdit *>(h.editor("unit_tel"))->setText(S("@@@"));
         },
         nullptr, nullptr},
        {"a dictionary field's text is never rule-checked",
         [&](FormHost &h) {
             good(h);
             qobject_cast<TcxButtonEdit *>(h.editor("B0175"))->SetDicValue(S("1"), S("@@@"));
         },
         nullptr, nullptr},
        {"an empty optional field is not rule-checked",
         [&](FormHost &h) {
             // unit_zip is optional here, so once it is empty its rule is skipped.
             good(h);
             qobject_cast<TcxEdit *>(h.editor("unit_zip"))->clear();
         },
         nullptr, nullptr},
        {"two failures: the first in order only",
         [&](FormHost &h) {
             good(h);
             // unit_name comes before unit_zip in definition order. Only its message appears, and
             // exactly one message proves that validation stopped there.
             qobject_cast<TcxEdit *>(h.editor("unit_zip"))->setText(S("1"));
             qobject_cast<TcxEdit *>(h.editor("unit_name"))->clear();
         },
         "\"单位名称\"是必填项目!", "unit_name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FormHost h(defs);
        // The window must be active for focusWidget to report which editor validation focused.
        QApplication::setActiveWindow(&h.window);
        c.fill(h);
        // The recorder is created after filling, so it holds only the messages raised by
        // ValidateControls.
        qvtest::MessageRecorder rec;
        const bool ok = h.form->ValidateControls();
        EXPECT_EQ(ok, c.message == nullptr);
        if (!c.message) {
            EXPECT_TRUE(rec.messages.isEmpty());
            continue;
        }
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.messages.at(0).kind, 2);
        // startsWith is used because a rule's message carries more text after the field's name, as
        // the final check shows.
        EXPECT_TRUE(rec.messages.at(0).text.startsWith(S(c.message))) << rec.messages.at(0).text.toStdString();
        QWidget *focus = h.window.focusWidget();
        ASSERT_NE(focus, nullptr);
        const QWidget *expected = h.editor(c.focused);
        // Focus may land on a child of the editor, such as the date control's inner edit, so the
        // editor's own child also counts.
        EXPECT_TRUE(focus == expected || focus->parentWidget() == expected) << focus->objectName().toStdString();
    }
    // The rule's own message names the field and gives the hint.
    FormHost h(defs);
    good(h);
    qobject_cast<TcxEdit *>(h.editor("unit_zip"))->setText(S("10001"));
    qvtest::MessageRecorder rec;
    EXPECT_FALSE(h.form->ValidateControls());
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.at(0).text.contains(S("提示: 000000"))) << rec.messages.at(0).text.toStdString();
}

namespace {

// The seeded unit page with a date field added (B0180, 成立日期), a connected
// data centre and a few units.
struct UnitFormDb : ::testing::Test
{
    // Points the shared system settings at a fresh seeded schema. The earlier settings are copied
    // first so the destructor can restore them. A failed connect throws, so the test errors
    // instead of running without a server.
    UnitFormDb() : db(qvtest::TestDb::SchemaAndSeed)
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        saved = SysVar;
        SysVar.ConnectionString = t.ToText();
        SysVar.VersionType = QStringLiteral("1");
        QString error;
        dc.Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = &dc;
        // B0180 is registered three ways: as a table column, as a field definition and as an entry
        // on the unit page. A build that loads from the server then includes it, for 11
        // definitions in all.
        db.exec(S("ALTER TABLE org_unit ADD COLUMN B0180 datetime"));
        db.exec(S("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, saveRequired, sort, "
                  "checkType) VALUES ('org_unit','B0180','成立日期','datetime','','','1','0',11,'datetime')"));
        db.exec(S("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
                  "(90, '0000000011', 'org_unit', 'B0180', '成立日期', '3', '0', 10)"));
        // R holds every value, A holds NULLs and Z holds the zero date. Between them they give the
        // fill tests all three date cases.
        db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, B0175, B0180, unit_zip, "
                  "flag, flag1, FLevel, Flag_Order, cDate) VALUES "
                  "('R','-1','0','总公司','100','110','2020-05-06 00:00:00','100010',1,1,0,0,'2026-01-01'), "
                  "('A','R','0','甲分公司','200',NULL,NULL,NULL,1,1,1,0,'2026-01-01'), "
                  "('Z','R','0','零日单位','300',NULL,'1899-12-30 00:00:00',NULL,1,1,1,1,'2026-01-01')"));
        // An empty list makes FormHost({}) load the page's definitions instead of using test-made
        // ones.
        UnitFieldDefs.clear();
        unitInfo.UnitID = S("R");
        unitInfo.ParentID = S("-1");
        SysVar.UnitInfo = &unitInfo;
    }
    ~UnitFormDb() override
    {
        UnitFieldDefs.clear();
        SysVar = saved;
    }

    TreeListNode *node(const char *UnitID)
    {
        // The tree is refilled on every call, so it reflects rows written earlier in the test.
        // Lookup is by unit id in column 3, and the result is null unless exactly one node
        // matches.
        dc.FillUnitTree(tree, S("R"), S("-1"));
        const QList<TreeListNode *> found = tree.findNodes(3, S(UnitID));
        return found.size() == 1 ? found.first() : nullptr;
    }
    QString row(const char *UnitID, const char *Columns)
    {
        QSqlQuery q(db.db());
        // concat_ws joins the columns with '|' and skips NULLs, so callers wrap nullable columns
        // in coalesce when a NULL must show.
        q.exec(QStringLiteral("select concat_ws('|', %1) from org_unit where Unit_ID='%2'").arg(S(Columns), S(UnitID)));
        return q.next() ? q.value(0).toString() : S("<none>");
    }
    int count(const QString &Sql)
    {
        QSqlQuery q(db.db());
        q.exec(Sql);
        // -1 marks a failed query or no result row, which no count can equal.
        return q.next() ? q.value(0).toInt() : -1;
    }
    QString value(FormHost &H, const char *Field)
    {
        // Seeding the output lets a field that GetFieldValue does not know show up as
        // "<unchanged>".
        QString v = S("<unchanged>");
        H.form->GetFieldValue(S(Field), v);
        return v;
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    TMySQLDataCenter dc;
    TUnitInfo unitInfo;
    TreeListModel tree;
    TSysVar saved;
};

} // namespace

TEST_F(UnitFormDb, FillsFromTheUnitTreeAndGivesTheValuesBack)
{
    FormHost h({}, "all", 18, 320);
    ASSERT_EQ(UnitFieldDefs.size(), 11); // loaded by the build
    ASSERT_NE(h.editor("B0180"), nullptr);
    auto *date = qobject_cast<TcxDateTimeEdit *>(h.editor("B0180"));
    // A different date is set first, so the fill has to overwrite it.
    date->setDate(QDate(2001, 1, 1));
    h.form->FillFromNode(tree, node("R"));
    EXPECT_EQ(date->date(), QDate(2020, 5, 6));
    EXPECT_EQ(value(h, "B0180"), S("2020-05-06"));
    // A dictionary editor shows the dictionary name, while the value it gives back is the stored
    // code.
    EXPECT_EQ(qobject_cast<TcxButtonEdit *>(h.editor("B0175"))->text(), S("国有企业"));
    EXPECT_EQ(value(h, "B0175"), S("110"));
    EXPECT_EQ(value(h, "unit_name"), S("总公司"));
    EXPECT_EQ(value(h, "no_such_field"), S("<unchanged>"));

    // An empty date and the zero date show empty; the value is the zero date.
    for (const char *u : {"A", "Z"}) {
        SCOPED_TRACE(u);
        date->setDate(QDate(2001, 1, 1));
        h.form->FillFromNode(tree, node(u));
        EXPECT_TRUE(date->text().isEmpty());
        EXPECT_EQ(value(h, "B0180"), S("1899-12-30"));
    }
}

TEST_F(UnitFormDb, RoundTripThroughUpdateKeepsEveryValue)
{
    FormHost h({});
    h.form->FillFromNode(tree, node("R"));
    // The address holds a quote and a backslash, so the update has to escape them to store them
    // unchanged.
    qobject_cast<TcxEdit *>(h.editor("unit_adress"))->setText(S("北京市 'x' \\ 路"));
    ASSERT_TRUE(h.form->UpdateUnit(S("R")));
    // A successful update also sets flag and flag1 to 0 on the row.
    EXPECT_EQ(row("R", "flag, flag1"), S("0|0"));
    QStringList before;
    for (const TCreateControl &d : std::as_const(UnitFieldDefs))
        before << value(h, d.fieldID.toUtf8().constData());

    // A second form, filled from a freshly read tree, must give back exactly the values the first
    // form held.
    FormHost again({});
    again.form->FillFromNode(tree, node("R"));
    QStringList after;
    for (const TCreateControl &d : std::as_const(UnitFieldDefs))
        after << value(again, d.fieldID.toUtf8().constData());
    EXPECT_EQ(after, before);
    EXPECT_EQ(row("R", "unit_adress, unit_name, B0175, date(B0180)"), S("北京市 'x' \\ 路|总公司|110|2020-05-06"));
}

TEST_F(UnitFormDb, InsertUnderAParentAndUnderTheTop)
{
    FormHost h({});
    // The name again holds a quote and a backslash, to check that the insert escapes them.
    qobject_cast<TcxEdit *>(h.editor("unit_name"))->setText(S("新'单位\\"));
    qobject_cast<TcxEdit *>(h.editor("unit_code"))->setText(S("400"));
    qobject_cast<TcxButtonEdit *>(h.editor("B0175"))->SetDicValue(S("120"), S("集体企业"));
    qobject_cast<TcxDateTimeEdit *>(h.editor("B0180"))->setDate(QDate(2019, 3, 4));
    // The lower bound for cDate is set two seconds early, so a stamp that the server rounds to the
    // second still passes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    QString id;
    // The third argument becomes the new row's FLevel, 2 here. The id comes back through the out
    // parameter.
    ASSERT_TRUE(h.form->InsertUnit(S("A"), id, 2));
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(row(id.toUtf8().constData(), "unit_name, unit_code, B0175, date(B0180), Parent_ID, sysType, flag, flag1, "
                                           "FLevel, hasChild"),
              S("新'单位\\|400|120|2019-03-04|A|0|0|0|2|0"));
    EXPECT_GE(count(QStringLiteral("select count(*) from org_unit where Unit_ID='%1' and cDate >= '%2'")
                        .arg(id, before.toString(S("yyyy-MM-dd hh:mm:ss")))),
              1);
    // Three seeded rows plus the new one make four.
    EXPECT_EQ(count(S("select count(*) from org_unit")), 4);

    // Under "-1": the registration's top unit replaces every earlier row.
    QString top;
    ASSERT_TRUE(h.form->InsertUnit(S("-1"), top, 0));
    EXPECT_EQ(count(S("select count(*) from org_unit")), 1);
    EXPECT_EQ(row(top.toUtf8().constData(), "Parent_ID, FLevel, unit_name"), S("-1|0|新'单位\\"));
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(UnitFormDb, FailuresLeaveTheRowsAsTheyWere)
{
    FormHost h({});
    h.form->FillFromNode(tree, node("A"));
    qobject_cast<TcxEdit *>(h.editor("unit_name"))->setText(S("改名"));

    // A trigger makes the server refuse every insert. The form must report this and return false.
    db.exec(S("CREATE TRIGGER org_unit_no_insert BEFORE INSERT ON org_unit FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'insert refused'"));
    QString id;
    EXPECT_FALSE(h.form->InsertUnit(S("-1"), id, 0));
    // The refused insert under "-1" leaves all three rows. The clearing of earlier rows that a top
    // unit insert does is not kept.
    EXPECT_EQ(count(S("select count(*) from org_unit")), 3);
    ASSERT_EQ(rec.messages.size(), 1);
    // The message starts with the form's own prefix and CRLF, then carries the server's error
    // text.
    EXPECT_TRUE(rec.messages.at(0).text.startsWith(S("保存数据出现错误! 详细:\r\n")));
    EXPECT_TRUE(rec.messages.at(0).text.contains(S("insert refused")));

    db.exec(S("CREATE TRIGGER org_unit_no_update BEFORE UPDATE ON org_unit FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'update refused'"));
    rec.clear();
    EXPECT_FALSE(h.form->UpdateUnit(S("A")));
    // The refused update leaves both the old name and flags of 1, which an update would otherwise
    // set to 0.
    EXPECT_EQ(row("A", "unit_name, flag, flag1"), S("甲分公司|1|1"));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.at(0).text.startsWith(S("更新数据出现错误! 详细:\r\n")));
    EXPECT_TRUE(rec.messages.at(0).text.contains(S("update refused")));
}

TEST_F(UnitFormDb, WithoutUnitFieldsTheUpdateFailsAndWritesNothing)
{
    // The only definition belongs to table a01, so the form has no org_unit field for its update
    // to write.
    FormHost h({def("A0101", "姓名", "", "0", "", "a01")});
    qobject_cast<TcxEdit *>(h.editor("A0101"))->setText(S("x"));
    EXPECT_FALSE(h.form->UpdateUnit(S("A")));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.at(0).text.startsWith(S("更新数据出现错误! 详细:\r\n")));
    EXPECT_EQ(row("A", "flag, flag1"), S("1|1"));
}

// A typed date is read as its day or refused, and a number column takes only
// a number, through the form's check and its update; a refusal names the
// field, focuses it and writes nothing.
TEST_F(UnitFormDb, TypedDatesAndNumbersAreReadOrRefused)
{
    // An int column and a decimal(10,2) column are added and registered just as B0180 is. This
    // lets the form check numbers against the column types.
    db.exec(S("ALTER TABLE org_unit ADD COLUMN B0181 int, ADD COLUMN B0182 decimal(10,2)"));
    db.exec(S("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, saveRequired, sort, "
              "checkType) VALUES ('org_unit','B0181','职工人数','int','10','','1','0',12,''), "
              "('org_unit','B0182','注册资金','decimal','10','','1','0',13,'')"));
    db.exec(S("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
              "(91, '0000000011', 'org_unit', 'B0181', '职工人数', '3', '0', 11), "
              "(92, '0000000011', 'org_unit', 'B0182', '注册资金', '3', '0', 12)"));
    // Only what the cases show is checked.
    db.exec(S("UPDATE xstableitem SET saveRequired='0' WHERE tableID='org_unit'"));
    // Fills from R and activates the window so focus can be checked. It returns the date editor,
    // or null if that field was not built.
    const auto form = [&](FormHost &H) {
        H.form->FillFromNode(tree, node("R"));
        QApplication::setActiveWindow(&H.window);
        return qobject_cast<TcxDateTimeEdit *>(H.editor("B0180"));
    };
    struct Case
    {
        const char *date, *people, *money;
        const char *stored;  // null: refused
        const char *message; // the refusal
        const char *focused;
        // The default keeps a valid name, so only the cases that give their own name test its
        // length.
        QString name = S("总公司");
    };
    // Empty numbers are stored as 0 and 0.00, and an empty date as the zero date. decimal(10,2)
    // allows eight integer digits, so 123456789 is out of range. 2147483648 is one past the int
    // limit. A name of 100 characters is stored and one of 101 is refused.
    const Case cases[] = {
        {"2020-03-04", "12", "1.25", "2020-03-04|12|1.25", nullptr, nullptr},
        {"2020-3-4", "-3", "-3", "2020-03-04|-3|-3.00", nullptr, nullptr},
        {"2020/3/4", "12", "12", "2020-03-04|12|12.00", nullptr, nullptr},
        {"2020.3.4", "12", "12", "2020-03-04|12|12.00", nullptr, nullptr},
        {"20200304", "", "", "2020-03-04|0|0.00", nullptr, nullptr},
        {"", "12", "12", "1899-12-30|12|12.00", nullptr, nullptr},
        {"2020-02-30", "12", "12", nullptr, "\"成立日期\"不是有效日期，请按yyyy-MM-dd输入!", "B0180"},
        {"abc", "12", "12", nullptr, "\"成立日期\"不是有效日期，请按yyyy-MM-dd输入!", "B0180"},
        {"2020/13/1", "12", "12", nullptr, "\"成立日期\"不是有效日期，请按yyyy-MM-dd输入!", "B0180"},
        {"2020-03-04", "12a", "12", nullptr, "\"职工人数\"必须是数字!", "B0181"},
        {"2020-03-04", "abc", "12", nullptr, "\"职工人数\"必须是数字!", "B0181"},
        {"2020-03-04", "1.25", "12", nullptr, "\"职工人数\"必须是数字!", "B0181"},
        {"2020-03-04", "12", "1.2.3", nullptr, "\"注册资金\"必须是数字!", "B0182"},
        {"2020-03-04", "12", "12a", nullptr, "\"注册资金\"必须是数字!", "B0182"},
        // Against the columns as the server holds them, on a lenient session
        // that would round, clip or cut.
        {"2020-03-04", "12", "123.450", "2020-03-04|12|123.45", nullptr, nullptr, QString(100, QChar(0x5F20))},
        {"2020-03-04", "12", "123.456", nullptr, "\"注册资金\"最多2位小数!", "B0182"},
        {"2020-03-04", "12", "123456789", nullptr, "\"注册资金\"超出数值范围!", "B0182"},
        {"2020-03-04", "2147483648", "12", nullptr, "\"职工人数\"超出数值范围!", "B0181"},
        {"2020-03-04", "12", "12", nullptr, "\"单位名称\"最多100个字符!", "unit_name", QString(101, QChar(0x5F20))},
        {"-2020-1-1", "12", "12", nullptr, "\"成立日期\"不是有效日期，请按yyyy-MM-dd输入!", "B0180"},
    };
    // With an empty sql_mode the server would round or cut bad values without an error, so each
    // refusal here must come from the form itself.
    dc.ExecSql(S("SET SESSION sql_mode = ''"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date + std::string(" ") + c.people + " " + c.money);
        // Resetting R before each case means the stored values come only from this case's update.
        // flag=1 shows whether any write happened.
        db.exec(S("UPDATE org_unit SET B0180=NULL, B0181=NULL, B0182=NULL, flag=1 WHERE Unit_ID='R'"));
        FormHost h({});
        TcxDateTimeEdit *date = form(h);
        ASSERT_NE(date, nullptr);
        ASSERT_NE(h.editor("B0181"), nullptr);
        // The text goes straight into the inner edit, bypassing setDate, so the form itself has to
        // read the typed day.
        date->Edit->setText(S(c.date));
        qobject_cast<TcxEdit *>(h.editor("B0181"))->setText(S(c.people));
        qobject_cast<TcxEdit *>(h.editor("B0182"))->setText(S(c.money));
        qobject_cast<TcxEdit *>(h.editor("unit_name"))->setText(c.name);
        rec.clear();
        const bool ok = h.form->ValidateControls();
        if (c.stored) {
            // For a case that passes, the failure output shows the last message the form raised,
            // if any.
            EXPECT_TRUE(ok) << rec.lastText().toStdString();
            ASSERT_TRUE(h.form->UpdateUnit(S("R")));
            EXPECT_EQ(row("R", "date_format(B0180,'%Y-%m-%d'), B0181, B0182"), S(c.stored));
            continue;
        }
        EXPECT_FALSE(ok);
        ASSERT_EQ(rec.messages.size(), 1);
        // The whole message must match here, not just its start.
        EXPECT_EQ(rec.messages.at(0).text, S(c.message));
        QWidget *focus = h.window.focusWidget();
        ASSERT_NE(focus, nullptr);
        const QWidget *expected = h.editor(c.focused);
        EXPECT_TRUE(focus == expected || focus->parentWidget() == expected) << focus->objectName().toStdString();
        // A refused case leaves the row's NULLs and flag 1, so nothing was written.
        EXPECT_EQ(row("R", "coalesce(B0180,'null'), coalesce(B0181,'null'), flag"), S("null|null|1"));
    }
    // Leaving the date edit shows its day as "yyyy-MM-dd".
    FormHost h({});
    TcxDateTimeEdit *date = form(h);
    date->Edit->setText(S("2020/3/4"));
    // Emitting editingFinished directly stands for the user leaving the field, which makes the
    // editor rewrite its text as a normalised day.
    emit date->Edit->editingFinished();
    EXPECT_EQ(date->text(), S("2020-03-04"));
}
