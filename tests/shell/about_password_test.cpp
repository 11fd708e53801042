// The About box (its one version line, "关闭", the water's timer) and the
// password dialog on the test server: its checks in order with the message,
// the focused box and whether the stored password changed; a change and the
// logins it allows; a second change still asking the login password; a
// refused update that changes nothing.

#include "LoginTestSupport.h"
#include "PasswordHash.h"
#include "TBuildSettings.h"
#include "TMySQLDataCenter.h"
#include "TUserCenter.h"
#include "TWaterRipple.h"
#include "TformAbout.h"
#include "TformEditPwd.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Turns UTF-8 literals into QStrings for captions and messages.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

TEST(AboutBox, VersionLineCloseAndTimer)
{
    TformAbout box;
    EXPECT_EQ(box.windowTitle(), u("关于"));
    EXPECT_EQ(box.size(), QSize(400, 249));
    EXPECT_EQ(box.TextLines(), QStringList{u("v6.10.1221a")});
    EXPECT_EQ(box.Timer.interval(), 80);
    EXPECT_EQ(box.FlatWater.Damping(), 15);
    EXPECT_TRUE(box.labClose->text().contains(u("关闭")));
    box.show();
    EXPECT_TRUE(box.Timer.isActive());
    // A frame of the water takes a few milliseconds at most.
    box.FlatWater.Drop(200, 120, 4, 400);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i)
        box.Tick();
    // The average of 20 ticks must stay under 25 ms.
    EXPECT_LT(t.elapsed() / 20, 25);
    // Emitting linkActivated acts like clicking the close link: the box is hidden as rejected and
    // the timer stops.
    emit box.labClose->linkActivated(u("close"));
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), int(QDialog::Rejected));
    EXPECT_FALSE(box.Timer.isActive());
}

TEST(WaterRipple, ADropMovesThePictureAndDiesDown)
{
    // Vertical stripes three pixels wide: x 0 to 2 navy, 3 to 5 white, and so on.
    QImage stripes(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            stripes.setPixel(x, y, (x / 3) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 128));
    TWaterRipple water(stripes, 15);
    EXPECT_TRUE(water.Calm());
    EXPECT_EQ(water.Render(), stripes);
    // The picture is 60 wide, so x -1 and x 60 both miss it and the water stays calm.
    water.Drop(-1, 5, 3, 300); // outside: nothing
    water.Drop(60, 5, 3, 300);
    EXPECT_TRUE(water.Calm());
    water.Drop(30, 20, 3, 300);
    // Two steps before the checks, so the drop has spread into the picture.
    water.Step();
    water.Step();
    EXPECT_FALSE(water.Calm());
    EXPECT_NE(water.Render(), stripes);
    int steps = 0;
    // Capped at 2000 steps so water that never settles fails the test instead of hanging it.
    while (!water.Calm() && steps < 2000) {
        water.Step();
        ++steps;
    }
    EXPECT_TRUE(water.Calm()) << "still moving after " << steps << " steps";
    EXPECT_EQ(water.Render(), stripes);
    // A damping of 0 is raised to 2.
    water.SetDamping(0);
    EXPECT_EQ(water.Damping(), 2);
}

class PasswordDialogTest : public qvtest::LoginFixture
{
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        QString error;
        // The base SetUp sets up the data centre without connecting it; the operators below are
        // written through the test database itself.
        SysVar.DataCenter->Connect(error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QSqlQuery q(db.db());
        q.prepare(u("insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Managers_Pwd) "
                    "values ('m1', 'U', '管理员', 'admin', ?)"));
        // Stored as a hash of the initial password, so the dialog is checked against hashed
        // values.
        q.addBindValue(PasswordHash::Hash(login()));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // Another operator, whose password no change may touch.
        q.prepare(u("insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Managers_Pwd) "
                    "values ('m2', 'U', '管理员', 'admin2', ?)"));
        q.addBindValue(PasswordHash::Hash(login()));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // The second operator's stored hash, compared at the end to show that changes touch only
        // admin.
        other = stored(u("admin2"));
        SysVar.UserCenter->UserLoginName = u("admin");
        SysVar.UserCenter->UserPassWord = login();
        // The logged-in operator is the one whose password the dialog changes.
        ASSERT_TRUE(SysVar.UserCenter->Login());
    }

    static QString login() { return TBuildSettings::InitialOperatorPassword(); }

    // Returns an empty string when the query fails or no such login exists.
    QString stored(const QString &Login = u("admin")) const
    {
        QSqlQuery q(db.db());
        q.prepare(u("select Managers_Pwd from managers where Managers_LoginName = ?"));
        q.addBindValue(Login);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    QString other;

    // Whether "admin" logs in with Password (a user of its own, so that the
    // logged-in operator stays as it is).
    bool logsIn(const QString &Password) const
    {
        TUserCenter other;
        other.UserLoginName = u("admin");
        other.UserPassWord = Password;
        return SysVar.DataCenter->Login(other);
    }

    static QString focused(QWidget &Form) { return Form.focusWidget() ? Form.focusWidget()->objectName() : QString(); }
};

TEST_F(PasswordDialogTest, ChecksInOrderThenTheChange)
{
    const QString pw = login();
    struct Case
    {
        const char *name;
        QString old, fresh, confirm;
        const char *message;
        const char *focus;
    };
    const Case cases[] = {
        {"old empty", QString(), u("n1"), u("n1"), "请输入旧的密码!", "editOldPwd"},
        {"new empty", pw, QString(), u("n1"), "请输入新的密码!", "editNewPwd"},
        {"confirmation empty", pw, u("n1"), QString(), "请在输一次新的密码!", "editConfirmPwd"},
        {"wrong old", pw + u("x"), u("n1"), u("n1"), "输入的旧密码不正确,请重新输入一次!", "editOldPwd"},
        {"old with a blank", pw + u(" "), u("n1"), u("n1"), "输入的旧密码不正确,请重新输入一次!", "editOldPwd"},
        {"mismatch", pw, u("n1"), u("n2"), "两次输入的新密码不致,请重新输入!", "editNewPwd"},
        {"blank new", pw, u("   "), u("   "), "请输入新的密码!", "editNewPwd"},
    };
    const QString before = stored();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TformEditPwd form;
        form.Prepare();
        form.show();
        EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xF1, 0xF1, 0xF1));
        EXPECT_EQ(form.editNewPwd->echoMode(), QLineEdit::Password);
        form.editOldPwd->setText(c.old);
        form.editNewPwd->setText(c.fresh);
        form.editConfirmPwd->setText(c.confirm);
        // Focus starts on OK, so the focus each case expects can only have been set by the dialog.
        form.btnOK->setFocus();
        rec.clear();
        form.btnOKClick();
        // Each refused input gives exactly one message of kind 2; the refused update at the end
        // gives kind 1 instead.
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.lastText(), u(c.message));
        EXPECT_EQ(rec.messages[0].kind, 2);
        EXPECT_EQ(focused(form), u(c.focus));
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.PasswordChanged);
        // No refused case may change the stored hash.
        EXPECT_EQ(stored(), before);
    }

    TformEditPwd form;
    form.Prepare();
    form.show();
    form.editOldPwd->setText(pw);
    form.editNewPwd->setText(u("新密码1"));
    form.editConfirmPwd->setText(u("新密码1"));
    rec.clear();
    form.btnOKClick();
    EXPECT_EQ(rec.lastText(), u("密码修改完成!"));
    EXPECT_TRUE(form.PasswordChanged);
    EXPECT_FALSE(form.isVisible());
    EXPECT_NE(stored(), before);
    EXPECT_TRUE(logsIn(u("新密码1")));
    EXPECT_FALSE(logsIn(pw));

    // The password held for the logged-in operator is the login's: a second
    // change still asks for it.
    TformEditPwd second;
    second.Prepare();
    second.show();
    second.editOldPwd->setText(u("新密码1"));
    second.editNewPwd->setText(u("新密码2"));
    second.editConfirmPwd->setText(u("新密码2"));
    second.btnOKClick();
    EXPECT_EQ(rec.lastText(), u("输入的旧密码不正确,请重新输入一次!"));
    second.editOldPwd->setText(pw);
    second.btnOKClick();
    EXPECT_EQ(rec.lastText(), u("密码修改完成!"));
    EXPECT_TRUE(logsIn(u("新密码2")));
    // After two changes, admin2's stored hash is still the one read in SetUp.
    EXPECT_EQ(stored(u("admin2")), other);
}

TEST_F(PasswordDialogTest, ARefusedUpdateShowsTheErrorAndChangesNothing)
{
    // Any update of managers now fails with SQLSTATE 45000 and this text, which the dialog must
    // pass on.
    db.exec(u("CREATE TRIGGER no_pwd BEFORE UPDATE ON managers FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'password locked'"));
    const QString before = stored();
    TformEditPwd form;
    form.Prepare();
    form.show();
    form.editOldPwd->setText(login());
    form.editNewPwd->setText(u("abc"));
    form.editConfirmPwd->setText(u("abc"));
    rec.clear();
    form.btnOKClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].kind, 1);
    EXPECT_TRUE(rec.lastText().contains(u("password locked"))) << rec.lastText().toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.PasswordChanged);
    EXPECT_EQ(stored(), before);
    // The old password still logs in, since the update never reached the table.
    EXPECT_TRUE(logsIn(login()));
}

} // namespace
