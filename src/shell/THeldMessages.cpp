/*
 * Captures messages and plain boxes into a list while held, by installing itself as the message
 * sink and box hook and keeping what they replaced. Release puts those back, and Show or Drop
 * release first, then replay or forget the list.
 */
#include "THeldMessages.h"

#include <utility>

void THeldMessages::Hold()
{
    // A second Hold would save this object as its own predecessor, so it is ignored.
    if (m_holding)
        return;
    m_previous = SetMessageSink(this);
    m_previousBoxes = SetMessageBoxHook([this](bool Error, const QString &Text) {
        m_held.append({Error ? Held::ErrorBox : Held::InfoBox, Text, 0, QString()});
    });
    m_holding = true;
}

void THeldMessages::Release()
{
    if (!m_holding)
        return;
    SetMessageSink(m_previous);
    SetMessageBoxHook(std::move(m_previousBoxes));
    m_previousBoxes = nullptr;
    m_holding = false;
}

void THeldMessages::Show()
{
    Release();
    // Released before replaying, so ShowMsg reaches the earlier sink instead of being held again.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &h : held) {
        switch (h.From) {
        case Held::Message: ShowMsg(h.Text, h.Kind, h.Extra); break;
        case Held::InfoBox: ShowInfoBox(h.Text); break;
        case Held::ErrorBox: ShowErrorBox(h.Text); break;
        }
    }
}

void THeldMessages::Drop()
{
    Release();
    m_held.clear();
    m_questionRefused = false;
}

bool THeldMessages::ShowMessage(const QString &Text, int Kind, const QString &ExtraText)
{
    if (Kind == 3) {
        if (m_mode == Questions::Refuse) {
            m_questionRefused = true;
            return false;
        }
        return m_previous ? m_previous->ShowMessage(Text, Kind, ExtraText) : false;
    }
    m_held.append({Held::Message, Text, Kind, ExtraText});
    return true;
}
