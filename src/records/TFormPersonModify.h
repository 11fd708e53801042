#pragma once

#include "TCurInfo.h"
#include "TQueryConfig.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QScrollArea;
class QWidget;
class TFieldControl;
class TQvPersonField;
class TQvPersonPage;

// The modal dialog in which a record of a person page is added or changed.
// The person editor lays the page's editable controls out in sbPerson, fills
// them for a change and shows the dialog. "确定" checks the required fields,
// the input formats and the cross-field date rules, in that order, and then
// has the data centre write every table of the page in one transaction.
//
// Saved is 1 once "确定" passed the checks (the save's own failure included:
// it has shown its message and the editor reloads what is stored); "关闭",
// Esc and the window's close leave it 0 and write nothing.
class TFormPersonModify : public QDialog
{
    Q_OBJECT

public:
    explicit TFormPersonModify(QWidget *parent = nullptr);

    int Saved = 0;
    TCurInfo CurInfo;
    int Mode = 0; // 0 add, 1 modify
    int PageIndex = 0;
    int RowIndex = 0;
    TQueryConfig QueryConfig;

    QScrollArea *sbPerson = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *RzBitBtn2 = nullptr;

    void btnOKClick();
    void RzBitBtn2Click();

    // Each true when the record may be saved; the first failing control has
    // the focus afterwards. CheckValues reads the typed dates and numbers: a
    // date edit whose text is no date, or a number field's edit whose text
    // is no number, is refused with a message naming the field.
    bool CheckValues();
    bool CheckRequired();
    bool CheckFormats();
    bool CheckCrossRules();
    // A rule "kind;tableID;fieldID" of the field captioned Caption whose
    // value is Value, against the other field it names. Kind 0: the birth
    // date in an ID number equals the other date; kind 1: the value's date is
    // not earlier than the other one. A refusal asks whether to save anyway;
    // the answer is the result. A date that cannot be read shows a message
    // and refuses; Failed is then the control to focus (else null).
    bool CheckDateRule(const QString &Formula, const QString &Value, const QString &Caption,
                       QWidget **Failed = nullptr);
    // "yyyymmdd" of the birth date in an ID number of 15 or 18 characters,
    // empty for any other length.
    static QString BirthDateFromIDNumber(const QString &Value);
    // The caption and value of the page field TableID.FieldID, through its
    // control; false when the field or its control is missing.
    bool GetOtherFieldValue(const QString &TableID, const QString &FieldID, QString &Caption, QString &Value,
                            QWidget **Control = nullptr) const;

    // A control's value as the checks read it: a dictionary edit its item
    // code, an edit its trimmed text, a date edit its text, a memo its
    // trimmed text, a picture none. Checked (may be null) is false for a memo
    // and a picture, which only the required check looks at.
    static QString ControlValue(const TFieldControl *Control, bool *Checked = nullptr);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    const TQvPersonPage *page() const;
    const TQvPersonField *fieldOf(const TFieldControl *Control) const;
    void focusControl(QWidget *Widget);
};
