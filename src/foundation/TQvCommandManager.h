#pragma once

#include <QList>

// Holder of the command list; the list stays empty for the whole run.
class TQvCommandManager
{
public:
    TQvCommandManager();
    ~TQvCommandManager();
    TQvCommandManager(const TQvCommandManager &) = delete;
    TQvCommandManager &operator=(const TQvCommandManager &) = delete;

    QList<void *> Commands;
};
