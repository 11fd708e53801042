#pragma once

#include "WorkbookName.h"
#include "WorkbookSheet.h"
#include "WorkbookStyle.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRgb>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// One picture of the workbook: the file's bytes as they were added.
struct WorkbookImage
{
    QByteArray data;
};

// Our spreadsheet component: sheets of cells with merges, formats, borders,
// widths and a current cell. It has one named method for each operation the
// program asks of a spreadsheet (the number in the comment is the operation
// code the callers' algorithms refer to). Sheets count from 0, columns and
// rows from 1. Reads outside a sheet give an empty text; writes outside it
// change nothing and return false.
//
// The workbook is a value: copying it copies the contents (not the observer).
// Loading from bytes, files or text builds a new workbook aside and takes it
// over only when the whole load succeeded.
class Workbook
{
public:
    // Told about changes; the widget is one. Changes inside beginUpdate() /
    // endUpdate() are told as one reset at the end.
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void workbookReset() = 0;
        virtual void cellsChanged(int sheet, const WorkbookRange &range) = 0;
        virtual void sheetLayoutChanged(int sheet) = 0;  // spans, widths, counts, grid lines
        virtual void currentChanged() {}
        virtual void commitEditRequested() {}
        virtual void readOnlyChanged() {}
    };

    static constexpr int DefaultColumns = 10;
    static constexpr int DefaultRows = 30;
    static constexpr int MaxSheets = 256;

    Workbook();
    Workbook(const Workbook &other);
    Workbook &operator=(const Workbook &other);
    ~Workbook();

    void setObserver(Observer *observer) { m_observer = observer; }
    Observer *observer() const { return m_observer; }
    void beginUpdate();
    void endUpdate();

    // ---- operations by code ----------------------------------------------
    bool SetCols(int n, int sheet);                                    // 37
    int GetCols(int sheet) const;                                      // 38
    bool SetRows(int n, int sheet);                                    // 39
    int GetRows(int sheet) const;                                      // 40
    QString GetCellString(int col, int row, int sheet) const;          // 49
    bool SetCellString(int col, int row, int sheet, const QString &text);   // 264
    bool SetCellDouble(int col, int row, int sheet, double value);     // 263
    int AddImage(const QString &fileName);                             // 224: image index, -1 on failure
    // 223: mode 0 original size, 1 centred, 2 fitted; the last two are offsets the program passes as 0.
    bool SetCellImage(int col, int row, int sheet, int image, int mode, int offsetX = 0, int offsetY = 0);
    bool SetCellAlign(int col, int row, int sheet, int flags);         // 52 (WorkbookStyle::Align flags)
    bool SetCellFontStyle(int col, int row, int sheet, int flags);     // 80 (WorkbookStyle::FontFlag flags)
    bool SetCellFontSize(int col, int row, int sheet, double points);  // 82
    // 98: a format of column col of the sheet; kind 1 sets the column's width to value pixels,
    // other kinds are kept with the column for the callers that read them back.
    bool SetColFormat(int kind, int value, int sheet, int col);
    bool SetCellBackColor(int col, int row, int sheet, int colorIndex);   // 76 (-1 = none)
    // 168: index of a colour given as 0x00BBGGRR; with add non-zero a missing colour is added,
    // otherwise -1.
    int FindColorIndex(quint32 bgr, int add);
    // 261: lines over the range of the current sheet. kind: 0 every line, 1 outline, 2 inner lines,
    // 3 left, 4 top, 5 bottom, 6 right edge; style: WorkbookStyle border style; color: index or -1.
    // Corners outside the sheet are clipped to it.
    bool DrawGridLine(int col1, int row1, int col2, int row2, int kind, int style, int color);
    // 467: clears a range of the sheet; what: 1 contents, 2 formats, 4 borders, 8 merges, 32 all.
    bool ClearArea(int col1, int row1, int col2, int row2, int sheet, int what);
    // 124, current sheet: replaces the merges the range overlaps; a single cell changes nothing.
    // Texts of the covered cells are kept (shown again when the merge goes).
    bool MergeCells(int col1, int row1, int col2, int row2);
    bool CopyRange(int col1, int row1, int col2, int row2);           // 112, current sheet
    // Forgets the last copied range. A caller that pastes its copy once calls it, so that the
    // copied workbook's cells stop being shared with the clipboard (its next write would copy them).
    static void ReleaseClipboard();
    // 114: pastes the last copied range with its top-left corner at col, row of the current sheet;
    // the program passes 0, 0, 0 (contents and formats, nothing skipped, not transposed).
    bool Paste(int col, int row, int mode = 0, int skipBlanks = 0, int transpose = 0);
    bool MoveToCell(int col, int row);                                 // 109
    int GetCurSheet() const;                                           // 111
    bool SetCurSheet(int sheet);                                       // 110
    int GetTotalSheets() const;                                        // 228
    QString GetSheetLabel(int sheet) const;                            // 247
    int GetSheetIndex(const QString &label) const;                     // 473: -1 when none
    // 132 / 133: prints the sheet; with showDialog non-zero the print dialog is shown first.
    // False when the sheet does not exist, the printer cannot be opened or the print fails
    // (errorString() says why), or the dialog was cancelled (errorString() empty). The preview
    // is false only when a print started from it failed.
    bool PrintSheet(int showDialog, int sheet);
    bool PrintPreview(int showDialog, int sheet);
    int ImportExcelSheet(const QString &fileName);                     // 128: 1 or 0 (.xlsx or .xls)
    int ExportExcelFile(const QString &fileName);                      // 129: 1 or 0 (always .xlsx inside)
    void CommitEdit();                                                 // 347: ends an edit in progress
    int ImportExcelDialog();                                           // 279: 1 on success
    // 130: opens a workbook file of our own form (the template role): 1; -1 missing or not ours,
    // -2 unreadable, -3 damaged, -5 written by a newer version. Our files carry no password, so
    // the password is accepted and never checked (-4 and -6 do not occur).
    int OpenFile(const QString &fileName, const QString &password);
    QByteArray SaveToBuffer() const;                                   // 350
    bool ReadFromBuffer(const QByteArray &bytes);                      // 351

    // Property 3.
    bool WorkbookReadonly() const { return m_readOnly; }
    void SetWorkbookReadonly(bool readOnly);

    // ---- helpers of our own ----------------------------------------------
    QString errorString() const { return m_error; }
    // Writes our own file form atomically (the template role's save).
    bool SaveFile(const QString &fileName);
    // Writes a block of texts with one notification: rows[i][j] goes to (col + j, row + i).
    // Cells outside the sheet are skipped; returns the number written.
    qsizetype SetCellStrings(int col, int row, int sheet, const QList<QStringList> &rows);
    void resetToDefault();
    int InsertSheet(const QString &label, int columns = DefaultColumns, int rows = DefaultRows);
    bool SetSheetLabel(int sheet, const QString &label);
    bool RemoveSheet(int sheet);
    bool UnmergeCells(int col1, int row1, int col2, int row2);
    bool SetColumnWidth(int sheet, int col, int pixels);
    bool SetShowGridLines(int sheet, bool show);
    bool SetCellStyle(int col, int row, int sheet, const WorkbookStyle &style);
    void setPrinter(QPrinter *printer) { m_printer = printer; }
    // The name the next prints and previews carry as their job (the printer's document
    // name); see WorkbookPrinter::print for a PDF printer's file.
    void setPrintJobName(const QString &name) { m_printJobName = name; }
    QString printJobName() const { return m_printJobName; }
    // Used by the import dialog (279) to choose a file; tests replace it.
    void setFileChooser(std::function<QString(QWidget *)> chooser) { m_fileChooser = std::move(chooser); }

    const WorkbookSheet *sheet(int index) const;
    WorkbookSheet *sheetForWriting(int index);
    const WorkbookCell *cellAt(int col, int row, int sheet) const;
    const WorkbookStyle &styleAt(int col, int row, int sheet) const;
    const QList<WorkbookStyle> &styles() const { return m_styles; }
    const QList<QRgb> &palette() const { return m_palette; }
    const QList<WorkbookImage> &images() const { return m_images; }
    // The workbook's defined names, in the order they were added.
    const QList<WorkbookName> &definedNames() const { return m_names; }
    QList<WorkbookName> &definedNamesForWriting() { return m_names; }
    int cursorCol() const;
    int cursorRow() const;
    // Index of the style in the table, added when new; -1 when the table is full.
    int styleIndex(const WorkbookStyle &style);
    int colorIndexOf(QRgb rgb, bool add);
    int addImageData(const QByteArray &data);      // -1 when the bytes are not a picture

    // Takes over the whole contents of another workbook (the observer stays).
    void takeContents(Workbook &&other);

    // Equal contents (used by the round-trip checks).
    bool sameContents(const Workbook &other, QString *difference = nullptr) const;

private:
    friend class WorkbookCodec;
    template <typename F> bool changeStyle(int col, int row, int sheet, F &&change);
    void setError(const QString &e) const { m_error = e; }
    void notifyCells(int sheet, const WorkbookRange &r);
    void notifyLayout(int sheet);
    void notifyReset();

    QList<WorkbookSheet> m_sheets;
    QList<WorkbookStyle> m_styles;
    QHash<WorkbookStyle, int> m_styleLookup;
    QList<QRgb> m_palette;
    QList<WorkbookImage> m_images;
    QList<WorkbookName> m_names;
    int m_currentSheet = 0;
    bool m_readOnly = false;

    Observer *m_observer = nullptr;
    int m_updateDepth = 0;
    bool m_updateDirty = false;
    QPrinter *m_printer = nullptr;
    QString m_printJobName;
    std::function<QString(QWidget *)> m_fileChooser;
    mutable QString m_error;
};
