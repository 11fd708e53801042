#pragma once

#include <QString>

// The program's message routine. Everything below the windows reports through
// ShowMsg; what the operator sees (a message box, the debug message window, or
// a test's recorder) is decided by the installed sink.
//   Kind 1: error; 2: information; 3: yes/no question (true on Yes); other: information.
class TMessageSink
{
public:
    virtual ~TMessageSink() = default;
    virtual bool ShowMessage(const QString &Text, int Kind, const QString &ExtraText) = 0;
};

// Installs the sink used by ShowMsg (not owned) and returns the previous one.
// With no sink installed, messages go to the log and questions answer No.
TMessageSink *SetMessageSink(TMessageSink *sink);
TMessageSink *CurrentMessageSink();

bool ShowMsg(const QString &Text, int Kind, const QString &ExtraText = QString());
