/*
 * Lookups and teardown for a person page: both finders scan their list in order and return the
 * first exact ID match, and Clear frees and empties both owned lists.
 */
#include "TQvPersonPage.h"

#include "TQvPersonField.h"
#include "TQvPersonTable.h"

TQvPersonPage::~TQvPersonPage()
{
    Clear();
}

TQvPersonTable *TQvPersonPage::FindTable(const QString &TableID) const
{
    for (TQvPersonTable *t : Tables)
        if (t->tableID == TableID)
            return t;
    return nullptr;
}

TQvPersonField *TQvPersonPage::FindField(const QString &FieldID) const
{
    for (TQvPersonField *f : Fields)
        if (f->fieldID == FieldID)
            return f;
    return nullptr;
}

void TQvPersonPage::Clear()
{
    qDeleteAll(Tables);
    Tables.clear();
    qDeleteAll(Fields);
    Fields.clear();
}
