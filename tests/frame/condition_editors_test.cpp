/*
 * Tests TConditionEditors, which turns the Wheres of a TQueryConfig into captioned editor widgets
 * inside a QScrollArea's content widget and later copies their contents back into each condition's
 * value. ConditionEditor looks an editor up by its index in Wheres, so the position, not the field
 * name, ties an editor to its condition. The editor class is chosen by field type and dictionary
 * id. The last test wires a TConditionDicEdit to a live data centre and picks an item through the
 * modal TFormDic.
 */
#include "MessageRecorder.h"
#include "TConditionDateEdit.h"
#include "TConditionDicEdit.h"
#include "TConditionEditors.h"
#include "TConnectionText.h"
#include "TDicTreeModel.h"
#include "TFormDic.h"
#include "TMySQLDataCenter.h"
#include "TQueryConfig.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItem>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Table, operator, relation and flag are fixed, so only the field, caption, type and dictionary
// vary between conditions.
TWhereRecord where(const char *field, const char *caption, const char *type, const char *dic = "")
{
    TWhereRecord w;
    w.tableID = QStringLiteral("a01");
    w.fieldID = QString::fromUtf8(field);
    w.name = QString::fromUtf8(caption);
    w.fieldType = QString::fromUtf8(type);
    w.dicID = QString::fromUtf8(dic);
    w.querySign = QStringLiteral("等于");
    w.relation = QStringLiteral("并且");
    w.flag = QStringLiteral("0");
    return w;
}

// Five conditions: a dictionary, a date, a text, a decimal (no editor) and the
// text field once more.
TQueryConfig fiveConditions()
{
    TQueryConfig c;
    c.Wheres = {where("A0102", "性别", "varchar", "XB"), where("A0103", "出生日期", "datetime"),
                where("A0101", "姓名", "varchar"), where("C0102", "金额", "decimal"),
                where("A0101", "姓名", "varchar")};
    return c;
}

QList<QLabel *> labels(QScrollArea &box)
{
    // Only direct children of the content widget, where captions are placed. The order follows
    // creation, so index 3 belongs to the fifth condition, because the decimal gets no caption.
    return box.widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
}

} // namespace

TEST(ConditionEditors, ThreeALineByFieldTypeAndValuesReadBackByCondition)
{
    QScrollArea box;
    box.resize(800, 200);
    TQueryConfig config = fiveConditions();
    TConditionEditors::BuildConditionEditors(&box, config);

    // Indexes follow Wheres; index 3 is the decimal.
    QWidget *e0 = TConditionEditors::ConditionEditor(&box, 0);
    QWidget *e1 = TConditionEditors::ConditionEditor(&box, 1);
    QWidget *e2 = TConditionEditors::ConditionEditor(&box, 2);
    QWidget *e4 = TConditionEditors::ConditionEditor(&box, 4);
    ASSERT_NE(qobject_cast<TConditionDicEdit *>(e0), nullptr);
    ASSERT_NE(qobject_cast<TConditionDateEdit *>(e1), nullptr);
    ASSERT_NE(qobject_cast<QLineEdit *>(e2), nullptr);
    EXPECT_EQ(TConditionEditors::ConditionEditor(&box, 3), nullptr); // decimal: no editor
    ASSERT_NE(qobject_cast<QLineEdit *>(e4), nullptr);
    // The dictionary editor is read-only, so its value arrives only through the picker or
    // SetDicControl.
    EXPECT_TRUE(static_cast<QLineEdit *>(e0)->isReadOnly());
    EXPECT_EQ(static_cast<TConditionDicEdit *>(e0)->DicID(), QStringLiteral("XB"));
    // Both text editors carry the same field name as object name, so only the index lookup tells
    // them apart.
    EXPECT_EQ(e2->objectName(), QStringLiteral("A0101"));
    EXPECT_EQ(e4->objectName(), QStringLiteral("A0101"));

    // Line 1 at top 10, line 2 at top 40; the decimal takes the first place of
    // line 2 without a control, so the next editor starts the line at left 10.
    for (QWidget *e : {e0, e1, e2})
        EXPECT_EQ(e->y(), 10);
    // The second line sits 30 below the first: 10 + 30 = 40.
    EXPECT_EQ(e4->y(), 40);
    EXPECT_LT(e0->x(), e1->x());
    EXPECT_LT(e1->x(), e2->x());
    for (QWidget *e : {e0, e1, e2, e4})
        EXPECT_EQ(e->width(), 120);
    const QList<QLabel *> captions = labels(box);
    ASSERT_EQ(captions.size(), 4);
    EXPECT_EQ(captions.at(0)->text(), QStringLiteral("性别"));
    // Each caption sits 3 pixels below its editor's top: 13 against 10, and 43 against 40.
    EXPECT_EQ(captions.at(0)->pos(), QPoint(10, 13));
    EXPECT_EQ(captions.at(3)->pos(), QPoint(10, 43));
    EXPECT_EQ(captions.at(0)->font().pointSize(), 9);
    // An editor's left is the line's left 10 plus the caption width plus 10, at least 72. For
    // example, a 40-pixel caption gives 10 + max(72, 50) = 82.
    EXPECT_EQ(e0->x(), 10 + std::max(72, captions.at(0)->width() + 10));
    // The next caption starts 30 pixels past the right edge of the previous 120-wide editor.
    EXPECT_EQ(captions.at(1)->x(), e0->x() + 120 + 30);
    EXPECT_EQ(e4->x(), 10 + std::max(72, captions.at(3)->width() + 10));

    // Code and name are set separately; the value read back below is the code, not the name shown.
    SetDicControl(e0, QStringLiteral("2"), QStringLiteral("女"));
    static_cast<TConditionDateEdit *>(e1)->setText(QStringLiteral("1990-01-01"));
    static_cast<QLineEdit *>(e2)->setText(QStringLiteral("张"));
    static_cast<QLineEdit *>(e4)->setText(QStringLiteral("三"));
    TConditionEditors::ReadConditionValues(&box, config);
    EXPECT_EQ(config.Wheres[0].value, QStringLiteral("2"));
    EXPECT_EQ(config.Wheres[1].value, QStringLiteral("1990-01-01"));
    EXPECT_EQ(config.Wheres[2].value, QStringLiteral("张"));
    // The decimal has no editor, so its value stays empty.
    EXPECT_EQ(config.Wheres[3].value, QString());
    EXPECT_EQ(config.Wheres[4].value, QStringLiteral("三"));
}

// Every search that reads these editors (the person list's and a page's
// search bar, the searcher) compares an integer condition with a number only:
// "abc" would match the zeros.
TEST(ConditionEditors, AnIntegerConditionTakesOnlyANumber)
{
    struct Case
    {
        const char *type, *value;
        const char *refusal; // null: read
    };
    // Non-digits, a fraction and a number beyond range are each refused with their own message,
    // quoting the caption. A negative number and an empty text pass, and a varchar condition is
    // not checked at all.
    const Case cases[] = {
        {"int", "abc", "\"年数\"必须是数字!"},     {"integer", "12a", "\"年数\"必须是数字!"},
        {"int", "1.5", "\"年数\"必须是整数!"},     {"int", "99999999999", "\"年数\"超出数值范围!"},
        {"int", "-12", nullptr},                  {"int", "", nullptr},
        {"varchar", "abc", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        qvtest::MessageRecorder rec;
        QScrollArea box;
        box.resize(800, 200);
        TQueryConfig config;
        // The integer condition sits at index 1, behind a text condition.
        config.Wheres = {where("A0101", "姓名", "varchar"), where("C0102", "年数", c.type)};
        TConditionEditors::BuildConditionEditors(&box, config);
        // Shown so that the focus check below has a visible editor to land on.
        box.show();
        auto *edit = qobject_cast<QLineEdit *>(TConditionEditors::ConditionEditor(&box, 1));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromUtf8(c.value));
        const bool read = TConditionEditors::ReadConditionValues(&box, config);
        if (c.refusal) {
            EXPECT_FALSE(read);
            ASSERT_EQ(rec.messages.size(), 1);
            EXPECT_EQ(rec.lastText(), QString::fromUtf8(c.refusal));
            // A refusal returns false, shows exactly one message and moves focus into the refused
            // editor.
            EXPECT_EQ(box.focusWidget(), edit);
        } else {
            EXPECT_TRUE(read);
            EXPECT_TRUE(rec.messages.isEmpty());
            // Accepted text is stored as typed, including -12 and an empty string.
            EXPECT_EQ(config.Wheres[1].value, QString::fromUtf8(c.value));
        }
    }
}

TEST(ConditionEditors, RebuildingReplacesTheEditorsAndTheSearchBarFreesEverything)
{
    QScrollArea box;
    TQueryConfig config = fiveConditions();
    TConditionEditors::BuildConditionEditors(&box, config);
    // A non-editor child of the content widget, to show what each kind of rebuild removes.
    new QPushButton(QStringLiteral("显示"), box.widget());

    TQueryConfig one;
    one.Wheres = {where("A0101", "姓名", "varchar")};
    // The five earlier editors and captions are replaced by one of each, while the extra button
    // survives.
    TConditionEditors::BuildConditionEditors(&box, one);
    EXPECT_EQ(labels(box).size(), 1);
    EXPECT_EQ(box.widget()->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(TConditionEditors::ConditionEditor(&box, 1), nullptr);
    EXPECT_EQ(box.widget()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly).size(), 1); // not an editor

    // A searcher without conditions leaves the old editors in place.
    TConditionEditors::BuildConditionEditors(&box, TQueryConfig());
    EXPECT_EQ(labels(box).size(), 1);

    int left = -1, top = -1;
    // Clears the content widget entirely, the button included, and lays the lines out from top 4.
    // It reports where the next control goes: top 34 is the last line's top (4 + 30), and left is
    // 30 past the last editor's right edge. Both initial -1 values are overwritten.
    TConditionEditors::BuildConditionEditorsAt(&box, config, left, top);
    EXPECT_TRUE(box.widget()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly).isEmpty());
    QWidget *e0 = TConditionEditors::ConditionEditor(&box, 0);
    QWidget *e4 = TConditionEditors::ConditionEditor(&box, 4);
    ASSERT_NE(e0, nullptr);
    ASSERT_NE(e4, nullptr);
    EXPECT_EQ(e0->y(), 4);
    EXPECT_EQ(top, 34);
    EXPECT_EQ(left, e4->x() + 120 + 30);
}

TEST(ConditionEditors, DateEditorTodayAndClear)
{
    TConditionDateEdit edit;
    // No date means an empty condition value.
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(edit.TodayButton->text(), QStringLiteral("今天"));
    EXPECT_EQ(edit.ClearButton->text(), QStringLiteral("清空"));
    edit.showCalendar();
    // Today writes the current date as yyyy-MM-dd and closes the calendar popup.
    edit.TodayButton->click();
    EXPECT_EQ(edit.text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_FALSE(edit.Popup->isVisible());
    edit.showCalendar();
    edit.ClearButton->click();
    EXPECT_TRUE(edit.text().isEmpty());
}

TEST(ConditionEditors, TheDictionaryButtonPicksAnItem)
{
    // The seeded schema supplies the XB items the picker lists.
    qvtest::TestDb db(qvtest::TestDb::SchemaAndSeed);
    // SysVar is copied here and restored at the end of the test.
    const TSysVar saved = SysVar;
    const qvtest::ServerInfo s = qvtest::testServer();
    TConnectionText t;
    t.Driver = QStringLiteral("QMYSQL");
    t.Host = s.host;
    t.Port = s.port;
    t.Database = db.schema();
    t.User = s.user;
    t.Password = s.password;
    SysVar.ConnectionString = t.ToText();
    TMySQLDataCenter dc;
    QString error;
    dc.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    QScrollArea box;
    TQueryConfig config;
    config.Wheres = {where("A0102", "性别", "varchar", "XB")};
    TConditionEditors::BuildConditionEditors(&box, config);
    auto *edit = qobject_cast<TConditionDicEdit *>(TConditionEditors::ConditionEditor(&box, 0));
    ASSERT_NE(edit, nullptr);
    // The editor needs a data centre before its button can open the picker.
    edit->DataCenter = &dc;
    // Runs inside the modal loop that trigger starts below. The picker closes either through the
    // choice or through the cancel after ADD_FAILURE, so trigger can return.
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TFormDic *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        QStandardItem *root = form->model()->item(0);
        QStandardItem *chosen = nullptr;
        for (int r = 0; r < root->rowCount(); ++r)
            if (TDicTreeModel::dicItem(root->child(r)).ItemCode == QStringLiteral("2"))
                chosen = root->child(r);
        if (chosen) {
            form->dictree->setCurrentIndex(form->model()->indexFromItem(chosen));
            // btnSelectClick on a leaf item closes the picker with the choice.
            form->btnSelectClick();
        }
        if (form->isVisible()) {
            ADD_FAILURE() << "the picker is still open";
            form->btnCancelClick();
        }
    });
    // Opens the picker modally and blocks until the timer callback has closed it.
    edit->Button()->trigger();
    EXPECT_EQ(edit->toolTip(), QStringLiteral("2"));
    EXPECT_EQ(edit->text(), QStringLiteral("女"));
    TConditionEditors::ReadConditionValues(&box, config);
    // The code from the tooltip, not the name, becomes the condition value.
    EXPECT_EQ(config.Wheres[0].value, QStringLiteral("2"));
    SysVar = saved;
}
