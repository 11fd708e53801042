#pragma once

#include "MessageRoutine.h"

#include <QList>
#include <QString>

namespace qvtest {

// Installed for the lifetime of a test: records every message and answers
// questions from a script (answers run out → No).
class MessageRecorder : public TMessageSink
{
public:
    struct Message
    {
        QString text;
        int kind = 0;
        QString extra;
    };

    MessageRecorder() : m_previous(SetMessageSink(this)) {}
    ~MessageRecorder() override { SetMessageSink(m_previous); }

    bool ShowMessage(const QString &Text, int Kind, const QString &ExtraText) override
    {
        messages.append({Text, Kind, ExtraText});
        if (Kind != 3)
            return false;
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear() { messages.clear(); }

    QList<Message> messages;
    QList<bool> answers;

private:
    TMessageSink *m_previous;
};

} // namespace qvtest
