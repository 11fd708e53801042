#pragma once

#include <QMetaType>
#include <QString>

// The value the data centre attaches to a combo-box item it fills: a display
// text, a key and three further values whose meaning the filling operation states.
class TIdName
{
public:
    QString Name;
    QString Id;
    QString Extra1;
    QString Extra2;
    QString Extra3;
};

Q_DECLARE_METATYPE(TIdName)
