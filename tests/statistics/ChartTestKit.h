/*
 * Helpers for chart tests: a gtest printer for QString, a UTF-8 shortcut, a builder that turns
 * literal rows into a workbook, and a recorder that hands out TChartPrompts whose callbacks log
 * every box and return answers the test sets beforehand. The prompt lambdas capture the recorder
 * by pointer, so the recorder must outlive every TChartPrompts it returns.
 */
#pragma once

#include "TChartPrompts.h"
#include "Workbook.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QColor>
#include <QFont>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <ostream>

// Lets gtest print QString values in failure messages as quoted UTF-8 text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace charttest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// A workbook whose sheet 0 holds Rows (row 1 first), sized to them.
inline Workbook sheetOf(std::initializer_list<std::initializer_list<const char *>> Rows)
{
    QList<QStringList> rows;
    int width = 0;
    for (const auto &r : Rows) {
        QStringList row;
        for (const char *c : r)
            row << QString::fromUtf8(c);
        // The sheet is as wide as the longest row, so shorter rows leave their trailing cells
        // unset; rows of 2 and 3 cells give 3 columns.
        width = std::max(width, int(row.size()));
        rows << row;
    }
    Workbook book;
    // The sheet is sized before SetCellStrings, which writes the rows starting at cell (1,1).
    book.SetRows(int(rows.size()), 0);
    book.SetCols(width, 0);
    book.SetCellStrings(1, 1, 0, rows);
    return book;
}

// Boxes and dialogs answered by the test; every box is recorded.
struct PromptRecorder
{
    struct Box
    {
        QString caption, text;
        bool error = false;
    };

    TChartPrompts Prompts()
    {
        TChartPrompts p;
        p.Inform = [this](QWidget *, const QString &Caption, const QString &Text, bool Error) {
            boxes.append({Caption, Text, Error});
        };
        p.Ask = [this](QWidget *, const QString &Caption, const QString &Text) {
            boxes.append({Caption, Text, false});
            // Each question takes the next queued answer; once the queue is empty every question
            // is answered no.
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        p.OpenFileName = [this](QWidget *, const QString &Filter, const QString &Suffix) {
            lastFilter = Filter;
            lastSuffix = Suffix;
            return fileName;
        };
        // The save dialog shares the open callback, so both write the same lastFilter and
        // lastSuffix and return the same fileName.
        p.SaveFileName = p.OpenFileName;
        p.PickColor = [this](QWidget *, const QColor &) { return color; };
        p.PickFont = [this](QWidget *, QFont &Font) {
            // With no font set the picker reports a cancel and leaves Font untouched.
            if (!font)
                return false;
            Font = *font;
            return true;
        };
        // Printer setup always succeeds and only counts its calls.
        p.SetupPrinter = [this](QWidget *, QPrinter *) {
            ++printerSetups;
            return true;
        };
        return p;
    }

    QString lastText() const { return boxes.isEmpty() ? QString() : boxes.last().text; }

    QList<Box> boxes;
    QList<bool> answers;
    QString fileName;
    QString lastFilter, lastSuffix;
    QColor color;
    std::optional<QFont> font;
    int printerSetups = 0;
};

} // namespace charttest
