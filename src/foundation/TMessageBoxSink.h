#pragma once

#include "MessageRoutine.h"

#include <QString>

// Shows the debug message window with the composed memo text, modally. The
// debug window installs it; until then debug-mode messages go to the boxes.
using TDebugMessageHook = void (*)(const QString &MemoText);
TDebugMessageHook SetDebugMessageHook(TDebugMessageHook hook);
TDebugMessageHook DebugMessageHook();

// The program's message sink. In debug mode every message but a question goes
// to the debug message window as Text, an empty line and "附加信息：" with the
// extra text (or "无"); otherwise, and for every question, a message box owned
// by the active window shows Text under the program's message caption.
class TMessageBoxSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int Kind, const QString &ExtraText) override;

    // The memo text of the debug message window.
    static QString DebugMemoText(const QString &Text, const QString &ExtraText);
    // The caption of the boxes, kept hidden and deciphered for each box.
    static QString MessageCaption();

protected:
    // Kind 1 error icon, 3 Yes/No question (true on Yes), other information.
    virtual bool ShowBox(const QString &Text, int Kind, const QString &Caption);
    virtual void ShowDebugWindow(const QString &MemoText);
};
