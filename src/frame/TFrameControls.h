#pragma once

#include <QIcon>
#include <QList>

class QLineEdit;
class QToolButton;
class QWidget;
class TFrameHost;
class TMainTreeView;

// The main window's controls that every frame shares, handed to a frame
// before each entry. The frame owns none of them.
class TFrameControls
{
public:
    TFrameHost *Host = nullptr;
    TMainTreeView *MainTree = nullptr; // the shared unit tree
    QList<QIcon> TreeImages;           // the icons of the shared tree
    QLineEdit *TypeEdit = nullptr;     // report-type picker
    QLineEdit *PeriodEdit = nullptr;   // period box
    QToolButton *PeriodButton = nullptr;
    QWidget *QueryPanel = nullptr;     // the search panel, whose height a frame sets
    QWidget *HeadPanel = nullptr;
    QWidget *LeftPanel = nullptr;
    QWidget *SearchPanel = nullptr;    // the search panel again, searched for its edit
};
