#pragma once

#include <QList>
#include <QString>

class TQvPersonTable;
class TQvPersonField;

// One person page (a tab of the person editor) or the person-list page. It
// owns its table entries and fields.
class TQvPersonPage
{
public:
    TQvPersonPage() = default;
    ~TQvPersonPage();
    TQvPersonPage(const TQvPersonPage &) = delete;
    TQvPersonPage &operator=(const TQvPersonPage &) = delete;

    // The table entry of TableID (exact comparison), or nullptr.
    TQvPersonTable *FindTable(const QString &TableID) const;
    // The first field whose fieldID equals FieldID (exact), or nullptr.
    TQvPersonField *FindField(const QString &FieldID) const;
    // Frees the table entries and the fields.
    void Clear();

    QString ID;
    QString pageCode;
    QString pageName;
    QString type;      // "1" form page, other grid page ("2" ordered by sort, ID)
    QString pageLevel; // "2" on a form page: the page with the photo block
    QList<TQvPersonTable *> Tables; // in order of first use among the fields
    QList<TQvPersonField *> Fields; // in item order
};
