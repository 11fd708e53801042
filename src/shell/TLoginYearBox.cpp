/*
 * Runs the BeforeDropDown hook, when set, before the list opens.
 */
#include "TLoginYearBox.h"

void TLoginYearBox::showPopup()
{
    if (BeforeDropDown)
        BeforeDropDown();
    QComboBox::showPopup();
}
