#pragma once

#include "TPartProgress.h"

#include <QProgressBar>

// A progress bar counted in parts: it shows the completed parts of the
// total, or the percentage the operations set beside them when that is
// further (an operation ends by setting 100 percent: the bar is full).
class TPartProgressBar : public QProgressBar, public TPartProgress
{
    Q_OBJECT

public:
    explicit TPartProgressBar(QWidget *parent = nullptr);

    void SetTotalParts(int Parts) override;
    int TotalParts() const override { return m_total; }
    void SetPartsComplete(int Parts) override;
    int PartsComplete() const override { return m_complete; }
    void SetPercent(int Percent) override;
    int Percent() const override { return m_percent; }

private:
    void showProgress();
    int m_total = 0;
    int m_complete = 0;
    int m_percent = 0;
};
