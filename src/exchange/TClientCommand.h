#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One packet of the reporting-server protocol, parsed or being built: the
// command code and total length as decimal texts and, per item in order, its
// id ("$5B"), data length, data read as text and raw data.
struct TClientCommand
{
    QString Code;
    QString TotalLength;
    int ItemCount = 0;
    QStringList ItemIds;
    QStringList ItemLengths;
    QStringList ItemTexts;
    QList<QByteArray> ItemData;
    QString Status;
};
