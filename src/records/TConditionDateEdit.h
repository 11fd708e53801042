#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;

// The value editor of a date condition: a framed text ("yyyy-MM-dd", empty
// when no date is chosen) with a drop-down calendar whose buttons "今天" and
// "清空" set today's date and empty the value.
class TConditionDateEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TConditionDateEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &Text);
    void setDate(const QDate &Date);
    void clear();

    // The drop-down's reactions, callable by tests as the clicks call them.
    void showCalendar();
    void todayClick();
    void clearClick();

    QLineEdit *Edit = nullptr;
    QToolButton *DropButton = nullptr;
    QFrame *Popup = nullptr;
    QCalendarWidget *Calendar = nullptr;
    QPushButton *TodayButton = nullptr;
    QPushButton *ClearButton = nullptr;
};
