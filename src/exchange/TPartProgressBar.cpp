/*
 * Shows whichever is further: the completed parts, or the percentage scaled to the parts range.
 */
#include "TPartProgressBar.h"

TPartProgressBar::TPartProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 1);
    setValue(0);
}

void TPartProgressBar::SetTotalParts(int Parts)
{
    m_total = Parts;
    setRange(0, qMax(1, Parts));
    showProgress();
}

void TPartProgressBar::SetPartsComplete(int Parts)
{
    m_complete = Parts;
    showProgress();
}

void TPartProgressBar::SetPercent(int Percent)
{
    m_percent = Percent;
    showProgress();
}

void TPartProgressBar::showProgress()
{
    // For example, with a total of 8, 3 parts complete and 50 percent, byPercent is 4, so 4 shows.
    const int byPercent = int(qint64(qBound(0, m_percent, 100)) * maximum() / 100);
    setValue(qBound(0, qMax(m_complete, byPercent), maximum()));
}
