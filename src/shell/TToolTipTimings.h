#pragma once

#include <QObject>

// The application's hint timings: how long the pointer rests before a tool tip
// shows (PauseMs) and how long it stays (HidePauseMs). Installed once on the
// application; the application owns it.
class TToolTipTimings : public QObject
{
    Q_OBJECT
public:
    static TToolTipTimings *Apply(int PauseMs, int HidePauseMs);
    static TToolTipTimings *Current();

    int PauseMs = 700;
    int HidePauseMs = 10000;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    explicit TToolTipTimings(QObject *Parent);
};
