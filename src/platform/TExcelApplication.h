#pragma once

#include "TExcelRange.h"
#include "TExcelWindow.h"
#include "TExcelWorkbooks.h"
#include "TExcelWorksheet.h"

#include <QString>

#include <functional>

// The stand-in for Excel reached by automation: the same members, over our
// workbook model and the workbook files (.xlsx written, .xlsx and .xls read).
// A failing member raises EExcelError with its text.
//
// Excel left open for the operator becomes a file: making the application
// visible writes its active workbook as .xlsx into the show folder, named
// after the caption with a time suffix (so that a file still open elsewhere
// is never overwritten), and opens that file with the desktop's default
// program through the desktop opener, which tests replace. A file that no
// program opens is no error: ShownFileOpened says so.
class TExcelApplication
{
public:
    // Opens a file with the desktop's program; false when it could not.
    using Opener = std::function<bool(const QString &fileName)>;

    // A new instance (the locale ID Excel asks for is not needed here).
    TExcelApplication() = default;
    ~TExcelApplication() = default;
    TExcelApplication(const TExcelApplication &) = delete;
    TExcelApplication &operator=(const TExcelApplication &) = delete;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }
    bool Visible() const { return m_visible; }
    // True shows the active workbook (see above); False hides nothing.
    void SetVisible(bool visible);
    bool DisplayAlerts() const { return m_displayAlerts; }
    void SetDisplayAlerts(bool on) { m_displayAlerts = on; }

    TExcelWorkbooks &WorkBooks() { return m_workbooks; }
    // Closes every workbook without saving.
    void Quit();

    TExcelWorkbook &ActiveWorkBook();
    TExcelWorksheet ActiveSheet();
    TExcelWindow ActiveWindow();
    TExcelRange Selection();
    TExcelRange Cells();
    TExcelRange Cells(int row, int col);

    // Where a shown workbook is written; by default "temp/other/" in the program's folder.
    void SetShowFolder(const QString &folder) { m_showFolder = folder; }
    QString ShowFolder() const;
    // The file the last SetVisible(true) wrote, empty before.
    QString ShownFile() const { return m_shownFile; }
    // Whether a program opened that file; false when none could (the file is
    // written all the same).
    bool ShownFileOpened() const { return m_shownFileOpened; }
    // The name a shown workbook gets in folder for caption at the current time.
    static QString ShowFileName(const QString &folder, const QString &caption);

    // The opener every instance uses (QDesktopServices by default); returns the one replaced.
    static Opener SetDesktopOpener(Opener opener);

private:
    QString m_caption = QStringLiteral("Microsoft Excel");
    bool m_visible = false;
    bool m_displayAlerts = true;
    TExcelWorkbooks m_workbooks;
    QString m_showFolder;
    QString m_shownFile;
    bool m_shownFileOpened = false;
};
