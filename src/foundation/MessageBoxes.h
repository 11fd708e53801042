#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Every message box of the program: modal, owned by Owner, wide enough that
// the title bar shows the whole caption beside its icon and buttons (a short
// text would otherwise make a box whose caption the window manager cuts).
// Returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget *Owner, QMessageBox::Icon Icon, const QString &Caption,
                                           const QString &Text,
                                           QMessageBox::StandardButtons Buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton Default = QMessageBox::NoButton);
// Makes Box at least CaptionWidth(its caption) wide.
void FitBoxToCaption(QMessageBox &Box);
// The width a box needs for its caption: the caption in the title font and room
// for the title bar's icon and buttons.
int CaptionWidth(const QString &Caption);

// Two plain message boxes owned by the active window, caption "提示".
void ShowInfoBox(const QString &Text);
void ShowErrorBox(const QString &Text);

// Takes the place of both boxes while set (tests record the texts); error is
// true for ShowErrorBox. Returns the hook it replaced; an empty hook brings
// the boxes back.
using MessageBoxHook = std::function<void(bool error, const QString &text)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
