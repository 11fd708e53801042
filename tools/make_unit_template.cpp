// Writes the unit import template that ships beside the program: sheet 1 with
// the ten captions of a unit import in row 1, every one of their columns in
// the text format, so that codes keep their leading zeros. Run by the build:
//   make_unit_template <file.xlsx>
#include "TExcelApplication.h"
#include "UnitImportFields.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.xlsx>\n", argv[0]);
        return 2;
    }
    try {
        TExcelApplication excel;
        TExcelWorkbook &book = excel.WorkBooks().Add();
        TExcelWorksheet sheet = book.Sheets(1);
        for (int c = 0; c < int(UnitImportFields.size()); ++c) {
            sheet.Columns(c + 1).SetNumberFormatLocal(QStringLiteral("@"));
            sheet.Cells(1, c + 1).SetValue(QString::fromUtf8(UnitImportFields.at(c).Caption));
        }
        sheet.Rows(1).SetFontBold(true);
        book.SaveAs(QString::fromLocal8Bit(argv[1]));
        excel.Quit();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
