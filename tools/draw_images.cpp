// Draws the program's own pictures into a folder (default "src/app/image"):
// head pictures, exit buttons, the button-row separator, the position mark,
// the frame background, the frames behind person photos and pictures, and
// the icon strips of the menu and the unit tree.
// Run it again after changing a picture here and commit the results.
#include <QApplication>

#include <cmath>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Output folder, set once in main before any picture is saved; save joins it to each file name.
QString g_dir;

// Sizes are in pixels rather than points, so the drawn text is the same size on any screen; the
// second family is a fallback when the first is not installed.
QFont font(int px, bool bold = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The name's suffix picks the file format. BMP and JPEG files keep no alpha, so those pictures are
// turned into opaque RGB32 first; any part meant to show through must already be filled with a
// solid colour. 92 is the JPEG quality. The first file that cannot be written stops the whole run
// through qFatal, so a folder is never left half drawn without notice.
void save(const QImage &img, const char *name)
{
    const QString file = g_dir + u'/' + QString::fromUtf8(name);
    QImage out = img;
    if (file.endsWith(QLatin1String(".bmp")) || file.endsWith(QLatin1String(".jpg")))
        out = img.convertToFormat(QImage::Format_RGB32);
    if (!out.save(file, nullptr, 92))
        qFatal("cannot write %s", qPrintable(file));
}

// Premultiplied ARGB so that antialiased edges blend properly; with the default fill, whatever is
// not painted stays transparent.
QImage canvas(int w, int h, QColor fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// The gradient runs down the height of r, but the arcs are placed from r.width() and r.height()
// alone, so r is taken to start at the origin, as img.rect() does. Both ellipses are centred
// partly outside the band, so only a curve of each outline shows: on a 60-pixel head the first is
// centred at y 100 with a vertical radius of 110, so only its top edge crosses the picture.
void headBackground(QPainter &p, const QRect &r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
    // Soft arcs for a little depth.
    p.setPen(QPen(QColor(255, 255, 255, 28), 18));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(r.width() - 180, r.height() + 40), 260, 110);
    p.setPen(QPen(QColor(255, 255, 255, 18), 10));
    p.drawEllipse(QPoint(r.width() - 60, -30), 200, 80);
}

// The program's mark: a round badge with three rising bars.
void mark(QPainter &p, QPointF c, qreal r)
{
    // Turns on antialiasing on the caller's painter, and it stays on after the call. The radial
    // gradient's centre is moved up and to the left by a third of the radius, which puts the
    // highlight at the top left of the badge.
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.4);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(214, 230, 246));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    const QColor bars[] = {QColor(46, 125, 202), QColor(36, 160, 120), QColor(230, 140, 40)};
    for (int i = 0; i < 3; ++i) {
        const qreal w = r * 0.32, h = r * (0.55 + 0.35 * i);
        const QRectF b(c.x() - r * 0.62 + i * (w + r * 0.1), c.y() + r * 0.55 - h, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(bars[i]);
        p.drawRoundedRect(b, 1.5, 1.5);
    }
}

// Two lines on the band: the 22-pixel bold name in the upper half and an 11-pixel subtitle in the
// same colour at alpha 200 below it. For h = 60 the name's box is y 6 to 42 and the subtitle's is
// y 38 to 58.
void title(QPainter &p, int x, int h, const QColor &color)
{
    p.setPen(color);
    p.setFont(font(22, true));
    p.drawText(QRect(x, 6, 640, h / 2 + 6), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("人力资源和社会保障统计管理系统"));
    p.setFont(font(11));
    p.setPen(QColor(color.red(), color.green(), color.blue(), 200));
    p.drawText(QRect(x + 2, h / 2 + 8, 640, h / 2 - 10), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Dovrant  ·  单位 · 人员 · 报表 · 汇总 · 上报"));
}

// With a title, the mark's radius is 0.36 h and its centre sits h/2 + 8 from the left, and the
// text starts at h + 12; for h = 60 that is a 21.6 radius at x 38 and text from x 72.
QImage head(int w, int h, bool withTitle, QColor top, QColor bottom)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    headBackground(p, img.rect(), top, bottom);
    if (withTitle) {
        mark(p, QPointF(h / 2.0 + 8, h / 2.0), h * 0.36);
        title(p, h + 12, h, Qt::white);
    }
    return img;
}

// A power symbol on a 36-pixel circle of radius 15; the pressed picture darkens the base colour.
// Angles for drawArc are in sixteenths of a degree: the arc starts at 120° and runs 300°, which
// leaves a 60° gap centred on the top, where the short vertical stroke goes.
QImage exitButton(bool down, QColor base, QColor back = Qt::transparent)
{
    QImage img = canvas(36, 36, back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(down ? base.darker(130) : base);
    p.drawEllipse(c, 15, 15);
    QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 10, 18, 18), 120 * 16, 300 * 16);
    p.drawLine(QPointF(18, 7), QPointF(18, 17));
    return img;
}

// 16-pixel tree icons; 14 is a unit, 15 an organisation.
QImage treeStrip()
{
    // Sixteen 16-pixel icons side by side, 256 × 16 in all; icon i starts at x = 16 i.
    const int s = 16, n = 16;
    QImage img = canvas(s * n, s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A page with a folded top right corner and three text lines at y 6, 9 and 12. The outline's
    // half-pixel coordinates put the 1-pixel pen exactly on pixel rows.
    auto doc = [&](int i, QColor c) {
        const int x = i * s;
        QPainterPath path;
        path.moveTo(x + 3, 1.5);
        path.lineTo(x + 10, 1.5);
        path.lineTo(x + 13, 4.5);
        path.lineTo(x + 13, 14.5);
        path.lineTo(x + 3, 14.5);
        path.closeSubpath();
        p.setPen(QPen(c.darker(140), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(path);
        p.setPen(QPen(c, 1.2));
        for (int k = 0; k < 3; ++k)
            p.drawLine(QPointF(x + 5, 6 + 3 * k), QPointF(x + 11, 6 + 3 * k));
    };
    doc(0, QColor(130, 130, 130));   // not reported
    doc(1, QColor(40, 150, 80));     // reported
    // user-defined: a star
    {
        const int x = 2 * s;
        QPainterPath star;
        // Ten points, alternating an outer radius of 7 and an inner radius of 3.2, every 36°
        // starting from the top; the first point starts the path and the rest extend it.
        for (int k = 0; k < 10; ++k) {
            const qreal a = -M_PI / 2 + k * M_PI / 5, r = k % 2 ? 3.2 : 7;
            const QPointF pt(x + 8 + r * std::cos(a), 8.5 + r * std::sin(a));
            k ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(200, 110, 20), 1));
        p.setBrush(QColor(250, 175, 50));
        p.drawPath(star);
    }
    // Indices 3 to 13, eleven icons in all, are the same folder: a rounded body with a tab on top.
    for (int i = 3; i < 14; ++i) {
        // plain folders for the other indices
        const int x = i * s;
        p.setPen(QPen(QColor(190, 140, 40), 1));
        p.setBrush(QColor(250, 205, 95));
        p.drawRoundedRect(QRectF(x + 1.5, 4.5, 13, 9.5), 1.5, 1.5);
        p.drawRect(QRectF(x + 1.5, 3, 5, 2));
    }
    // 14: a unit (building)
    {
        const int x = 14 * s;
        p.setPen(QPen(QColor(30, 80, 150), 1));
        p.setBrush(QColor(70, 130, 210));
        p.drawRect(QRectF(x + 3.5, 2.5, 9, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Three rows of two white windows, then a door at the bottom in the wall colour.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                p.drawRect(QRectF(x + 5.5 + c * 3.5, 4.5 + r * 3, 2, 1.8));
        p.setBrush(QColor(30, 80, 150));
        p.drawRect(QRectF(x + 7, 12, 2.5, 2.5));
    }
    // 15: an organisation (a small branch of three boxes)
    {
        const int x = 15 * s;
        p.setPen(QPen(QColor(30, 120, 80), 1));
        p.drawLine(QPointF(x + 8, 6), QPointF(x + 8, 9));
        p.drawLine(QPointF(x + 4, 9), QPointF(x + 12, 9));
        p.drawLine(QPointF(x + 4, 9), QPointF(x + 4, 11));
        p.drawLine(QPointF(x + 12, 9), QPointF(x + 12, 11));
        p.setBrush(QColor(60, 170, 110));
        p.drawRoundedRect(QRectF(x + 5, 1.5, 6, 4.5), 1, 1);
        p.drawRoundedRect(QRectF(x + 1, 11, 6, 4), 1, 1);
        p.drawRoundedRect(QRectF(x + 9, 11, 6, 4), 1, 1);
    }
    return img;
}

// 20-pixel menu icons, one per kind of function.
QImage menuStrip()
{
    // Twelve 20-pixel icons, each a rounded square in its own colour with a white symbol drawn by
    // the switch; the colour table and the cases must stay in step with n.
    const int s = 20, n = 12;
    QImage img = canvas(s * n, s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colors[n] = {QColor(46, 125, 202), QColor(36, 150, 120), QColor(230, 140, 40), QColor(200, 70, 70),
                              QColor(110, 90, 190), QColor(30, 150, 190), QColor(200, 100, 160), QColor(90, 110, 130),
                              QColor(150, 120, 60), QColor(60, 140, 220), QColor(80, 160, 60), QColor(190, 150, 30)};
    for (int i = 0; i < n; ++i) {
        const int x = i * s;
        const QColor c = colors[i];
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(x + 1, 1, 18, 18), 4, 4);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (i) {
        case 0: // units: building
            p.drawRect(QRectF(x + 6, 5, 8, 11));
            p.drawLine(QPointF(x + 9, 8), QPointF(x + 11, 8));
            p.drawLine(QPointF(x + 9, 11), QPointF(x + 11, 11));
            break;
        case 1: // reports: sheet
            p.drawRect(QRectF(x + 5, 5, 10, 10));
            p.drawLine(QPointF(x + 5, 8.5), QPointF(x + 15, 8.5));
            p.drawLine(QPointF(x + 9, 5), QPointF(x + 9, 15));
            break;
        case 2: // collect: sigma
            p.drawPolyline(QPolygonF({QPointF(x + 14, 5), QPointF(x + 6, 5), QPointF(x + 11, 10), QPointF(x + 6, 15), QPointF(x + 14, 15)}));
            break;
        case 3: // check: tick
            p.drawPolyline(QPolygonF({QPointF(x + 5, 10), QPointF(x + 9, 14), QPointF(x + 15, 6)}));
            break;
        case 4: // query: magnifier
            p.drawEllipse(QPointF(x + 9, 9), 4, 4);
            p.drawLine(QPointF(x + 12, 12), QPointF(x + 15, 15));
            break;
        case 5: // upload: arrow up
            p.drawLine(QPointF(x + 10, 15), QPointF(x + 10, 5));
            p.drawPolyline(QPolygonF({QPointF(x + 6, 9), QPointF(x + 10, 5), QPointF(x + 14, 9)}));
            break;
        case 6: // analysis: bars
            p.drawLine(QPointF(x + 6, 15), QPointF(x + 6, 11));
            p.drawLine(QPointF(x + 10, 15), QPointF(x + 10, 6));
            p.drawLine(QPointF(x + 14, 15), QPointF(x + 14, 9));
            break;
        case 7: // system: gear (circle with spokes)
            p.drawEllipse(QPointF(x + 10, 10), 3, 3);
            // Eight spokes, one every 45°, each running from radius 4.5 to 6 around a ring of
            // radius 3.
            for (int k = 0; k < 8; ++k) {
                const qreal a = k * M_PI / 4;
                p.drawLine(QPointF(x + 10 + 4.5 * std::cos(a), 10 + 4.5 * std::sin(a)),
                           QPointF(x + 10 + 6 * std::cos(a), 10 + 6 * std::sin(a)));
            }
            break;
        case 8: // tools: wrench-like
            p.drawLine(QPointF(x + 6, 14), QPointF(x + 12, 8));
            p.drawEllipse(QPointF(x + 13, 7), 2.5, 2.5);
            break;
        case 9: // help: question mark
            // The painter keeps this font afterwards; only this case draws text.
            p.setFont(font(14, true));
            p.drawText(QRectF(x + 1, 1, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
            break;
        case 10: // persons: head and shoulders
            p.drawEllipse(QPointF(x + 10, 7.5), 2.8, 2.8);
            // The upper half of an ellipse from y 11 to 19, so the shoulders' curve spans y 11 to
            // 15 under the head.
            p.drawArc(QRectF(x + 5, 11, 10, 8), 0, 180 * 16);
            break;
        case 11: // exchange: two arrows
            p.drawLine(QPointF(x + 5, 8), QPointF(x + 15, 8));
            p.drawPolyline(QPolygonF({QPointF(x + 12, 5), QPointF(x + 15, 8), QPointF(x + 12, 11)}));
            p.drawLine(QPointF(x + 5, 13), QPointF(x + 15, 13));
            p.drawPolyline(QPolygonF({QPointF(x + 8, 10), QPointF(x + 5, 13), QPointF(x + 8, 16)}));
            break;
        }
    }
    return img;
}

QImage background()
{
    // The base fill matches the gradient's outer colour, so the corners beyond the gradient's
    // radius of 520 blend into it.
    QImage img = canvas(1200, 800, QColor(0xF1, 0xF1, 0xF1));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(600, 360), 520);
    g.setColorAt(0, QColor(252, 253, 255));
    g.setColorAt(1, QColor(0xF1, 0xF1, 0xF1));
    p.fillRect(img.rect(), g);
    // setOpacity applies to everything drawn after it: the mark at 10 %, then the name at 35 %.
    p.setOpacity(0.10);
    mark(p, QPointF(600, 330), 110);
    p.setOpacity(0.35);
    p.setPen(QColor(90, 110, 130));
    p.setFont(font(26, true));
    p.drawText(QRect(0, 470, 1200, 40), Qt::AlignCenter, QStringLiteral("人力资源和社会保障统计管理系统"));
    return img;
}

// The frame behind a photo or picture of a person page: a light panel with a
// soft border and a darker strip at the bottom where the block's caption sits.
QImage pictureBack(int w, int h)
{
    // The bottom 22 pixels are a darker band for the caption. The border's rectangle is offset by
    // half a pixel and shrunk by one, so the 1-pixel line falls on the outermost pixels.
    QImage img = canvas(w, h, QColor(0xF1, 0xF1, 0xF1));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(QPointF(0, 0), QPointF(0, h));
    g.setColorAt(0, QColor(250, 252, 255));
    g.setColorAt(1, QColor(222, 232, 244));
    p.fillRect(img.rect(), g);
    QLinearGradient strip(QPointF(0, h - 22), QPointF(0, h));
    strip.setColorAt(0, QColor(206, 222, 240));
    strip.setColorAt(1, QColor(176, 200, 228));
    p.fillRect(QRect(0, h - 22, w, 22), strip);
    p.setPen(QPen(QColor(120, 150, 186), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return img;
}


// The start page's working sequence (820 × 517): units, persons, the unit
// data export and, at the bottom right, the receive at the higher unit. The
// four buttons of the page lie over the steps' places (three in a row at the
// top, one at the bottom right), so the picture leaves those places free.
QImage guide()
{
    QImage img = canvas(820, 517, QColor(255, 255, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 517);
    band.setColorAt(0, QColor(246, 250, 254));
    band.setColorAt(1, QColor(226, 238, 250));
    p.fillRect(img.rect(), band);
    const QColor steps[] = {QColor(46, 125, 202), QColor(36, 160, 120), QColor(230, 140, 40), QColor(200, 64, 56)};
    const char *titles[] = {"建立单位", "维护人员", "导出数据", "接收数据"};
    const char *lines[][2] = {{"建立单位与机构", "形成单位树"},
                              {"录入人员信息", "维护各信息页"},
                              {"导出本单位数据", "生成数据文件"},
                              {"上级单位接收", "数据文件汇总"}};
    const QPointF centres[] = {QPointF(170, 200), QPointF(410, 200), QPointF(650, 200), QPointF(650, 360)};
    // Arrows between the steps.
    p.setPen(QPen(QColor(150, 172, 196), 6, Qt::SolidLine, Qt::RoundCap));
    // d is the unit direction from a to b and n is its normal. The head's tip lies 10 pixels
    // beyond b and its base 8 pixels behind b, 10 to each side. The pen set just before is used
    // for both the line and the head's outline.
    const auto arrow = [&p](QPointF a, QPointF b) {
        p.drawLine(a, b);
        const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
        const QPointF n(-d.y(), d.x());
        p.setBrush(QColor(150, 172, 196));
        p.drawPolygon(QPolygonF({b + d * 10, b - d * 8 + n * 10, b - d * 8 - n * 10}));
    };
    // Circles have radius 52. The first arrow runs from x 230 to 338, with its tip at 348, between
    // the first circle's edge at 222 and the second's at 358. The vertical arrow ends at 292, with
    // its tip at 302, just above the last circle's top at 308.
    arrow(QPointF(230, 200), QPointF(338, 200));
    arrow(QPointF(470, 200), QPointF(578, 200));
    arrow(QPointF(650, 262), QPointF(650, 292));
    for (int i = 0; i < 4; ++i) {
        const QPointF c = centres[i];
        // The gradient's centre is moved 14 pixels up and to the left, so each circle is lit from
        // the top left. The step number goes in the upper part of the circle and the title just
        // below the centre.
        QRadialGradient g(c - QPointF(14, 14), 70);
        g.setColorAt(0, steps[i].lighter(150));
        g.setColorAt(1, steps[i]);
        p.setPen(QPen(QColor(255, 255, 255), 3));
        p.setBrush(g);
        p.drawEllipse(c, 52, 52);
        p.setPen(Qt::white);
        p.setFont(font(30, true));
        p.drawText(QRectF(c.x() - 52, c.y() - 40, 104, 40), Qt::AlignCenter, QString::number(i + 1));
        p.setFont(font(16, true));
        p.drawText(QRectF(c.x() - 52, c.y() - 2, 104, 30), Qt::AlignCenter, QString::fromUtf8(titles[i]));
        p.setPen(QColor(60, 78, 100));
        p.setFont(font(13));
        // Above the circles (below the page's top buttons); the last one at its left.
        const qreal textX = i == 3 ? c.x() - 260 : c.x() - 80;
        const qreal textY = i == 3 ? c.y() - 20 : c.y() - 104;
        p.drawText(QRectF(textX, textY, 160, 20), Qt::AlignCenter, QString::fromUtf8(lines[i][0]));
        p.drawText(QRectF(textX, textY + 20, 160, 20), Qt::AlignCenter, QString::fromUtf8(lines[i][1]));
    }
    mark(p, QPointF(70, 440), 30);
    p.setPen(QColor(38, 72, 118));
    p.setFont(font(24, true));
    p.drawText(QRectF(112, 418, 300, 44), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("系统操作流程"));
    return img;
}

// A start-page button (150 × 44) whose label is part of its picture.
QImage guideButton(const char *Caption, QColor Base, bool Pointed)
{
    // The white fill matters because the buttons are saved as bitmaps without alpha. The pointed
    // picture lightens the top of the gradient more (135 against 115), and the bottom keeps the
    // base colour in both.
    QImage img = canvas(150, 44, QColor(255, 255, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor top = Pointed ? Base.lighter(135) : Base.lighter(115);
    QLinearGradient g(0, 0, 0, 44);
    g.setColorAt(0, top);
    g.setColorAt(1, Base);
    p.setPen(QPen(Base.darker(130), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 149, 43), 8, 8);
    p.setPen(Qt::white);
    p.setFont(font(15, true));
    p.drawText(QRect(0, 0, 150, 44), Qt::AlignCenter, QString::fromUtf8(Caption));
    return img;
}

// The About box's picture (400 × 249): a deep blue field with the mark and
// the program's name; the box draws the version line on it.
QImage about()
{
    // The canvas starts transparent, but the gradient covers it fully before the picture is saved
    // as JPEG.
    QImage img = canvas(400, 249);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 249);
    g.setColorAt(0, QColor(44, 110, 180));
    g.setColorAt(1, QColor(14, 48, 102));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 30), 14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(330, 300), 230, 120);
    p.drawEllipse(QPoint(40, -60), 180, 90);
    mark(p, QPointF(70, 80), 34);
    p.setPen(Qt::white);
    p.setFont(font(26, true));
    p.drawText(QRectF(120, 52, 270, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Qorvel"));
    p.setFont(font(15));
    p.drawText(QRectF(120, 92, 270, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("人力资源与社会保障统计"));
    return img;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Without an argument the folder is relative to the working directory, so the default only
    // works when run from the top of the source tree. mkpath also makes any missing parent
    // folders.
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("src/app/image");
    QDir().mkpath(g_dir);

    const QColor blueTop(38, 104, 170), blueBottom(24, 72, 128);
    const QColor tealTop(26, 128, 132), tealBottom(16, 86, 96);
    save(head(1600, 60, true, blueTop, blueBottom), "head.png");             // designed head
    save(head(700, 60, true, blueTop, blueBottom), "top.png");               // the banner's still picture
    save(head(380, 60, false, blueTop, blueBottom), "HeadPicture.jpg");      // right of the banner
    save(head(700, 60, true, blueTop, blueBottom), "top1.bmp");
    save(head(235, 60, false, blueTop.darker(108), blueBottom.darker(108)), "top2.bmp");
    save(head(64, 60, false, blueTop, blueBottom), "topClient.bmp");
    save(head(700, 60, true, blueTop, blueBottom), "top1.jpg");
    save(head(700, 60, true, tealTop, tealBottom), "top2.jpg");
    save(head(64, 60, false, tealTop, tealBottom), "topClient1.bmp");
    save(head(64, 60, false, blueTop, blueBottom), "topClient.jpg");
    const QColor red(200, 64, 56), orange(214, 120, 40);
    // The bitmap exit buttons get a solid back colour from the header they sit on, since bitmaps
    // keep no transparency; exit.png keeps its transparent corners.
    save(exitButton(false, red, tealBottom), "退出按钮1.bmp");
    save(exitButton(true, red, tealBottom), "退出按钮2.bmp");
    save(exitButton(false, orange, blueBottom), "退出按钮3.bmp");
    save(exitButton(true, orange, blueBottom), "退出按钮4.bmp");
    save(exitButton(false, red), "exit.png");
    {
        // A 5 × 25 separator: a dark line at x 2 beside a white line at x 3 from y 3 to 21 gives a
        // sunken groove.
        QImage spit = canvas(5, 25, QColor(0xe6, 0xee, 0xf6));
        QPainter p(&spit);
        p.setPen(QColor(170, 186, 204));
        p.drawLine(2, 3, 2, 21);
        p.setPen(QColor(255, 255, 255));
        p.drawLine(3, 3, 3, 21);
        // The painter is ended before saving so that the painting is finished when the image is
        // written.
        p.end();
        save(spit, "spit.bmp");
    }
    {
        QImage cur = canvas(16, 16);
        QPainter p(&cur);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 125, 202));
        // A small triangle pointing right, on a transparent 16-pixel canvas.
        p.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(12, 8), QPointF(4, 13)}));
        p.end();
        save(cur, "curpath.png");
    }
    save(background(), "background.jpg");
    save(pictureBack(99, 160), "pback0.bmp"); // behind the photo of the basic page
    save(pictureBack(300, 260), "pback1.jpg"); // behind a picture field
    save(treeStrip(), "tree.png");
    save(menuStrip(), "menu.png");
    save(guide(), "guide.jpg");
    const char *guideCaptions[] = {"人员信息维护", "单位信息维护", "导出单位人员信息", "接收单位人员信息"};
    // Each button's colour is that of the matching step in guide(): the persons button takes the
    // second step's green and the units button the first step's blue.
    const QColor guideColours[] = {QColor(36, 160, 120), QColor(46, 125, 202), QColor(230, 140, 40), QColor(200, 64, 56)};
    for (int i = 0; i < 4; ++i) {
        for (bool pointed : {false, true}) {
            // Eight files, guide-button1a.bmp to guide-button4b.bmp, where "a" is the plain
            // picture and "b" the pointed one.
            const QByteArray name = QByteArray("guide-button") + QByteArray::number(i + 1) + (pointed ? "b" : "a") + ".bmp";
            save(guideButton(guideCaptions[i], guideColours[i], pointed), name.constData());
        }
    }
    save(about(), "about.jpg");
    return 0;
}
