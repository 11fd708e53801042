#pragma once

// The coded write of a unit written under a parent that the write marks as
// having children (the batch unit import).

#include "TBaseDataCenter.h"

#include <functional>

// TBaseDataCenter::WriteWithFreeUnitCode with ParentID as the row that stays
// (locked after the turn's row; UnitGone when another clerk deleted it), and
// ParentMarked set, before Write runs, to whether the parent's hasChild is 1
// as that lock read it: nobody can take the mark away before the transaction
// ends, so a write marks the parent only when it is not marked yet.
TBaseDataCenter::TCodedWrite WriteUnderUnitWithFreeCode(TBaseDataCenter &Dc, const QString &UnitCode,
                                                        const std::function<bool()> &Write,
                                                        const std::function<void()> &Meanwhile,
                                                        const QString &ParentID, bool &ParentMarked);
