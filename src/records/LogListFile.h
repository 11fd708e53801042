#pragma once

#include "CheckedSaveFile.h"

#include <QFileInfo>
#include <QString>
#include <QTreeWidget>

// Writes an import log list as tab-separated lines of its first three
// columns; a name without a suffix gets ".txt".
inline bool SaveLogListFile(const QTreeWidget &List, QString File, QString *Error)
{
    if (QFileInfo(File).suffix().isEmpty())
        File += QStringLiteral(".txt");
    QString text;
    for (int i = 0; i < List.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = List.topLevelItem(i);
        text += item->text(0) + u'\t' + item->text(1) + u'\t' + item->text(2) + u'\n';
    }
    return CheckedSaveFile::save(File, text.toUtf8(), Error);
}
