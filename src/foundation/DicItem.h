#pragma once

#include <QMetaType>
#include <QString>

// Node data of the dictionary trees.
class DicItem
{
public:
    QString DicID;
    QString DicName;
    QString ItemCode;
    QString ItemName;
    QString ItemSpell;
    quint8 IsItem = 0;   // 1 for an item node
    quint8 IsRoot = 0;   // 1 for the root node
    quint8 HasChild = 0; // 1 when the node has children not yet loaded
};

Q_DECLARE_METATYPE(DicItem)
