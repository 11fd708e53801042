/*
 * A push button that draws its own pictures once an up picture has loaded. Otherwise it falls back
 * to the standard look. m_pointed tracks whether the mouse is over it: enter and leave events set
 * and clear it and shift the button by one pixel. paintEvent reads m_pointed and the enabled state
 * to choose between the hot picture, the up picture and a greyed copy.
 */
#include "TBmpButton.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TBmpButton::TBmpButton(const QString &Text, QWidget *Parent) : QPushButton(Text, Parent)
{
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

void TBmpButton::SetPictureFiles(const QString &UpFile, const QString &HotFile)
{
    QPixmap up, hot;
    // The file is checked before loading, and a failed load leaves the earlier picture in place.
    if (QFileInfo::exists(UpFile) && up.load(UpFile))
        m_up = up;
    if (QFileInfo::exists(HotFile) && hot.load(HotFile))
        m_hot = hot;
    if (!m_up.isNull()) {
        // The button takes the up picture's size and drops its frame so that only the picture
        // shows.
        resize(m_up.size());
        setFlat(true);
    }
    update();
}

void TBmpButton::changeEvent(QEvent *Event)
{
    // A disabled button invites no click.
    if (Event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPushButton::changeEvent(Event);
}

void TBmpButton::enterEvent(QEnterEvent *Event)
{
    // m_pointed keeps repeated enter events from moving the button more than once.
    if (!m_pointed && isEnabled()) {
        m_pointed = true;
        move(pos() + QPoint(1, 1));
    }
    QPushButton::enterEvent(Event);
}

void TBmpButton::leaveEvent(QEvent *Event)
{
    // The move is undone even if the button became disabled while pointed at.
    if (m_pointed) {
        m_pointed = false;
        move(pos() - QPoint(1, 1));
    }
    QPushButton::leaveEvent(Event);
}

void TBmpButton::paintEvent(QPaintEvent *Event)
{
    if (m_up.isNull()) {
        QPushButton::paintEvent(Event);
        return;
    }
    QPainter painter(this);
    // The hot picture is used only when pointed at, enabled and actually loaded; either picture is
    // stretched to fill the button.
    const QPixmap &picture = (m_pointed && isEnabled() && !m_hot.isNull()) ? m_hot : m_up;
    if (isEnabled()) {
        painter.drawPixmap(rect(), picture);
        return;
    }
    // Disabled, the picture is greyed as the style greys a disabled icon.
    QStyleOption option;
    option.initFrom(this);
    painter.drawPixmap(rect(), style()->generatedIconPixmap(QIcon::Disabled, picture, &option));
}
