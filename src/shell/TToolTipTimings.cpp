/*
 * Applies application-wide tool-tip timings through two hooks that share one object held in a
 * guarded pointer. A proxy style answers the wake-up-delay hint with PauseMs. An application event
 * filter shows each widget's tool tip itself, with HidePauseMs as its duration. Apply creates and
 * installs that object on first use and only updates the two values afterwards.
 */
#include "TToolTipTimings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace {

// Guarded pointer: it is cleared when the application deletes the object, so the style hint then
// falls back to the base style and Current returns null.
QPointer<TToolTipTimings> g_current;

// The tool-tip wake-up delay is a style hint; the rest is the base style.
class HintStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint Hint, const QStyleOption *Option, const QWidget *Widget,
                  QStyleHintReturn *ReturnData) const override
    {
        // Read on each hint query, so a later Apply changes the delay without installing the style
        // again.
        if (Hint == SH_ToolTip_WakeUpDelay && g_current)
            return g_current->PauseMs;
        return QProxyStyle::styleHint(Hint, Option, Widget, ReturnData);
    }
};

} // namespace

TToolTipTimings::TToolTipTimings(QObject *Parent) : QObject(Parent) {}

TToolTipTimings *TToolTipTimings::Current()
{
    return g_current.data();
}

TToolTipTimings *TToolTipTimings::Apply(int PauseMs, int HidePauseMs)
{
    if (!g_current) {
        g_current = new TToolTipTimings(qApp);
        qApp->installEventFilter(g_current);
        // The style is replaced only when it is not already a HintStyle, so repeated Apply calls
        // do not stack proxies; the proxy is built from the current style's name.
        if (!dynamic_cast<HintStyle *>(QApplication::style()))
            QApplication::setStyle(new HintStyle(QApplication::style()->name()));
    }
    g_current->PauseMs = PauseMs;
    g_current->HidePauseMs = HidePauseMs;
    return g_current;
}

bool TToolTipTimings::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto *widget = qobject_cast<QWidget *>(Watched);
        // A widget with a duration of its own keeps it.
        if (widget && !widget->toolTip().isEmpty() && widget->toolTipDuration() < 0) {
            const auto *help = static_cast<QHelpEvent *>(Event);
            // Shows the text itself with HidePauseMs as its display time; returning true keeps the
            // default tool-tip handling, with its own duration, from running as well.
            QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), HidePauseMs);
            return true;
        }
    }
    // Every other event, and tool tips of widgets without text or with a duration of their own, go
    // on to normal handling.
    return QObject::eventFilter(Watched, Event);
}
