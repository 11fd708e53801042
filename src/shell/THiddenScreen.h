#pragma once

#include <QString>

class QProcessEnvironment;

// Whether the windows of this run reach nobody, so that a message box would
// wait for a click that never comes. The screen is hidden when
//   - the platform has no screen at all ("offscreen", "minimal"),
//   - QV_NO_DISPLAY is set: ./run sets it when it found no display (neither
//     DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM) and starts the program
//     under xvfb-run,
//   - or the X display is one that xvfb-run made (its authority file lies in
//     xvfb-run's temporary folder "xvfb-run.XXXXXX").
class THiddenScreen
{
public:
    // For this run (after the application object exists).
    static bool IsHidden();
    static bool IsHidden(const QString &PlatformName, const QProcessEnvironment &Environment);
};
