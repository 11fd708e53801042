#pragma once

#include "CheckedSaveFile.h"
#include "ReaderBudget.h"

#include <QList>
#include <QString>
#include <QVariant>

class QIODevice;
class QSqlField;
class QSqlRecord;

// Recordsets in the XML persistence form of the ADO rowset (what an ADO
// Recordset.Save with the XML format writes and Recordset.Open of such a
// file reads): the structure files ".mta" and the debug console's saved
// results. Written from the format's public description:
//
//   <xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
//        xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
//        xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>
//   <s:Schema id='RowsetSchema'>
//     <s:ElementType name='row' content='eltOnly'>
//       <s:AttributeType name='tableID' rs:number='1' rs:writeunknown='true'>
//         <s:datatype dt:type='string' dt:maxLength='36' rs:maybenull='false'/>
//       </s:AttributeType>
//       ...
//       <s:extends type='rs:rowbase'/>
//     </s:ElementType>
//   </s:Schema>
//   <rs:data>
//     <z:row tableID='a01' tableName='基本情况'/>
//   </rs:data>
//   </xml>
//
// One z:row per record; a NULL value is an absent attribute, an empty text an
// attribute with an empty value. A column whose name is not an XML name (a
// blank in it, a leading digit, a leading "xml") is written under the
// attribute name "c" + its position from 0 and carries its real name in
// rs:name; readers take rs:name when there is one.
//
// Our choices where the description leaves room:
// - Written in UTF-8 without an XML declaration, single-quoted attribute
//   values; "&", "<", ">", "'" and '"' as entities, CR, LF and TAB as
//   character references (a reader would fold them into blanks). A character
//   XML cannot carry (a control character other than those three) cannot be
//   written: the write fails with an error rather than change the value.
// - Types written: string (with dt:maxLength; rs:long for texts past 4,000
//   characters, with dt:maxLength 2147483647), int, i8, number (decimal, with
//   rs:precision and rs:scale, rs:dbtype 'numeric'), float, dateTime
//   ("yyyy-MM-ddThh:mm:ss", rs:dbtype 'timestamp'), date, boolean ("True" /
//   "False"), bin.hex (upper-case hex; rs:long).
// - Read: every dt:type is accepted and kept as its text; values are handed
//   out as text, except bin.hex (bytes) and dateTime / date, whose "T" form
//   becomes "yyyy-MM-dd hh:mm:ss" (fractions dropped) / "yyyy-MM-dd". Rows
//   may also stand in rs:insert (as ADO writes rows added since the last
//   update); rows in rs:update or rs:delete, an attribute of a row that the
//   schema does not declare, a DTD, and anything but whitespace between the
//   elements are refused with an error. The file is UTF-8 (with or without
//   its byte-order mark): UTF-16, UTF-32 or a declaration of any other
//   encoding is refused before anything is read.
// - Memory: the reader holds the whole recordset and charges it to a
//   ReaderBudget of the input's size, never above its ceiling; a file whose
//   rows would grow out of proportion is refused. The file is read through
//   GuardedXmlSource: an attribute value past MaxAttributeBytes, a tag past
//   MaxElementBytes, text between tags past MaxTextBytes or elements nested
//   past ReaderBudget::MaxXmlDepth refuses it too.
namespace AdoXml {

// A value holds one field (a report template's text, a picture as hex).
inline constexpr qint64 MaxAttributeBytes = 64ll * 1024 * 1024;
inline constexpr qint64 MaxElementBytes = 64ll * 1024 * 1024;
inline constexpr qint64 MaxTextBytes = 1024 * 1024;

enum class Type { String, Int, BigInt, Number, Float, DateTime, Date, Boolean, Binary, Other };

struct Field
{
    QString Name;
    Type Kind = Type::String;
    // dt:type as read (also for kinds we do not name); written from Kind.
    QString TypeName;
    qint64 MaxLength = 0; // 0: not written
    int Precision = 0;
    int Scale = 0;
    bool Nullable = true;
    bool Long = false;
    bool AutoIncrement = false;
};

// A recordset read from a file: fields in order, rows of values at the
// fields' positions (an invalid QVariant is NULL; text as QString, bin.hex as
// QByteArray).
struct Recordset
{
    QList<Field> Fields;
    QList<QVariantList> Rows;

    // The position of the field named Name (without regard to case), or -1.
    int FieldIndex(const QString &Name) const;
};

// The field a column of a query result becomes.
Field FieldFromSql(const QSqlField &Column);
QList<Field> FieldsFromSql(const QSqlRecord &Record);

// Writes a recordset through the checked save: Begin with the fields, one
// WriteRow per record, then Commit. Rows are written as they come (a large
// result is never held whole). Values: an invalid or null QVariant is NULL;
// QByteArray is written as hex, QDateTime / QDate in the XML form, anything
// else as its text (a text in "yyyy-MM-dd hh:mm:ss" form for a dateTime
// field is turned into the "T" form).
class Writer
{
public:
    explicit Writer(const QString &FileName) : m_file(FileName) {}

    bool Begin(const QList<Field> &Fields);
    bool WriteRow(const QVariantList &Values);
    bool Commit();
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

    // The whole text of a recordset, for small ones and for tests.
    static bool ToText(const QList<Field> &Fields, const QList<QVariantList> &Rows, QByteArray &Text,
                       QString *Error = nullptr);

private:
    bool put(const QString &Text);
    bool flush();

    CheckedSaveFile m_file;
    QList<Field> m_fields;
    QList<QString> m_names; // attribute names as written
    QByteArray m_pending;
    QString m_error;
    bool m_begun = false;
};

// Reads a recordset; false with Error (nothing in Out) when the text is not
// one. The error names what is wrong and where (line and column). What the
// recordset holds is never above HeldCeiling (a received file's budget).
bool Read(QIODevice &Source, qint64 InputBytes, Recordset &Out, QString &Error,
          qint64 HeldCeiling = ReaderBudget::HeldCeilingBytes);
bool ReadFile(const QString &FileName, Recordset &Out, QString &Error,
              qint64 HeldCeiling = ReaderBudget::HeldCeilingBytes);

// The value of a dateTime field as written: "2026-12-15T10:20:30".
QString DateTimeText(const QVariant &Value);

} // namespace AdoXml
