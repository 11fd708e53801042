#include "MessageRecorder.h"
#include "PageTestKit.h"
#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldImage.h"
#include "TFieldLineEdit.h"
#include "TFieldMemo.h"
#include "TFrameBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

using namespace pagetest;

namespace {

QList<QAbstractButton *> buttons(const Box &b)
{
    return b.box.widget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
}

QAbstractButton *button(const Box &b, const char *Caption, int Nth = 0)
{
    for (QAbstractButton *x : buttons(b))
        if (x->text() == QString::fromUtf8(Caption) && Nth-- == 0)
            return x;
    return nullptr;
}

} // namespace

// The flow of normal fields: three to a row at 10, 240, 470, rows 30 apart,
// each edit 75 pixels right of a short caption and 5 above it.
TEST(PageLayout, NormalFieldsThreeToARow)
{
    Pages pages;
    pages.add({field(1, "F1", "甲"), field(2, "F2", "乙"), field(3, "F3", "丙"), field(4, "F4", "丁"),
               field(5, "F5", "戊")});
    Box b(pages.manager);
    EXPECT_EQ(b.controls.LayoutPage(&b.box, 0, false, false, QString()), QString());
    const int lefts[] = {10, 240, 470, 10, 240};
    const int tops[] = {10, 10, 10, 40, 40};
    const char *captions[] = {"甲", "乙", "丙", "丁", "戊"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QLabel *l = b.label(QString::fromUtf8(captions[i]));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->pos(), QPoint(lefts[i], tops[i]));
        EXPECT_EQ(b.at(i + 1), QRect(lefts[i] + 75, tops[i] - 5, 120, 21));
        EXPECT_NE(qobject_cast<TFieldLineEdit *>(b.byTag(i + 1)), nullptr);
        EXPECT_TRUE(static_cast<QLineEdit *>(b.byTag(i + 1))->isReadOnly());
        EXPECT_EQ(TFieldControl::TagOf(l), 0);
    }
    // The content grows to hold the controls.
    EXPECT_GE(b.box.widget()->width(), 470 + 75 + 120);
}

// A caption wider than 75 pixels puts its edit 10 pixels right of it; when
// that edit ends less than 5 pixels before the next column, the next field
// starts 30 pixels right of the edit.
TEST(PageLayout, LongCaptionPushesItsEditAndTheNextField)
{
    Pages pages;
    pages.add({field(1, "F1", "一个很长很长很长的标题"), field(2, "F2", "乙"), field(3, "F3", "丙")});
    Box b(pages.manager);
    b.controls.LayoutPage(&b.box, 0, false, false, QString());
    QLabel *l = b.label(QStringLiteral("一个很长很长很长的标题"));
    ASSERT_NE(l, nullptr);
    const int captionRight = l->x() + l->width();
    ASSERT_GT(captionRight, 10 + 75);
    EXPECT_EQ(b.at(1).x(), captionRight + 10);
    const int lastRight = captionRight + 10 + 120;
    ASSERT_GT(lastRight + 5, 240);
    EXPECT_EQ(b.label(QStringLiteral("乙"))->x(), lastRight + 30);
    EXPECT_EQ(b.at(2).x(), lastRight + 30 + 75);
    // The third column is not pushed by the second's edit (it ends before 470 - 5)
    // or is pushed by the same rule.
    const int second = lastRight + 30 + 75 + 120;
    EXPECT_EQ(b.label(QStringLiteral("丙"))->x(), second + 5 > 470 ? second + 30 : 470);
}

// A text field starts a row of its own and pushes the next row 300 lower;
// its memo is 8 below the caption, 260 high, the box's width - 36 wide.
TEST(PageLayout, TextFieldBetweenNormalFields)
{
    Pages pages;
    pages.add({field(1, "F1", "甲"), field(2, "F2", "说明", "MediumText"), field(3, "F3", "丙")});
    Box b(pages.manager, 700);
    b.controls.LayoutPage(&b.box, 0, true, false, QString());
    QLabel *caption = b.label(QStringLiteral("说明"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->pos(), QPoint(10, 40));
    QLabel *hint = b.label(QStringLiteral("(请按Ctrl + Enter进行换行)"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->pos(), QPoint(caption->x() + caption->width() + 5, 40));
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto *memo = qobject_cast<TFieldMemo *>(b.byTag(2));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->geometry(), QRect(8, caption->y() + caption->height() + 8, 700 - 36, 260));
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(b.label(QStringLiteral("丙"))->pos(), QPoint(10, 340));
}

// Two pictures side by side at 10 and 325, the row after them 320 lower;
// each block: caption, bevel, background (-201), label, image, buttons.
TEST(PageLayout, PictureBlocksSideBySide)
{
    Pages pages;
    pages.add({picture(1, "P1", "图一"), picture(2, "P2", "图二"), field(3, "F3", "丙")}, "2");
    Box b(pages.manager, 800);
    b.controls.LayoutPage(&b.box, 0, true, false, QString());
    QLabel *c1 = b.label(QStringLiteral("图一"));
    QLabel *c2 = b.label(QStringLiteral("图二"));
    ASSERT_TRUE(c1 && c2);
    EXPECT_EQ(c1->pos(), QPoint(10, 10));
    EXPECT_EQ(c2->pos(), QPoint(325, 10));
    const int h = c1->height();
    EXPECT_EQ(b.at(1), QRect(10, 10 + h + 8, 298, 238));
    EXPECT_EQ(b.at(2), QRect(325, 10 + h + 8, 298, 238));
    ASSERT_NE(qobject_cast<TFieldImage *>(b.byTag(1)), nullptr);
    EXPECT_EQ(b.at(TPersonPageControls::BackgroundTag), QRect(9, 10 + h + 7, 300, 260));
    QAbstractButton *load = button(b, "加载", 1);
    QAbstractButton *clear = button(b, "清空", 1);
    ASSERT_TRUE(load && clear);
    EXPECT_EQ(load->geometry(), QRect(327, 10 + h + 8 + 238 + 22, 45, 21));
    EXPECT_EQ(clear->geometry(), QRect(327 + 45 + 5, 10 + h + 8 + 238 + 22, 45, 21));
    EXPECT_EQ(load->property("Hint").toString(), QStringLiteral("2"));
    EXPECT_EQ(b.label(QStringLiteral("丙"))->pos(), QPoint(10, 330));
}

// On the basic page the photo block sits at 690 wherever the field is, and
// the flow goes on as if it were absent; its buttons only when editable.
TEST(PageLayout, PhotoBlockOutsideTheFlow)
{
    for (bool editable : {false, true}) {
        SCOPED_TRACE(editable);
        Pages pages;
        pages.add({field(1, "F1", "甲"), picture(9, "P9", "照片"), field(2, "F2", "乙"), field(3, "F3", "丙")},
                  "1", "2");
        Box b(pages.manager);
        b.controls.LayoutPage(&b.box, 0, editable, false, QString());
        EXPECT_EQ(b.at(9), QRect(690, 10, 97, 137));
        EXPECT_EQ(b.at(TPersonPageControls::BackgroundTag), QRect(689, 9, 99, 160));
        QLabel *mark = b.label(QStringLiteral("    照片"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->pos(), QPoint(702, 169 - 16));
        EXPECT_EQ(b.label(QStringLiteral("乙"))->pos(), QPoint(240, 10));
        EXPECT_EQ(b.label(QStringLiteral("丙"))->pos(), QPoint(470, 10));
        if (editable) {
            ASSERT_NE(button(b, "加载"), nullptr);
            EXPECT_EQ(button(b, "加载")->geometry(), QRect(691, 169, 45, 21));
            EXPECT_EQ(button(b, "清空")->geometry(), QRect(741, 169, 45, 21));
            EXPECT_EQ(button(b, "加载")->focusPolicy(), Qt::NoFocus);
        } else {
            EXPECT_TRUE(buttons(b).isEmpty());
        }
    }
}

// A box laid out before it has its size, as the person editor's tabs are,
// gives its memo the width - 36 of the size it gets afterwards, not of its
// size at the layout.
TEST(PageLayout, MemoFollowsTheBoxSizedAfterTheLayout)
{
    Pages pages;
    pages.add({field(1, "F1", "甲"), field(2, "F2", "备注", "mediumtext")});
    TPersonPageControls controls;
    controls.Manager = &pages.manager;
    QScrollArea box; // Qt's default size, as before the frame's layout places it
    controls.LayoutPage(&box, 0, false, false, QString());
    box.resize(820, 220);
    box.show();
    QApplication::processEvents();
    auto *memo = qobject_cast<TFieldMemo *>(TPersonPageControls::ControlByTag(&box, 2));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->width(), 820 - 36);
    EXPECT_GE(box.widget()->width(), memo->x() + memo->width());
    box.resize(900, 220);
    QApplication::processEvents();
    EXPECT_EQ(memo->width(), 900 - 36);
}

// An ID number field (its input-format rule 13) gets an edit in which 18
// characters show whole in the edit's own font, read-only and editable; the
// other edits keep their 120 pixels and the flow its places.
TEST(PageLayout, IdNumberEditShowsEighteenCharacters)
{
    for (bool editable : {false, true}) {
        SCOPED_TRACE(editable);
        Pages pages;
        TQvPersonField *id = field(2, "A0105", "公民身份号码");
        id->checkType = QStringLiteral("13");
        pages.add({field(1, "A0101", "姓名"), id, field(3, "A0107", "学历")});
        Box b(pages.manager);
        b.controls.LayoutPage(&b.box, 0, editable, false, QString());
        auto *edit = qobject_cast<QLineEdit *>(b.byTag(2));
        ASSERT_NE(edit, nullptr);
        // The text rectangle the edit paints into.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect text = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
        const int room = text.width() - 2 * 2;
        EXPECT_GE(room, QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("11010519900101001X")));
        EXPECT_GE(room, QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("888888888888888888")));
        EXPECT_EQ(b.at(1).width(), 120);
        EXPECT_EQ(b.at(3).width(), 120);
        EXPECT_EQ(b.label(QStringLiteral("公民身份号码"))->x(), 240);
        EXPECT_EQ(b.label(QStringLiteral("学历"))->x(), 470);
    }
}

// On the basic page the memo spans the page but stays clear of the photo
// block (with its buttons when editable) wherever the photo field is; a memo
// below the block spans the whole width again.
TEST(PageLayout, MemoStaysClearOfThePhotoBlock)
{
    struct Case
    {
        int normalsBefore;
        bool editable;
        bool photoFirst;
        bool besideTheBlock;
    };
    const Case cases[] = {{9, true, false, true}, {9, false, true, true}, {0, true, true, true},
                          {18, true, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.normalsBefore << " " << c.editable << " " << c.photoFirst);
        Pages pages;
        TQvPersonPage *p = pages.add({}, "1", "2");
        auto add = [&](TQvPersonField *f) {
            p->Fields << f;
            if (!p->FindTable(f->tableID)) {
                auto *t = new TQvPersonTable;
                t->tableID = f->tableID;
                p->Tables << t;
            }
        };
        if (c.photoFirst)
            add(picture(90, "A0199", "照片"));
        for (int i = 0; i < c.normalsBefore; ++i)
            add(field(i + 1, "F", "项"));
        add(field(80, "A0180", "备注", "mediumtext"));
        if (!c.photoFirst)
            add(picture(90, "A0199", "照片"));
        Box b(pages.manager);
        b.controls.LayoutPage(&b.box, 0, c.editable, false, QString());

        QRect block;
        for (QWidget *w : b.box.widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->x() >= 689 && w->y() < 200)
                block |= w->geometry();
        ASSERT_EQ(block.left(), 689);
        EXPECT_EQ(block.bottom() + 1 >= 169 + 21, c.editable);
        const QRect memo = b.at(80);
        ASSERT_TRUE(memo.isValid());
        EXPECT_EQ(memo.x(), 8);
        EXPECT_FALSE(memo.intersects(block));
        if (c.besideTheBlock) {
            EXPECT_EQ(memo.right() + 1, 689 - 10);
        } else {
            EXPECT_GT(memo.top(), block.bottom());
            EXPECT_EQ(memo.width(), 811 - 36);
        }
    }
}

// Shown-only fields are left out of an editable layout only; required marks,
// date and dictionary edits appear only when editable; FVisible hides the
// caption and a dictionary edit, not the others.
TEST(PageLayout, EditableLayoutControlsAndMarks)
{
    Pages pages;
    TQvPersonField *shown = field(1, "F1", "只读");
    shown->saveflag = QStringLiteral("0");
    TQvPersonField *date = field(2, "F2", "日期", "DateTime");
    date->saveRequired = QStringLiteral("1");
    TQvPersonField *dic = field(3, "F3", "性别");
    dic->dicID = QStringLiteral("XB");
    dic->FVisible = QStringLiteral("0");
    TQvPersonField *plain = field(4, "F4", "隐藏");
    plain->FVisible = QStringLiteral("0");
    pages.add({shown, date, dic, plain});

    Box ro(pages.manager);
    ro.controls.LayoutPage(&ro.box, 0, false, false, QString());
    EXPECT_NE(ro.byTag(1), nullptr);
    EXPECT_NE(qobject_cast<TFieldLineEdit *>(ro.byTag(2)), nullptr);
    EXPECT_NE(qobject_cast<TFieldLineEdit *>(ro.byTag(3)), nullptr);
    EXPECT_EQ(ro.label(QStringLiteral("*")), nullptr);

    Box ed(pages.manager);
    ed.box.show();
    ed.controls.LayoutPage(&ed.box, 0, true, false, QString());
    EXPECT_EQ(ed.byTag(1), nullptr);
    EXPECT_EQ(ed.label(QStringLiteral("只读")), nullptr);
    auto *dateEdit = qobject_cast<TFieldDateEdit *>(ed.byTag(2));
    ASSERT_NE(dateEdit, nullptr);
    EXPECT_EQ(dateEdit->geometry(), QRect(85, 5, 120, 21)); // the first field placed
    EXPECT_EQ(dateEdit->TodayButton->text(), QStringLiteral("今天"));
    EXPECT_EQ(dateEdit->ClearButton->text(), QStringLiteral("清空"));
    QLabel *star = ed.label(QStringLiteral("*"));
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->pos(), QPoint(85 + 120 + 6, 5 + 5));
    EXPECT_EQ(star->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto *dicEdit = qobject_cast<TFieldDicEdit *>(ed.byTag(3));
    ASSERT_NE(dicEdit, nullptr);
    EXPECT_TRUE(dicEdit->isReadOnly());
    EXPECT_EQ(dicEdit->DicID(), QStringLiteral("XB"));
    EXPECT_FALSE(dicEdit->isVisible());
    EXPECT_FALSE(ed.label(QStringLiteral("性别"))->isVisible());
    EXPECT_FALSE(ed.label(QStringLiteral("隐藏"))->isVisible());
    EXPECT_TRUE(ed.byTag(4)->isVisible());
    EXPECT_FALSE(static_cast<QLineEdit *>(ed.byTag(4))->isReadOnly());
}

// Defaults of a new record: a date D days after 1899-12-30, a dictionary
// edit the code in its hint, a plain edit the value; an empty default
// leaves the control empty.
TEST(PageLayout, FillDefaults)
{
    Pages pages;
    TQvPersonField *d1 = field(1, "F1", "日期", "datetime");
    d1->defaultValue = QStringLiteral("40000");
    TQvPersonField *d2 = field(2, "F2", "日期二", "datetime");
    TQvPersonField *text = field(3, "F3", "文本");
    text->defaultValue = QStringLiteral("默认");
    TQvPersonField *dic = field(4, "F4", "性别");
    dic->dicID = QStringLiteral("XB");
    dic->defaultValue = QStringLiteral("1");
    pages.add({d1, d2, text, dic});
    Box b(pages.manager);
    b.controls.LayoutPage(&b.box, 0, true, true, QStringLiteral("1"));
    EXPECT_EQ(static_cast<TFieldDateEdit *>(b.byTag(1))->date(), QDate(2009, 7, 6));
    EXPECT_EQ(static_cast<TFieldDateEdit *>(b.byTag(2))->text(), QString());
    EXPECT_FALSE(static_cast<TFieldDateEdit *>(b.byTag(2))->DateValue().isValid());
    EXPECT_EQ(static_cast<QLineEdit *>(b.byTag(3))->text(), QStringLiteral("默认"));
    EXPECT_EQ(TFieldControl::Of(b.byTag(4))->Text(), QStringLiteral("1")); // the code the save reads

    // Without defaults nothing is put in.
    Box plain(pages.manager);
    EXPECT_EQ(plain.controls.LayoutPage(&plain.box, 0, true, false, QStringLiteral("1")), QStringLiteral("a01"));
    EXPECT_EQ(static_cast<TFieldDateEdit *>(plain.byTag(1))->text(), QString());
}

// Values of the loaded row: read-only shows the dictionary text and hides a
// zero date; editable puts code and text, the date and a decimal in its
// shortest form.
TEST(PageValues, ReadOnlyAndEditable)
{
    Pages pages;
    TQvPersonField *dic = field(1, "A0102", "性别");
    dic->dicID = QStringLiteral("XB");
    TQvPersonField *zero = field(2, "A0103", "出生日期", "datetime");
    TQvPersonField *day = field(3, "A0106", "工作时间", "datetime");
    TQvPersonField *pay = field(4, "A0111", "金额", "decimal");
    TQvPersonField *memo = field(5, "A0110", "备注", "mediumtext");
    pages.add({dic, zero, day, pay, memo});
    const QStringList columns = {QStringLiteral("A0102"), QStringLiteral("A0102_DIC"), QStringLiteral("A0103"),
                                 QStringLiteral("A0106"), QStringLiteral("A0111"), QStringLiteral("A0110")};
    pages.setRow(0, "a01", columns,
                 {QStringLiteral("1"), QStringLiteral("男"), QStringLiteral("1899-12-30"),
                  QStringLiteral("1990-05-01 08:30:00"), QStringLiteral("3.50"), QStringLiteral("一\n二")});

    Box ro(pages.manager);
    ro.controls.LayoutPage(&ro.box, 0, false, false, QString());
    ro.controls.SetPageValues(&ro.box, 0, 0, false);
    EXPECT_EQ(static_cast<QLineEdit *>(ro.byTag(1))->text(), QStringLiteral("男"));
    EXPECT_EQ(static_cast<QLineEdit *>(ro.byTag(2))->text(), QString());
    EXPECT_EQ(static_cast<QLineEdit *>(ro.byTag(3))->text(), QStringLiteral("1990-05-01 08:30:00"));
    EXPECT_EQ(static_cast<QLineEdit *>(ro.byTag(4))->text(), QStringLiteral("3.50"));
    EXPECT_EQ(static_cast<TFieldMemo *>(ro.byTag(5))->toPlainText(), QStringLiteral("一\n二"));
    EXPECT_TRUE(static_cast<TFieldMemo *>(ro.byTag(5))->isReadOnly());

    Box ed(pages.manager);
    ed.controls.LayoutPage(&ed.box, 0, true, false, QString());
    ed.controls.SetPageValues(&ed.box, 0, 0, true);
    EXPECT_EQ(static_cast<TFieldDicEdit *>(ed.byTag(1))->text(), QStringLiteral("男"));
    EXPECT_EQ(TFieldControl::Of(ed.byTag(1))->Text(), QStringLiteral("1"));
    EXPECT_FALSE(static_cast<TFieldDateEdit *>(ed.byTag(2))->DateValue().isValid());
    EXPECT_EQ(static_cast<TFieldDateEdit *>(ed.byTag(3))->date(), QDate(1990, 5, 1));
    EXPECT_EQ(static_cast<QLineEdit *>(ed.byTag(4))->text(), QStringLiteral("3.5"));
    EXPECT_EQ(TFieldControl::Of(ed.byTag(5))->Text(), QStringLiteral("一\n二"));

    // A row index past the loaded rows puts empty values in.
    ed.controls.SetPageValues(&ed.box, 0, 3, true);
    EXPECT_EQ(static_cast<QLineEdit *>(ed.byTag(4))->text(), QString());
}

// Emptying the tabs leaves nothing of the person shown: edits, memos,
// dictionary codes, dates and pictures; computed fields are not run meanwhile.
TEST(PageValues, ClearPageControlsEmptiesEveryKind)
{
    Pages pages;
    TQvPersonField *a = field(1, "A", "甲", "decimal");
    TQvPersonField *sum = field(2, "S", "和", "decimal");
    sum->Calculate = QStringLiteral("[A]+1");
    TQvPersonField *memo = field(3, "M", "备注", "mediumtext");
    pages.add({a, sum, memo, picture(4, "P", "图")}, "2");
    Box b(pages.manager);
    b.controls.TabBoxes = {&b.box};
    b.controls.LayoutPage(&b.box, 0, false, false, QString());
    static_cast<QLineEdit *>(b.byTag(1))->setText(QStringLiteral("5"));
    EXPECT_EQ(static_cast<QLineEdit *>(b.byTag(2))->text(), QStringLiteral("6"));
    static_cast<TFieldMemo *>(b.byTag(3))->setPlainText(QStringLiteral("旧的"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    ASSERT_TRUE(static_cast<TFieldImage *>(b.byTag(4))->ShowStored(png));
    static_cast<QLineEdit *>(b.byTag(2))->setText(QStringLiteral("9"));

    b.controls.ClearPageControls();
    EXPECT_EQ(static_cast<QLineEdit *>(b.byTag(1))->text(), QString());
    EXPECT_EQ(static_cast<QLineEdit *>(b.byTag(2))->text(), QString()); // emptied, not recomputed
    EXPECT_EQ(static_cast<TFieldMemo *>(b.byTag(3))->toPlainText(), QString());
    EXPECT_FALSE(static_cast<TFieldImage *>(b.byTag(4))->HasPicture());
    EXPECT_TRUE(b.controls.ChangeHandlersOn());
}

// Enter moves on through the frame's key handler, in the record dialog as
// on the frame; Ctrl+Enter breaks a memo's line.
TEST(PageLayout, EnterMovesOnCtrlEnterBreaksTheLine)
{
    Pages pages;
    pages.add({field(1, "F1", "甲"), field(2, "F2", "备注", "mediumtext"), field(3, "F3", "丙")});
    TFrameBase frame;
    QWidget dialog;
    QScrollArea *box = new QScrollArea(&dialog);
    box->resize(700, 400);
    TPersonPageControls controls;
    controls.Manager = &pages.manager;
    controls.KeyFrame = &frame;
    controls.LayoutPage(box, 0, true, false, QString());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QWidget *first = TPersonPageControls::ControlByTag(box, 1);
    auto *memo = static_cast<TFieldMemo *>(TPersonPageControls::ControlByTag(box, 2));
    first->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(first, &enter);
    EXPECT_EQ(QApplication::focusWidget(), memo);
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\n"));
    QApplication::sendEvent(memo, &ctrlEnter);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n"));
    EXPECT_EQ(QApplication::focusWidget(), memo);
    QApplication::sendEvent(memo, &enter);
    EXPECT_EQ(QApplication::focusWidget(), TPersonPageControls::ControlByTag(box, 3));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n"));
}

// A stored picture value that is no hexadecimal text shows an empty image
// and one error message; the process goes on.
TEST(PageValues, PictureValueThatIsNoHex)
{
    qvtest::MessageRecorder rec;
    Pages pages;
    pages.add({field(1, "F1", "甲"), picture(2, "P1", "图")}, "2");
    pages.setRow(0, "a01", {QStringLiteral("F1"), QStringLiteral("P1")}, {QStringLiteral("x"), QStringLiteral("FFZZ")});
    Box b(pages.manager);
    b.controls.LayoutPage(&b.box, 0, false, false, QString());
    b.controls.SetPageValues(&b.box, 0, 0, false);
    auto *image = qobject_cast<TFieldImage *>(b.byTag(2));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->HasPicture());
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.at(0).kind, 1);
    EXPECT_EQ(static_cast<QLineEdit *>(b.byTag(1))->text(), QStringLiteral("x"));
}
