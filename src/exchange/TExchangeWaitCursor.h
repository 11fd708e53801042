/*
 * Shows the wait cursor for the lifetime of an object. The constructor sets it and the destructor
 * restores it, so an exception leaving the scope also restores it. Copying is deleted, so each set
 * is paired with exactly one restore.
 */
#pragma once

#include <QApplication>

// The hourglass while an exchange operation runs.
class TExchangeWaitCursor
{
public:
    TExchangeWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TExchangeWaitCursor() { QApplication::restoreOverrideCursor(); }
    TExchangeWaitCursor(const TExchangeWaitCursor &) = delete;
    TExchangeWaitCursor &operator=(const TExchangeWaitCursor &) = delete;
};
