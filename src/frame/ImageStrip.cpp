/*
 * Cuts a strip picture into square icons, each as wide as the strip is high, and loads the
 * program's tree strip.
 */
#include "ImageStrip.h"

#include "TSysVar.h"

#include <QCoreApplication>
#include <QPixmap>

QList<QIcon> LoadImageStrip(const QString &FileName)
{
    QList<QIcon> icons;
    const QPixmap strip(FileName);
    if (strip.isNull())
        return icons;
    const int size = strip.height();
    // A leftover narrower than one square is dropped: a strip 100 wide and 32 high gives three
    // icons.
    for (int x = 0; x + size <= strip.width(); x += size)
        icons.append(QIcon(strip.copy(x, 0, size, size)));
    return icons;
}

QList<QIcon> LoadTreeImages()
{
    const QString folder =
        SysVar.SysPath.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : SysVar.SysPath;
    return LoadImageStrip(folder + QStringLiteral("image/tree.png"));
}
