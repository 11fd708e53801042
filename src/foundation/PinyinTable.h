#pragma once

#include <QtGlobal>

// The pinyin syllable of every GBK two-byte code (lead 0x81-0xFE, trail
// 0x40-0xFE), generated once by scripts/gen_pinyin_table.py. Constant data.
class PinyinTable
{
public:
    // Syllables are numbered from 1 in alphabetical order ("a" is 1).
    static const int SyllableCount;
    // The syllable of a number; empty for 0 or a number out of range.
    static const char *Syllable(int number);
    // The syllable number of a code, 0 when the code has none or lies outside the table.
    static int Entry(quint8 lead, quint8 trail);
};
