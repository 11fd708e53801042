/*
 * The destructor empties the list without deleting the objects its pointers reference.
 */
#include "TQvCommandManager.h"

TQvCommandManager::TQvCommandManager() = default;

TQvCommandManager::~TQvCommandManager()
{
    Commands.clear();
}
