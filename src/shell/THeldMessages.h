#pragma once

#include "MessageBoxes.h"
#include "MessageRoutine.h"

#include <QList>
#include <QString>

// Holds what is said while it is not yet known whether it may be shown: the
// messages of the message routine and the plain message boxes wait, in their
// order, until Show (or are forgotten by Drop). A question needs its answer
// at once: it goes through, or, where nothing may be shown yet, is answered
// No and remembered (QuestionRefused), so that the work that asked can be
// done again once the question may be asked.
class THeldMessages : public TMessageSink
{
public:
    enum class Questions { PassOn, Refuse };

    explicit THeldMessages(Questions Mode = Questions::PassOn) : m_mode(Mode) {}
    ~THeldMessages() override { Release(); }
    THeldMessages(const THeldMessages &) = delete;
    THeldMessages &operator=(const THeldMessages &) = delete;

    // From now on, until Release.
    void Hold();
    // What was shown before comes back; what was held stays held.
    void Release();
    // Released, and the held messages and boxes shown in their order.
    void Show();
    // Released, and everything held forgotten (a refused question too).
    void Drop();

    bool QuestionRefused() const { return m_questionRefused; }
    bool IsEmpty() const { return m_held.isEmpty(); }

    bool ShowMessage(const QString &Text, int Kind, const QString &ExtraText) override;

private:
    struct Held
    {
        enum Source { Message, InfoBox, ErrorBox };
        Source From = Message;
        QString Text;
        int Kind = 0;
        QString Extra;
    };
    Questions m_mode;
    TMessageSink *m_previous = nullptr;
    MessageBoxHook m_previousBoxes;
    bool m_holding = false;
    bool m_questionRefused = false;
    QList<Held> m_held;
};
