#pragma once

#include <QColor>
#include <QString>

// What a frame asks of the window that hosts it: the operations on the shared
// controls that belong to the window itself. The main window implements it;
// tests use a small host of their own.
class TFrameHost
{
public:
    virtual ~TFrameHost() = default;

    // Outside debug mode, widens the last visible column of the shared tree
    // so that the visible columns fill it; in debug mode nothing.
    virtual void FitLastColumn() = 0;
    // Shows Text in Color on status panel Index (0 to StatusPanelCount() - 1).
    virtual void SetStatusPanelText(const QString &Text, int Index, const QColor &Color) = 0;
    virtual int StatusPanelCount() const = 0;
    // The column of the shared tree that the tree search compares.
    virtual void SetSearchColumn(int Column) = 0;
    // The designed height of the search panel, taken when the window was made.
    virtual int QueryPanelHeight() const = 0;
};
