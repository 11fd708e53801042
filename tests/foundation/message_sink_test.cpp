/*
 * Tests how ShowMsg reaches the installed message sink. A BoxRecorder, installed with
 * SetMessageSink, replaces the real boxes with a record, and a hook set with SetDebugMessageHook
 * collects what goes to the debug window. SysVar.VersionType chooses which of the two routes a
 * message takes. The second test runs the real TMessageBoxSink boxes, closes each one from a
 * zero-delay timer and checks its width against the caption. Both tests put back what they changed
 * at the end.
 */
#include "MessageBoxes.h"
#include "MessageRoutine.h"
#include "TMessageBoxSink.h"
#include "TSysVar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Collects every text the debug hook receives, in order.
QStringList g_debugWindow;
void recordDebugWindow(const QString &memo) { g_debugWindow.append(memo); }

// The program's sink with the boxes replaced by a record of what they would show.
class BoxRecorder : public TMessageBoxSink
{
public:
    struct Box { QString text; int kind; QString caption; };
    QList<Box> boxes;
    // The answer given to questions.
    bool yes = true;

protected:
    // Only a question (kind 3) can answer true, and only while yes is set; every other kind
    // returns false.
    bool ShowBox(const QString &Text, int Kind, const QString &Caption) override
    {
        boxes.append({Text, Kind, Caption});
        return Kind == 3 && yes;
    }
};

} // namespace

TEST(MessageBoxSink, DebugModeRoutesAllButQuestionsToTheDebugWindow)
{
    const QString savedVersion = SysVar.VersionType;
    BoxRecorder sink;
    // The previous sink and hook are kept so the end of the test can put them back.
    TMessageSink *previous = SetMessageSink(&sink);
    TDebugMessageHook previousHook = SetDebugMessageHook(recordDebugWindow);
    g_debugWindow.clear();

    const QString saved = QString::fromUtf8("\xE4\xBF\x9D\xE5\xAD\x98\xE5\xAE\x8C\xE6\x88\x90!"); // 保存完成!
    // VersionType "0" is the debug mode: every message except a question goes to the debug hook
    // and shows no box.
    SysVar.VersionType = QStringLiteral("0");
    EXPECT_FALSE(ShowMsg(saved, 2));
    EXPECT_FALSE(ShowMsg(QStringLiteral("bad"), 1, QStringLiteral("detail")));
    ASSERT_EQ(g_debugWindow.size(), 2);
    // The hook text is the message, a blank line, a fixed label, then the detail, or a fixed word
    // where no detail was given.
    EXPECT_EQ(g_debugWindow[0], saved + QString::fromUtf8("\r\n\r\n\xE9\x99\x84\xE5\x8A\xA0\xE4\xBF\xA1\xE6\x81\xAF\xEF\xBC\x9A\xE6\x97\xA0"));
    EXPECT_EQ(g_debugWindow[1], QString::fromUtf8("bad\r\n\r\n\xE9\x99\x84\xE5\x8A\xA0\xE4\xBF\xA1\xE6\x81\xAF\xEF\xBC\x9A" "detail"));
    // A question always shows the box, also in debug mode, and returns its answer.
    EXPECT_TRUE(ShowMsg(QStringLiteral("sure?"), 3));
    sink.yes = false;
    EXPECT_FALSE(ShowMsg(QStringLiteral("sure?"), 3));
    // Only the two questions reached the sink.
    ASSERT_EQ(sink.boxes.size(), 2);
    EXPECT_EQ(sink.boxes[0].kind, 3);

    // Ordinary operation: boxes for every kind under the deciphered caption.
    SysVar.VersionType = QStringLiteral("1");
    sink.boxes.clear();
    sink.yes = true;
    // In ordinary mode the box shows only the text, without the detail, as boxes[0].text shows.
    EXPECT_FALSE(ShowMsg(QStringLiteral("e"), 1, QStringLiteral("not shown")));
    EXPECT_FALSE(ShowMsg(QStringLiteral("i"), 2));
    EXPECT_TRUE(ShowMsg(QStringLiteral("q"), 3));
    // An unknown kind such as 9 still gets a box and answers false.
    EXPECT_FALSE(ShowMsg(QStringLiteral("o"), 9));
    ASSERT_EQ(sink.boxes.size(), 4);
    EXPECT_EQ(sink.boxes[0].text, QStringLiteral("e"));
    for (const auto &b : sink.boxes)
        EXPECT_EQ(b.caption, TMessageBoxSink::MessageCaption());
    // Nothing new went to the debug window in ordinary mode.
    EXPECT_EQ(g_debugWindow.size(), 2);

    SetDebugMessageHook(previousHook);
    SetMessageSink(previous);
    SysVar.VersionType = savedVersion;
}

// The real boxes of the program's sink: however short the text, the box is wide enough
// for its whole caption beside the title bar's icon and buttons; the answer still counts.
TEST(MessageBoxSink, ABoxIsAtLeastAsWideAsItsCaption)
{
    // The whole SysVar is copied so every change is undone at the end.
    const TSysVar saved = SysVar;
    SysVar.VersionType = QStringLiteral("1");
    const QString caption = TMessageBoxSink::MessageCaption();
    ASSERT_FALSE(caption.isEmpty());
    // The caption's width in the title-bar font of an MDI subwindow; the box must be at least this
    // plus 100 pixels, which leaves room for the icon and buttons.
    const int needed = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption);
    struct Case
    {
        int kind;
        QString text;
        QMessageBox::StandardButton press;
        bool answer;
    };
    // The texts are very short, so only the caption can set the width; the two questions check
    // both answers.
    for (const Case &c : {Case{2, QStringLiteral("…"), QMessageBox::Ok, false},
                          Case{1, QStringLiteral("错"), QMessageBox::Ok, false},
                          Case{3, QStringLiteral("删?"), QMessageBox::Yes, true},
                          Case{3, QStringLiteral("删?"), QMessageBox::No, false}}) {
        SCOPED_TRACE(c.kind);
        int width = 0;
        QString title;
        // The zero-delay timer fires inside the modal box's event loop. It reads the box's width
        // and title, then clicks the chosen button, which ends ShowMessage.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A failed ASSERT here leaves only the lambda; width then stays 0 and the checks after
            // it fail.
            ASSERT_TRUE(box);
            width = box->width();
            title = box->windowTitle();
            box->button(c.press)->click();
        });
        TMessageBoxSink sink;
        // ShowMessage returns true only for Yes to a question.
        EXPECT_EQ(sink.ShowMessage(c.text, c.kind, QString()), c.answer);
        EXPECT_EQ(title, caption);
        // CaptionWidth is the width the program itself requires for a caption.
        EXPECT_GE(width, CaptionWidth(caption));
        EXPECT_GE(width, needed + 100);
    }
    // The plain boxes too.
    int width = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    // ShowInfoBox uses its own caption, so its box is measured against that text.
    ShowInfoBox(QStringLiteral("好"));
    EXPECT_GE(width, CaptionWidth(QStringLiteral("提示")));
    SysVar = saved;
}
