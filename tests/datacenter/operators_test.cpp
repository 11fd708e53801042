// Login, rights, operators, roles, the function tree and the person-page
// lists against the test server.

#include "MessageRecorder.h"
#include "PasswordHash.h"
#include "TBuildSettings.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TestDb.h"
#include "TreeListModel.h"
#include "OperatorsTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <QObject>
#include <QSqlQuery>

using qvtest::TestDb;

namespace {

// Runs the data centre and the operator object against a fresh test database for each test. The
// fixture opens the schema, points the global SysVar at its own unit record and data centre, and
// inserts two top-level units whose keys are the two constants here. Operators are added through
// InsertOperator, so their passwords are hashed, and the login helper fills the login name and
// password before calling the data centre's Login. The tests cover how a rights text splits into
// menu, button, page and other parts, login success and failure, password change and reset,
// operator and role edits, and the order of the function tree and person-page lists.
const QString UnitA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString UnitB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");

// A data centre on the test schema, the settings record prepared for it and
// restored afterwards, and a logged-out operator object of its own.
class OperatorsTest : public ::testing::Test
{
protected:
    // Member order matters: db is declared before dc, so the schema exists when openDataCenter
    // opens it. The SysVar fields are then saved and swapped for this fixture's unit and data
    // centre. LoginErrorKind is set to -1 so a test can tell an untouched value from kinds 0 and
    // 1.
    OperatorsTest() : db(TestDb::Schema), dc(qvtest::openDataCenter(db))
    {
        savedVersion = SysVar.VersionType;
        savedUnitInfo = SysVar.UnitInfo;
        savedDataCenter = SysVar.DataCenter;
        // From here any code that writes through SysVar.UnitInfo changes the fixture's unit, which
        // is how the login tests can read unit.UnitID afterwards.
        SysVar.UnitInfo = &unit;
        SysVar.DataCenter = dc.get();
        SysVar.LoginErrorKind = -1;
        SysVar.LastErrorMsg.clear();
        // Both units get parent -1 and the same sysType, so tests only tell them apart by key and
        // name.
        db.exec(QStringLiteral("insert into org_unit (Unit_ID, Parent_ID, sysType, unit_name) values"
                               " ('%1', '-1', '0', '甲单位'), ('%2', '-1', '0', '乙单位')")
                    .arg(UnitA, UnitB));
    }
    // Restores the three saved SysVar fields and empties the SQL recorder, so a test may switch
    // VersionType freely. LoginErrorKind and LastErrorMsg are not restored here; the next
    // constructor resets them. This body runs before the members are destroyed, so
    // SysVar.DataCenter is put back before dc is freed.
    ~OperatorsTest() override
    {
        SysVar.VersionType = savedVersion;
        SysVar.UnitInfo = savedUnitInfo;
        SysVar.DataCenter = savedDataCenter;
        SysVar.SqlRecorder.clear();
    }

    // Adds an operator through the data centre (password hashed on the way).
    QString addOperator(const QString &name, const QString &password, const QString &funAcl = QString(),
                        const QString &roleID = QString(), const QString &unitID = UnitA)
    {
        // Builds a fresh record with a new key from NewKey and a memo derived from the name, so
        // that the operator list can later be checked against "memo of <name>". A failed insert is
        // reported but does not stop the test, and the key is returned either way.
        TOperatorClass o;
        o.ManagersID = NewKey();
        o.UnitID = unitID;
        o.UserName = name;
        o.PassWord = password;
        o.Memo = QStringLiteral("memo of ") + name;
        o.FunAcl = funAcl;
        o.RoleID = roleID;
        QString error;
        // InsertOperator takes the record by reference and reports its failure text through error;
        // the expectation prints that text when the insert fails.
        EXPECT_TRUE(dc->InsertOperator(o, error)) << qPrintable(error);
        return o.ManagersID;
    }

    // Reuses the caller's TUserCenter, so a second call on the same object starts from whatever
    // earlier logins left in it; several tests rely on that by reusing one object for a run of
    // attempts.
    bool login(TUserCenter &user, const QString &name, const QString &password)
    {
        user.UserLoginName = name;
        user.UserPassWord = password;
        return dc->Login(user);
    }

    // Reads the stored password column directly, with the key bound as a parameter. It returns an
    // empty string when no row has that key, and lets tests see hashes and plain texts exactly as
    // saved.
    QString storedPassword(const QString &managersID)
    {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("select Managers_Pwd from managers where Managers_ID = ?"));
        q.addBindValue(managersID);
        EXPECT_TRUE(q.exec());
        return q.next() ? q.value(0).toString() : QString();
    }

    static QString NewKey();

    TestDb db;
    std::unique_ptr<TBaseDataCenter> dc;
    TUnitInfo unit;
    QString savedVersion;
    TUnitInfo *savedUnitInfo = nullptr;
    TBaseDataCenter *savedDataCenter = nullptr;
};

// Produces keys in the same 36-character shape as the unit constants: a zero prefix and a
// twelve-digit zero-padded counter. For example, the third call gives
// 00000000-0000-0000-0000-000000000003. The counter is static and never reset, so keys stay
// distinct across every test in one run.
QString OperatorsTest::NewKey()
{
    static int n = 0;
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(++n, 12, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// Rights texts and the right checks
// ---------------------------------------------------------------------------

TEST_F(OperatorsTest, FunAclShapesAndWhatEachCheckAnswers)
{
    // Each row gives a stored rights text, the four parts expected after login, and the answers
    // expected from the menu check for 1001, the button checks for 5 and 15, and the page check
    // for 0000000001.
    struct Case
    {
        const char *acl;
        const char *fun, *button, *page, *other;
        bool menu1001, button5, button15, page1;
    };
    // Every operator starts from the same earlier state, so that "keeps its
    // value" can be seen for the counts other than one and four.
    const Case cases[] = {
        // empty: no rights at all (and LoadRights has nothing to load)
        {"", "", "", "", "", false, false, false, false},
        // one part: menu codes only, the rest cleared
        {"1001,1002", "1001,1002", "", "", "", true, false, false, false},
        // three parts: the whole text stays in the menu part, the rest keep the earlier values
        {"1001;15;0000000001", "1001;15;0000000001", "old-b", "old-p", "old-o", true, false, false, false},
        // four parts
        {"1001,1002;5,15;0000000001;00000001", "1001,1002", "5,15", "0000000001", "00000001", true, true, true, true},
        // three lists and a final ";": four parts with an empty fourth
        {"1001;15;0000000001;", "1001", "15", "0000000001", "", true, false, true, true},
        // two and five parts: like three, the whole text in the menu part
        {"1001;5", "1001;5", "old-b", "old-p", "old-o", true, false, false, false},
        {"1001;5;0000000001;00000001;x", "1001;5;0000000001;00000001;x", "old-b", "old-p", "old-o", true, false, false, false},
        // four empty parts: nothing at all
        {";;;", "", "", "", "", false, false, false, false},
    };
    // Each case first empties managers, so the single login name clerk matches only the row just
    // inserted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.acl);
        db.exec(QStringLiteral("delete from managers"));
        addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QString::fromUtf8(c.acl));
        TUserCenter user;
        user.ButtonACL = QStringLiteral("old-b");
        user.PageACL = QStringLiteral("old-p");
        user.OtherACL = QStringLiteral("old-o");
        ASSERT_TRUE(login(user, QStringLiteral("clerk"), QStringLiteral("pw")));
        EXPECT_EQ(user.FunACL, QString::fromUtf8(c.fun));
        EXPECT_EQ(user.ButtonACL, QString::fromUtf8(c.button));
        EXPECT_EQ(user.PageACL, QString::fromUtf8(c.page));
        EXPECT_EQ(user.OtherACL, QString::fromUtf8(c.other));
        // The recorder collects the message boxes shown while the checks run. Only a refused
        // button check shows one, so the expected count equals the number of false button answers.
        // That is 2 for the empty text, and 1 for the trailing-semicolon case, where 15 is listed
        // but 5 is not.
        qvtest::MessageRecorder rec;
        EXPECT_EQ(user.HasMenuRight(QStringLiteral("1001")), c.menu1001);
        // The check for 100 follows the check for 1001 in every case, because the menu check looks
        // for the code as a substring of FunACL rather than as a whole list item.
        EXPECT_EQ(user.HasMenuRight(QStringLiteral("100")), c.menu1001) << "the menu right is a text test";
        EXPECT_EQ(user.CheckButtonRight(5), c.button5);
        EXPECT_EQ(user.CheckButtonRight(15), c.button15);
        EXPECT_EQ(user.HasPageRight(QStringLiteral("0000000001")), c.page1);
        // A nine-digit prefix of the granted page code is refused, so unlike the menu check the
        // page check compares whole items.
        EXPECT_FALSE(user.HasPageRight(QStringLiteral("000000000"))) << "a page right is an exact item";
        EXPECT_EQ(rec.messages.size(), int(!c.button5) + int(!c.button15));
    }
}

TEST_F(OperatorsTest, RightsComeFromTheRoleWhenTheOperatorsOwnAreEmpty)
{
    // A single usable menu function, so that LoadRights has a row to list for the role's menu
    // code.
    db.exec(QStringLiteral("insert into sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Flag_Use, Flag_Type, Flag_Order)"
                           " values ('1001', '单位', '0', 1, 1, 0, 1)"));
    // The role's rights text and data rights are padded with spaces; the expectations below show
    // that both are trimmed before use and that the rights text is split into its four parts.
    db.exec(QStringLiteral("insert into operator_role (Role_ID, Role_Name, Fun_Acl, Data_ACL) values"
                           " ('R1', '录入员', ' 1001;5;0000000001;00000002 ', ' role-data ')"));
    // No rights of its own: all four parts and the data rights from the role.
    addOperator(QStringLiteral("noacl"), QStringLiteral("pw"), QString(), QStringLiteral("R1"));
    // Its own menu rights, no data rights: only the role's data rights.
    addOperator(QStringLiteral("own"), QStringLiteral("pw"), QStringLiteral("1001;7;;"), QStringLiteral("R1"));
    // A role that does not exist: nothing to take, no menu right, LoadRights fails.
    addOperator(QStringLiteral("lost"), QStringLiteral("pw"), QString(), QStringLiteral("NO-SUCH-ROLE"));

    TUserCenter a;
    ASSERT_TRUE(login(a, QStringLiteral("noacl"), QStringLiteral("pw")));
    // LoadRights returns 1 when it found functions to list. Because the operator's own text is
    // empty, every part and the data rights come from the role.
    EXPECT_EQ(a.LoadRights(), 1);
    EXPECT_EQ(a.FunACL, QStringLiteral("1001"));
    EXPECT_EQ(a.ButtonACL, QStringLiteral("5"));
    EXPECT_EQ(a.PageACL, QStringLiteral("0000000001"));
    EXPECT_EQ(a.OtherACL, QStringLiteral("00000002"));
    EXPECT_EQ(a.DataACL, QStringLiteral("role-data"));
    ASSERT_EQ(a.Functions.size(), 1);
    EXPECT_EQ(a.Functions.at(0).FunCode, QStringLiteral("1001"));

    TUserCenter b;
    ASSERT_TRUE(login(b, QStringLiteral("own"), QStringLiteral("pw")));
    // The operator's own four-part text wins for the menu and button parts. Its empty page part
    // stays empty instead of falling back to the role's 0000000001. DataACL is empty on the
    // operator, so it still comes from the role.
    EXPECT_EQ(b.LoadRights(), 1);
    EXPECT_EQ(b.FunACL, QStringLiteral("1001"));
    EXPECT_EQ(b.ButtonACL, QStringLiteral("7"));
    EXPECT_EQ(b.PageACL, QString());
    EXPECT_EQ(b.DataACL, QStringLiteral("role-data"));

    TUserCenter c;
    // Login itself does not look at the role, so it succeeds with a dangling role key; the problem
    // only shows when LoadRights runs.
    ASSERT_TRUE(login(c, QStringLiteral("lost"), QStringLiteral("pw")));
    EXPECT_EQ(c.LoadRights(), -1);
}

TEST_F(OperatorsTest, LoadRightsListsUsableMenuFunctionsInLevelOrder)
{
    // Rows are inserted out of order. 3001 is a button (Flag_Type 1) and 4001 is disabled
    // (Flag_Use 0), so neither belongs in the menu list. The padded ' b.png ' and the NULL image
    // check trimming and null handling.
    db.exec(QStringLiteral(
        "insert into sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Fun_Url, Fun_Icon, Fun_Image, Flag_Use, Flag_Type, Flag_Order) values"
        " ('2001', '子二', '1001', 2, 'actB', '3', ' b.png ', 1, 0, 2),"
        " ('2002', '子一', '1001', 2, 'actA', '', NULL, 1, 0, 1),"
        " ('1001', '顶', '0', 1, '', '1', 'top.png', 1, 0, 1),"
        " ('3001', '按钮', '1001', 2, '', '', '', 1, 1, 0),"
        " ('4001', '停用', '0', 1, '', '', '', 0, 0, 0)"));
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("1001"));
    TUserCenter u;
    ASSERT_TRUE(login(u, QStringLiteral("clerk"), QStringLiteral("pw")));
    ASSERT_EQ(u.LoadRights(), 1);
    QStringList codes;
    for (const TUserFunction &f : std::as_const(u.Functions))
        codes << f.FunCode;
    // Level 1 comes first, then the level-2 entries by Flag_Order, so 2002 (order 1) comes before
    // 2001 (order 2) despite its larger code. Both children appear although FunACL names only
    // 1001.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("2001")}));
    EXPECT_EQ(u.Functions.at(2).FunImage, QStringLiteral("b.png"));
    EXPECT_EQ(u.Functions.at(2).FunUrl, QStringLiteral("actB"));
    // FunLevel is kept as text, so the level-2 row reads back as the string "2".
    EXPECT_EQ(u.Functions.at(2).FunLevel, QStringLiteral("2"));
    EXPECT_EQ(u.Functions.at(2).ParentCode, QStringLiteral("1001"));

    // Disabling every function makes LoadRights return -1 on the same object, which is already
    // logged in.
    db.exec(QStringLiteral("update sysfunction set Flag_Use = 0"));
    EXPECT_EQ(u.LoadRights(), -1) << "no usable menu function";
}

TEST_F(OperatorsTest, ButtonTagIsComparedWithWholeItems)
{
    // The button part holds 15 and 25; the page and other parts are empty.
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("1001;15,25;;"));
    TUserCenter u;
    ASSERT_TRUE(login(u, QStringLiteral("clerk"), QStringLiteral("pw")));
    qvtest::MessageRecorder rec;
    EXPECT_FALSE(u.CheckButtonRight(5)) << "5 is inside 15 and 25 as text, but is no item";
    ASSERT_EQ(rec.messages.size(), 1);
    // A refusal shows one message of kind 2 with the fixed no-permission text. Each further
    // refusal adds one, so the checks for 5 and 2 leave two messages, while the granted 15 and 25
    // add none.
    EXPECT_EQ(rec.messages.at(0).text, QStringLiteral("没有执行该操作的权限,请与管理员联系!"));
    EXPECT_EQ(rec.messages.at(0).kind, 2);
    EXPECT_TRUE(u.CheckButtonRight(15));
    EXPECT_TRUE(u.CheckButtonRight(25));
    EXPECT_FALSE(u.CheckButtonRight(2));
    EXPECT_EQ(rec.messages.size(), 2);

    // The QObject overload reads the dynamic property Tag as the button number. An object without
    // that property is refused in the same way as a number that is not listed.
    QObject button;
    button.setProperty("Tag", 25);
    EXPECT_TRUE(u.CheckButtonRight(&button));
    button.setProperty("Tag", 5);
    EXPECT_FALSE(u.CheckButtonRight(&button));
    QObject untagged;
    EXPECT_FALSE(u.CheckButtonRight(&untagged));
}

TEST_F(OperatorsTest, AdminPassesEveryButtonAndPageTest)
{
    // Both accounts share a password and rights; the second differs only in its login name and
    // gets none of the administrator passes.
    addOperator(QStringLiteral("admin"), QStringLiteral("735"), QStringLiteral("1001"));
    addOperator(QStringLiteral("Admin2"), QStringLiteral("735"), QStringLiteral("1001"));
    TUserCenter admin;
    ASSERT_TRUE(login(admin, QStringLiteral("admin"), QStringLiteral("735")));
    qvtest::MessageRecorder rec;
    EXPECT_TRUE(admin.IsAdmin());
    // The administrator passes button and page checks for any value, including 0, a large number
    // and the empty page code, and no message is shown.
    for (int tag : {0, 5, 15, 99999})
        EXPECT_TRUE(admin.CheckButtonRight(tag));
    for (const char *page : {"0000000001", "9999999999", ""})
        EXPECT_TRUE(admin.HasPageRight(QString::fromUtf8(page)));
    EXPECT_TRUE(rec.messages.isEmpty());

    TUserCenter other;
    ASSERT_TRUE(login(other, QStringLiteral("Admin2"), QStringLiteral("735")));
    EXPECT_FALSE(other.IsAdmin());
    // Admin2 has no button or page part, so as an ordinary operator it is refused both checks.
    EXPECT_FALSE(other.HasPageRight(QStringLiteral("0000000001")));
    EXPECT_FALSE(other.CheckButtonRight(5));
}

// ---------------------------------------------------------------------------
// Login
// ---------------------------------------------------------------------------

TEST_F(OperatorsTest, LoginFillsTheOperatorAndTheCurrentUnit)
{
    // The row is written directly, with padded name, rights, data rights and role key, a trailing
    // space on the unit key, and a hash made by PasswordHash::Hash. The expectations show that
    // Login trims all of these and splits the four-part rights text. Operator_ID is the column
    // that fills RoleID.
    db.exec(QStringLiteral("insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Managers_Pwd,"
                           " Fun_Acl, Data_ACL, Operator_ID) values"
                           " ('M1', '%1 ', ' 张三 ', 'zhang', '%2', ' 1001;5;p1;o1 ', ' d1 ', ' R9 ')")
                .arg(UnitB, PasswordHash::Hash(QStringLiteral("pw"), 1000)));
    TUserCenter u;
    u.UserLoginName = QStringLiteral("zhang");
    u.UserPassWord = QStringLiteral("pw");
    // The member Login takes no data centre argument and goes through SysVar.DataCenter, which the
    // fixture set to dc.
    ASSERT_TRUE(u.Login()) << "through the data centre of SysVar";
    EXPECT_EQ(u.UserName, QString::fromUtf8("张三"));
    EXPECT_EQ(u.FunACL, QStringLiteral("1001"));
    EXPECT_EQ(u.ButtonACL, QStringLiteral("5"));
    EXPECT_EQ(u.PageACL, QStringLiteral("p1"));
    EXPECT_EQ(u.OtherACL, QStringLiteral("o1"));
    EXPECT_EQ(u.DataACL, QStringLiteral("d1"));
    EXPECT_EQ(u.RoleID, QStringLiteral("R9"));
    // LoginState 0 marks a logged-in operator; the failure tests expect it to be non-zero.
    EXPECT_EQ(u.LoginState, 0);
    // Login also writes the operator's unit into SysVar.UnitInfo, here the fixture's unit, with
    // the stored trailing space gone.
    EXPECT_EQ(unit.UnitID, UnitB);
}

TEST_F(OperatorsTest, TheTwoLoginFailures)
{
    addOperator(QStringLiteral("clerk"), QStringLiteral("right"));
    TUserCenter u;
    // A known name with a wrong password gives error kind 1 and the wrong-password message, and
    // LoginState stays non-zero.
    EXPECT_FALSE(login(u, QStringLiteral("clerk"), QStringLiteral("wrong")));
    EXPECT_EQ(SysVar.LoginErrorKind, 1);
    EXPECT_EQ(SysVar.LastErrorMsg, QStringLiteral("用户密码错误"));
    EXPECT_NE(u.LoginState, 0);

    // An unknown name gives kind 0 and the no-such-user message; the same object is reused after
    // the earlier failure.
    EXPECT_FALSE(login(u, QStringLiteral("nobody"), QStringLiteral("right")));
    EXPECT_EQ(SysVar.LoginErrorKind, 0);
    EXPECT_EQ(SysVar.LastErrorMsg, QStringLiteral("无此用户"));

    // An account whose password is NULL never logs in, not even with an empty one.
    db.exec(QStringLiteral("insert into managers (Managers_ID, Managers_Name, Managers_LoginName, Managers_Pwd)"
                           " values ('N1', 'nullpw', 'nullpw', NULL)"));
    EXPECT_FALSE(login(u, QStringLiteral("nullpw"), QString()));
    // Kind 1 shows that the row was found and only the password comparison failed.
    EXPECT_EQ(SysVar.LoginErrorKind, 1);
}

TEST_F(OperatorsTest, ADatabaseFailureIsAFailedLoginWithTheServersMessage)
{
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"));
    // With the table dropped, Login's query fails. The failure is reported as kind 0, and
    // LastErrorMsg carries the server's text, which names the missing table.
    db.exec(QStringLiteral("drop table managers"));
    TUserCenter u;
    EXPECT_FALSE(login(u, QStringLiteral("clerk"), QStringLiteral("pw")));
    EXPECT_EQ(SysVar.LoginErrorKind, 0);
    EXPECT_TRUE(SysVar.LastErrorMsg.contains(QStringLiteral("managers"))) << qPrintable(SysVar.LastErrorMsg);
    // Clearing FunACL and setting a role key send LoadRights down the role path. Its table is
    // dropped next, so that query fails too, and the call must come back with -1.
    u.FunACL.clear();
    u.RoleID = QStringLiteral("R1");
    db.exec(QStringLiteral("drop table operator_role"));
    EXPECT_EQ(u.LoadRights(), -1) << "no exception reaches the login window";
}

// The login with work done while the password is checked: the work sees the
// operator's row as a good login fills it; a failed login puts the operator,
// the current unit and the SQL recorder back and drops the work's exception.
TEST_F(OperatorsTest, WorkDoneWhileThePasswordIsCheckedCountsOnlyAfterAGoodLogin)
{
    // Role R7 supplies the clerk's rights, because the clerk's own rights text is empty. The clerk
    // lives in UnitB, so the unit change made during the login is visible against the UnitA set
    // before each case.
    db.exec(QStringLiteral("insert into operator_role (Role_ID, Role_Name, Fun_Acl, Data_ACL) values"
                           " ('R7', 'clerks', '2001;6;p2;o2', 'd7')"));
    addOperator(QStringLiteral("clerk"), QStringLiteral("right"), QString(), QStringLiteral("R7"), UnitB);
    const QString oldVersion = SysVar.VersionType;
    SysVar.VersionType = QStringLiteral("0"); // debug mode: statements are recorded
    // The cases are a wrong password, a wrong password with a throwing work, an unknown name, and
    // one good login; only the last is expected to succeed.
    const struct
    {
        const char *name, *password;
        bool good, throws;
    } cases[] = {{"clerk", "wrong", false, false}, {"clerk", "wrong", false, true},
                 {"nobody", "right", false, false}, {"clerk", "right", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.password + (c.throws ? " throwing" : ""));
        TUserCenter u;
        // Every field the login may touch gets a known earlier value, so the failed cases can show
        // it put back: the operator's name and rights, the unit's key and parent, and the
        // recorder's first entry.
        u.UserName = QStringLiteral("before");
        u.SetFunACL(QStringLiteral("0"));
        u.FunACL.clear(); // the rights come from the role
        unit.UnitID = UnitA;
        unit.ParentID = QStringLiteral("P");
        SysVar.SqlRecorder = {QStringLiteral("earlier")};
        u.UserLoginName = QString::fromUtf8(c.name);
        u.UserPassWord = QString::fromUtf8(c.password);
        int ran = 0;
        // The work runs inside Login after the row is found. It checks that the operator and the
        // unit are already filled as a good login fills them, loads the role's rights, changes the
        // unit's parent so that undoing it can be seen, and throws when the case asks.
        const auto meanwhile = [&] {
            ++ran;
            EXPECT_EQ(u.UserName, QStringLiteral("clerk"));
            EXPECT_EQ(u.LoginState, 0);
            EXPECT_EQ(unit.UnitID, UnitB);
            dc->LoadRights(u);
            unit.ParentID = QStringLiteral("made meanwhile");
            if (c.throws)
                throw std::runtime_error("the work failed");
        };
        bool ok = false;
        // Login must not let the work's exception escape on a failed login, and ok must still come
        // back false in that case.
        EXPECT_NO_THROW(ok = dc->Login(u, meanwhile));
        EXPECT_EQ(ok, c.good);
        // The work runs once for any name that has a row, whether the password is right or wrong,
        // and never for an unknown name.
        EXPECT_EQ(ran, QByteArray(c.name) == "nobody" ? 0 : 1) << "a name without a row has no work done";
        if (c.good) {
            // What the work loaded stays: the role's rights, the unit it set.
            EXPECT_EQ(u.FunACL, QStringLiteral("2001"));
            EXPECT_EQ(u.ButtonACL, QStringLiteral("6"));
            EXPECT_EQ(unit.UnitID, UnitB);
            EXPECT_EQ(unit.ParentID, QStringLiteral("made meanwhile"));
            // In debug mode the role query made by the work stays in the recorder after a good
            // login.
            EXPECT_TRUE(SysVar.SqlRecorder.join(u'\n').contains(QStringLiteral("operator_role")));
        } else {
            EXPECT_EQ(u.UserName, QStringLiteral("before"));
            EXPECT_TRUE(u.FunACL.isEmpty());
            EXPECT_TRUE(u.Functions.isEmpty());
            EXPECT_NE(u.LoginState, 0);
            EXPECT_EQ(unit.UnitID, UnitA);
            EXPECT_EQ(unit.ParentID, QStringLiteral("P"));
            // The login's own statement stays in the recorder, the work's do not.
            EXPECT_EQ(SysVar.SqlRecorder.value(0), QStringLiteral("earlier"));
            EXPECT_FALSE(SysVar.SqlRecorder.join(u'\n').contains(QStringLiteral("operator_role")));
            // The failure message follows the cause, not the work: the no-such-user text for the
            // unknown name and the wrong-password text for the others, including the throwing
            // case.
            EXPECT_EQ(SysVar.LastErrorMsg, QByteArray(c.name) == "nobody" ? QStringLiteral("无此用户")
                                                                           : QStringLiteral("用户密码错误"));
        }
    }
    // After a good login the work's exception passes on.
    TUserCenter u;
    // A good login whose work throws: the exception leaves Login, yet LoginState is already 0.
    u.UserLoginName = QStringLiteral("clerk");
    u.UserPassWord = QStringLiteral("right");
    EXPECT_THROW(dc->Login(u, [] { throw std::runtime_error("the work failed"); }), std::runtime_error);
    EXPECT_EQ(u.LoginState, 0);
    // The fixture's destructor would restore VersionType as well; this puts it back before the
    // test ends.
    SysVar.VersionType = oldVersion;
    SysVar.SqlRecorder.clear();
}

// This test has no fixture; UserCenterInstance must return the same non-null object on every call.
TEST(UserCenterRegistry, OneOperatorObjectPerRun)
{
    TUserCenter *a = UserCenterInstance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(UserCenterInstance(), a);
}

TEST_F(OperatorsTest, PasswordsWithQuotesBackslashesAndChineseText)
{
    // The passwords hold quotes, backslashes and non-ASCII text. Each one goes to a new operator
    // named op1, op2 and so on.
    const QStringList passwords = {
        QStringLiteral("it's"),
        QStringLiteral("\"double\" and 'single'"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("\\'"),
        QString::fromUtf8("中文密码"),
        QString::fromUtf8("混合'\\\"密码"),
    };
    int n = 0;
    for (const QString &pw : passwords) {
        SCOPED_TRACE(pw.toStdString());
        const QString name = QStringLiteral("op%1").arg(++n);
        const QString id = addOperator(name, pw);
        const QString stored = storedPassword(id);
        // The stored text must be recognised as a hash and must not contain the password. A login
        // with one extra character fails, and so does a login with the prefix it.
        EXPECT_TRUE(PasswordHash::IsHashed(stored));
        EXPECT_FALSE(stored.contains(pw));
        TUserCenter u;
        EXPECT_TRUE(login(u, name, pw));
        EXPECT_FALSE(login(u, name, pw + u'x'));
        EXPECT_FALSE(login(u, name, QStringLiteral("it")));
    }
}

TEST_F(OperatorsTest, LegacyPlainPasswordLogsInOnceAndIsStoredHashedAfterwards)
{
    // The doubled quote in the SQL literal stores plain'pw unhashed, so the first login has to
    // compare plain text.
    db.exec(QStringLiteral("insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Managers_Pwd, Fun_Acl)"
                           " values ('L1', '%1', 'old', 'old', 'plain''pw', '1001')")
                .arg(UnitA));
    TUserCenter u;
    EXPECT_FALSE(login(u, QStringLiteral("old"), QStringLiteral("PLAIN'PW"))) << "compared exactly";
    EXPECT_EQ(storedPassword(QStringLiteral("L1")), QStringLiteral("plain'pw")) << "a failed login changes nothing";

    // The first good login replaces the plain text with a hash that PasswordHash::Verify accepts
    // for the same password.
    ASSERT_TRUE(login(u, QStringLiteral("old"), QStringLiteral("plain'pw")));
    const QString stored = storedPassword(QStringLiteral("L1"));
    EXPECT_TRUE(PasswordHash::IsHashed(stored));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("plain'pw"), stored));

    // The hash is what logs in from now on; the plain value itself no longer matches a text compare.
    TUserCenter again;
    EXPECT_TRUE(login(again, QStringLiteral("old"), QStringLiteral("plain'pw")));
    EXPECT_EQ(storedPassword(QStringLiteral("L1")), stored) << "a hashed password is not rehashed";
    EXPECT_FALSE(login(again, QStringLiteral("old"), stored)) << "the stored text is not a password";
}

TEST_F(OperatorsTest, DevelopmentSeedAdminLogsInWithTheInitialPassword)
{
    // A second database with the schema and seed data, separate from the fixture's. Its own data
    // centre is opened below, while SysVar still points at the fixture's.
    TestDb seeded(TestDb::SchemaAndSeed);
    // One usable function, whatever the seed holds, so that the rights have something to load.
    seeded.exec(QStringLiteral("insert into sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Flag_Use, Flag_Type, Flag_Order)"
                               " values ('T-0001', 'test', '0', 1, 1, 0, 1)"));
    // The seed file is loaded after the extra function has been inserted, and the admin account
    // from it must log in with the password given here.
    seeded.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
    auto sdc = qvtest::openDataCenter(seeded);
    TUserCenter u;
    u.UserLoginName = QStringLiteral("admin");
    u.UserPassWord = QStringLiteral("735");
    ASSERT_TRUE(sdc->Login(u));
    EXPECT_TRUE(u.IsAdmin());
    // After the first login the stored admin password is hashed, and the second login shows that
    // the stored value still logs in.
    EXPECT_TRUE(PasswordHash::IsHashed(seeded.scalar(QStringLiteral("select Managers_Pwd from managers where Managers_LoginName='admin'")).toString()));
    TUserCenter again;
    again.UserLoginName = QStringLiteral("admin");
    again.UserPassWord = QStringLiteral("735");
    EXPECT_TRUE(sdc->Login(again));
    EXPECT_EQ(sdc->LoadRights(again), 1) << "the development seed gives admin every usable function";
    EXPECT_TRUE(again.FunACL.contains(QStringLiteral("T-0001")));
}

TEST_F(OperatorsTest, BadInputIsSimplyAFailedLogin)
{
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"));
    // A 10,000-character text and four texts shaped like SQL are each tried once as the login name
    // and once as the clerk's password.
    const QString longText(10000, u'a');
    const QStringList sqlTexts = {
        QStringLiteral("' or '1'='1"),
        QStringLiteral("clerk' -- "),
        QStringLiteral("clerk'; delete from managers; --"),
        QStringLiteral("\\' or 1=1 #"),
    };
    TUserCenter u;
    // As a name, the long text fails as an unknown user (kind 0). As the clerk's password it fails
    // as a wrong password (kind 1), so the row was still found and only the compare failed.
    EXPECT_FALSE(login(u, longText, QStringLiteral("pw")));
    EXPECT_EQ(SysVar.LoginErrorKind, 0);
    EXPECT_FALSE(login(u, QStringLiteral("clerk"), longText));
    EXPECT_EQ(SysVar.LoginErrorKind, 1);
    for (const QString &s : sqlTexts) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(login(u, s, QStringLiteral("pw")));
        EXPECT_EQ(SysVar.LoginErrorKind, 0);
        EXPECT_FALSE(login(u, QStringLiteral("clerk"), s));
        EXPECT_EQ(SysVar.LoginErrorKind, 1);
    }
    // The table still holds only the clerk, and the clerk's real password still logs in after all
    // the attempts.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 1);
    EXPECT_TRUE(login(u, QStringLiteral("clerk"), QStringLiteral("pw")));
}

TEST_F(OperatorsTest, NoPasswordInTheRecordedStatements)
{
    // Recording is switched on and emptied, so the recorder holds exactly the statements of the
    // insert, login, change and reset below.
    SysVar.VersionType = QStringLiteral("0");
    SysVar.SqlRecorder.clear();
    const QString id = addOperator(QStringLiteral("clerk"), QStringLiteral("Secret-Pw-1"));
    TUserCenter u;
    ASSERT_TRUE(login(u, QStringLiteral("clerk"), QStringLiteral("Secret-Pw-1")));
    QString error;
    ASSERT_TRUE(dc->ChangePassword(u, QStringLiteral("Secret-Pw-2"), error)) << qPrintable(error);
    ASSERT_TRUE(dc->ResetPassword(id, error)) << qPrintable(error);
    ASSERT_FALSE(SysVar.SqlRecorder.isEmpty());
    const QString all = SysVar.SqlRecorder.join(u'\n');
    // None of those statements may contain either plain password or the text pbkdf2.
    EXPECT_FALSE(all.contains(QStringLiteral("Secret-Pw"))) << qPrintable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("pbkdf2"))) << qPrintable(all);
}

// ---------------------------------------------------------------------------
// Password change, reset and granting every function
// ---------------------------------------------------------------------------

TEST_F(OperatorsTest, ChangePasswordChangesOnlyTheLoggedInOperator)
{
    // Two operators of one display name, told apart by their login names.
    db.exec(QStringLiteral("insert into managers (Managers_ID, Managers_Name, Managers_LoginName, Managers_Pwd) values"
                           " ('S1', '张三', 'zhang1', '111'), ('S2', '张三', 'zhang2', '222')"));
    TUserCenter u;
    // S1 is read before the change, so any difference later would come from the change and not
    // from this login.
    ASSERT_TRUE(login(u, QStringLiteral("zhang2"), QStringLiteral("222")));
    const QString before1 = storedPassword(QStringLiteral("S1"));
    QString error;
    // The new password has spaces around it and a quote and a backslash inside it; on success
    // error must stay empty.
    ASSERT_TRUE(dc->ChangePassword(u, QString::fromUtf8(" 新'密\\码 "), error)) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(storedPassword(QStringLiteral("S1")), before1);
    TUserCenter check;
    EXPECT_TRUE(login(check, QStringLiteral("zhang1"), QStringLiteral("111")));
    EXPECT_TRUE(login(check, QStringLiteral("zhang2"), QString::fromUtf8("新'密\\码"))) << "stored trimmed";
    const QString after1 = storedPassword(QStringLiteral("S1")); // rehashed by its own login
    EXPECT_FALSE(login(check, QStringLiteral("zhang2"), QStringLiteral("222")));
    EXPECT_EQ(u.UserPassWord, QStringLiteral("222")) << "the password used at login is not refreshed";

    // The logged-in account was removed meanwhile: a failure, not a silent success.
    db.exec(QStringLiteral("delete from managers where Managers_ID = 'S2'"));
    EXPECT_FALSE(dc->ChangePassword(u, QStringLiteral("x"), error));
    // The failure text starts with the fixed change-password prefix, a CR LF and the detail. S1
    // keeps the hash its own login stored.
    EXPECT_TRUE(error.startsWith(QStringLiteral("修改密码出错!\r\n详细: "))) << qPrintable(error);
    EXPECT_EQ(storedPassword(QStringLiteral("S1")), after1);
}

TEST_F(OperatorsTest, ResetPasswordSetsTheInitialPassword)
{
    const QString id = addOperator(QStringLiteral("clerk"), QStringLiteral("mine"));
    const QString other = addOperator(QStringLiteral("other"), QStringLiteral("theirs"));
    QString error;
    // The reset stores the build's initial password, hashed, for that key only, and the other
    // operator still logs in with its own password.
    ASSERT_TRUE(dc->ResetPassword(id, error)) << qPrintable(error);
    TUserCenter u;
    EXPECT_TRUE(login(u, QStringLiteral("clerk"), TBuildSettings::InitialOperatorPassword()));
    EXPECT_FALSE(login(u, QStringLiteral("clerk"), QStringLiteral("mine")));
    EXPECT_TRUE(login(u, QStringLiteral("other"), QStringLiteral("theirs")));
    EXPECT_TRUE(PasswordHash::IsHashed(storedPassword(id)));

    // An unknown key fails with the reset prefix instead of doing nothing in silence.
    EXPECT_FALSE(dc->ResetPassword(QStringLiteral("NO-SUCH"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("重置密码出错!\r\n详细: "))) << qPrintable(error);
}

TEST_F(OperatorsTest, GrantAllFunctionsGivesMenusButNoButtonOrPageRight)
{
    // The padded code ' 1002 ', the button 3001 and the disabled 9001 show which rows are granted:
    // every usable row, buttons included, with codes trimmed, and disabled rows left out.
    db.exec(QStringLiteral(
        "insert into sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Flag_Use, Flag_Type, Flag_Order) values"
        " ('1001', 'a', '0', 1, 1, 0, 1), (' 1002 ', 'b', '1001', 2, 1, 0, 1),"
        " ('3001', 'btn', '1001', 2, 1, 1, 2), ('9001', 'off', '0', 1, 0, 0, 9)"));
    // The administrator has four empty parts, and the clerk has all four parts filled.
    addOperator(QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral(";;;"));
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("1001;5;0000000001;00000001"));
    // Afterwards every operator row holds the same one-part text, so the clerk's earlier button,
    // page and other parts are gone.
    ASSERT_TRUE(dc->GrantAllFunctions());
    QSqlQuery q(db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select distinct Fun_Acl from managers")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("1001,1002,3001"));
    EXPECT_FALSE(q.next());

    TUserCenter clerk;
    ASSERT_TRUE(login(clerk, QStringLiteral("clerk"), QStringLiteral("pw")));
    EXPECT_EQ(clerk.LoadRights(), 1);
    EXPECT_TRUE(clerk.FunACL.contains(QStringLiteral("1002")));
    qvtest::MessageRecorder rec;
    EXPECT_FALSE(clerk.CheckButtonRight(5));
    EXPECT_FALSE(clerk.HasPageRight(QStringLiteral("0000000001")));
    TUserCenter admin;
    ASSERT_TRUE(login(admin, QStringLiteral("admin"), QStringLiteral("pw")));
    // The administrator still passes the button and page checks with no button or page part at
    // all.
    EXPECT_TRUE(admin.CheckButtonRight(5));
    EXPECT_TRUE(admin.HasPageRight(QStringLiteral("0000000001")));
}

// ---------------------------------------------------------------------------
// Operators
// ---------------------------------------------------------------------------

TEST_F(OperatorsTest, OperatorListOfAUnit)
{
    db.exec(QStringLiteral("insert into operator_role (Role_ID, Role_Name) values ('R1', '录入员')"));
    // One operator with role R1, one with a role key that has no row, and one in the other unit.
    addOperator(QStringLiteral("one"), QStringLiteral("pw1"), QStringLiteral("1;2;3;4"), QStringLiteral("R1"));
    addOperator(QStringLiteral("two"), QStringLiteral("pw2"), QString(), QStringLiteral("GONE"));
    addOperator(QStringLiteral("elsewhere"), QStringLiteral("pw3"), QString(), QString(), UnitB);

    // Only UnitA's two operators are listed. The order is not relied on, so each one is picked by
    // its name.
    const QList<TOperatorClass> list = dc->OperatorList(UnitA);
    ASSERT_EQ(list.size(), 2);
    const TOperatorClass &one = list.at(0).UserName == QLatin1String("one") ? list.at(0) : list.at(1);
    const TOperatorClass &two = list.at(0).UserName == QLatin1String("two") ? list.at(0) : list.at(1);
    EXPECT_EQ(one.UnitName, QString::fromUtf8("甲单位"));
    EXPECT_EQ(one.RoleName, QString::fromUtf8("录入员"));
    EXPECT_EQ(one.RoleID, QStringLiteral("R1"));
    EXPECT_EQ(one.FunAcl, QStringLiteral("1;2;3;4"));
    EXPECT_EQ(one.Memo, QStringLiteral("memo of one"));
    EXPECT_EQ(one.UnitID, UnitA);
    EXPECT_FALSE(one.ManagersID.isEmpty());
    EXPECT_TRUE(one.PassWord.isEmpty()) << "no list shows a password";
    EXPECT_EQ(two.RoleName, QString()) << "a role that no longer exists shows an empty name";
    EXPECT_EQ(two.RoleID, QStringLiteral("GONE"));

    EXPECT_TRUE(dc->OperatorList(QStringLiteral("NO-UNIT")).isEmpty());

    // The list model: the caption and the eight sub-items, the password column empty.
    TreeListModel model;
    dc->FillOperatorList(UnitA, model);
    ASSERT_EQ(model.topLevelCount(), 2);
    ASSERT_EQ(model.columns().size(), 9);
    EXPECT_EQ(model.columns().at(0).caption, QString::fromUtf8("用户名"));
    // Column 3 is the hidden password column.
    EXPECT_FALSE(model.columns().at(3).visible);
    TreeListNode *n = model.findNodes(0, QStringLiteral("one")).value(0);
    ASSERT_NE(n, nullptr);
    // The values follow the column order: name, unit name, role name, an empty password, memo,
    // rights text, key, unit key and role key.
    EXPECT_EQ(n->values(), (QVariantList{QStringLiteral("one"), QString::fromUtf8("甲单位"), QString::fromUtf8("录入员"),
                                         QString(), QStringLiteral("memo of one"), QStringLiteral("1;2;3;4"), one.ManagersID,
                                         UnitA, QStringLiteral("R1")}));
    // Refilling the same model for a unit without operators clears the rows but keeps the nine
    // columns.
    dc->FillOperatorList(QStringLiteral("NO-UNIT"), model);
    EXPECT_EQ(model.topLevelCount(), 0) << "a unit without operators leaves the list empty";
    EXPECT_EQ(model.columns().size(), 9) << "columns are made once";
}

TEST_F(OperatorsTest, InsertAndDeleteOperators)
{
    const QString id = addOperator(QStringLiteral(" clerk "), QStringLiteral(" pw "));
    // The name and password passed in have spaces around them; the row and the login below show
    // both are trimmed.
    EXPECT_EQ(db.scalar(QStringLiteral("select concat(Managers_Name, '|', Managers_LoginName) from managers")).toString(),
              QStringLiteral("clerk|clerk"))
        << "names are stored trimmed, the login name once more";
    TUserCenter u;
    EXPECT_TRUE(login(u, QStringLiteral("clerk"), QStringLiteral("pw")));

    // A login name is unique.
    TOperatorClass dup;
    dup.ManagersID = NewKey();
    dup.UnitID = UnitB;
    dup.UserName = QStringLiteral("clerk");
    dup.PassWord = QStringLiteral("x");
    QString error;
    EXPECT_TRUE(dc->OperatorNameExists(QStringLiteral("clerk")));
    // Passing a key as the second argument leaves that operator out of the name match.
    EXPECT_FALSE(dc->OperatorNameExists(QStringLiteral("clerk"), id));
    EXPECT_FALSE(dc->InsertOperator(dup, error));
    // The duplicate-name check refuses the insert with the name-exists text, and the table stays
    // at one row.
    EXPECT_EQ(error, QStringLiteral("用户名 \"clerk\" 已经存在!"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 1);

    // Another failure of the insert: the server's message comes back.
    dup.UserName = QStringLiteral("clerk2");
    // Reusing the existing key with a new name makes the insert fail on the server, and the
    // server's text comes back in error.
    dup.ManagersID = id;
    EXPECT_FALSE(dc->InsertOperator(dup, error));
    EXPECT_FALSE(error.isEmpty());

    EXPECT_TRUE(dc->DeleteOperator(id, error)) << qPrintable(error);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 0);
    // Deleted already: said so, not done.
    bool gone = false;
    // The optional out flag tells the caller that the row was already gone.
    EXPECT_FALSE(dc->DeleteOperator(id, error, &gone));
    EXPECT_TRUE(gone);
    EXPECT_EQ(error, QStringLiteral("该操作员已被其他操作员删除!"));
}

TEST_F(OperatorsTest, OperatorEditThatFailsKeepsTheOperatorAsItWas)
{
    const QString oldID = addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("1001;;;"));
    const QString oldHash = storedPassword(oldID);
    db.exec(QStringLiteral("update managers set Data_ACL = 'data', Flag_admin = '0' where Managers_ID = '%1'").arg(oldID));
    // The trigger fails any update of managers whose new memo is refuse, so the edit below can be
    // made to fail on demand.
    db.exec(QStringLiteral("create trigger managers_refuse before update on managers for each row"
                           " begin if new.Managers_Memo = 'refuse' then"
                           " signal sqlstate '45000' set message_text = 'insert refused'; end if; end"));
    TOperatorClass edited;
    // A new key and no password: the record differs from the stored row in key, name, memo and
    // rights.
    edited.ManagersID = NewKey();
    edited.UnitID = UnitA;
    edited.UserName = QStringLiteral("clerk-renamed");
    edited.Memo = QStringLiteral("refuse");
    edited.FunAcl = QStringLiteral("1001,1002;;;");
    QString error;
    EXPECT_FALSE(dc->ReplaceOperator(oldID, edited, error));
    EXPECT_TRUE(error.contains(QStringLiteral("insert refused"))) << qPrintable(error);
    // After the refusal, the row count, the old hash and the old login all show that nothing
    // changed.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 1);
    EXPECT_EQ(storedPassword(oldID), oldHash);
    TUserCenter u;
    EXPECT_TRUE(login(u, QStringLiteral("clerk"), QStringLiteral("pw")));

    // The same edit that the server accepts: the operator keeps its key (the
    // record's key is not used) and what the dialog does not edit, the old
    // password is kept (an empty password edit means unchanged), the new
    // rights and role.
    edited.Memo = QStringLiteral("fine");
    edited.RoleID = QStringLiteral("R7");
    ASSERT_TRUE(dc->ReplaceOperator(oldID, edited, error)) << qPrintable(error);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 1);
    // Data_ACL and Flag_admin, set directly before the edit, survive it, and the role key is now
    // R7.
    EXPECT_EQ(db.scalar(QStringLiteral("select concat(Managers_ID, '|', Operator_ID, '|', Data_ACL, '|', Flag_admin) "
                                       "from managers"))
                  .toString(),
              oldID + QStringLiteral("|R7|data|0"));
    EXPECT_EQ(storedPassword(oldID), oldHash);
    EXPECT_TRUE(login(u, QStringLiteral("clerk-renamed"), QStringLiteral("pw")));
    EXPECT_EQ(u.FunACL, QStringLiteral("1001,1002"));

    // A typed password replaces it.
    TOperatorClass again = edited;
    // A non-empty password in the record replaces the stored one, so only the new password logs
    // in.
    again.PassWord = QStringLiteral("newpw");
    ASSERT_TRUE(dc->ReplaceOperator(oldID, again, error)) << qPrintable(error);
    EXPECT_TRUE(login(u, QStringLiteral("clerk-renamed"), QStringLiteral("newpw")));
    EXPECT_FALSE(login(u, QStringLiteral("clerk-renamed"), QStringLiteral("pw")));

    // Another operator's login name is refused, and an operator deleted
    // meanwhile is not brought back.
    addOperator(QStringLiteral("other"), QStringLiteral("pw"));
    again.UserName = QStringLiteral("other");
    // The name check runs for an edit too and refuses another operator's login name with the
    // name-exists text.
    EXPECT_FALSE(dc->ReplaceOperator(oldID, again, error));
    EXPECT_EQ(error, QStringLiteral("用户名 \"other\" 已经存在!"));
    db.exec(QStringLiteral("delete from managers where Managers_ID = '%1'").arg(oldID));
    again.UserName = QStringLiteral("clerk-again");
    // A replace of a key that no longer exists fails with RecordDeletedText and inserts nothing;
    // the one remaining row is the operator named other.
    EXPECT_FALSE(dc->ReplaceOperator(oldID, again, error));
    EXPECT_EQ(error, TBaseDataCenter::RecordDeletedText());
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 1);
}

TEST_F(OperatorsTest, OperatorChangesJoinTheCallersTransaction)
{
    const QString keep = addOperator(QStringLiteral("keep"), QStringLiteral("pw"));
    // The test opens a transaction on the data centre's own connection, so the insert and delete
    // below run inside it.
    ASSERT_TRUE(dc->FConnection.transaction());
    QString error;
    TOperatorClass o;
    o.ManagersID = NewKey();
    o.UnitID = UnitA;
    o.UserName = QStringLiteral("inside");
    o.PassWord = QStringLiteral("pw");
    ASSERT_TRUE(dc->InsertOperator(o, error)) << qPrintable(error);
    ASSERT_TRUE(dc->DeleteOperator(keep, error)) << qPrintable(error);
    EXPECT_TRUE(dc->TransactionOpen()) << "the operations neither commit nor end the caller's transaction";
    // Rolling back undoes both steps, so only keep remains.
    ASSERT_TRUE(dc->FConnection.rollback());
    QSqlQuery q(db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select Managers_LoginName from managers")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("keep"));
    EXPECT_FALSE(q.next());
}

// ---------------------------------------------------------------------------
// Roles
// ---------------------------------------------------------------------------

TEST_F(OperatorsTest, RolesListInsertUpdateDeleteAndCombo)
{
    qvtest::MessageRecorder rec;
    QString id1, id2;
    // InsertRole returns the new key through its last argument. Keys are 36 characters long and
    // differ from call to call.
    ASSERT_TRUE(dc->InsertRole(QString::fromUtf8("录入员"), QStringLiteral("memo1"), QStringLiteral("1;2;3;4"), id1));
    ASSERT_TRUE(dc->InsertRole(QStringLiteral("O'Brien\\x"), QString(), QString(), id2));
    EXPECT_EQ(id1.size(), 36);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(db.scalar(QStringLiteral("select Role_Name from operator_role where Role_ID = '%1'").arg(id1)).toString(),
              QString::fromUtf8("录入员"));

    EXPECT_TRUE(dc->RoleNameExists(QString::fromUtf8("录入员")));
    EXPECT_TRUE(dc->RoleNameExists(QStringLiteral("O'Brien\\x")));
    EXPECT_FALSE(dc->RoleNameExists(QString::fromUtf8("录入")));
    // The name lookup finds no prefix match, and a name that differs only in letter case does not
    // match either.
    EXPECT_FALSE(dc->RoleNameExists(QStringLiteral("o'brien\\x"))) << "exactly that name";

    const QList<TOperatorRole> roles = dc->RoleList();
    ASSERT_EQ(roles.size(), 2);
    QStringList names, ids, acls;
    // The three combo lists come out in the same order as RoleList, element for element.
    dc->FillRoleCombo(names, ids, acls);
    ASSERT_EQ(names.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(names.at(i), roles.at(i).RoleName);
        EXPECT_EQ(ids.at(i), roles.at(i).RoleID);
        EXPECT_EQ(acls.at(i), roles.at(i).FunAcl);
    }

    TreeListModel roleModel;
    dc->FillRoleList(roleModel);
    ASSERT_EQ(roleModel.topLevelCount(), 2);
    // Each role row holds the name, memo, rights text and key, in that order.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(roleModel.topLevelNode(i)->values(),
                  (QVariantList{roles.at(i).RoleName, roles.at(i).RoleMemo, roles.at(i).FunAcl, roles.at(i).RoleID}));

    ASSERT_TRUE(dc->UpdateRole(id1, QStringLiteral("renamed"), QStringLiteral("m"), QStringLiteral("9;;;")));
    EXPECT_EQ(db.scalar(QStringLiteral("select concat(Role_Name, '|', Role_Memo, '|', Fun_Acl) from operator_role where Role_ID = '%1'").arg(id1)).toString(),
              QStringLiteral("renamed|m|9;;;"));
    // Saved again unchanged: the row is found (found rows are counted, not changed ones).
    EXPECT_TRUE(dc->UpdateRole(id1, QStringLiteral("renamed"), QStringLiteral("m"), QStringLiteral("9;;;")));
    // No message at all has been shown by the inserts and updates so far.
    EXPECT_TRUE(rec.messages.isEmpty()) << qPrintable(rec.lastText());

    // Failures show their message and return false.
    QString id3 = QStringLiteral("unchanged");
    // A 500-character name makes the insert fail. The out key keeps its earlier value, and one
    // kind-2 message with the save-failure prefix is shown.
    EXPECT_FALSE(dc->InsertRole(QString(500, u'n'), QString(), QString(), id3));
    EXPECT_EQ(id3, QStringLiteral("unchanged"));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.at(0).text.startsWith(QStringLiteral("保存角色信息失败!\r\n"))) << qPrintable(rec.messages.at(0).text);
    EXPECT_EQ(rec.messages.at(0).kind, 2);
    // An update failure adds a second message with its own prefix.
    EXPECT_FALSE(dc->UpdateRole(id1, QString(500, u'n'), QString(), QString()));
    ASSERT_EQ(rec.messages.size(), 2);
    EXPECT_TRUE(rec.messages.at(1).text.startsWith(QStringLiteral("修改角色信息失败!\r\n")));

    // Deleting a role leaves the operators that name it as they are.
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QString(), id1);
    QString error;
    EXPECT_TRUE(dc->DeleteRole(id1, error)) << qPrintable(error);
    EXPECT_EQ(dc->RoleList().size(), 1);
    // The operator still names the deleted role's key.
    EXPECT_EQ(db.scalar(QStringLiteral("select Operator_ID from managers")).toString(), id1);

    // Deleted already: the delete and an edit say so, and tell the caller why.
    bool gone = false;
    EXPECT_FALSE(dc->DeleteRole(id1, error, &gone));
    EXPECT_TRUE(gone);
    EXPECT_EQ(error, QStringLiteral("该角色已被其他操作员删除!"));
    rec.clear();
    gone = false;
    EXPECT_FALSE(dc->UpdateRole(id1, QStringLiteral("again"), QString(), QString(), &gone));
    EXPECT_TRUE(gone);
    // The update reports the deleted role through the out flag and shows RecordDeletedText as its
    // message.
    EXPECT_EQ(rec.lastText(), TBaseDataCenter::RecordDeletedText());
}

// ---------------------------------------------------------------------------
// Function tree and person pages
// ---------------------------------------------------------------------------

TEST_F(OperatorsTest, FunctionTreeIsReadInOneStatement)
{
    // Three levels; "20" is disabled and takes its whole subtree with it;
    // "77" hangs below a parent that does not exist; "88"/"89" form a cycle.
    db.exec(QStringLiteral(
        "insert into sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Fun_Url, Fun_Icon, Flag_Use, Flag_Type, Flag_Order) values"
        " ('10', '单位管理', '0', 1, 'actUnit', '4', 1, 0, 2),"
        " ('11', '单位信息', '10', 2, 'actInfo', '', 1, 0, 2),"
        " ('12', '单位列表', '10', 2, 'actList', '7', 1, 0, 1),"
        " ('121', '导出', '12', 3, 'actExport', NULL, 1, 1, 1),"
        " ('122', '导入', '12', 3, 'actImport', 'x', 1, 0, 1),"
        " ('20', '停用模块', '0', 1, '', '1', 0, 0, 1),"
        " ('21', '停用之下', '20', 2, '', '1', 1, 0, 1),"
        " ('211', '更深', '21', 3, '', '1', 1, 0, 1),"
        " ('30', '按钮组', '0', 1, '', '2', 1, 1, 0),"
        " ('40', '人员管理', '0', 1, '', '', 1, 0, 5),"
        " ('77', '孤儿', '99', 2, '', '', 1, 0, 1),"
        " ('88', '环一', '89', 2, '', '', 1, 0, 1),"
        " ('89', '环二', '88', 2, '', '', 1, 0, 1)"));
    // Recording is switched on and emptied, so the recorder's size below counts the statements
    // FunctionTreeNodes ran.
    SysVar.VersionType = QStringLiteral("0");
    SysVar.SqlRecorder.clear();
    const QList<TSysFunctionNode> nodes = dc->FunctionTreeNodes();
    EXPECT_EQ(SysVar.SqlRecorder.size(), 1) << qPrintable(SysVar.SqlRecorder.join(u'\n'));

    QStringList shape;
    // Each node is written as an indent for its depth, its code and its image index. An empty,
    // NULL or non-numeric icon shows as 0.
    for (const TSysFunctionNode &n : nodes)
        shape << QString(n.Depth * 2, u' ') + n.Function.FunCode + u'/' + QString::number(n.Function.ImageIndex());
    // First level by Flag_Type, then Flag_Order; below it by Flag_Order, then Flag_Type.
    const QStringList expected = {
        QStringLiteral("10/4"),
        QStringLiteral("  12/7"),
        QStringLiteral("    122/0"),
        QStringLiteral("    121/0"),
        QStringLiteral("  11/0"),
        QStringLiteral("40/0"),
        QStringLiteral("30/2"),
    };
    // Trace: at the first level, 10 and 40 (type 0) come before 30 (type 1). Under 10, 12 (order
    // 1) comes before 11 (order 2). Under 12 both children have order 1, so 122 (type 0) comes
    // before 121 (type 1). Buttons stay in the tree.
    EXPECT_EQ(shape, expected) << qPrintable(shape.join(u'\n'));
    // Index 3 is 121, the export button, fourth in depth-first order.
    const TSysFunction &exportFn = nodes.at(3).Function;
    EXPECT_EQ(exportFn.FunName, QString::fromUtf8("导出"));
    EXPECT_EQ(exportFn.ParentCode, QStringLiteral("12"));
    EXPECT_EQ(exportFn.FlagType, QStringLiteral("1"));
    EXPECT_EQ(exportFn.FunUrl, QStringLiteral("actExport"));

    // The check tree is filled from the same single statement.
    TreeListModel tree;
    // The stale row is added first; the shape check below shows that FillFunctionTree clears the
    // model before filling it.
    tree.addNode(nullptr, {QStringLiteral("stale")});
    SysVar.SqlRecorder.clear();
    dc->FillFunctionTree(tree);
    EXPECT_EQ(SysVar.SqlRecorder.size(), 1);
    EXPECT_TRUE(tree.checkColumn());
    QStringList modelShape;
    tree.forEachNode([&](TreeListNode *n) {
        // Each node carries its function in data, shows the name as text, starts unchecked and
        // uses its image index as the selected image, and its model level matches the node's
        // depth.
        const TSysFunction f = n->data.value<TSysFunction>();
        EXPECT_EQ(n->text(0), f.FunName);
        EXPECT_EQ(n->checkState, Qt::Unchecked);
        EXPECT_EQ(n->selectedIndex, n->imageIndex);
        modelShape << QString(n->level() * 2, u' ') + f.FunCode + u'/' + QString::number(n->imageIndex);
        return true;
    });
    EXPECT_EQ(modelShape, expected);
}

TEST_F(OperatorsTest, PersonPageListAndCombo)
{
    // Only rows with flag1 3 show up as person pages. Their sort values 2, 9 and 10 test numeric
    // order, because as text 10 would come before 2 and 9.
    db.exec(QStringLiteral(
        "insert into xspagenation (pageCode, pageName, sort, flag1) values"
        " ('0000000003', '简历', 10, '3'), ('0000000001', '基本情况', 2, '3'),"
        " ('0000000011', '单位信息', 1, '1'), ('0000000002', '人员列表', 3, '2'),"
        " ('0000000004', '奖惩', 9, '3')"));
    const QList<TIdName> pages = dc->PersonPageList();
    QStringList codes;
    for (const TIdName &p : pages)
        codes << p.Id;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("0000000001"), QStringLiteral("0000000004"), QStringLiteral("0000000003")}))
        << "sorted numerically, person pages only";
    EXPECT_EQ(pages.at(0).Name, QString::fromUtf8("基本情况"));

    TreeListModel list;
    dc->FillPersonPageList(list);
    ASSERT_EQ(list.topLevelCount(), 3);
    EXPECT_TRUE(list.checkColumn());
    // The list has a check column, and each row holds the page name and then the code.
    EXPECT_EQ(list.topLevelNode(1)->values(), (QVariantList{QString::fromUtf8("奖惩"), QStringLiteral("0000000004")}));

    QStringList names, pageCodes;
    // The stale entry checks that the combo lists are cleared before filling; the names and codes
    // come out in the same order as PersonPageList.
    names << QStringLiteral("stale");
    dc->FillPersonPageCombo(names, pageCodes);
    EXPECT_EQ(pageCodes, codes);
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("基本情况"), QString::fromUtf8("奖惩"), QString::fromUtf8("简历")}));
}

} // namespace
