/*
 * Shows the program's message boxes. ShowMessageBox builds a modal box, widens it with a spacer
 * sized by CaptionWidth so that the title bar keeps the whole caption, and runs it. ShowInfoBox
 * and ShowErrorBox go to the process-wide hook when one is set, and otherwise to ShowMessageBox on
 * the active window. SetMessageBoxHook swaps that hook and hands back the old one.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
MessageBoxHook &hook()
{
    // A function-local static is built on first use, so the hook exists whatever order other
    // statics are initialised in.
    static MessageBoxHook h;
    return h;
}
} // namespace

int CaptionWidth(const QString &Caption)
{
    // The title bar's icon and its three buttons, with the frame's margins.
    constexpr int TitleBarRoom = 160;
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    return metrics.horizontalAdvance(Caption) + TitleBarRoom;
}

void FitBoxToCaption(QMessageBox &Box)
{
    // A message box sizes itself to its text when shown and ignores a minimum
    // width: a spacer across its layout holds it open.
    auto *grid = qobject_cast<QGridLayout *>(Box.layout());
    if (!grid)
        return;
    const int width = CaptionWidth(Box.windowTitle());
    // The spacer goes in a new row below every existing row and spans all columns. Its Minimum
    // policy keeps the layout from shrinking below it: a caption 200 pixels wide gives a spacer of
    // 360.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox::StandardButton ShowMessageBox(QWidget *Owner, QMessageBox::Icon Icon, const QString &Caption,
                                           const QString &Text, QMessageBox::StandardButtons Buttons,
                                           QMessageBox::StandardButton Default)
{
    QMessageBox box(Icon, Caption, Text, Buttons, Owner);
    if (Default != QMessageBox::NoButton)
        box.setDefaultButton(Default);
    FitBoxToCaption(box);
    const int pressed = box.exec();
    // A result of -1 is reported as Cancel; any other result is taken as the standard button's
    // value.
    return pressed == -1 ? QMessageBox::Cancel : QMessageBox::StandardButton(pressed);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook h)
{
    // The old hook is moved out before the new one is stored, so the caller gets back exactly what
    // was installed.
    MessageBoxHook old = std::move(hook());
    hook() = std::move(h);
    return old;
}

void ShowInfoBox(const QString &Text)
{
    if (hook()) {
        hook()(false, Text);
        return;
    }
    ShowMessageBox(QApplication::activeWindow(), QMessageBox::Information, QString::fromUtf8("提示"), Text);
}

void ShowErrorBox(const QString &Text)
{
    if (hook()) {
        hook()(true, Text);
        return;
    }
    ShowMessageBox(QApplication::activeWindow(), QMessageBox::Critical, QString::fromUtf8("提示"), Text);
}
