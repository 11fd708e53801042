#pragma once

#include <QEvent>
#include <QLabel>
#include <QObject>

#include <functional>
#include <utility>

// Makes an import dialog's template label work as a link: underlined, blue
// with a pointing hand under the pointer, and a click runs Click while the
// label is enabled. The filter belongs to the label.
class TTemplateLink : public QObject
{
public:
    TTemplateLink(QLabel *Label, std::function<void()> Click)
        : QObject(Label), m_label(Label), m_click(std::move(Click))
    {
        QFont f = Label->font();
        f.setUnderline(true);
        Label->setFont(f);
        Label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == m_label) {
            switch (Event->type()) {
            case QEvent::Enter:
                m_label->setCursor(Qt::PointingHandCursor);
                m_label->setStyleSheet(QStringLiteral("color: blue;"));
                break;
            case QEvent::Leave:
                m_label->unsetCursor();
                m_label->setStyleSheet(QString());
                break;
            case QEvent::MouseButtonRelease:
                if (m_label->isEnabled())
                    m_click();
                return true;
            default: break;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QLabel *m_label;
    std::function<void()> m_click;
};
