#pragma once

#include <QString>

class Workbook;

// Reads the older binary Excel form (.xls, BIFF) with freexl: every sheet
// with its name, texts and numbers (dates and times as the texts
// "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", "hh:mm:ss"). freexl gives no merges or
// formats. On any error the target workbook is left as it was.
//
// freexl is not safe on damaged files: it reads past its buffers and loses
// memory. It therefore runs in a child process of its own for each file, which
// hands back what it read through a pipe and ends; whatever freexl does to its
// memory ends with that process, and its answer is checked here as any outside
// input (held to the same budget). A child that dies fails the read with a
// clear error. One damage that makes freexl read far past its buffer (a
// directory entry whose name length passes its field) is refused before the
// child starts. The child's address space may grow by ChildMemoryBytes plus
// twice the file's size past what it had at its start (setrlimit): freexl
// holds a cell for every position a sheet declares, so a small file that
// declares a huge sheet fails there with a clear error instead of taking the
// machine's memory.
class XlsReader
{
public:
    static bool read(const QString &fileName, Workbook &book, QString *error);

    // Far above what the largest real sheet needs (65,536 × 256 cells of
    // 16 bytes: 256 MB).
    static constexpr qint64 DefaultChildMemoryBytes = 1024ll * 1024 * 1024;
    // The growth allowed to the children that start from now on (tests set it
    // low); returns the previous value.
    static qint64 SetChildMemoryBytes(qint64 Bytes);
};
