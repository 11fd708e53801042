#pragma once

#include <QString>

// Two plain message boxes owned by the active window, caption "提示".
void ShowInfoBox(const QString &Text);
void ShowErrorBox(const QString &Text);
