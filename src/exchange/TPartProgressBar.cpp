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
    setValue(qBound(0, m_complete, maximum()));
}

void TPartProgressBar::SetPartsComplete(int Parts)
{
    m_complete = Parts;
    setValue(qBound(0, Parts, maximum()));
}
