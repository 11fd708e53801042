#pragma once

#include "TFieldDateEdit.h"
#include "TFieldDicEdit.h"
#include "TFieldLineEdit.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QScrollArea;
class TBaseDataCenter;
class TreeListModel;
class TreeListNode;

// The editors of a unit form: the field's saveRequired ("1": required) and
// its caption for the messages. Each is named after its field ID, and its tag
// is the field's check type as a number (a rule of the input-format rules
// when above 3).
class TcxEdit : public TFieldLineEdit
{
    Q_OBJECT

public:
    using TFieldLineEdit::TFieldLineEdit;
    QString FieldRequired;
    QString FieldCaption;
    QString FieldType; // the column's type: a number column takes only a number
};

// A dictionary field: always read-only, the item text shown and the item code
// kept in the hint; its button carries the dictionary ID.
class TcxButtonEdit : public TFieldDicEdit
{
    Q_OBJECT

public:
    explicit TcxButtonEdit(const QString &DicID, QWidget *parent = nullptr);
    QString FieldRequired;
    QString FieldCaption;
};

// A date field: the nullable date edit ("今天", "清空").
class TcxDateTimeEdit : public TFieldDateEdit
{
    Q_OBJECT

public:
    using TFieldDateEdit::TFieldDateEdit;
    QString FieldRequired;
    QString FieldCaption;
};

// The form of a unit built from the unit-information page's fields
// (UnitFieldDefs) into a scroll box of the owner: a label and an editor per
// field, two fields a row. It fills the editors from a unit-tree node, gives
// a field's value, checks required fields and input rules, and inserts or
// updates the unit's org_unit row.
class TCxCreateControl1 : public QObject
{
    Q_OBJECT

public:
    // Mode "all": editable, required marks and dictionary buttons; any other
    // text: everything read-only.
    TCxCreateControl1(QObject *Owner, QScrollArea *ScrollBox, const QString &Mode);
    // The labels and editors it built go with it: the scroll box's panel
    // outlives the form (the unit frame makes a new form at every entry).
    ~TCxCreateControl1() override;

    // LoadFieldDefs (the definitions once per run), then CreateFieldControls.
    void BuildForm();
    void LoadFieldDefs();
    void CreateFieldControls();

    // The node's values by column caption ("cx" + field ID: a dictionary
    // field's text); controls without a column keep their content.
    void FillFromNode(const TreeListModel &Tree, const TreeListNode *Node);
    // The value of the field's editor: a date as "yyyy-MM-dd" ("1899-12-30"
    // when empty), a dictionary field its code. Value is left as it is when no
    // editor has the name.
    void GetFieldValue(const QString &FieldID, QString &Value) const;
    // The first failed required, date, number or rule check: its message
    // (information), the focus on its editor, false. A date reads as
    // ReadDateText reads it; a text that is no date, or no number in a
    // number column, is refused naming the field.
    bool ValidateControls();
    // A new unit (sysType "0") under ParentID with a new key in NewUnitID;
    // under "-1" every earlier row goes in the same transaction.
    bool InsertUnit(const QString &ParentID, QString &NewUnitID, int Level);
    // The editors' values into the unit's row, flag and flag1 reset.
    bool UpdateUnit(const QString &UnitID);

    // The editor named FieldID among the scroll box's children, or null.
    QWidget *FindControl(const QString &FieldID) const;
    // The widget inside the scroll box that holds the controls.
    QWidget *Panel() const;

    QString Mode;
    QScrollArea *ScrollBox = nullptr;
    std::function<void(QWidget *Sender)> OnDicButtonClick;
    int LeftColumnX = 13;
    int RightColumnX = 380;
    int EditOffsetX = 70;
    int NextTop = 18;
    int RowSpacing = 18;
    int EditWidth = 180;
    QColor RequiredMarkColor = Qt::red;
    // Key is the typed character; a handler that sets it to a null character
    // swallows the key.
    std::function<void(QWidget *Sender, QChar &Key)> OnEditKeyPress;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The editors' values read into the definitions, then the unit table's
    // columns (checked, quoted) with their values; throws on a bad field ID.
    void unitColumns(TBaseDataCenter &Dc, QStringList &Columns, QVariantList &Values);
    bool m_built = false;
    QList<QPointer<QWidget>> m_controls;
};
