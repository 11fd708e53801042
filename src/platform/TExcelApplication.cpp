/*
 * Holds the caption, visibility and workbook collection of an Excel-like application, and hands
 * out the active workbook, sheet, window, selection and cells. Each of these accessors raises
 * EExcelError when no workbook is open. Showing the application saves a copy of the active
 * workbook under a time-stamped name in the show folder and opens it through one process-wide
 * opener, which SetDesktopOpener swaps.
 */
#include "TExcelApplication.h"

#include "EExcelError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

TExcelApplication::Opener &desktopOpener()
{
    static TExcelApplication::Opener opener = [](const QString &fileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    };
    return opener;
}

} // namespace

TExcelApplication::Opener TExcelApplication::SetDesktopOpener(Opener opener)
{
    // The old opener is moved out before the new one is moved in, so the caller gets the replaced
    // one back and can restore it later.
    Opener old = std::move(desktopOpener());
    desktopOpener() = std::move(opener);
    return old;
}

QString TExcelApplication::ShowFolder() const
{
    if (!m_showFolder.isEmpty())
        return m_showFolder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/temp/other/");
}

QString TExcelApplication::ShowFileName(const QString &folder, const QString &caption)
{
    // Characters Windows refuses in file names and control characters become "_", then spaces and
    // trailing dots are cut and the name is kept to 100 characters. For example, "Q1/Q2 report."
    // becomes "Q1_Q2 report", and a caption of only dots becomes "Book".
    QString name = caption;
    for (QChar &ch : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(ch) || ch.unicode() < 32)
            ch = u'_';
    name = name.trimmed().left(100);
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("Book");
    const QDir dir(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    QString file = dir.filePath(name + u'_' + stamp + QStringLiteral(".xlsx"));
    // When a file with this stamp already exists, "-2", "-3" and so on are added until the name is
    // free, so an earlier file is never overwritten.
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = dir.filePath(name + u'_' + stamp + u'-' + QString::number(n) + QStringLiteral(".xlsx"));
    return file;
}

void TExcelApplication::SetVisible(bool visible)
{
    m_visible = visible;
    TExcelWorkbook *book = m_workbooks.active();
    if (!visible || !book)
        return;
    const QString folder = ShowFolder();
    if (!QDir().mkpath(folder))
        throw EExcelError(QStringLiteral("不能创建文件夹%1").arg(folder));
    const QString file = ShowFileName(folder, m_caption);
    // The shown file is a copy: the workbook keeps its own name.
    book->SaveCopyAs(file);
    m_shownFile = file;
    // A machine without a program for the file still has the workbook: the
    // caller tells the operator where it is.
    const Opener &open = desktopOpener();
    // An empty opener counts as "not opened", just like an opener that returns false.
    m_shownFileOpened = open && open(file);
}

void TExcelApplication::Quit()
{
    m_workbooks.Close();
    m_visible = false;
}

TExcelWorkbook &TExcelApplication::ActiveWorkBook()
{
    TExcelWorkbook *book = m_workbooks.active();
    if (!book)
        throw EExcelError(QStringLiteral("没有打开的工作簿"));
    return *book;
}

TExcelWorksheet TExcelApplication::ActiveSheet()
{
    return ActiveWorkBook().ActiveSheet();
}

TExcelWindow TExcelApplication::ActiveWindow()
{
    return TExcelWindow(&ActiveWorkBook());
}

TExcelRange TExcelApplication::Selection()
{
    TExcelWorkbook &book = ActiveWorkBook();
    return TExcelRange(&book, book.book().GetCurSheet(), book.selection());
}

TExcelRange TExcelApplication::Cells()
{
    return ActiveSheet().Cells();
}

TExcelRange TExcelApplication::Cells(int row, int col)
{
    return ActiveSheet().Cells(row, col);
}
