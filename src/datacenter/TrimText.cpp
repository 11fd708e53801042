/*
 * Moves two indexes inward past code points up to U+0020. When nothing was cut it returns the
 * input itself, so no new string is built.
 */
#include "TrimText.h"

QString TrimText(const QString &Text)
{
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && Text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && Text.at(last - 1).unicode() <= 0x20)
        --last;
    if (first == 0 && last == Text.size())
        return Text;
    return Text.mid(first, last - first);
}

QString TrimTrailingText(const QString &Text)
{
    qsizetype last = Text.size();
    while (last > 0 && Text.at(last - 1).unicode() <= 0x20)
        --last;
    return last == Text.size() ? Text : Text.left(last);
}
