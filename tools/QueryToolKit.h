#pragma once

// What the tools that picture the query frames share: messages written to
// standard error instead of waiting for a click, and the pickers and lists
// of a query definition driven by position.
#include "MessageRoutine.h"
#include "TQueryDesignFrame.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QTreeView>

#include <cstdio>

class ToolErrorOutput : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int Kind, const QString &) override
    {
        std::fprintf(stderr, "message (%d): %s\n", Kind, Text.toUtf8().constData());
        return false;
    }
};

// Page Page of the condition pickers and its field Caption (the first field
// when there is no such caption; false then).
inline bool ChooseToolField(TQueryDesignFrame &f, int Page, const QString &Caption)
{
    f.cbPageInfo->setCurrentIndex(Page);
    f.cbPageInfoChange();
    const int i = f.cbItem->findText(Caption);
    f.cbItem->setCurrentIndex(qMax(0, i));
    f.cbItemChange();
    return i >= 0;
}

// The first Count source fields of page Page into the display list.
inline void ShowToolFields(TQueryDesignFrame &f, int Page, int Count)
{
    f.cbSourcePageInfo->setCurrentIndex(Page);
    f.cbSourcePageInfoChange();
    QItemSelectionModel *sel = f.tlSourceView->selectionModel();
    sel->clearSelection();
    for (int i = 0; i < Count && i < f.tlSource->topLevelCount(); ++i)
        sel->select(f.tlSource->indexOf(f.tlSource->topLevelNode(i), 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.btnAddClick();
}
