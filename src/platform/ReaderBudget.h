#pragma once

#include <QString>

#include <limits>

// What every reader of outside data holds to.
//
// Files and replies from outside (workbooks in our byte and text forms, .xlsx and
// .xls files, binary data packets, and every reader added later: XML packets,
// ADO XML, person files, TCP replies) are read into memory proportional to their
// input, never to the sizes they declare. A file of a few kilobytes may declare a
// sheet of 16,384 columns, a cell in its last row, a packet of 65,535 fields per
// record or a column range over the whole sheet; a reader that expands any of
// that before checking it is open to any sender.
//
// So a reader:
//   - makes one ReaderBudget from the size of its input (for a compressed input,
//     the decompressed size, itself bounded by the compressed size);
//   - charges the memory of everything it is about to hold (cells, rows, merges,
//     records × fields, strings that outlive the input buffer) before holding it,
//     and refuses the input with error() as soon as a charge fails;
//   - keeps ranges as ranges (column widths, merges) and finds conflicts among
//     them in one sorted sweep, never by rescanning what it already holds.
// One reader falls short of this: .xls files go through freexl, which allocates a
// cell for every position of each sheet's declared size while it opens the file
// (before any check of ours can run); only our own copy of the cells is budgeted.
//
// The budget is generous for ordinary files (MinimumBytes for any input, and
// BytesPerInputByte for each byte of it), so that an ordinary file reads exactly as
// before and only a file whose contents would grow out of proportion is refused.
// A reader of a file unpacked from a pack gives a ceiling too (HeldCeilingBytes):
// a pack of a few megabytes may inflate to gigabytes, and the budget must not
// grow with that.
class ReaderBudget
{
public:
    static constexpr qint64 BytesPerInputByte = 64;
    static constexpr qint64 MinimumBytes = 32ll * 1024 * 1024;
    // What a reader of a received file may hold at once whatever the file's
    // size: many times what the largest package of a whole installation holds
    // at once (its unit rows, a structure file's dictionary items).
    static constexpr qint64 HeldCeilingBytes = 512ll * 1024 * 1024;
    // The deepest nesting of elements a reader of an XML file from outside
    // takes. Our own files nest a few levels (a person file's organisations
    // a few more, a workbook's rich texts six); an XML reader holds every open
    // element, so a file of nothing but start tags would make it hold memory
    // by depth: it is refused at this depth, before the reader sees the tag.
    static constexpr int MaxXmlDepth = 256;
    // The most attributes one element of an XML file from outside may carry.
    // Our own files carry one attribute per column at most (a row of a data
    // packet or of a person file; a table has at most a few thousand
    // columns); the XML reader compares each attribute with every one before
    // it, so an element of a few hundred thousand would take minutes.
    static constexpr int MaxXmlAttributes = 10000;

    // what names the input in the error text, e.g. "工作簿" or "数据包";
    // the limit is never above ceiling, and below it never below MinimumBytes
    // (a ceiling lower than that is the limit: a setting made small holds).
    ReaderBudget(qint64 inputBytes, const QString &what, qint64 ceiling = std::numeric_limits<qint64>::max())
        : m_what(what), m_input(inputBytes < 0 ? 0 : inputBytes)
    {
        const qint64 maxInput = std::numeric_limits<qint64>::max() / BytesPerInputByte;
        const qint64 proportional = m_input >= maxInput ? std::numeric_limits<qint64>::max() : m_input * BytesPerInputByte;
        m_limit = proportional > MinimumBytes ? proportional : MinimumBytes;
        if (m_limit >= ceiling) {
            m_limit = ceiling > 0 ? ceiling : 0;
            m_capped = true;
        }
    }

    // A budget of exactly ceiling whatever the input's size: what one
    // received file may hold at once (a setting), for a reader that holds
    // parts of it in turn or several things of it together.
    static ReaderBudget Held(const QString &what, qint64 ceiling)
    {
        return ReaderBudget(std::numeric_limits<qint64>::max(), what, ceiling);
    }

    // What the heap really takes for one block of Bytes: glibc's malloc adds
    // a word of its own, rounds up to 16 and never gives less than 32.
    static constexpr qint64 HeapBytes(qint64 Bytes) { return Bytes <= 24 ? 32 : (Bytes + 8 + 15) & ~qint64(15); }
    // The heap block of a Qt array of Count items of ItemBytes each (its
    // header, and Terminator more items for a text's closing zero); none
    // when empty (an empty array shares one static block).
    static constexpr qint64 ArrayBytes(qint64 Count, qint64 ItemBytes, qint64 Terminator = 0)
    {
        return Count <= 0 ? 0 : HeapBytes(ArrayHeaderBytes + (Count + Terminator) * ItemBytes);
    }
    // A QString of Chars characters, itself (in a list or a value) and its text.
    static constexpr qint64 TextBytes(qint64 Chars) { return TextObjectBytes + ArrayBytes(Chars, 2, 1); }
    static constexpr qint64 ArrayHeaderBytes = 16;
    static constexpr qint64 TextObjectBytes = 24;

    // Charges bytes of memory; false (and stays false) once the total passes the limit.
    bool charge(qint64 bytes)
    {
        if (m_exhausted || bytes < 0 || bytes > m_limit - m_spent) {
            m_exhausted = true;
            return false;
        }
        m_spent += bytes;
        return true;
    }
    // Charges count items of itemBytes each, without overflow.
    bool charge(qint64 count, qint64 itemBytes)
    {
        if (count < 0 || itemBytes < 0 || (itemBytes > 0 && count > (m_limit - m_spent) / itemBytes)) {
            m_exhausted = true;
            return false;
        }
        return charge(count * itemBytes);
    }

    // Gives back bytes charged for memory held only for a while (a reader's
    // working buffers), once it is freed; an exhausted budget stays so.
    void release(qint64 bytes)
    {
        if (bytes > 0)
            m_spent = bytes < m_spent ? m_spent - bytes : 0;
    }

    bool exhausted() const { return m_exhausted; }
    qint64 limit() const { return m_limit; }
    qint64 spent() const { return m_spent; }

    QString error() const
    {
        if (m_capped)
            return QStringLiteral("%1需要超过%2 MB内存, 超过了读取一个接收文件的上限")
                .arg(m_what)
                .arg(double(m_limit) / (1024 * 1024), 0, 'g', 4);
        return QStringLiteral("%1内容与其大小不符: 读取这%3字节需要超过%2 MB内存")
            .arg(m_what)
            .arg(m_limit / (1024 * 1024))
            .arg(m_input);
    }

private:
    QString m_what;
    qint64 m_input = 0;
    qint64 m_limit = 0;
    qint64 m_spent = 0;
    bool m_exhausted = false;
    bool m_capped = false;
};
