#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What the person save reads from one edit control of the record dialog. The
// dialog's controls implement it (or hand over a TFieldValue), so the data
// centre never looks at widget classes.
//
// Tag: the numeric ID of the field's page item (xslistnation), 0 for a control
// that belongs to no field. The value read depends on the kind:
//   Date       DateValue(); a null or invalid date-time is an empty date edit
//   DicButton  Text(): the dictionary item code (not the item's text)
//   Memo       Text(), as typed
//   LineEdit   Text()
//   Image      Picture(), only when PictureChanged(): empty bytes mean the
//              picture was cleared; other bytes are the picture in any format
//              QImage reads (JPEG is stored as it is, others are converted)
//   Other      nothing is written
class TFieldEditor
{
public:
    enum Kind { Date, DicButton, Memo, LineEdit, Image, Other };

    virtual ~TFieldEditor() = default;

    virtual Kind EditorKind() const = 0;
    virtual int Tag() const = 0;
    virtual QString Text() const { return QString(); }
    virtual QDateTime DateValue() const { return QDateTime(); }
    virtual QByteArray Picture() const { return QByteArray(); }
    // Whether the operator loaded or cleared the picture: an unchanged picture
    // keeps its stored bytes.
    virtual bool PictureChanged() const { return false; }
};
