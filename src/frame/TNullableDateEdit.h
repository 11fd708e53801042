#pragma once

#include "CommonHelpers.h"

#include <QDate>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;

// A date editor that may hold no date: a framed text ("yyyy-MM-dd", empty
// when no date is chosen) with a drop-down calendar whose buttons "今天" and
// "清空" set today's date and empty the value. The search bars' date
// conditions and the generated record forms both use it. A typed date reads
// as ReadDateText reads it ("2020/3/4" is 2020-03-04) and is shown as
// "yyyy-MM-dd" once the operator leaves the editor; a text that is no date
// stays as typed, for the checks to refuse.
class TNullableDateEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TNullableDateEdit(QWidget *parent = nullptr);

    // The text as shown, trimmed.
    QString text() const;
    void setText(const QString &Text);
    // The date shown; a null date when the text is empty or no date.
    QDate date() const;
    // How the text reads: no date, a day, or refused.
    DateReading reading() const;
    // A text that reads as a day is shown as "yyyy-MM-dd" (leaving the
    // editor runs this).
    void normalizeText();
    // A null or invalid date empties the editor.
    void setDate(const QDate &Date);
    void clear();
    // Read-only: the text cannot be typed and the calendar does not open.
    void setReadOnly(bool ReadOnly);
    bool isReadOnly() const;

    // The drop-down's reactions, callable by tests as the clicks call them.
    void showCalendar();
    void todayClick();
    void clearClick();

    static const QString &DateFormat();

    QLineEdit *Edit = nullptr;
    QToolButton *DropButton = nullptr;
    QFrame *Popup = nullptr;
    QCalendarWidget *Calendar = nullptr;
    QPushButton *TodayButton = nullptr;
    QPushButton *ClearButton = nullptr;

Q_SIGNALS:
    void textChanged(const QString &Text);
};
