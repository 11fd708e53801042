#pragma once

#include <QImage>
#include <QVector>

// A water-ripple effect on a picture: two height fields of the picture's
// size; each step spreads every point's wave to its four neighbours and
// lets it die down, and the picture is drawn with each pixel shifted by the
// slope of the water under it.
//
// Damping D: after each step a height loses 1/D of itself, rounded up (D
// 15: a wave keeps about 14/15 of its height per step, and the water is
// calm again a few dozen steps after a drop). D below 2 counts as 2.
class TWaterRipple
{
public:
    TWaterRipple() = default;
    TWaterRipple(const QImage &Background, int Damping);

    void SetBackground(const QImage &Background);
    void SetDamping(int Damping) { m_damping = Damping < 2 ? 2 : Damping; }
    int Damping() const { return m_damping; }

    // A drop of Radius pixels and Strength height at X, Y (outside the
    // picture: nothing).
    void Drop(int X, int Y, int Radius, int Strength);
    // One step of the water.
    void Step();
    // The picture as the water shows it now.
    QImage Render() const;
    // Whether any point of the water still moves.
    bool Calm() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    QImage m_background;
    int m_width = 0;
    int m_height = 0;
    int m_damping = 15;
    QVector<int> m_current;
    QVector<int> m_previous;
};
