#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The pictures of a strip of square images (as wide as high each), cut from
// left to right; empty when the file cannot be read.
QList<QIcon> LoadImageStrip(const QString &FileName);

// The strip of the program's tree pictures, "image/tree.png" in the program folder.
QList<QIcon> LoadTreeImages();
