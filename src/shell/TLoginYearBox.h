#pragma once

#include <QComboBox>

#include <functional>

// The login window's report-year list: dropping it down first runs the
// window's pre-checks when they have not passed. The window never fills it.
class TLoginYearBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    std::function<void()> BeforeDropDown;

    void showPopup() override;
};
