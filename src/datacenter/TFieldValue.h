#pragma once

#include "TFieldEditor.h"

// A field editor that holds its value: what a control hands over when it is
// read, and what the tests give the person save.
class TFieldValue : public TFieldEditor
{
public:
    TFieldValue() = default;
    TFieldValue(Kind EditorKind, int Tag, const QString &Text = QString());

    static TFieldValue DateEdit(int Tag, const QDateTime &Value);
    static TFieldValue ImageEdit(int Tag, const QByteArray &Picture, bool Changed = true);

    Kind EditorKind() const override { return FKind; }
    int Tag() const override { return FTag; }
    QString Text() const override { return FText; }
    QDateTime DateValue() const override { return FDate; }
    QByteArray Picture() const override { return FPicture; }
    bool PictureChanged() const override { return FPictureChanged; }

    Kind FKind = Other;
    int FTag = 0;
    QString FText;
    QDateTime FDate;
    QByteArray FPicture;
    bool FPictureChanged = false;
};
