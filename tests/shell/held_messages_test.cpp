/*
 * Checks that THeldMessages, while holding, keeps back both ShowMsg messages and the info and
 * error boxes, shows them only when Show is called, and throws them away on Drop. Outside captures
 * both channels: a MessageRecorder for ShowMsg, and a box hook it installs on construction and
 * puts back on destruction. A question (kind 3) is either passed straight through while holding,
 * or, with Questions::Refuse, answered No without being shown and remembered by QuestionRefused
 * until Drop.
 */
#include "MessageBoxes.h"
#include "MessageRecorder.h"
#include "THeldMessages.h"

#include <gtest/gtest.h>

namespace {

// What reaches the operator: the recorder's messages and the plain boxes, in order.
struct Outside
{
    qvtest::MessageRecorder rec;
    QStringList seen;
    // The hook in place before construction, restored by the destructor so that later tests keep
    // the earlier box behaviour.
    MessageBoxHook old;
    Outside()
    {
        // The prefix tells the two box kinds apart, e.g. ShowErrorBox("c") is recorded as "error
        // box c".
        old = SetMessageBoxHook([this](bool Error, const QString &Text) {
            seen << (Error ? QStringLiteral("error box ") : QStringLiteral("box ")) + Text;
        });
    }
    ~Outside() { SetMessageBoxHook(old); }
    // Recorder messages come first, as "kind text", then all boxes; the two channels are never
    // interleaved, so a test can check only each channel's own order.
    QStringList all() const
    {
        QStringList out;
        for (const auto &m : rec.messages)
            out << QString::number(m.kind) + u' ' + m.text;
        return out + seen;
    }
};

} // namespace

TEST(HeldMessages, MessagesAndBoxesWaitAndComeInTheirOrder)
{
    Outside o;
    THeldMessages held;
    held.Hold();
    ShowMsg(QStringLiteral("a"), 1);
    ShowInfoBox(QStringLiteral("b"));
    ShowErrorBox(QStringLiteral("c"));
    ShowMsg(QStringLiteral("d"), 2);
    held.Release();
    // Release alone shows nothing: the held items stay queued until Show.
    EXPECT_TRUE(o.all().isEmpty());
    ShowMsg(QStringLiteral("outside"), 2); // released: shown at once
    EXPECT_EQ(o.all(), QStringList{QStringLiteral("2 outside")});
    // Clearing the recorder leaves only Show's output to compare; seen is still empty at this
    // point.
    o.rec.clear();
    held.Show();
    // The message routine's and the boxes' own orders are each kept.
    EXPECT_EQ(o.all(), (QStringList{QStringLiteral("1 a"), QStringLiteral("2 d"), QStringLiteral("box b"),
                                    QStringLiteral("error box c")}));
    // Show empties the queue.
    EXPECT_TRUE(held.IsEmpty());

    o.rec.clear();
    o.seen.clear();
    held.Hold();
    ShowMsg(QStringLiteral("forgotten"), 1);
    ShowErrorBox(QStringLiteral("forgotten"));
    // Drop discards the queue, so the Show that follows has nothing to show.
    held.Drop();
    held.Show();
    EXPECT_TRUE(o.all().isEmpty());
}

TEST(HeldMessages, AQuestionGoesThroughOrIsRefusedWithoutABox)
{
    Outside o;
    // The recorder's prepared answer: the question, when asked, is answered Yes.
    o.rec.answers = {true};
    THeldMessages passOn;
    passOn.Hold();
    // In the default mode a question is not held: it reaches the recorder at once and its answer
    // is returned.
    EXPECT_TRUE(ShowMsg(QStringLiteral("ask"), 3));
    passOn.Release();
    EXPECT_EQ(o.all(), QStringList{QStringLiteral("3 ask")});
    EXPECT_FALSE(passOn.QuestionRefused());

    o.rec.clear();
    o.rec.answers = {true};
    THeldMessages refuse(THeldMessages::Questions::Refuse);
    refuse.Hold();
    EXPECT_FALSE(ShowMsg(QStringLiteral("ask"), 3)); // answered No, not asked
    refuse.Release();
    EXPECT_TRUE(o.all().isEmpty());
    EXPECT_TRUE(refuse.QuestionRefused());
    refuse.Drop();
    // Drop also clears the refused flag.
    EXPECT_FALSE(refuse.QuestionRefused());
}
