#pragma once

#include "TFieldEditor.h"

#include <QString>

class QObject;
class QWidget;

// The base of every control generated for a field (person pages, the record
// dialog, the unit forms). A control is a widget of its own class that also
// derives from this one; its tag (the widget property "Tag", as the button
// rights read tags) is the field's item ID on person pages. As a
// TFieldEditor it hands its value to the person save as it is.
class TFieldControl : public TFieldEditor
{
public:
    explicit TFieldControl(QWidget *Self);

    QWidget *Widget() const { return m_self; }
    int Tag() const override;
    void SetTag(int Tag);

    // What the control shows as text (a picture shows none).
    virtual QString ValueText() const = 0;
    virtual void SetValueText(const QString &Text) = 0;
    // A dictionary value: the item code is kept in the hint (tool tip), the
    // item text is shown.
    virtual void SetDicValue(const QString &Code, const QString &Text);
    QString DicCode() const;
    // Empties the control: no text, no code, no date, no picture.
    virtual void ClearValue() = 0;
    virtual void SetReadOnly(bool ReadOnly) = 0;

    // The "Tag" property of any object (0 when it has none).
    static int TagOf(const QObject *Object);
    static void SetTagOf(QObject *Object, int Tag);
    // The field control that Object is, or null.
    static TFieldControl *Of(QObject *Object);

private:
    QWidget *m_self;
};
