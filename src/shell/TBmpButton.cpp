#include "TBmpButton.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>

TBmpButton::TBmpButton(const QString &Text, QWidget *Parent) : QPushButton(Text, Parent)
{
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

void TBmpButton::SetPictureFiles(const QString &UpFile, const QString &HotFile)
{
    QPixmap up, hot;
    if (QFileInfo::exists(UpFile) && up.load(UpFile))
        m_up = up;
    if (QFileInfo::exists(HotFile) && hot.load(HotFile))
        m_hot = hot;
    if (!m_up.isNull()) {
        resize(m_up.size());
        setFlat(true);
    }
    update();
}

void TBmpButton::enterEvent(QEnterEvent *Event)
{
    if (!m_pointed) {
        m_pointed = true;
        move(pos() + QPoint(1, 1));
    }
    QPushButton::enterEvent(Event);
}

void TBmpButton::leaveEvent(QEvent *Event)
{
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
    const QPixmap &picture = (m_pointed && !m_hot.isNull()) ? m_hot : m_up;
    painter.drawPixmap(rect(), picture);
}
