#pragma once

#include <QString>

class Workbook;

// Reads the older binary Excel form (.xls, BIFF) with freexl: every sheet
// with its name, texts and numbers (dates and times as the texts
// "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", "hh:mm:ss"). freexl gives no merges or
// formats. On any error the target workbook is left as it was.
class XlsReader
{
public:
    static bool read(const QString &fileName, Workbook &book, QString *error);
};
