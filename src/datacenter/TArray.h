#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A row of texts, and rows of texts, as the person and report records hold
// the data they last read.
using TArray = QStringList;
using TArrayWide2 = QList<TArray>;
