#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

// The records of the person import from workbooks and of its template. They
// live in a namespace of their own: the data centre has a TFieldValue of its
// own (a field editor with its value), which these are not.
namespace PersonImport {

// One importable field of a page.
struct TShowField
{
    QString tableID;
    QString fieldID;
    QString textName;     // the caption, half-width
    QString type;         // the page item's type; "4" a picture
    QString saveRequired;
    QString DicID;
};

// One cell of an imported row. A cell that belongs to no field of its page
// has an empty table ID.
struct TFieldInfo
{
    QString tableID;
    QString fieldID;
    QString type;
    quint16 Reserved = 0;            // not used by the import
    QString value;
    std::shared_ptr<QObject> Object; // never set by the import; freed with the cell
};

// The insert of one imported row into one table: the columns it writes (the
// keys of the unit first) and their values, in the same order.
struct TSQLInfo
{
    QString tableID;
    QStringList Columns;
    QVariantList Values;
};

// One imported row: the numbers of its sheet, its cells and its inserts.
struct TFieldValue
{
    QString UnitNo;
    QString PersonNo;
    QList<TFieldInfo> Fields;
    QList<TSQLInfo> Sqls;
};

// One importable page: its fields and the rows read for it from a workbook.
struct TImportPerson
{
    QString pageCode;
    QString pageName;    // half-width
    quint8 selected = 0;
    QList<TShowField> Fields;
    QList<TFieldValue> Rows;
};

using TArrImportPerson = QList<TImportPerson>;

// The importable pages, shared by the import wizard and the template it
// generates; loaded again each time the wizard is prepared.
extern TArrImportPerson PersonImportConfig;

} // namespace PersonImport
