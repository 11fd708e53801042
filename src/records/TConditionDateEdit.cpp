/*
 * A date editor built from a line edit whose text is the value itself, plus a drop button and a
 * popup frame holding a calendar with "今天" and "清空" buttons. setDate writes a date in dateFormat
 * (an invalid one empties the text), and text() reads it back trimmed. showCalendar seeds the
 * calendar from the text and opens the popup under the widget; a calendar click and both buttons
 * set or clear the text, then hide it.
 */
#include "TConditionDateEdit.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString &dateFormat()
{
    // Built once and shared by the placeholder, setDate and showCalendar, so the shown and parsed
    // forms cannot drift apart.
    static const QString f = QStringLiteral("yyyy-MM-dd");
    return f;
}
} // namespace

TConditionDateEdit::TConditionDateEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Edit = new QLineEdit(this);
    Edit->setFrame(true);
    Edit->setPlaceholderText(dateFormat());
    DropButton = new QToolButton(this);
    DropButton->setArrowType(Qt::DownArrow);
    layout->addWidget(Edit, 1);
    layout->addWidget(DropButton);
    // Focus given to the widget goes to the line edit, so the text can be typed at once.
    setFocusProxy(Edit);

    // As a Qt::Popup window the frame closes by itself on a click outside it.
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

    connect(DropButton, &QToolButton::clicked, this, &TConditionDateEdit::showCalendar);
    connect(TodayButton, &QPushButton::clicked, this, &TConditionDateEdit::todayClick);
    connect(ClearButton, &QPushButton::clicked, this, &TConditionDateEdit::clearClick);
    connect(Calendar, &QCalendarWidget::clicked, this, [this](const QDate &d) {
        setDate(d);
        Popup->hide();
    });
}

QString TConditionDateEdit::text() const
{
    return Edit->text().trimmed();
}

void TConditionDateEdit::setText(const QString &Text)
{
    Edit->setText(Text);
}

void TConditionDateEdit::setDate(const QDate &Date)
{
    // An invalid date empties the text instead of writing an unreadable string.
    Edit->setText(Date.isValid() ? Date.toString(dateFormat()) : QString());
}

void TConditionDateEdit::clear()
{
    Edit->clear();
}

void TConditionDateEdit::showCalendar()
{
    // A text that does not match dateFormat exactly, or is empty, parses as invalid, and the
    // calendar then opens on today.
    const QDate current = QDate::fromString(text(), dateFormat());
    Calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    // The popup opens just below the widget's bottom-left corner, in screen coordinates.
    Popup->move(mapToGlobal(QPoint(0, height())));
    Popup->show();
}

void TConditionDateEdit::todayClick()
{
    setDate(QDate::currentDate());
    Popup->hide();
}

void TConditionDateEdit::clearClick()
{
    clear();
    Popup->hide();
}
