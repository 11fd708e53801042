#pragma once

#include "TColumnRoom.h"
#include "TImportPerson.h"

#include <QString>

#include <QStringList>

#include <functional>
#include <memory>

class TBaseDataCenter;

// The person import from workbooks made after the person template: one sheet
// per importable page, named after the page, captions in row 1, one person a
// row, the reference sheet last (not read). Each workbook is read twice: a
// first read checks all of it and keeps only the person numbers of its rows;
// then, in one transaction with the deletes, a second read turns its rows into
// inserts a batch at a time, so that the rows of a large workbook are never
// held all at once. Rows of persons that already have rows in the unit are
// replaced after one question per workbook. The wizard is a view over this;
// tests drive it directly.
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
    ~TPersonImporter();

    // Reads the whole workbook, keeping the person numbers of each page's
    // rows (what was kept before is let go first); a workbook that does not
    // match the pages is logged and gives false.
    bool ReadWorkbook(const QString &FileName);
    // Checks the table and field IDs the rows read write (selected pages or
    // not); false (logged) when one cannot be a name.
    bool BuildInsertSQL();
    void ClearImportData();
    // Writes the rows of the selected pages in one transaction and logs the
    // outcome under FileName: existing rows of the same persons in the unit
    // are deleted after the question (asked once; No skips the workbook);
    // then its rows are inserted, RowsPerBatch at a time, each batch in the
    // inserts of its rows (page by page, within a page table by table). The
    // workbook is read again for them on a thread of its own, from the start
    // of the check and a batch ahead of the inserts. The unit's row is read
    // under a lock first: a unit another clerk deleted imports nothing and
    // logs UnitGoneText().
    bool WriteRows(const QString &FileName);
    static QString UnitGoneText();
    // The log's refusal of a cell: "工作表"Sheet"第N行(人员编号 P): " and
    // the column's refusal, which names the field.
    static QString RowRefusalText(const QString &Sheet, int SheetRow, const QString &PersonNo, const QString &Refusal);
    // The second read of the rows of page Page (an index of the pages) after
    // ReadWorkbook: RowsPerBatch of them at a time become the page's rows
    // (their numbers and inserts; the cells are not kept apart), and Batch is
    // called for each batch. Errors (the
    // workbook can no longer be read) pass to the caller.
    void ReadBatches(int Page, const std::function<void(PersonImport::TImportPerson &Page)> &Batch);
    // ReadWorkbook, BuildInsertSQL and WriteRows of one file.
    bool ImportFile(const QString &FileName);

    // The log, the pages' progress (position, maximum) and the moments
    // between pages where the window repaints; each may be empty.
    std::function<void(const LogLine &Line)> Log;
    std::function<void(int Position, int Maximum)> PageProgress;
    std::function<void()> ProcessMessages;
    // The rows turned into inserts at once by WriteRows: a few of the data
    // centre's multi-row inserts; each insert is made while the server runs
    // the one before, the first of a batch while it runs the last of the
    // batch before. The next batch is read from the file meanwhile, so three
    // batches at most are held at once.
    int RowsPerBatch = 4000;

    static const QString PersonNoCaption;   // "人员编号"
    static const QString UnitNoCaption;     // "单位编号"
    static const QString BasicPageCode;     // "0000000002", the page that carries the unit number

    // The sheets of a workbook, a row at a time.
    class Sheets;
    // Person numbers one after the other in one buffer (a list of strings
    // costs several times their text).
    struct PersonNumbers
    {
        QString text;
        QList<quint32> ends;
        qsizetype size() const { return ends.size(); }
        bool isEmpty() const { return ends.isEmpty(); }
        QStringView at(qsizetype i) const
        {
            const quint32 from = i ? ends.at(i - 1) : 0;
            return QStringView(text).mid(from, ends.at(i) - from);
        }
        void append(const QString &Number)
        {
            text += Number;
            ends.append(quint32(text.size()));
        }
    };

private:
    // What the first read keeps of a page: its sheet, the field of each data
    // column and the person numbers of its rows.
    struct PageRead
    {
        int sheet = -1;
        int personCol = 0;
        bool basic = false;
        QList<const PersonImport::TShowField *> columns;
        // The tables the columns write to, in order of first use (as the
        // columns first spell them), and the one of each column (-1: none).
        QStringList tables;
        QList<int> tableOf;
        PersonNumbers persons;
        // The room of each column's field, as the server has it (read before
        // the rows are: Other where nothing is measured).
        QList<TColumnRoom> rooms;
    };
    // Row is the sheet's row number; a cell that does not fit its column
    // throws ImportError naming the sheet, the row, the person and the field.
    void convertRow(const PageRead &Read, int SheetRow, const QStringList &Texts,
                    PersonImport::TFieldValue &Row) const;
    // The second read of a page's rows, RowsPerBatch at a time, each batch
    // handed to Batch (false: stop; then false is returned).
    bool readPageBatches(int Page, const std::function<bool(QList<PersonImport::TFieldValue> &&Rows)> &Batch) const;
    void log(const QString &Item, const QString &Info, const QString &Name, bool Ok);

    TBaseDataCenter &m_dc;
    PersonImport::TArrImportPerson &m_pages;
    QString m_unitID;
    QString m_orgID;
    std::unique_ptr<Sheets> m_sheets;
    QList<PageRead> m_read; // by page
    QString m_readFile;
};
