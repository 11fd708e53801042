#pragma once

#include <QIcon>
#include <QList>

// The main window's tree image list, for the windows that show a unit tree
// outside the frame protocol (the unit picker of the exchange dialogs): the
// main window publishes its list when it is made; until then the list is
// empty and nodes show no picture.
class TMainTreeImages
{
public:
    static const QList<QIcon> &Images();
    static void SetImages(const QList<QIcon> &Images);
};
