#pragma once

#include <QString>

class TBaseDataCenter;

// The unit a package or person file is received into, held as the unit
// dialogs hold the unit they write under: its row locked in the receive's
// transaction before the first write (the lock a unit delete takes too, so
// a delete either came first and is seen, or waits for the commit), and its
// hasChild set from its child rows as they are, under that lock.
class TReceiveTarget
{
public:
    // Locks the unit's row exclusively until the transaction ends (the
    // receive changes the row itself: its hasChild); false when the unit is
    // gone. A receive that only writes persons under the unit holds it
    // shared, as a person save does (TBaseDataCenter::LockUnitRow). Errors
    // rise (EDatabaseError).
    static bool Lock(TBaseDataCenter &Dc, const QString &UnitID);
    // Sets hasChild of the locked unit from its child rows, read under a lock
    // (a locking read sees what others committed, however old the
    // transaction's own view). Errors rise.
    static void SetHasChild(TBaseDataCenter &Dc, const QString &UnitID);
    // "目标单位已被其他操作员删除，不能接收!".
    static QString GoneText();
};
