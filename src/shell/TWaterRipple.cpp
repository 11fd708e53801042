/*
 * Simulates water over a picture with two integer height fields that swap roles on each step. Drop
 * raises heights in the current field, and Step writes the next field over the older one and then
 * swaps them. Render samples the background at offsets taken from the current field's slopes, and
 * Calm checks both fields for zero. SetBackground sizes the fields; a default-constructed object
 * has empty fields.
 */
#include "TWaterRipple.h"

#include <algorithm>
#include <cstdlib>

TWaterRipple::TWaterRipple(const QImage &Background, int Damping)
{
    SetDamping(Damping);
    SetBackground(Background);
}

void TWaterRipple::SetBackground(const QImage &Background)
{
    m_background = Background.convertToFormat(QImage::Format_RGB32);
    m_width = m_background.width();
    m_height = m_background.height();
    // Both fields are reset to zero, so a new background also ends every wave.
    m_current.fill(0, m_width * m_height);
    m_previous.fill(0, m_width * m_height);
}

void TWaterRipple::Drop(int X, int Y, int Radius, int Strength)
{
    if (X < 0 || Y < 0 || X >= m_width || Y >= m_height)
        return;
    const int r2 = Radius * Radius;
    // Border points are skipped (1 to size-2), so the border Step keeps still stays at zero; with
    // a picture narrower than three pixels the loops run zero times.
    for (int y = std::max(1, Y - Radius); y <= std::min(m_height - 2, Y + Radius); ++y)
        for (int x = std::max(1, X - Radius); x <= std::min(m_width - 2, X + Radius); ++x) {
            const int dx = x - X, dy = y - Y;
            if (dx * dx + dy * dy <= r2)
                m_current[y * m_width + x] += Strength;
        }
}

void TWaterRipple::Step()
{
    // The border rows and columns stay still, so every neighbour exists.
    for (int y = 1; y < m_height - 1; ++y) {
        const int row = y * m_width;
        for (int x = 1; x < m_width - 1; ++x) {
            const int i = row + x;
            // Half the sum of the four neighbours, minus this point's height two steps ago:
            // neighbours 100, 0, 0, 0 with a previous height of 0 give 50.
            int h = ((m_current[i - 1] + m_current[i + 1] + m_current[i - m_width] + m_current[i + m_width]) >> 1)
                  - m_previous[i];
            // At least one unit, so that the last small waves die out too.
            h -= (h + (h > 0 ? m_damping - 1 : h < 0 ? 1 - m_damping : 0)) / m_damping;
            // Written over the older field, which is no longer needed. With D 15, h 50 loses
            // (50+14)/15 = 4 and keeps 46; h -1 loses (-1-14)/15 = -1 and ends at 0.
            m_previous[i] = h;
        }
    }
    // The new field becomes current, and the old current field becomes the previous one for the
    // next step.
    m_current.swap(m_previous);
}

QImage TWaterRipple::Render() const
{
    // An empty picture has no fields to read, so the background is returned as it is.
    if (m_width == 0 || m_height == 0)
        return m_background;
    QImage out(m_width, m_height, QImage::Format_RGB32);
    for (int y = 0; y < m_height; ++y) {
        const int row = y * m_width;
        auto *dest = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            const int i = row + x;
            const int left = x > 0 ? m_current[i - 1] : 0, right = x + 1 < m_width ? m_current[i + 1] : 0;
            const int up = y > 0 ? m_current[i - m_width] : 0, down = y + 1 < m_height ? m_current[i + m_width] : 0;
            // The shift is an eighth of the slope, clamped to the picture: left 80 and right 0
            // sample 10 pixels to the right.
            const int sx = std::clamp(x + ((left - right) >> 3), 0, m_width - 1);
            const int sy = std::clamp(y + ((up - down) >> 3), 0, m_height - 1);
            dest[x] = reinterpret_cast<const QRgb *>(m_background.constScanLine(sy))[sx];
        }
    }
    return out;
}

bool TWaterRipple::Calm() const
{
    return std::all_of(m_current.cbegin(), m_current.cend(), [](int h) { return h == 0; })
        && std::all_of(m_previous.cbegin(), m_previous.cend(), [](int h) { return h == 0; });
}
