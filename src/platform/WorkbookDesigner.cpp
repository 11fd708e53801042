/*
 * Builds the template designer dialog: a row of buttons whose lambdas call the public tool
 * methods. Each tool returns false on failure and leaves the reason in m_error, which
 * reportFailure then shows. Opening and saving choose the Excel calls or the workbook's own file
 * calls by the file's suffix. The file name is remembered only after success, so Save goes back to
 * the last file that opened or saved.
 */
#include "WorkbookDesigner.h"

#include "WorkbookWidget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The suffix is compared in lower case, so "Book.XLSX" counts; only xlsx and xls do.
bool isExcelFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls");
}

} // namespace

WorkbookDesigner::WorkbookDesigner(QWidget *parent)
    : QDialog(parent), m_widget(new WorkbookWidget(&m_book, this))
{
    setWindowTitle(QString::fromUtf8("创建报表结构"));
    m_widget->setEditable(true);
    auto *tools = new QHBoxLayout;
    // Each button is parented to the dialog and connected with the dialog as context, so the
    // connection ends with the dialog.
    auto addButton = [this, tools](const char *caption, auto &&action) {
        auto *button = new QPushButton(QString::fromUtf8(caption), this);
        tools->addWidget(button);
        connect(button, &QPushButton::clicked, this, action);
    };
    const QString filter = QString::fromUtf8("模板文件(*.cll);;Excel文件(*.xlsx *.xls);;所有文件(*.*)");
    addButton("打开", [this, filter] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
        if (!f.isEmpty() && !openTemplate(f))
            reportFailure();
    });
    addButton("保存", [this, filter] {
        // With no file name yet, Save acts like Save As. Cancelling the file dialog gives an empty
        // name, and then nothing happens and no message is shown.
        if (m_fileName.isEmpty()) {
            const QString f = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
            if (!f.isEmpty() && !saveTemplateAs(f))
                reportFailure();
        } else if (!saveTemplate()) {
            reportFailure();
        }
    });
    addButton("另存为", [this, filter] {
        const QString f = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
        if (!f.isEmpty() && !saveTemplateAs(f))
            reportFailure();
    });
    addButton("合并单元格", [this] { mergeSelection(); });
    addButton("取消合并", [this] { unmergeSelection(); });
    addButton("列宽", [this] {
        bool ok = false;
        // The cursor column's stored width is offered, or 72 when that column has none. The
        // accepted range is 0 to 2000.
        const int current = m_book.sheet(m_book.GetCurSheet())->columnWidths.value(m_book.cursorCol(), 72);
        const int px = QInputDialog::getInt(this, QString::fromUtf8("列宽"), QString::fromUtf8("像素"), current, 0, 2000, 1, &ok);
        if (ok)
            setSelectedColumnsWidth(px);
    });
    addButton("增加工作表", [this] {
        // The name comes from the sheet count plus one, so two sheets give "Sheet3". It becomes
        // current only when InsertSheet returns a non-negative index.
        const int s = m_book.InsertSheet(QStringLiteral("Sheet%1").arg(m_book.GetTotalSheets() + 1));
        if (s >= 0)
            m_book.SetCurSheet(s);
    });
    addButton("工作表名称", [this] {
        bool ok = false;
        const int s = m_book.GetCurSheet();
        const QString label = QInputDialog::getText(this, QString::fromUtf8("工作表名称"), QString(), QLineEdit::Normal,
                                                    m_book.GetSheetLabel(s), &ok);
        // A blank or whitespace-only entry keeps the old label; other entries are stored trimmed.
        if (ok && !label.trimmed().isEmpty())
            m_book.SetSheetLabel(s, label.trimmed());
    });
    tools->addStretch(1);
    auto *close = new QPushButton(QString::fromUtf8("关闭"), this);
    tools->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_widget, 1);
    resize(900, 600);
}

WorkbookDesigner::~WorkbookDesigner()
{
    // The widget observes m_book, which goes before the dialog's children do.
    delete m_widget;
}

bool WorkbookDesigner::openTemplate(const QString &fileName)
{
    bool ok;
    if (isExcelFile(fileName)) {
        // Only a return of 1 counts as success. On failure the book's errorString is kept, and
        // m_fileName stays unchanged.
        ok = m_book.ImportExcelSheet(fileName) == 1;
    } else {
        const int rc = m_book.OpenFile(fileName, QString());
        ok = rc == 1;
    }
    if (!ok) {
        m_error = m_book.errorString();
        return false;
    }
    m_fileName = fileName;
    return true;
}

bool WorkbookDesigner::saveTemplate()
{
    if (m_fileName.isEmpty()) {
        m_error = QStringLiteral("no file name");
        return false;
    }
    return saveTemplateAs(m_fileName);
}

bool WorkbookDesigner::saveTemplateAs(const QString &fileName)
{
    // A bool from SaveFile, or a return of 1 from ExportExcelFile, counts as success.
    const bool ok = isExcelFile(fileName) ? m_book.ExportExcelFile(fileName) == 1 : m_book.SaveFile(fileName);
    if (!ok) {
        m_error = m_book.errorString();
        return false;
    }
    m_fileName = fileName;
    return true;
}

bool WorkbookDesigner::mergeSelection()
{
    int c1, r1, c2, r2;
    // The && skips the merge when the widget has no selection.
    return m_widget->selectedRange(c1, r1, c2, r2) && m_book.MergeCells(c1, r1, c2, r2);
}

bool WorkbookDesigner::unmergeSelection()
{
    int c1, r1, c2, r2;
    return m_widget->selectedRange(c1, r1, c2, r2) && m_book.UnmergeCells(c1, r1, c2, r2);
}

bool WorkbookDesigner::setSelectedColumnsWidth(int pixels)
{
    int c1, r1, c2, r2;
    if (!m_widget->selectedRange(c1, r1, c2, r2))
        return false;
    m_book.beginUpdate();
    bool ok = true;
    for (int c = c1; c <= c2; ++c)
        ok = m_book.SetColumnWidth(m_book.GetCurSheet(), c, pixels) && ok;
    m_book.endUpdate();
    return ok;
}

void WorkbookDesigner::reportFailure()
{
    // Shows m_error as left by the last tool that failed.
    QMessageBox::information(this, QString::fromUtf8("提示"), m_error);
}
