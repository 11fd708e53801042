/*
 * Builds field editors that carry their own value: a general constructor for kinds read by Text(),
 * and two factories that also fill the date or the picture.
 */
#include "TFieldValue.h"

TFieldValue::TFieldValue(Kind EditorKind, int Tag, const QString &Text) : FKind(EditorKind), FTag(Tag), FText(Text)
{
}

TFieldValue TFieldValue::DateEdit(int Tag, const QDateTime &Value)
{
    TFieldValue v(Date, Tag);
    v.FDate = Value;
    return v;
}

TFieldValue TFieldValue::ImageEdit(int Tag, const QByteArray &Picture, bool Changed)
{
    TFieldValue v(Image, Tag);
    v.FPicture = Picture;
    v.FPictureChanged = Changed;
    return v;
}
