#pragma once

// Waits while the event loop runs, so that a window is laid out and painted
// before a tool pictures it.
#include <QApplication>
#include <QElapsedTimer>

inline void wait(int Ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
