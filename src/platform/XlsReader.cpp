#include "XlsReader.h"

#include "ReaderBudget.h"
#include "Workbook.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

#include <algorithm>

namespace {

class Handle
{
public:
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
    const void *h = nullptr;
};

QString freexlError(int code)
{
    return QStringLiteral("不是可读取的.xls工作簿(freexl错误%1)").arg(code);
}

} // namespace

bool XlsReader::read(const QString &fileName, Workbook &book, QString *errorOut)
{
    QString scratch;
    QString *error = errorOut ? errorOut : &scratch;
    if (!QFile::exists(fileName)) {
        *error = QStringLiteral("文件不存在: %1").arg(fileName);
        return false;
    }
    Handle xls;
    int rc = freexl_open(QFile::encodeName(fileName).constData(), &xls.h);
    if (rc != FREEXL_OK) {
        *error = freexlError(rc);
        return false;
    }
    unsigned int sheetCount = 0;
    rc = freexl_get_info(xls.h, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    if (rc != FREEXL_OK || sheetCount == 0) {
        *error = rc != FREEXL_OK ? freexlError(rc) : QStringLiteral("工作簿中没有工作表");
        return false;
    }
    if (sheetCount > unsigned(Workbook::MaxSheets)) {
        *error = QStringLiteral("工作表太多");
        return false;
    }
    // freexl itself holds a cell for every position of the size a sheet declares,
    // before we see any; our own copy holds only the cells that have a value.
    ReaderBudget budget(QFileInfo(fileName).size(), QStringLiteral("工作簿"));
    Workbook loaded;
    for (unsigned short si = 0; si < sheetCount; ++si) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(xls.h, si, &name) != FREEXL_OK
            || freexl_select_active_worksheet(xls.h, si) != FREEXL_OK) {
            *error = QStringLiteral("不能读取第%1个工作表").arg(si);
            return false;
        }
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(xls.h, &rows, &cols) != FREEXL_OK || rows > unsigned(WorkbookSheet::MaxRows)
            || cols > WorkbookSheet::MaxColumns) {
            *error = QStringLiteral("第%1个工作表的大小无效").arg(si);
            return false;
        }
        const int index = si == 0 ? 0 : loaded.InsertSheet(QString(), 1, 1);
        WorkbookSheet &sheet = *loaded.sheetForWriting(index);
        sheet.label = QString::fromUtf8(name ? name : "");
        sheet.setColumnCount(std::max<int>(cols, 1));
        sheet.setRowCount(std::max<int>(int(rows), 1));
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(xls.h, r, c, &value) != FREEXL_OK) {
                    *error = QStringLiteral("第%1个工作表: 不能读取单元格%2,%3").arg(si).arg(c + 1).arg(r + 1);
                    return false;
                }
                WorkbookCell cell;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.kind = WorkbookCell::Number;
                    cell.number = value.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = WorkbookCell::Number;
                    cell.number = value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.text = QString::fromUtf8(value.value.text_value ? value.value.text_value : "");
                    cell.kind = cell.text.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
                    break;
                default:
                    continue;
                }
                if (cell.kind == WorkbookCell::Empty)
                    continue;
                if (!budget.charge(sheet.growthOf(c + 1, int(r) + 1)) || !budget.charge(cell.text.size() * 2)) {
                    *error = budget.error();
                    return false;
                }
                sheet.cellRef(c + 1, int(r) + 1) = std::move(cell);
            }
        }
    }
    loaded.SetCurSheet(0);
    book.takeContents(std::move(loaded));
    return true;
}
