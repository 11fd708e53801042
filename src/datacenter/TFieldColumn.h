#pragma once

#include <QString>

// The physical column of one field of an information table, as the metadata
// designer stores it in xstableitem: the stored kind ("varchar", "int",
// "datetime", "mediumtext", "blob", "decimal"), the length text and the
// description. The dialects turn it into table-structure statements.
struct TFieldColumn
{
    QString TableID;
    QString FieldID;
    QString Type;
    QString Length;
    QString Description;

    // The kinds whose column type carries the length.
    static bool TypeTakesLength(const QString &Type);
    static bool IsKnownType(const QString &Type);
    // The length that goes into the column type: the trimmed text, "50" when empty.
    QString EffectiveLength() const;
    // Whether the length can go into a statement: a whole number, or for
    // "decimal" also precision and scale as two whole numbers joined by ","
    // with the scale not above the precision. Error says why not. Kinds
    // without a length accept any text (it is not used).
    static bool CheckLength(const QString &Type, const QString &Length, QString *Error = nullptr);
    // The stored values compare equal (the type without regard to case, the
    // texts trimmed): a modify that changes none of them needs no statement.
    bool SameDefinition(const TFieldColumn &Other) const;
    // What a statement needs: valid table and field IDs, a known kind and a
    // length that CheckLength accepts; EDatabaseError otherwise.
    void CheckForStatement() const;
    // The kind, trimmed and in lower case.
    QString Kind() const;
    // Precision and scale of a decimal's length ("20,2"; "20" has scale 0).
    void DecimalDigits(int &Precision, int &Scale) const;

    // How a column the server holds as DataType (the DATA_TYPE of either
    // dialect's information schema) keeps its values: the question of what
    // a change of the column's kind or length would do to them.
    enum class Held { Text, Whole, Number, Day, Time, Binary };
    static Held HeldAs(const QString &DataType);
};
