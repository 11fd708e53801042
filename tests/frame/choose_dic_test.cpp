/*
 * Exercises the dictionary picker end to end against a test database. PickerDb loads dictionary
 * rows into a fresh schema, points SysVar at it and connects a data centre. Each test queues a
 * callback with whenShown before calling ChooseDicItem or ChooseDictionary, which open a TFormDic
 * modally. The callback runs inside that modal loop and drives the tree through selection, key
 * presses and buttons. The test then checks the return code and what landed in the QLineEdit: the
 * tooltip holds the code and the text holds the name. Growth of SysVar.SqlRecorder is taken as the
 * number of statements the picker issued.
 */
#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TDicTreeModel.h"
#include "TFormDic.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Member order matters: saved copies SysVar before the constructor body changes it, and the
// destructor drops the data centre before putting SysVar back.
struct PickerDb
{
    qvtest::TestDb db{qvtest::TestDb::Schema};
    TSysVar saved = SysVar;
    std::unique_ptr<TMySQLDataCenter> dc = std::make_unique<TMySQLDataCenter>();

    PickerDb()
    {
        db.loadFile(qvtest::sourcePath(QStringLiteral("tests/datacenter/data/dics.sql")));
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        // Connect receives only an error string, so the connection string has to be placed in
        // SysVar before it is called.
        SysVar.ConnectionString = t.ToText();
        QString error;
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.VersionType = QStringLiteral("0");
        // Cleared after connecting so statements issued while connecting do not stay in the
        // recorder the tests measure.
        SysVar.SqlRecorder.clear();
    }
    ~PickerDb()
    {
        // Reset first, so the data centre is gone before the global settings it was created under
        // are restored.
        dc.reset();
        SysVar = saved;
    }
};

// Runs Act on the picker once it is shown modally; a picker still open
// afterwards is closed so that a failing test cannot hang.
void whenShown(const std::function<void(TFormDic &)> &Act)
{
    // A zero single-shot timer fires only once an event loop runs. Here that is the modal loop
    // that ChooseDicItem or ChooseDictionary starts, so activeModalWidget is the picker by then.
    // Act is captured by value because it is used after whenShown has returned.
    QTimer::singleShot(0, [Act] {
        auto *form = qobject_cast<TFormDic *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Act(*form);
        if (form->isVisible()) {
            ADD_FAILURE() << "the picker is still open";
            form->btnCancelClick();
        }
    });
}

// Searches the direct children only and returns null when none carries the code, as happens before
// a level has been read.
QStandardItem *nodeByCode(QStandardItem *parent, const QString &code)
{
    for (int r = 0; r < parent->rowCount(); ++r)
        if (TDicTreeModel::dicItem(parent->child(r)).ItemCode == code)
            return parent->child(r);
    return nullptr;
}

void pressKey(TFormDic &form, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Sent synchronously to the tree view itself, so the picker's key handling has finished when
    // this returns.
    QApplication::sendEvent(form.dictree, &press);
}

void selectNode(TFormDic &form, QStandardItem *node)
{
    form.dictree->setCurrentIndex(form.model()->indexFromItem(node));
}

} // namespace

TEST(ChooseDicItem, ReadsEachLevelOnceAndPutsCodeInTheHintAndTextInTheEdit)
{
    PickerDb t;
    QLineEdit edit;
    edit.setToolTip(QStringLiteral("old"));
    edit.setText(QStringLiteral("旧值"));
    // -1 marks a count the callback never reached.
    qsizetype afterOpening = -1, afterSecondOpening = -1;
    whenShown([&](TFormDic &form) {
        QStandardItem *root = form.model()->item(0);
        EXPECT_TRUE(form.dictree->isExpanded(form.model()->indexFromItem(root)));
        QStandardItem *a = nodeByCode(root, QStringLiteral("1"));
        ASSERT_NE(a, nullptr);
        selectNode(form, a);
        // Baseline taken just before opening; a delta of 1 afterwards means one statement for the
        // whole level.
        const qsizetype before = SysVar.SqlRecorder.size();
        pressKey(form, Qt::Key_Right); // reads the children of "1"
        afterOpening = SysVar.SqlRecorder.size() - before;
        form.dictree->collapse(form.model()->indexFromItem(a));
        pressKey(form, Qt::Key_Right);
        form.dictree->expand(form.model()->indexFromItem(a));
        // Measured from the same baseline after a collapse, a Key_Right and an expand, so a value
        // still at 1 shows that reopening read nothing.
        afterSecondOpening = SysVar.SqlRecorder.size() - before;
        ASSERT_EQ(a->rowCount(), 2);
        selectNode(form, a->child(0));
        pressKey(form, Qt::Key_Return);
    });
    // T2 is the dictionary listed. mrOk results from Return on the leaf child 11.
    EXPECT_EQ(ChooseDicItem(QStringLiteral("T2"), &edit, t.dc.get()), TFormDic::mrOk);
    EXPECT_EQ(afterOpening, 1);
    EXPECT_EQ(afterSecondOpening, 1);
    // The code of the chosen child goes to the tooltip, and DicControlCode reads the code back
    // from the edit.
    EXPECT_EQ(edit.toolTip(), QStringLiteral("11"));
    EXPECT_EQ(edit.text(), QStringLiteral("甲一"));
    EXPECT_EQ(DicControlCode(&edit), QStringLiteral("11"));
}

TEST(ChooseDicItem, ClearEmptiesCancelKeepsAndAnEmptyTreeCancels)
{
    PickerDb t;
    qvtest::MessageRecorder rec;
    QLineEdit edit;
    auto reset = [&] {
        edit.setToolTip(QStringLiteral("2"));
        edit.setText(QStringLiteral("乙类"));
    };

    reset();
    whenShown([](TFormDic &form) {
        selectNode(form, form.model()->item(0)); // the root: refused, the window stays
        form.btnSelect->click();
        form.close();
        EXPECT_TRUE(form.isVisible());
        form.RzBitBtn1->click();
    });
    // 7 is TFormDic::mrNo, the clear button's result; clearing empties both the tooltip and the
    // text.
    EXPECT_EQ(ChooseDicItem(QStringLiteral("T2"), &edit, t.dc.get()), 7);
    EXPECT_EQ(rec.lastText(), QStringLiteral("不能选择！请选择具体子项"));
    EXPECT_TRUE(edit.toolTip().isEmpty());
    EXPECT_TRUE(edit.text().isEmpty());

    reset();
    // Escape cancels and the edit keeps its earlier code and name.
    whenShown([](TFormDic &form) { pressKey(form, Qt::Key_Escape); });
    EXPECT_EQ(ChooseDicItem(QStringLiteral("T2"), &edit, t.dc.get()), TFormDic::mrCancel);
    EXPECT_EQ(edit.toolTip(), QStringLiteral("2"));
    EXPECT_EQ(edit.text(), QStringLiteral("乙类"));

    // NOROOT yields an empty tree. Both select (button 0) and clear (button 1) then return
    // mrCancel and leave the edit untouched.
    for (int button = 0; button < 2; ++button) {
        reset();
        whenShown([button](TFormDic &form) {
            EXPECT_EQ(form.model()->rowCount(), 0);
            (button == 0 ? form.btnSelect : form.RzBitBtn1)->click();
        });
        EXPECT_EQ(ChooseDicItem(QStringLiteral("NOROOT"), &edit, t.dc.get()), TFormDic::mrCancel) << button;
        EXPECT_EQ(edit.toolTip(), QStringLiteral("2"));
    }
}

TEST(ChooseDictionary, PutsTheDictionaryKeyAndItsDescriptionIntoTheEdit)
{
    PickerDb t;
    QLineEdit edit;
    whenShown([](TFormDic &form) {
        QStandardItem *root = form.model()->item(0);
        EXPECT_EQ(root->text(), QStringLiteral("数据字典选择"));
        // The code contains a quote and a backslash, so the check below shows the key reaches the
        // edit unchanged.
        QStandardItem *q = nodeByCode(root, QStringLiteral("Q'D\\X"));
        ASSERT_NE(q, nullptr);
        selectNode(form, q);
        form.dictreeDblClick();
    });
    EXPECT_EQ(ChooseDictionary(QStringLiteral("DIC"), &edit, t.dc.get()), TFormDic::mrOk);
    EXPECT_EQ(edit.toolTip(), QStringLiteral("Q'D\\X"));
    EXPECT_EQ(edit.text(), QStringLiteral("引号字典"));
}
