// Draws the login window's own pictures into a folder (default "src/app/image"):
// the still picture that stands for the login animation, the two login
// backgrounds and the up and hot pictures of its OK and Cancel buttons. The
// backgrounds fit the default login layout (668 x 470, boxes at x 420).
// Run it again after changing a picture here and commit the results.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QString g_dir;

QFont font(int px, bool bold = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

void save(const QImage &img, const QString &name)
{
    const QString file = g_dir + u'/' + name;
    QImage out = img;
    if (file.endsWith(QLatin1String(".bmp")))
        out = img.convertToFormat(QImage::Format_RGB32);
    if (!out.save(file))
        qFatal("cannot write %s", qPrintable(file));
}

QImage login(const QColor &top, const QColor &bottom, const QColor &band)
{
    const int w = 668, h = 470;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    // Soft arcs for depth.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 26), 30));
    p.drawEllipse(QPoint(w - 120, -40), 300, 170);
    p.setPen(QPen(QColor(255, 255, 255, 16), 14));
    p.drawEllipse(QPoint(80, h + 60), 360, 200);
    // The mark: a round badge with three rising bars.
    const QPointF c(96, 140);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(c, 44, 44);
    p.setBrush(bottom);
    for (int i = 0; i < 3; ++i) {
        const qreal bh = 20 + i * 12;
        p.drawRoundedRect(QRectF(c.x() - 24 + i * 17, c.y() + 22 - bh, 12, bh), 2, 2);
    }
    p.setPen(Qt::white);
    p.setFont(font(46, true));
    p.drawText(QRect(160, 100, 460, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Dovrant"));
    p.setFont(font(18));
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRect(162, 162, 460, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("人力资源和社会保障统计系统"));
    // The band the boxes sit on.
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(300, 270, 340, 170), 10, 10);
    p.setPen(QColor(40, 50, 70));
    p.setFont(font(14));
    p.drawText(QRect(330, 319, 86, 22), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("用户名："));
    p.drawText(QRect(330, 351, 86, 22), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("密　码："));
    return img;
}

QImage button(const QString &text, const QColor &colour, bool hot)
{
    QImage img(80, 28, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xE2, 0xE6, 0xEE)); // the band behind the buttons (bitmaps have no transparency)
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = hot ? colour.lighter(118) : colour;
    QLinearGradient g(0, 0, 0, 28);
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(1, base);
    p.setPen(QPen(base.darker(130), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 79, 27), 6, 6);
    p.setPen(Qt::white);
    p.setFont(font(14, true));
    p.drawText(img.rect(), Qt::AlignCenter, text);
    return img;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("src/app/image");
    QDir().mkpath(g_dir);
    const QColor blueTop(0x2A, 0x6C, 0xC8), blueBottom(0x0D, 0x33, 0x75);
    const QColor tealTop(0x1F, 0x8C, 0x8C), tealBottom(0x0C, 0x4A, 0x55);
    const QColor band(255, 255, 255, 215);
    save(login(blueTop, blueBottom, band), QStringLiteral("login.png"));
    save(login(blueTop, blueBottom, band), QStringLiteral("login.bmp"));
    save(login(tealTop, tealBottom, band), QStringLiteral("loginA.bmp"));
    const QColor ok(0x2E, 0x7D, 0x32), cancel(0x6D, 0x74, 0x80);
    for (const char *set : {"1", "2"}) {
        const QString s = QString::fromLatin1(set);
        save(button(QStringLiteral("登 录"), ok, false), QStringLiteral("登录-%1a.bmp").arg(s));
        save(button(QStringLiteral("登 录"), ok, true), QStringLiteral("登录-%1b.bmp").arg(s));
        save(button(QStringLiteral("取 消"), cancel, false), QStringLiteral("取消-%1a.bmp").arg(s));
        save(button(QStringLiteral("取 消"), cancel, true), QStringLiteral("取消-%1b.bmp").arg(s));
    }
    return 0;
}
