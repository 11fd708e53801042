#pragma once

#include <QFont>
#include <QString>

class QWidget;
class TFieldControl;
class TQvPersonField;

// Makes the field controls of the generated forms: each with its tag, the
// forms' font, a frame and an empty text, not yet placed.
class TFieldControlFactory
{
public:
    enum Control { DateEdit, DicEdit, LineEdit, Memo, Image };

    // Edits are 21 pixels high; the caller places and sizes them.
    static TFieldControl *Create(Control Kind, int Tag, QWidget *Parent, const QString &DicID = QString());
    // The edit a person field of the normal kind gets: a date edit for an
    // editable "datetime" field, a dictionary edit for an editable coded
    // field, otherwise a plain edit.
    static Control PersonEditControl(const TQvPersonField &Field, bool Editable);
    // "宋体", 9 points: every generated text.
    static QFont GeneratedFont();

    static constexpr int EditHeight = 21;
};
