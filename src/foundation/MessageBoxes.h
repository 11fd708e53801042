#pragma once

#include <QString>

#include <functional>

// Two plain message boxes owned by the active window, caption "提示".
void ShowInfoBox(const QString &Text);
void ShowErrorBox(const QString &Text);

// Takes the place of both boxes while set (tests record the texts); error is
// true for ShowErrorBox. Returns the hook it replaced; an empty hook brings
// the boxes back.
using MessageBoxHook = std::function<void(bool error, const QString &text)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
