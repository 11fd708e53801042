/*
 * Keeps one process-wide message sink, which it does not own, and routes ShowMsg to it. With no
 * sink, the message is logged as a warning and ShowMsg returns false.
 */
#include "MessageRoutine.h"

#include <QDebug>

namespace {
TMessageSink *g_sink = nullptr;
}

TMessageSink *SetMessageSink(TMessageSink *sink)
{
    TMessageSink *old = g_sink;
    g_sink = sink;
    return old;
}

TMessageSink *CurrentMessageSink()
{
    return g_sink;
}

bool ShowMsg(const QString &Text, int Kind, const QString &ExtraText)
{
    if (g_sink)
        return g_sink->ShowMessage(Text, Kind, ExtraText);
    qWarning().noquote() << "message" << Kind << Text << ExtraText;
    return false;
}
