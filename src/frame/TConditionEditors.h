#pragma once

#include <QString>

class QScrollArea;
class TNullableDateEdit;
class QWidget;
class TBaseDataCenter;
struct TQueryConfig;

// The condition editors of a searcher: one caption and one value editor per
// condition, three conditions to a line, on the content widget of a scroll
// box (created when it has none). The editor kind follows the condition:
// a dictionary field gets a TConditionDicEdit, a "datetime" field a
// TConditionDateEdit, a "varchar", "integer" or "int" field a QLineEdit; any
// other type gets nothing but still takes its place in the line.
//
// An editor is named after its condition's field ID and also carries the
// condition's index (property "conditionIndex"), so that two conditions on
// the same field keep their own values.
class TConditionEditors
{
public:
    // Frees the editors and captions already there, then lays out the new
    // ones from top 10. A config without conditions changes nothing.
    static void BuildConditionEditors(QScrollArea *ScrollBox, const TQueryConfig &Config);
    // The person editor's search bar: frees everything on the box first and
    // starts at top 4. Left and Top are where the caller's button goes.
    static void BuildConditionEditorsAt(QScrollArea *ScrollBox, const TQueryConfig &Config, int &Left, int &Top);
    // Sets the value of each condition from its editor: a dictionary editor
    // gives its hint (the item code), a date editor its day as "yyyy-MM-dd",
    // the others their text; a condition without editor gets an empty value.
    // A date editor whose text is no date, or the editor of an integer
    // condition whose text is no whole number (TColumnRoom::Integer), stops
    // the reading: its message (naming the condition), the focus on it, false.
    static bool ReadConditionValues(QScrollArea *ScrollBox, TQueryConfig &Config);
    // The value of one condition's editor, read as above (Caption names the
    // condition in the refusal of a text that is no date).
    static bool EditorValue(QWidget *Editor, const QString &Caption, QString &Value);
    // The value of a date editor as a condition takes it: its day as
    // "yyyy-MM-dd", empty when it holds none; false (Value empty) when its
    // text is no date.
    static bool DateEditorValue(const TNullableDateEdit *Editor, QString &Value);
    // The message of a condition's date editor that holds no date, with the
    // focus on it.
    static void RefuseDate(QWidget *Editor, const QString &Caption);
    // The editor of condition Index, or null.
    static QWidget *ConditionEditor(QScrollArea *ScrollBox, int Index);
    // The dictionary picker on a dictionary editor: on OK its hint holds the
    // item code and its text the item text.
    static int DicEditorButtonClick(QWidget *Sender);

private:
    static void build(QScrollArea *ScrollBox, const TQueryConfig &Config, bool FreeAll, int FirstTop, int *Left,
                      int *Top);
};
