#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxHook &hook()
{
    static MessageBoxHook h;
    return h;
}
} // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook h)
{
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
    QMessageBox::information(QApplication::activeWindow(), QString::fromUtf8("提示"), Text);
}

void ShowErrorBox(const QString &Text)
{
    if (hook()) {
        hook()(true, Text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8("提示"), Text);
}
