/*
 * Keeps one process-wide icon list in a function-local static; SetImages replaces it, Images reads
 * it.
 */
#include "TMainTreeImages.h"

namespace {

QList<QIcon> &shared()
{
    static QList<QIcon> images;
    return images;
}

} // namespace

const QList<QIcon> &TMainTreeImages::Images()
{
    return shared();
}

void TMainTreeImages::SetImages(const QList<QIcon> &Images)
{
    shared() = Images;
}
