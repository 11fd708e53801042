#pragma once

#include <QFont>
#include <QString>

class QLineEdit;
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
    // The width Edit needs to show Characters characters of an ID number
    // (digits, the last one possibly an "X") in its own font without
    // scrolling: the font that stands in for "宋体" may have wider digits.
    static int WidthForIdNumber(const QLineEdit *Edit, int Characters);

    static constexpr int EditHeight = 21;
    static constexpr int EditWidth = 120;
    // The input-format rule of ID numbers, and their longest length.
    static constexpr const char *IdNumberRule = "13";
    static constexpr int IdNumberLength = 18;
};
