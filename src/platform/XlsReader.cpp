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
    return QStringLiteral("not a readable .xls workbook (freexl error %1)").arg(code);
}

quint32 le(const QByteArray &Bytes, qsizetype At, int Width)
{
    quint32 v = 0;
    for (int i = Width - 1; i >= 0; --i)
        v = (v << 8) | uchar(Bytes.at(At + i));
    return v;
}

// freexl converts the names of the directory entries it looks through by the
// length each entry states, without holding it to the entry's 64-byte name
// field: a damaged length makes it read up to 64 KB past its buffer. It looks
// only at the first directory sector (up to 4 or 32 entries), found as
// (directory start + 1) × sector size in 32 bits, as freexl computes it. A
// file whose header freexl refuses anyway is left to freexl.
bool directoryNamesFit(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray header = f.read(512);
    if (header.size() < 512 || !header.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return true;
    const quint32 shift = le(header, 0x1E, 2);
    if (shift != 9 && shift != 12)
        return true;
    const quint32 sectorSize = 1u << shift;
    const quint32 where = (le(header, 0x30, 4) + 1u) * sectorSize;
    if (!f.seek(qint64(where)))
        return true;
    const QByteArray block = f.read(sectorSize);
    if (block.size() != qsizetype(sectorSize))
        return true;
    for (qsizetype entry = 0; entry + 128 <= block.size(); entry += 128)
        if (le(block, entry + 0x40, 2) > 64)
            return false;
    return true;
}

} // namespace

bool XlsReader::read(const QString &fileName, Workbook &book, QString *errorOut)
{
    QString scratch;
    QString *error = errorOut ? errorOut : &scratch;
    if (!QFile::exists(fileName)) {
        *error = QStringLiteral("file not found: %1").arg(fileName);
        return false;
    }
    if (!directoryNamesFit(fileName)) {
        *error = QStringLiteral("not a readable .xls workbook (a directory entry's name is longer than its field)");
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
        *error = rc != FREEXL_OK ? freexlError(rc) : QStringLiteral("the workbook has no sheet");
        return false;
    }
    if (sheetCount > unsigned(Workbook::MaxSheets)) {
        *error = QStringLiteral("too many sheets");
        return false;
    }
    // freexl itself holds a cell for every position of the size a sheet declares,
    // before we see any; our own copy holds only the cells that have a value.
    ReaderBudget budget(QFileInfo(fileName).size(), QStringLiteral("workbook"));
    Workbook loaded;
    for (unsigned short si = 0; si < sheetCount; ++si) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(xls.h, si, &name) != FREEXL_OK
            || freexl_select_active_worksheet(xls.h, si) != FREEXL_OK) {
            *error = QStringLiteral("sheet %1 cannot be read").arg(si);
            return false;
        }
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(xls.h, &rows, &cols) != FREEXL_OK || rows > unsigned(WorkbookSheet::MaxRows)
            || cols > WorkbookSheet::MaxColumns) {
            *error = QStringLiteral("sheet %1 has a bad size").arg(si);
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
                    *error = QStringLiteral("sheet %1: cell %2,%3 cannot be read").arg(si).arg(c + 1).arg(r + 1);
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
