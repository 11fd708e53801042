/*
 * Runs the about box: a fixed-size dialog whose background is a picture, or a gradient when there
 * is none, seen through a TWaterRipple. A timer drives Tick, which steps the water, now and then
 * drops a ripple, and renders a frame. paintEvent draws that frame with the version text on it,
 * and pointer moves add small drops. The timer stops when the dialog finishes or hides.
 */
#include "TformAbout.h"

#include "TSysVar.h"

#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>

namespace {

constexpr int BoxWidth = 400;
constexpr int BoxHeight = 249;

// Without its picture the box still has water to show.
QImage backgroundPicture()
{
    // Scaled to the box size without keeping the aspect ratio, so the water fields match the
    // dialog's pixels one to one.
    QImage picture(SysVar.SysPath + TformAbout::PictureFile());
    if (!picture.isNull())
        return picture.scaled(BoxWidth, BoxHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage plain(BoxWidth, BoxHeight, QImage::Format_RGB32);
    QPainter p(&plain);
    QLinearGradient g(0, 0, 0, BoxHeight);
    g.setColorAt(0, QColor(40, 96, 168));
    g.setColorAt(1, QColor(16, 52, 110));
    p.fillRect(plain.rect(), g);
    return plain;
}

} // namespace

TformAbout::TformAbout(QWidget *parent) : QDialog(parent), FlatWater(backgroundPicture(), WaterDamping)
{
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(BoxWidth, BoxHeight);
    // Needed so that mouseMoveEvent arrives without a button held.
    setMouseTracking(true);
    labClose = new QLabel(QStringLiteral("<a href=\"close\" style=\"color:#ff0000;\">关闭</a>"), this);
    labClose->setObjectName(QStringLiteral("labClose"));
    labClose->adjustSize();
    labClose->move(BoxWidth - labClose->width() - 10, BoxHeight - labClose->height() - 8);
    connect(labClose, &QLabel::linkActivated, this, [this] { reject(); });
    // A first frame exists before the first tick, so the first paint already has a picture.
    m_frame = FlatWater.Render();
    Timer.setInterval(Interval);
    connect(&Timer, &QTimer::timeout, this, &TformAbout::Tick);
    Timer.start();
}

TformAbout::~TformAbout() = default;

void TformAbout::ShowAbout()
{
    TformAbout box;
    box.exec();
}

void TformAbout::Tick()
{
    // Every 25th tick, which at 80 ms is every two seconds, a drop lands at a random point.
    if (++m_ticks % 25 == 0) {
        QRandomGenerator *r = QRandomGenerator::global();
        FlatWater.Drop(r->bounded(BoxWidth), r->bounded(BoxHeight), 3, 400);
    }
    FlatWater.Step();
    m_frame = FlatWater.Render();
    update();
}

void TformAbout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_frame);
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    int y = BoxHeight - 60;
    for (const QString &line : TextLines()) {
        p.drawText(QRect(20, y, BoxWidth - 40, 20), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 20;
    }
}

void TformAbout::mouseMoveEvent(QMouseEvent *Event)
{
    // Points outside the picture are ignored by Drop.
    const QPoint at = Event->position().toPoint();
    FlatWater.Drop(at.x(), at.y(), 2, 160);
    QDialog::mouseMoveEvent(Event);
}

void TformAbout::done(int Result)
{
    // The timer is stopped here and in hideEvent, so no tick runs once the box is closed.
    Timer.stop();
    QDialog::done(Result);
}

void TformAbout::hideEvent(QHideEvent *Event)
{
    Timer.stop();
    QDialog::hideEvent(Event);
}
