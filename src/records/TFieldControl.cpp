/*
 * A field widget's extra state kept on the widget itself: an integer tag held in its dynamic
 * property "Tag" and a dictionary item's code held in its tooltip, with the item's text shown
 * through SetValueText. The static TagOf and SetTagOf work on any object and do nothing for null,
 * and Of finds the helper behind a widget.
 */
#include "TFieldControl.h"

#include <QWidget>

TFieldControl::TFieldControl(QWidget *Self) : m_self(Self) {}

int TFieldControl::Tag() const
{
    return TagOf(m_self);
}

void TFieldControl::SetTag(int Tag)
{
    SetTagOf(m_self, Tag);
}

void TFieldControl::SetDicValue(const QString &Code, const QString &Text)
{
    // The code lives in the tooltip, so DicCode reads back exactly what was stored here.
    m_self->setToolTip(Code);
    SetValueText(Text);
}

QString TFieldControl::DicCode() const
{
    return m_self->toolTip();
}

int TFieldControl::TagOf(const QObject *Object)
{
    // An object without the property, or null, reads as 0.
    return Object ? Object->property("Tag").toInt() : 0;
}

void TFieldControl::SetTagOf(QObject *Object, int Tag)
{
    if (Object)
        Object->setProperty("Tag", Tag);
}

TFieldControl *TFieldControl::Of(QObject *Object)
{
    return dynamic_cast<TFieldControl *>(Object);
}
