/*
 * Routes program messages either to the installed debug hook or to modal boxes. ShowMessage
 * chooses the path, DebugMemoText builds the debug text, and ShowBox picks the icon and buttons
 * from Kind. The debug hook is a single global that SetDebugMessageHook swaps.
 */
#include "TMessageBoxSink.h"

#include "HiddenText.h"
#include "MessageBoxes.h"
#include "QvHiddenTexts.h"
#include "TSysVar.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Null until a hook is set, so debug mode falls back to boxes.
TDebugMessageHook g_debugHook = nullptr;

// "系统提示" in the hidden form, made under the program's key text when it is built.
const char kHiddenCaption[] = QV_HIDDEN_MESSAGE_CAPTION;

} // namespace

TDebugMessageHook SetDebugMessageHook(TDebugMessageHook hook)
{
    // The previous hook is returned so the caller can restore it.
    TDebugMessageHook old = g_debugHook;
    g_debugHook = hook;
    return old;
}

TDebugMessageHook DebugMessageHook()
{
    return g_debugHook;
}

QString TMessageBoxSink::DebugMemoText(const QString &Text, const QString &ExtraText)
{
    return Text + QStringLiteral("\r\n\r\n") + QString::fromUtf8("附加信息：")
           + (ExtraText.isEmpty() ? QString::fromUtf8("无") : ExtraText);
}

QString TMessageBoxSink::MessageCaption()
{
    // The caption is deciphered again for every box; no plain copy is kept.
    return DecryptText(QString::fromLatin1(kHiddenCaption));
}

bool TMessageBoxSink::ShowMessage(const QString &Text, int Kind, const QString &ExtraText)
{
    // A question (Kind 3) always reaches a box so its Yes/No answer can be returned; the
    // debug-window path returns false.
    if (SysVar.IsDebugMode() && Kind != 3 && g_debugHook) {
        ShowDebugWindow(DebugMemoText(Text, ExtraText));
        return false;
    }
    return ShowBox(Text, Kind, MessageCaption());
}

void TMessageBoxSink::ShowDebugWindow(const QString &MemoText)
{
    if (g_debugHook)
        g_debugHook(MemoText);
}

bool TMessageBoxSink::ShowBox(const QString &Text, int Kind, const QString &Caption)
{
    // The active window may be null when none has focus.
    QWidget *owner = QApplication::activeWindow();
    switch (Kind) {
    case 1:
        ShowMessageBox(owner, QMessageBox::Critical, Caption, Text);
        return false;
    case 3:
        // No is the default button, so pressing Enter answers false.
        return ShowMessageBox(owner, QMessageBox::Question, Caption, Text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
               == QMessageBox::Yes;
    default:
        ShowMessageBox(owner, QMessageBox::Information, Caption, Text);
        return false;
    }
}
