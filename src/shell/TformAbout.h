#pragma once

#include "TWaterRipple.h"

#include <QDialog>
#include <QTimer>

class QLabel;

// "关于": the program's picture under moving water, the version line, and
// the red link "关闭". Ripples start where the pointer moves and now and
// then by themselves.
class TformAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TformAbout(QWidget *parent = nullptr);
    ~TformAbout() override;

    // Creates the box without an owner, shows it modally and frees it.
    static void ShowAbout();
    static QString Version() { return QStringLiteral("v6.10.1221a"); }
    static QString PictureFile() { return QStringLiteral("image/about.jpg"); }
    static constexpr int Interval = 80;
    static constexpr int WaterDamping = 15;

    // The text lines drawn on the water: the version line only.
    QStringList TextLines() const { return {Version()}; }
    // One frame: the water moves (a drop now and then) and is drawn again.
    void Tick();

    TWaterRipple FlatWater;
    QTimer Timer;
    QLabel *labClose = nullptr;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void done(int Result) override;
    void hideEvent(QHideEvent *Event) override;

private:
    QImage m_frame;
    int m_ticks = 0;
};
