#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

void ShowInfoBox(const QString &Text)
{
    QMessageBox::information(QApplication::activeWindow(), QString::fromUtf8("提示"), Text);
}

void ShowErrorBox(const QString &Text)
{
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8("提示"), Text);
}
