#pragma once

#include "TImportPerson.h"

#include <QString>

#include <functional>

class TBaseDataCenter;

// The person import from workbooks made after the person template: one sheet
// per importable page, named after the page, captions in row 1, one person a
// row, the reference sheet last (not read). Each workbook is read whole
// first and then written in one transaction, its deletes included; rows of
// persons that already have rows in the unit are replaced after one question
// per workbook. The wizard is a view over this; tests drive it directly.
class TPersonImporter
{
public:
    // One line of the import log: the item (a file or page name), the
    // message, the name it concerns, and whether it reports a success.
    struct LogLine
    {
        QString Item;
        QString Info;
        QString Name;
        bool Ok = false;
    };

    // UnitID the unit whose persons are imported; OrgID the organisation
    // within it (empty: the unit itself).
    TPersonImporter(TBaseDataCenter &Dc, PersonImport::TArrImportPerson &Pages, const QString &UnitID,
                    const QString &OrgID);

    // Reads the workbook into the rows of the pages (emptied first); a
    // workbook that does not match the pages is logged and gives false.
    bool ReadWorkbook(const QString &FileName);
    // The inserts of every row read (selected pages or not); false (logged)
    // when a table or field ID of the configuration cannot be a name.
    bool BuildInsertSQL();
    void ClearImportData();
    // Writes the rows of the selected pages in one transaction and logs the
    // outcome under FileName: existing rows of the same persons in the unit
    // are deleted after the question (asked once; No skips the workbook).
    bool WriteRows(const QString &FileName);
    // ReadWorkbook, BuildInsertSQL and WriteRows of one file.
    bool ImportFile(const QString &FileName);

    // The log, the pages' progress (position, maximum) and the moments
    // between pages where the window repaints; each may be empty.
    std::function<void(const LogLine &Line)> Log;
    std::function<void(int Position, int Maximum)> PageProgress;
    std::function<void()> ProcessMessages;

    static const QString PersonNoCaption;   // "人员编号"
    static const QString UnitNoCaption;     // "单位编号"
    static const QString BasicPageCode;     // "0000000002", the page that carries the unit number

private:
    void log(const QString &Item, const QString &Info, const QString &Name, bool Ok);

    TBaseDataCenter &m_dc;
    PersonImport::TArrImportPerson &m_pages;
    QString m_unitID;
    QString m_orgID;
};
