#include "TChartMatrix.h"

#include <QLocale>

#include <cmath>

double ChartCellValue(const QString &Text)
{
    bool ok = false;
    // The C locale, so that "12.5" means the same on every machine; it refuses
    // thousands separators and hexadecimal text.
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    const double value = locale.toDouble(Text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}
