/*
 * A date field that may stay empty: a line edit plus a drop button that opens a popup calendar
 * with today and clear buttons. The edit's trimmed text is the value; date and reading parse it
 * with ReadDateText, and a text read as a day is rewritten in the fixed format when editing
 * finishes. Read-only disables the button and blocks the popup.
 */
#include "TNullableDateEdit.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

const QString &TNullableDateEdit::DateFormat()
{
    // One format serves the placeholder, setDate and normalizeText, so a written day reads back
    // the same.
    static const QString f = QStringLiteral("yyyy-MM-dd");
    return f;
}

TNullableDateEdit::TNullableDateEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Edit = new QLineEdit(this);
    Edit->setFrame(true);
    Edit->setPlaceholderText(DateFormat());
    DropButton = new QToolButton(this);
    DropButton->setArrowType(Qt::DownArrow);
    // Enter and Tab go from one editor to the next, never to the drop button.
    DropButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(Edit, 1);
    layout->addWidget(DropButton);
    // Focusing the widget focuses the edit.
    setFocusProxy(Edit);

    // A Qt::Popup window closes when the operator clicks outside it.
    Popup = new QFrame(this, Qt::Popup);
    Popup->setFrameShape(QFrame::StyledPanel);
    auto *box = new QVBoxLayout(Popup);
    box->setContentsMargins(2, 2, 2, 2);
    Calendar = new QCalendarWidget(Popup);
    box->addWidget(Calendar);
    auto *buttons = new QHBoxLayout;
    TodayButton = new QPushButton(QStringLiteral("今天"), Popup);
    ClearButton = new QPushButton(QStringLiteral("清空"), Popup);
    buttons->addWidget(TodayButton);
    buttons->addWidget(ClearButton);
    box->addLayout(buttons);

    connect(DropButton, &QToolButton::clicked, this, &TNullableDateEdit::showCalendar);
    connect(TodayButton, &QPushButton::clicked, this, &TNullableDateEdit::todayClick);
    connect(ClearButton, &QPushButton::clicked, this, &TNullableDateEdit::clearClick);
    connect(Calendar, &QCalendarWidget::clicked, this, [this](const QDate &d) {
        setDate(d);
        Popup->hide();
    });
    // Every keystroke and every setText reaches this widget's textChanged.
    connect(Edit, &QLineEdit::textChanged, this, &TNullableDateEdit::textChanged);
    connect(Edit, &QLineEdit::editingFinished, this, &TNullableDateEdit::normalizeText);
}

QString TNullableDateEdit::text() const
{
    return Edit->text().trimmed();
}

void TNullableDateEdit::setText(const QString &Text)
{
    Edit->setText(Text);
}

QDate TNullableDateEdit::date() const
{
    QDate day;
    ReadDateText(text(), &day);
    return day;
}

DateReading TNullableDateEdit::reading() const
{
    return ReadDateText(text());
}

void TNullableDateEdit::normalizeText()
{
    QDate day;
    // Only a text read as a whole day is rewritten; any other reading keeps the operator's text as
    // typed.
    if (ReadDateText(text(), &day) != DateReading::Day)
        return;
    const QString shown = day.toString(DateFormat());
    // The comparison avoids a setText, and a second textChanged, when the text is already in the
    // format.
    if (Edit->text() != shown)
        Edit->setText(shown);
}

void TNullableDateEdit::setDate(const QDate &Date)
{
    // An invalid date empties the field rather than writing text.
    Edit->setText(Date.isValid() ? Date.toString(DateFormat()) : QString());
}

void TNullableDateEdit::clear()
{
    Edit->clear();
}

void TNullableDateEdit::setReadOnly(bool ReadOnly)
{
    Edit->setReadOnly(ReadOnly);
    DropButton->setEnabled(!ReadOnly);
}

bool TNullableDateEdit::isReadOnly() const
{
    return Edit->isReadOnly();
}

void TNullableDateEdit::showCalendar()
{
    if (isReadOnly())
        return;
    const QDate current = date();
    // The calendar opens at the field's day, or at today when the field holds no valid day.
    Calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    // The popup is placed just below the widget's bottom-left corner.
    Popup->move(mapToGlobal(QPoint(0, height())));
    Popup->show();
}

void TNullableDateEdit::todayClick()
{
    setDate(QDate::currentDate());
    Popup->hide();
}

void TNullableDateEdit::clearClick()
{
    clear();
    Popup->hide();
}
