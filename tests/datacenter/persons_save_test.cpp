// The person save and reads on the real server: keys of a new person, the
// second table of an edited person, rollback, value conversions both ways,
// sort numbers, the person list and the search-bar statement.

#include "PersonsTestSupport.h"

#include "EDatabaseError.h"
#include "TSqlServerDataCenter.h"

#include <QBuffer>
#include <QImage>

using namespace persontest;
using metatest::MetaFixture;

namespace {

QByteArray pictureBytes(const char *format)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The two overloads let curInfo take string literals and QStrings alike; a literal is read as
// UTF-8, so Chinese keys and values pass through unchanged.
QString text(const char *t)
{
    return QString::fromUtf8(t);
}
QString text(const QString &t)
{
    return t;
}
// Builds the current-person info in the order unit key, parent key, person key, matching how the
// tests compare them with a row's unitID and parentID (for example "ORG1", "U1" against unitID
// ORG1, parentID U1).
template <typename A, typename B, typename C>
TCurInfo curInfo(const A &unitID, const B &parentID, const C &personID)
{
    return {text(unitID), text(parentID), text(personID)};
}

// The person fixture with the units and the organisation the saves write into.
struct SaveFixture : PersonFixture
{
    // Inserts twelve top units under parent '-1' and the organisation ORG1 under U1 in one
    // statement; each unit's name and code equal its ID. The K units give each looped case its own
    // parent key, so a case's rows can be selected by parentID alone.
    SaveFixture()
    {
        QStringList rows;
        for (const char *unit : {"U1", "U2", "UD", "K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9"})
            rows << QStringLiteral("('%1','-1','0','%1','%1',1,1,NOW())").arg(QLatin1String(unit));
        rows << QStringLiteral("('ORG1','U1','1','ORG1','ORG1',2,1,NOW())");
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                               "Flag_Order, cDate) VALUES ")
                + rows.join(u','));
    }
};

} // namespace

// An add on the form page makes one person key and writes it into both the a01 row and the c01
// row, each with its own sort number.
TEST(PersonSave, AddOnTheA01PageGivesOneNewPersonKeyToEveryTable)
{
    SaveFixture f;
    // Seeds c01 so the next sort number can be traced: U1 has a 7 and a NULL, and U2 has a larger
    // 40 that must not count for U1.
    f.db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, sort) VALUES ('old1','U1','X',7), "
                             "('old2','U1','Y',NULL), ('old3','U2','Z',40)"));
    // The name has blanks around it; the a01 row checked below holds it trimmed.
    const QList<TFieldValue> values{{TFieldEditor::LineEdit, NameTag, QStringLiteral("  张三 ")},
                                    {TFieldEditor::LineEdit, YearsTag, QStringLiteral("12")}};
    // The current person's key is not the new person's.
    ASSERT_TRUE(f.dc->SavePersonPage(editors(values), curInfo("ORG1", "U1", "CURRENT"), FormPage, false, -1,
                                     f.noSearch));
    // A successful save leaves the recorder without messages.
    EXPECT_TRUE(f.rec.messages.isEmpty());

    // concat_ws joins the columns with '|' so one string compare checks them all. It skips NULL
    // arguments, which would shift the fields; the queries below wrap nullable columns in coalesce
    // for that reason.
    const QStringList a01 = f.column(QStringLiteral("select concat_ws('|', personID, parentID, unitID, sort, flag, "
                                                    "flag1, A0101) from a01"));
    ASSERT_EQ(a01.size(), 1);
    const QString personID = a01.at(0).section(u'|', 0, 0);
    // A freshly made key of 36 characters, not the current person's key passed in.
    EXPECT_EQ(personID.size(), 36);
    EXPECT_NE(personID, QStringLiteral("CURRENT"));
    // Fields after the key: parentID U1 and unitID ORG1 from curInfo, sort 1 because a01 had no U1
    // rows, both flags 0, and the trimmed name.
    EXPECT_EQ(a01.at(0).section(u'|', 1), QStringLiteral("U1|ORG1|1|0|0|张三"));
    const QStringList c01 = f.column(
        QStringLiteral("select concat_ws('|', personID, parentID, unitID, sort, C0102) from c01 where ID not like 'old%'"));
    ASSERT_EQ(c01.size(), 1);
    // Sort numbers follow the unit's largest (7 in U1; rows without sort and of U2 do not count).
    EXPECT_EQ(c01.at(0), personID + QStringLiteral("|U1|ORG1|8|12"));
    // The a01 row's own ID is not the person key; row key and person key are separate values.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where ID=personID")), 0);

    // Adding on a page without a01 takes the current person's key.
    f.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID) VALUES ('cur','U1','CURRENT')"));
    ASSERT_TRUE(f.dc->SavePersonPage(editors({{TFieldEditor::LineEdit, SchoolTag, QStringLiteral("一中")}}),
                                     curInfo("", "U1", "CURRENT"), GridPage, false, -1, f.noSearch));
    // Only the second save wrote C0107, so the filter picks its row: person CURRENT, sort 9 (after
    // the 8 above), and a NULL unitID because curInfo's unit key was empty.
    EXPECT_EQ(f.column(QStringLiteral("select concat_ws('|', personID, sort, coalesce(unitID, 'null')) from c01 "
                                      "where C0107 is not null")),
              QStringList{QStringLiteral("CURRENT|9|null")});
}

// An edit of a person who has an a01 row but no c01 row updates the one and inserts the other.
TEST(PersonSave, EditAppendsTheRowTheSecondTableDoesNotHaveYet)
{
    SaveFixture f;
    // The stored row starts with flag and flag1 at 1; the check below expects both back at 0 after
    // the edit.
    f.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, unitID, sort, flag, flag1, A0101) "
                             "VALUES ('R1','U1','P1','ORG1',3,1,1,'旧名')"));
    // The edit works on the rows this load puts into the page tables, so the load comes first.
    ASSERT_TRUE(f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1")));
    ASSERT_EQ(f.table(FormPage, "a01")->Rows.size(), 1);
    // c01 has nothing for P1, so the edit of row 0 cannot update there and must append.
    ASSERT_TRUE(f.table(FormPage, "c01")->Rows.isEmpty());

    const QList<TFieldValue> values{{TFieldEditor::LineEdit, NameTag, QStringLiteral("新名")},
                                    {TFieldEditor::LineEdit, YearsTag, QStringLiteral("5")}};
    ASSERT_TRUE(f.dc->SavePersonPage(editors(values), curInfo("ORG1", "U1", "P1"), FormPage, true, 0, f.noSearch));
    // The edited row keeps its key and place; it counts as changed again.
    EXPECT_EQ(f.column(QStringLiteral("select concat_ws('|', ID, personID, sort, flag, flag1, A0101) from a01")),
              QStringList{QStringLiteral("R1|P1|3|0|0|新名")});
    // length(ID)=36 and ID<>'R1' show the appended c01 row got a key of its own; person, parent
    // and unit come from curInfo, and sort is 1 because c01 had no U1 rows.
    const QStringList c01 = f.column(
        QStringLiteral("select concat_ws('|', length(ID), ID<>'R1', personID, parentID, unitID, sort, C0102) from c01"));
    EXPECT_EQ(c01, QStringList{QStringLiteral("36|1|P1|U1|ORG1|1|5")});

    // Editing again now edits that row.
    ASSERT_TRUE(f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1")));
    ASSERT_TRUE(f.dc->SavePersonPage(editors({{TFieldEditor::LineEdit, YearsTag, QStringLiteral("6")}}),
                                     curInfo("ORG1", "U1", "P1"), FormPage, true, 0, f.noSearch));
    EXPECT_EQ(f.column(QStringLiteral("select C0102 from c01")), QStringList{QStringLiteral("6")});
}

// When the c01 write fails after a01 was written, the whole save is undone and one failure message
// is reported.
TEST(PersonSave, AFailureInTheSecondTableRollsBackTheFirst)
{
    SaveFixture f;
    // The trigger makes every insert into c01 fail with a server error carrying the text 'c01
    // refused'.
    f.db.exec(QStringLiteral("CREATE TRIGGER c01_refuse BEFORE INSERT ON c01 FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'c01 refused'"));
    const QList<TFieldValue> values{{TFieldEditor::LineEdit, NameTag, QStringLiteral("李四")},
                                    {TFieldEditor::LineEdit, YearsTag, QStringLiteral("1")}};
    EXPECT_FALSE(f.dc->SavePersonPage(editors(values), curInfo("", "U1", ""), FormPage, false, -1, f.noSearch));
    // No a01 row survives although its insert ran before the failing c01 insert.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01")), 0);
    // Exactly one message, whose text is the failure prefix followed by the server's text.
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_TRUE(f.rec.lastText().startsWith(QStringLiteral("保存失败: ")));
    EXPECT_TRUE(f.rec.lastText().contains(QStringLiteral("c01 refused")));
    EXPECT_EQ(f.rec.messages.at(0).kind, 2);

    // The same for an edit: the a01 change is undone.
    f.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, A0101) VALUES ('R1','U1','P1','原名')"));
    // Loads the person so the edit below has a row; its return value is not needed here.
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1"));
    EXPECT_FALSE(f.dc->SavePersonPage(editors(values), curInfo("", "U1", "P1"), FormPage, true, 0, f.noSearch));
    // A0101 still holds the stored name, so the a01 update was undone along with the refused c01
    // insert.
    EXPECT_EQ(f.text(QStringLiteral("select A0101 from a01")), QStringLiteral("原名"));
}

// A save that has no person key and cannot make one writes nothing and says so.
TEST(PersonSave, AnEmptyPersonKeySavesNothing)
{
    SaveFixture f;
    // The grid page has no a01: a new row needs the current person.
    EXPECT_FALSE(f.dc->SavePersonPage(editors({{TFieldEditor::LineEdit, SchoolTag, QStringLiteral("x")}}),
                                      curInfo("", "U1", ""), GridPage, false, -1, f.noSearch));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("personID 为空"));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from c01")), 0);
    // An edit whose person has no row in c01 yet and no person key either.
    f.rec.clear();
    // An edit with row 0 but no loaded c01 row turns into an insert, which meets the same empty
    // key and the same message.
    EXPECT_FALSE(f.dc->SavePersonPage(editors({{TFieldEditor::LineEdit, SchoolTag, QStringLiteral("x")}}),
                                      curInfo("", "U1", ""), GridPage, true, 0, f.noSearch));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("personID 为空"));
    // A page index without a page writes nothing.
    EXPECT_FALSE(f.dc->SavePersonPage({}, curInfo("", "U1", "P"), 7, false, -1, f.noSearch));
}

// Values of every editor kind are saved, read back and shown in their display form, then cleared,
// replaced and refused.
TEST(PersonSave, ValuesComeBackAsStoredAndShown)
{
    SaveFixture f;
    // Quotes, a backslash, CR LF, a tab and a trailing blank: text that naive SQL quoting or
    // trimming would change, which the memo field must return unchanged.
    const QString tricky = QStringLiteral("O'Brien \\x \"q\"\r\n第二行\n\t末行 ");
    // Characters outside the basic plane, each taking two UTF-16 units, plus a common one.
    const QString rare = QString::fromUtf8("𠀀𪚥 姓");
    const QByteArray jpeg = pictureBytes("JPG");
    // Checks the encoder really produced JPEG bytes, since the byte-for-byte compare below depends
    // on it.
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    // Blank and null number texts, a dictionary code with blanks, a field the page only shows, and
    // an editor of the Other kind are all mixed with ordinary values.
    const QList<TFieldValue> values{
        {TFieldEditor::LineEdit, NameTag, rare},
        {TFieldEditor::Memo, MemoTag, tricky},
        TFieldValue::DateEdit(BirthTag, QDateTime(QDate(1990, 5, 1), QTime(0, 0))),
        {TFieldEditor::LineEdit, YearsTag, QStringLiteral("   ")},
        {TFieldEditor::LineEdit, PayTag, QString()},
        {TFieldEditor::Memo, NoteTag, QStringLiteral("  kept blanks  ")},
        TFieldValue::ImageEdit(ImageTag, jpeg),
        {TFieldEditor::DicButton, SexTag, QStringLiteral(" 2 ")},
        TFieldValue::DateEdit(DayTag, QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10))),
        {TFieldEditor::LineEdit, PhoneTag, QStringLiteral("not saved")},
        {TFieldEditor::Other, SchoolTag, QStringLiteral("not a field of the page")},
    };
    // An add on the form page with an empty person key in curInfo; the a01 table lets the save
    // make the key.
    ASSERT_TRUE(f.dc->SavePersonPage(editors(values), curInfo("", "U1", ""), FormPage, false, -1, f.noSearch));
    const QString person = f.text(QStringLiteral("select personID from a01"));
    // The picture is stored byte for byte; the shown-only field is not written.
    EXPECT_EQ(f.db.scalar(QStringLiteral("select C0105 from c01")).toByteArray(), jpeg);
    // A0109 is the field behind PhoneTag; it stays NULL although the editor held a value.
    EXPECT_EQ(f.text(QStringLiteral("select coalesce(A0109, 'null') from a01")), QStringLiteral("null"));

    // Reloads to see values as the page shows them.
    ASSERT_TRUE(f.dc->LoadPersonData(QStringLiteral("U1"), person));
    const TQvPersonTable *a01 = f.table(FormPage, "a01");
    const TQvPersonTable *c01 = f.table(FormPage, "c01");
    ASSERT_EQ(a01->Rows.size(), 1);
    ASSERT_EQ(c01->Rows.size(), 1);
    // The page's fields come first, then personID, unitID, parentID and the row key column named
    // after the table.
    EXPECT_EQ(a01->Columns, metatest::texts({"A0101", "A0110", "A0103", "A0109", "personID", "unitID", "parentID", "a01_ID"}));
    EXPECT_EQ(PersonFixture::cell(a01, 0, QStringLiteral("A0101")), rare);
    EXPECT_EQ(PersonFixture::cell(a01, 0, QStringLiteral("A0110")), tricky);
    // The birth date shows as a date only, while C0106 below keeps its time; the display form
    // differs per field.
    EXPECT_EQ(PersonFixture::cell(a01, 0, QStringLiteral("A0103")), QStringLiteral("1990-05-01"));
    // The empty unit key from curInfo comes back as an empty text.
    EXPECT_EQ(PersonFixture::cell(a01, 0, QStringLiteral("unitID")), QString());
    // The blank years text and the null pay text were stored as numbers and read back as "0".
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0102")), QStringLiteral("0"));
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0103")), QStringLiteral("0"));
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0104")), QStringLiteral("  kept blanks  "));
    // Picture columns read back as the upper-case hex text of the stored bytes.
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0105")), QString::fromLatin1(jpeg.toHex().toUpper()));
    // The dictionary code was saved trimmed, and the read adds a _DIC column with the dictionary's
    // text for it.
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0101")), QStringLiteral("2"));
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0101_DIC")), QStringLiteral("女"));
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0106")), QStringLiteral("2024-02-29 13:45:10"));
    // The basic page shows the same a01 row with its own fields.
    EXPECT_EQ(PersonFixture::cell(f.table(BasicPage, "a01"), 0, QStringLiteral("A0101")), rare);

    // Cleared date and picture, a decimal with a fraction, another picture kind.
    const QList<TFieldValue> cleared{TFieldValue::DateEdit(BirthTag, QDateTime()),
                                     TFieldValue::ImageEdit(ImageTag, QByteArray()),
                                     {TFieldEditor::LineEdit, PayTag, QStringLiteral("12.50")}};
    // Worked example of the edit: the empty date is stored as 1899-12-30 00:00:00, the empty
    // picture as NULL, and "12.50" reads back as "12.5".
    ASSERT_TRUE(f.dc->SavePersonPage(editors(cleared), curInfo("", "U1", person), FormPage, true, 0, f.noSearch));
    EXPECT_EQ(f.text(QStringLiteral("select date_format(A0103, '%Y-%m-%d %H:%i:%s') from a01")),
              QStringLiteral("1899-12-30 00:00:00"));
    EXPECT_TRUE(f.db.scalar(QStringLiteral("select C0105 from c01")).isNull());
    f.dc->LoadPersonData(QStringLiteral("U1"), person);
    // The a01 and c01 pointers taken before still see the new rows: the load refills the same
    // table objects.
    EXPECT_EQ(PersonFixture::cell(a01, 0, QStringLiteral("A0103")), QStringLiteral("1899-12-30"));
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0105")), QString());
    EXPECT_EQ(PersonFixture::cell(c01, 0, QStringLiteral("C0103")), QStringLiteral("12.5"));
    // The memo and the untouched fields keep their values.
    EXPECT_EQ(PersonFixture::cell(a01, 0, QStringLiteral("A0110")), tricky);

    // A picture of another kind is stored as JPEG; one the operator did not
    // touch keeps its bytes; one that cannot be read fails the save.
    ASSERT_TRUE(f.dc->SavePersonPage(editors({TFieldValue::ImageEdit(ImageTag, pictureBytes("PNG"))}),
                                     curInfo("", "U1", person), FormPage, true, 0, f.noSearch));
    const QByteArray stored = f.db.scalar(QStringLiteral("select C0105 from c01")).toByteArray();
    EXPECT_TRUE(stored.startsWith("\xFF\xD8\xFF"));
    EXPECT_FALSE(QImage::fromData(stored).isNull());
    // Each edit starts from the rows as stored (a save refuses a stale row).
    f.dc->LoadPersonData(QStringLiteral("U1"), person);
    // An empty picture marked untouched (third argument false) leaves the stored bytes alone,
    // unlike the empty one above that cleared the column.
    ASSERT_TRUE(f.dc->SavePersonPage(editors({TFieldValue::ImageEdit(ImageTag, QByteArray(), false)}),
                                     curInfo("", "U1", person), FormPage, true, 0, f.noSearch));
    EXPECT_EQ(f.db.scalar(QStringLiteral("select C0105 from c01")).toByteArray(), stored);
    // Bytes that are not a picture fail the save with the failure prefix and leave the stored
    // picture as it was.
    EXPECT_FALSE(f.dc->SavePersonPage(editors({TFieldValue::ImageEdit(ImageTag, QByteArray("not a picture"))}),
                                      curInfo("", "U1", person), FormPage, true, 0, f.noSearch));
    EXPECT_TRUE(f.rec.lastText().startsWith(QStringLiteral("保存失败: ")));
    EXPECT_EQ(f.db.scalar(QStringLiteral("select C0105 from c01")).toByteArray(), stored);
}

// An empty or blank value becomes 0 in an int or decimal column and no date in a date column,
// whichever text editor sent it.
TEST(PersonSave, AnEmptyValueOfANumberOrDateColumnIsZeroOrNoDateFromEveryControl)
{
    SaveFixture f;
    // A dictionary-coded number field on the form page.
    f.db.exec(QStringLiteral("ALTER TABLE c01 ADD C0108 int"));
    f.db.exec(QString::fromUtf8("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, "
                                "saveRequired, sort) VALUES ('c01','C0108','级别','int','10','XB','1','0',8)"));
    f.db.exec(QString::fromUtf8("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, "
                                "sort) VALUES (111,'0000000005','c01','C0108','级别','2','1',10)"));
    // Clears and reloads the pages so the new field is part of the form page; three pages are
    // expected as before.
    f.manager.ClearPages();
    ASSERT_EQ(f.dc->LoadPersonPages(f.manager), 3);
    // Equals the list ID 111 inserted above, the tag under which the editor for C0108 is passed.
    constexpr int LevelTag = 111;
    // Each column is coalesced to 'null' so concat_ws keeps five fields; callers append the quoted
    // parent key. The order is C0102, C0103, C0106, C0108, C0101.
    const QString row = QStringLiteral("select concat_ws('|', coalesce(C0102, 'null'), coalesce(C0103, 'null'), "
                                       "coalesce(C0106, 'null'), coalesce(C0108, 'null'), coalesce(C0101, 'null')) "
                                       "from c01 where parentID=");

    // The dictionary button of the number field, left empty, beside a chosen item.
    const QList<TFieldValue> page{{TFieldEditor::LineEdit, NameTag, QStringLiteral("李四")},
                                  {TFieldEditor::DicButton, LevelTag, QString()},
                                  {TFieldEditor::DicButton, SexTag, QStringLiteral("1")}};
    // Years, pay and day get no editor here and stay NULL; the empty dictionary button on the int
    // column gives 0; the chosen sex code gives 1.
    ASSERT_TRUE(f.dc->SavePersonPage(editors(page), curInfo("", "UD", ""), FormPage, false, -1, f.noSearch))
        << qPrintable(f.rec.lastText());
    EXPECT_EQ(f.column(row + QStringLiteral("'UD'")), QStringList{QStringLiteral("null|null|null|0|1")});
    const QString person = f.text(QStringLiteral("select personID from a01 where parentID='UD'"));
    f.dc->LoadPersonData(QStringLiteral("UD"), person);
    // The zero stored for the empty dictionary number reads back as "0".
    EXPECT_EQ(PersonFixture::cell(f.table(FormPage, "c01"), 0, QStringLiteral("C0108")), QStringLiteral("0"));

    // Every text control: int and decimal get 0, a date column no date; a
    // blank text counts as empty there, and a text column keeps it.
    const struct
    {
        TFieldEditor::Kind kind;
        const char *unit;
        const char *value;
    } cases[] = {{TFieldEditor::DicButton, "K1", ""}, {TFieldEditor::DicButton, "K2", "  "},
                 {TFieldEditor::Memo, "K3", ""},      {TFieldEditor::Memo, "K4", " \r\n "},
                 {TFieldEditor::LineEdit, "K5", ""},  {TFieldEditor::LineEdit, "K6", "   "}};
    // Each case sends the same value to the int, decimal, date, dictionary int and text fields and
    // saves into its own unit, so the query sees only that case's row.
    for (const auto &c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const QList<TFieldValue> values{{c.kind, YearsTag, value}, {c.kind, PayTag, value},
                                        {c.kind, DayTag, value},   {c.kind, LevelTag, value},
                                        {c.kind, SexTag, value}};
        // Clears messages so a failure shows this case's own text.
        f.rec.clear();
        ASSERT_TRUE(f.dc->SavePersonPage(editors(values), curInfo("", c.unit, ""), FormPage, false, -1, f.noSearch))
            << c.unit << qPrintable(f.rec.lastText());
        // Worked example: for K4 the memo's " \r\n " stays in the text column, giving
        // "0|0.00|null|0| \r\n "; for a blank LineEdit or DicButton the text column gets an empty
        // string.
        const QString text = c.kind == TFieldEditor::Memo ? value : QString();
        EXPECT_EQ(f.column(row + u'\'' + QLatin1String(c.unit) + u'\''),
                  QStringList{QStringLiteral("0|0.00|null|0|") + text})
            << c.unit;
    }

    // Editing back to empty clears a stored date and zeroes stored numbers.
    const QList<TFieldValue> filled{{TFieldEditor::DicButton, LevelTag, QStringLiteral("2")},
                                    {TFieldEditor::LineEdit, DayTag, QStringLiteral("2024-03-01 08:00:00")},
                                    {TFieldEditor::Memo, YearsTag, QStringLiteral("7")}};
    // Edits row 0 of the UD person loaded earlier; pay has no editor and stays NULL.
    ASSERT_TRUE(f.dc->SavePersonPage(editors(filled), curInfo("", "UD", person), FormPage, true, 0, f.noSearch));
    EXPECT_EQ(f.column(row + QStringLiteral("'UD'")), QStringList{QStringLiteral("7|null|2024-03-01 08:00:00|2|1")});
    // Reloads so the table holds the values the previous save wrote.
    f.dc->LoadPersonData(QStringLiteral("UD"), person);
    const QList<TFieldValue> emptied{{TFieldEditor::DicButton, LevelTag, QString()},
                                     {TFieldEditor::Memo, DayTag, QString()},
                                     {TFieldEditor::DicButton, YearsTag, QString()}};
    ASSERT_TRUE(f.dc->SavePersonPage(editors(emptied), curInfo("", "UD", person), FormPage, true, 0, f.noSearch));
    // Worked example: C0102 goes 7 to 0, C0106 loses its date, C0108 goes 2 to 0, while pay stays
    // NULL and sex stays 1 because they were not edited.
    EXPECT_EQ(f.column(row + QStringLiteral("'UD'")), QStringList{QStringLiteral("0|null|null|0|1")});
}

// On the grid page, a value given by the search's conditions is saved in place of the typed one.
TEST(PersonSave, SearchedValuesReplaceTypedOnes)
{
    SaveFixture f;
    // Two conditions on c01: school equal to a value, and years equal to an empty value.
    TQueryConfig search;
    search.Wheres.append({QStringLiteral("c01"), QStringLiteral("学校"), QStringLiteral("C0107"), QString(),
                          QStringLiteral("varchar"), QStringLiteral("等于"), QStringLiteral("并且"), QStringLiteral("0"),
                          QStringLiteral("二中")});
    search.Wheres.append({QStringLiteral("c01"), QStringLiteral("年数"), QStringLiteral("C0102"), QString(),
                          QStringLiteral("int"), QStringLiteral("等于"), QStringLiteral("并且"), QStringLiteral("0"),
                          QString()});
    const QList<TFieldValue> values{{TFieldEditor::LineEdit, SchoolTag, QStringLiteral("一中")},
                                    {TFieldEditor::LineEdit, GridYearsTag, QStringLiteral("3")}};
    f.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID) VALUES ('R1','U1','P1')"));
    // A grid-page add for P1 with the search passed in place of noSearch.
    ASSERT_TRUE(f.dc->SavePersonPage(editors(values), curInfo("", "U1", "P1"), GridPage, false, -1, search));
    // An empty searched value keeps the typed one.
    EXPECT_EQ(f.column(QStringLiteral("select concat_ws('|', C0107, C0102) from c01")),
              QStringList{QStringLiteral("二中|3")});
}

// The next sort number is the parent's largest sort plus 1, read on one server and built as text
// for both.
TEST(PersonSave, NextSortNumberInBothDialects)
{
    SaveFixture f;
    // Worked numbers: U1 has only a NULL sort, so it gets 0 + 1 = 1; U2's largest is 9, so it gets
    // 10; an unknown parent also gets 1.
    f.db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, sort) VALUES ('a','U1',NULL), ('b','U2',4), ('c','U2',9)"));
    EXPECT_EQ(f.dc->NextSortNumber(QStringLiteral("c01"), QStringLiteral("U1")), QStringLiteral("1"));
    EXPECT_EQ(f.dc->NextSortNumber(QStringLiteral("c01"), QStringLiteral("U2")), QStringLiteral("10"));
    EXPECT_EQ(f.dc->NextSortNumber(QStringLiteral("c01"), QStringLiteral("none")), QStringLiteral("1"));
    // The parent key is a parameter and the names are quoted in backticks.
    const TSqlStatement my = f.dc->NextSortNumberStatement(QStringLiteral("c01"), QStringLiteral("U1"));
    EXPECT_EQ(my.Sql, QStringLiteral(" select ifnull(MAX(`sort`), 0) + 1 `sort` from `c01` where ParentID=?"));

    // The other dialect builds the same statement with brackets and isnull.
    TSqlServerDataCenter ms;
    const TSqlStatement st = ms.NextSortNumberStatement(QStringLiteral("c01"), QStringLiteral("U1"));
    EXPECT_EQ(st.Sql, QStringLiteral(" select isnull(max([sort]), 0) + 1 as CXMAX from [c01] where ParentID=?"));
    EXPECT_EQ(st.Values, QVariantList{QStringLiteral("U1")});
    // A table name holding a semicolon and a blank is refused with EDatabaseError rather than
    // quoted into the text.
    EXPECT_THROW(ms.NextSortNumberStatement(QStringLiteral("c01; drop"), QString()), EDatabaseError);
}

// The grid reads its rows in sort order, only for the given unit and person, and the reads empty
// or refill the same table.
TEST(PersonReads, GridOrderUnitTablesAndEmptyResults)
{
    SaveFixture f;
    // Two rows share sort 2 and are inserted as k2 before k1; the z row is in another parent.
    f.db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, sort, C0107) VALUES "
                             "('k2','U1','P1',2,'b'), ('k1','U1','P1',2,'a'), ('k0','U1','P1',1,'c'), "
                             "('z','U2','P1',0,'other unit')"));
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1"));
    const TQvPersonTable *grid = f.table(GridPage, "c01");
    ASSERT_EQ(grid->Rows.size(), 3);
    EXPECT_EQ(grid->Columns, metatest::texts({"C0107", "C0102", "personID", "unitID", "parentID", "c01_ID"}));
    QStringList ids;
    for (int r = 0; r < 3; ++r)
        ids << PersonFixture::cell(grid, r, QStringLiteral("c01_ID"));
    // The rows come ordered by sort and, within sort 2, by key: k0, k1, k2.
    EXPECT_EQ(ids, metatest::texts({"k0", "k1", "k2"}));

    // A person without rows empties what an earlier read left.
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("nobody"));
    // A read that finds no rows clears both rows and columns left by the earlier read.
    EXPECT_TRUE(grid->Rows.isEmpty());
    EXPECT_TRUE(grid->Columns.isEmpty());

    // The statement made at the first read takes each read's keys.
    f.dc->LoadPersonData(QStringLiteral("U2"), QStringLiteral("P1"));
    ASSERT_EQ(grid->Rows.size(), 1);
    EXPECT_EQ(PersonFixture::cell(grid, 0, QStringLiteral("C0107")), QStringLiteral("other unit"));
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1"));
    EXPECT_EQ(grid->Rows.size(), 3);
}

// The person list shows the persons of a unit, optionally only those of an organisation, and
// empties itself when none are found.
TEST(PersonReads, PersonListOfAUnitAndOrganisation)
{
    SaveFixture f;
    // r2 has sort 2 and a name with blanks; r1 has sort 1 and sex code 2; r3 belongs to U2.
    f.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, unitID, sort, A0101, A0102, A0103) VALUES "
                             "('r2','U1','P2','ORG1',2,' 乙 ','1','1980-01-02'), ('r1','U1','P1','',1,'甲','2',NULL), "
                             "('r3','U2','P3','',1,'丙','1',NULL)"));
    // With an empty organisation key, both U1 persons are listed whatever their unitID, P1 (sort
    // 1) before P2 (sort 2).
    ASSERT_TRUE(f.dc->LoadPersonList(QStringLiteral("U1"), QString()));
    const TQvPersonTable *list = f.manager.ListPage->Tables.at(0);
    ASSERT_EQ(list->Rows.size(), 2);
    EXPECT_EQ(list->Columns, metatest::texts({"A0101", "A0102", "A0102_DIC", "A0103", "A0105", "A0108", "A0108_DIC",
                                              "personID", "unitID", "parentID", "a01_ID"}));
    EXPECT_EQ(PersonFixture::cell(list, 0, QStringLiteral("A0101")), QStringLiteral("甲"));
    EXPECT_EQ(PersonFixture::cell(list, 0, QStringLiteral("A0102_DIC")), QStringLiteral("女"));
    // The name stored as " 乙 " is shown trimmed.
    EXPECT_EQ(PersonFixture::cell(list, 1, QStringLiteral("A0101")), QStringLiteral("乙"));
    EXPECT_EQ(PersonFixture::cell(list, 1, QStringLiteral("A0103")), QStringLiteral("1980-01-02"));

    // With ORG1 given, only P2, whose unitID is ORG1, is listed.
    ASSERT_TRUE(f.dc->LoadPersonList(QStringLiteral("U1"), QStringLiteral("ORG1")));
    EXPECT_EQ(list->Rows.size(), 1);
    // A unit without persons returns false and leaves the list without rows or columns.
    EXPECT_FALSE(f.dc->LoadPersonList(QStringLiteral("U9"), QString()));
    EXPECT_TRUE(list->Rows.isEmpty());
    EXPECT_TRUE(list->Columns.isEmpty());
}

// The searches read their rows as the unit's own reads do: the list's search
// the list's columns (its persons of the whole unit that a condition finds,
// on the list's table or on another table of the person), the grid's search
// the person's rows of the page's first table with the person read's columns.
TEST(PersonReads, SearchesReadTheirRowsAsTheLoadsDo)
{
    PersonFixture f;
    f.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, unitID, sort, A0101, A0102, A0103) VALUES "
                             "('r1','U1','P1','',1,'甲','2',NULL), ('r2','U1','P2','ORG1',2,'乙','1','1899-12-30'), "
                             "('r3','U2','P3','',1,'乙','1',NULL)"));
    f.db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, sort, C0101, C0107) VALUES "
                             "('k1','U1','P1',1,'1','一中'), ('k2','U1','P2',1,'2','二中'), ('k3','U1','P2',2,'1','三中')"));
    // Loads the list first and keeps its columns and the P2 row to compare the searches' results
    // with.
    ASSERT_TRUE(f.dc->LoadPersonList(QStringLiteral("U1"), QString()));
    const TQvPersonTable *list = f.manager.ListPage->Tables.at(0);
    const TArray loadedColumns = list->Columns;
    const TArray loadedRow = list->Rows.at(1);

    // Builds a search with one equality condition on the given table and field; the condition's
    // label plays no part in the result.
    const auto where = [](const char *Table, const char *Field, const char *Value) {
        TQueryConfig q;
        q.TableID = QString::fromLatin1(Table);
        q.Wheres.append({q.TableID, QStringLiteral("条件"), QString::fromLatin1(Field), QString(),
                         QStringLiteral("varchar"), QStringLiteral("等于"), QStringLiteral("并且"), QStringLiteral("0"),
                         QString::fromUtf8(Value)});
        return q;
    };
    // On the list's own table, and on another table of the person: the same
    // person of the unit (the organisation's included, never another unit's).
    for (const TQueryConfig &q : {where("a01", "A0101", "乙"), where("c01", "C0107", "三中")}) {
        SCOPED_TRACE(q.TableID.toStdString());
        ASSERT_TRUE(f.dc->LoadPersonListBySearcher(q, curInfo("ORG1", "U1", "P1")));
        EXPECT_EQ(list->Columns, loadedColumns);
        ASSERT_EQ(list->Rows.size(), 1);
        EXPECT_EQ(list->Rows.at(0), loadedRow);
    }
    // No row of c01 matches, so the call returns false and the list is emptied.
    EXPECT_FALSE(f.dc->LoadPersonListBySearcher(where("c01", "C0107", "无"), curInfo("", "U1", "")));
    EXPECT_TRUE(list->Rows.isEmpty());

    // The grid: P2's rows of c01 that the condition finds, as the person's read has them.
    ASSERT_TRUE(f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P2")));
    TQvPersonTable *grid = f.table(GridPage, "c01");
    ASSERT_EQ(grid->Rows.size(), 2);
    const TArray columns = grid->Columns;
    const TArray second = grid->Rows.at(1);
    // The grid search returns k3 exactly as the full read showed it.
    ASSERT_TRUE(f.dc->LoadPageRowsBySearcher(GridPage, where("c01", "C0107", "三中"), curInfo("", "U1", "P2")));
    EXPECT_EQ(grid->Columns, columns);
    ASSERT_EQ(grid->Rows.size(), 1);
    EXPECT_EQ(grid->Rows.at(0), second);
    // 一中 is only in P1's row, so a search within P2's rows finds nothing, returns false and
    // empties the grid.
    EXPECT_FALSE(f.dc->LoadPageRowsBySearcher(GridPage, where("c01", "C0107", "一中"), curInfo("", "U1", "P2")));
    EXPECT_TRUE(grid->Rows.isEmpty());
}

// The search bar's statement keeps the unit and person as placeholders and returns dictionary keys
// as bound values.
TEST(PersonReads, SearchBarStatementIsATemplateWithBoundDictionaries)
{
    SaveFixture f;
    f.db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, C0101, C0102) VALUES "
                             "('k1','U1','P1','1',4), ('k2','U1','P2','2',5)"));
    QString sql = QStringLiteral("unchanged");
    QVariantList values;
    // Passing "%s" as unit and person keeps them as placeholders; the only other value returned,
    // C0101's dictionary XB, is bound by the join.
    ASSERT_TRUE(f.dc->BuildPersonTableSql(QStringLiteral("%s"), QStringLiteral("%s"), QStringLiteral("c01"), FormPage,
                                          sql, QString(), &values));
    // Two placeholders remain: one for the unit key and one for the person key.
    EXPECT_EQ(sql.count(QStringLiteral("%s")), 2);
    EXPECT_EQ(values, QVariantList{QStringLiteral("XB")});
    // Dictionary fields give their text only; no ordering.
    EXPECT_TRUE(sql.contains(QStringLiteral("`C0101_DIC`")));
    // The dictionary field appears only as its _DIC text column, not as its code.
    EXPECT_FALSE(sql.contains(QStringLiteral("`c01`.`C0101`,")));
    EXPECT_FALSE(sql.contains(QStringLiteral("order by")));

    // The caller fills the placeholders with bound values, after the joins' ones.
    const auto run = [&](QString text, const QVariantList &bound) {
        text.replace(QStringLiteral("%s"), QStringLiteral("?"));
        QSqlQuery q(f.db.db());
        EXPECT_TRUE(q.prepare(text)) << text.toStdString();
        for (int i = 0; i < bound.size(); ++i)
            q.bindValue(i, bound.at(i));
        EXPECT_TRUE(q.exec()) << text.toStdString();
        int rows = 0;
        while (q.next())
            ++rows;
        return rows;
    };
    // U1 with P1 finds only k1.
    EXPECT_EQ(run(sql, values + QVariantList{QStringLiteral("U1"), QStringLiteral("P1")}), 1);

    // With "1" as the fifth argument only one placeholder remains, and U1 alone finds both
    // persons' rows.
    ASSERT_TRUE(f.dc->BuildPersonTableSql(QStringLiteral("%s"), QStringLiteral("%s"), QStringLiteral("c01"), FormPage,
                                          sql, QStringLiteral("1"), &values));
    EXPECT_EQ(sql.count(QStringLiteral("%s")), 1);
    EXPECT_EQ(run(sql, values + QVariantList{QStringLiteral("U1")}), 2);

    // A value other than a placeholder is bound, never written into the text.
    ASSERT_TRUE(f.dc->BuildPersonTableSql(QStringLiteral("U1' or '1'='1"), QStringLiteral("P1"), QStringLiteral("c01"),
                                          FormPage, sql, QString(), &values));
    EXPECT_FALSE(sql.contains(QStringLiteral("U1'")));
    EXPECT_EQ(run(sql, values), 0);

    // Unknown table or page: Sql is left as it was.
    sql = QStringLiteral("unchanged");
    EXPECT_TRUE(f.dc->BuildPersonTableSql(QStringLiteral("%s"), QStringLiteral("%s"), QStringLiteral("c09"), FormPage,
                                          sql, QString()));
    EXPECT_TRUE(f.dc->BuildPersonTableSql(QStringLiteral("%s"), QStringLiteral("%s"), QStringLiteral("c01"), 9, sql,
                                          QString()));
    EXPECT_EQ(sql, QStringLiteral("unchanged"));
}

// A table kept per unit is read by unitID alone, its search stays in that unit, and deleting
// persons leaves it alone.
TEST(PersonReads, TablesKeptPerUnitAreReadByUnitAndLeftOutOfDeletes)
{
    SaveFixture f;
    // c02 has unitID beside the parent and person keys; its metadata, page 7 and one list entry
    // are added so the page loads.
    f.db.exec(QStringLiteral("CREATE TABLE c02 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
                             "personID varchar(36), sort int, flag int, flag1 int, cDate datetime, C0201 varchar(20), "
                             "PRIMARY KEY (ID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    f.db.exec(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES "
                             "('c02','C0201','编制','varchar','20')"));
    f.db.exec(QStringLiteral("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
                             "(7, '0000000007', '编制', '2', '1', 7, '3')"));
    f.db.exec(QStringLiteral("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) "
                             "VALUES (301,'0000000007','c02','C0201','编制','3','1',0)"));
    // u1 and u3 have unitID U1 but other parents and persons; u2 has parent U1 and person P1 but
    // unitID U2.
    f.db.exec(QStringLiteral("INSERT INTO c02 (ID, unitID, parentID, personID, flag, C0201) VALUES "
                             "('u1','U1','x','y',1,' 十人 '), ('u2','U2','U1','P1',1,'别的'), "
                             "('u3','U1','x','z',1,'五人')"));
    f.manager.ClearPages();
    // The new page makes four pages; its table is read at page index 3.
    ASSERT_EQ(f.dc->LoadPersonPages(f.manager), 4);

    // The read for U1 and P1 returns u1 and u3 and not u2: rows are chosen by unitID, not by
    // parent or person.
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1"));
    const TQvPersonTable *perUnit = f.table(3, "c02");
    // This table shows only its field, without the key columns appended to the other tables.
    EXPECT_EQ(perUnit->Columns, QStringList{QStringLiteral("C0201")});
    ASSERT_EQ(perUnit->Rows.size(), 2);
    // The stored " 十人 " is shown trimmed.
    EXPECT_EQ(perUnit->Rows.at(0).at(0), QStringLiteral("十人"));

    // A search of the grid searches the unit's rows, never another unit's.
    TQueryConfig q;
    q.TableID = QStringLiteral("c02");
    q.Wheres.append({q.TableID, QStringLiteral("编制"), QStringLiteral("C0201"), QString(), QStringLiteral("varchar"),
                     QStringLiteral("等于"), QStringLiteral("并且"), QStringLiteral("0"), QStringLiteral("五")});
    // The search finds the U1 row 五人.
    ASSERT_TRUE(f.dc->LoadPageRowsBySearcher(3, q, curInfo("", "U1", "P1")));
    ASSERT_EQ(perUnit->Rows.size(), 1);
    EXPECT_EQ(perUnit->Rows.at(0).at(0), QStringLiteral("五人"));
    // 别的 is in u2, whose parent and person match curInfo but whose unit does not, so the search
    // finds nothing, returns false and empties the table.
    q.Wheres[0].value = QStringLiteral("别的");
    EXPECT_FALSE(f.dc->LoadPageRowsBySearcher(3, q, curInfo("", "U1", "P1")));
    EXPECT_TRUE(perUnit->Rows.isEmpty());

    QString sql;
    f.dc->BuildPersonTableSql(QStringLiteral("%s"), QStringLiteral("%s"), QStringLiteral("c02"), 3, sql, QString());
    // The built statement ends with the unit filter alone.
    EXPECT_TRUE(sql.endsWith(QStringLiteral(" where `c02`.unitID=%s"))) << sql.toStdString();

    // Deleting persons of U1 succeeds and leaves all three c02 rows, and t_sysorder stays empty.
    EXPECT_TRUE(f.dc->DeletePersons(QStringLiteral("U1"), {}, QStringLiteral("0"), true));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from c02")), 3);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from t_sysorder")), 0);
}

// The save reads a date text and a number text as the dialog does, and
// refuses one that does not read before anything is written, whatever the
// server's mode would make of it.
TEST(PersonSave, DateAndNumberTextsAreReadOrRefusedBeforeAnyWrite)
{
    SaveFixture f;
    // A lenient session would store "12a" as 12 and "abc" as 0.
    f.dc->ExecSql(QStringLiteral("SET SESSION sql_mode = ''"));
    // Joins a01 and c01 on the person key so one line shows both dates (without time) and both
    // numbers of a unit's person.
    const QString row = QStringLiteral("select concat_ws('|', coalesce(date_format(a.A0103,'%Y-%m-%d'),'null'), "
                                       "coalesce(date_format(c.C0106,'%Y-%m-%d'),'null'), coalesce(c.C0102,'null'), "
                                       "coalesce(c.C0103,'null')) from a01 a join c01 c on c.personID=a.personID "
                                       "where a.parentID=");
    // One case per unit: the editor kind for the two date fields, the three texts, and either the
    // expected stored line or the expected refusal text.
    struct Case
    {
        const char *unit;
        TFieldEditor::Kind kind; // of the date fields
        const char *date, *years, *pay;
        const char *stored;  // null: refused
        const char *message; // the refusal's text
        // Defaults to a short name; K9 and RC pass 50 and 51 characters to test the name column's
        // length.
        QString name = QStringLiteral("某人");
    };
    // a01.A0101 is varchar(50), c01.C0102 int, c01.C0103 decimal(10,2) (its
    // metadata says "10"; the column decides).
    const Case cases[] = {
        {"K1", TFieldEditor::Date, "2020-03-04", "12", "1.25", "2020-03-04|2020-03-04|12|1.25", nullptr},
        {"K2", TFieldEditor::Date, "2020-3-4", "-3", "-3", "2020-03-04|2020-03-04|-3|-3.00", nullptr},
        {"K3", TFieldEditor::Date, "2020/3/4", "12", "12", "2020-03-04|2020-03-04|12|12.00", nullptr},
        {"K4", TFieldEditor::Date, "2020.3.4", "12", "12", "2020-03-04|2020-03-04|12|12.00", nullptr},
        {"K5", TFieldEditor::Date, "20200304", "12", "12", "2020-03-04|2020-03-04|12|12.00", nullptr},
        {"K6", TFieldEditor::LineEdit, "2020/3/4", "12", "12", "2020-03-04|2020-03-04|12|12.00", nullptr},
        {"K7", TFieldEditor::Date, "", "", "", "1899-12-30|1899-12-30|0|0.00", nullptr},
        {"K8", TFieldEditor::LineEdit, "", "", "", "null|null|0|0.00", nullptr},
        {"R1", TFieldEditor::Date, "2020-02-30", "12", "12", nullptr, "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!"},
        {"R2", TFieldEditor::Date, "abc", "12", "12", nullptr, "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!"},
        {"R3", TFieldEditor::LineEdit, "2020/13/1", "12", "12", nullptr, "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!"},
        {"R4", TFieldEditor::Date, "2020-03-04", "12a", "12", nullptr, "\"年数\"必须是数字!"},
        {"R5", TFieldEditor::Date, "2020-03-04", "abc", "12", nullptr, "\"年数\"必须是数字!"},
        {"R6", TFieldEditor::Date, "2020-03-04", "12", "1.2.3", nullptr, "\"金额\"必须是数字!"},
        {"R7", TFieldEditor::Date, "2020-03-04", "12", "12a", nullptr, "\"金额\"必须是数字!"},
        // Nothing rounded, clipped or cut without a word.
        {"K9", TFieldEditor::Date, "2020-03-04", "12", "123.450", "2020-03-04|2020-03-04|12|123.45", nullptr,
         QString(50, QChar(0x5F20))},
        {"R8", TFieldEditor::Date, "2020-03-04", "12", "123.456", nullptr, "\"金额\"最多2位小数!"},
        {"R9", TFieldEditor::Date, "2020-03-04", "12", "123456789.5", nullptr, "\"金额\"超出数值范围!"},
        {"RA", TFieldEditor::Date, "2020-03-04", "12.5", "12", nullptr, "\"年数\"必须是数字!"},
        {"RB", TFieldEditor::Date, "2020-03-04", "2147483648", "12", nullptr, "\"年数\"超出数值范围!"},
        {"RC", TFieldEditor::Date, "2020-03-04", "12", "12", nullptr, "\"姓名\"最多50个字符!",
         QString(51, QChar(0x5F20))},
        // A year below 1 is no day, typed or in a date editor.
        {"RD", TFieldEditor::Date, "-2020-1-1", "12", "12", nullptr, "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!"},
        {"RE", TFieldEditor::LineEdit, "-2020-1-1", "12", "12", nullptr,
         "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!"},
    };
    for (const Case &c : cases) {
        const QString date = QString::fromUtf8(c.date);
        // The same date text goes to the a01 birth field and the c01 day field, so both date
        // columns are checked by one case.
        const QList<TFieldValue> values{{TFieldEditor::LineEdit, NameTag, c.name},
                                        {c.kind, BirthTag, date},
                                        {c.kind, DayTag, date},
                                        {TFieldEditor::LineEdit, YearsTag, QString::fromUtf8(c.years)},
                                        {TFieldEditor::LineEdit, PayTag, QString::fromUtf8(c.pay)}};
        f.rec.clear();
        const bool saved =
            f.dc->SavePersonPage(editors(values), curInfo("", c.unit, ""), FormPage, false, -1, f.noSearch);
        // A case with a stored line must save and show exactly that line; the others must fail
        // with their message.
        if (c.stored) {
            EXPECT_TRUE(saved) << c.unit << qPrintable(f.rec.lastText());
            EXPECT_EQ(f.column(row + u'\'' + QLatin1String(c.unit) + u'\''), QStringList{QString::fromUtf8(c.stored)})
                << c.unit;
            continue;
        }
        EXPECT_FALSE(saved) << c.unit;
        EXPECT_EQ(f.rec.lastText(), QString::fromUtf8(c.message)) << c.unit;
        // A refused case leaves no row in either table of its unit.
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where parentID='%1'").arg(QLatin1String(c.unit))), 0);
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from c01 where parentID='%1'").arg(QLatin1String(c.unit))), 0);
    }
}
