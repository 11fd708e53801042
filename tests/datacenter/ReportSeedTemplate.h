#pragma once

// The person-information report module "00000001" that db/seed.sql ships:
// its template, built with the workbook's own operations, and its display
// items. The seed's block is written from here (see reports_seed_test.cpp,
// test ReportSeed.TemplateIsTheBuiltOne, with QV_WRITE_REPORT_SEED set), so
// that the stored text always decodes into exactly this workbook.

#include "SheetHelpers.h"
#include "Workbook.h"
#include "WorkbookStyle.h"

#include <QList>
#include <QString>

namespace reportseed {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

inline QString sheetLabel()
{
    return u8("人员基本信息");
}

struct SeedItem
{
    const char *tableID;
    const char *fieldID;
    const char *fieldName;
    const char *type;
    const char *dicID;
    int row;
    int col;
};

// Data set "1", one record, in the order of the sheet.
inline QList<SeedItem> items()
{
    return {
        {"a01", "A0101", "姓名", "varchar", "", 2, 2},
        {"a01", "A0102", "性别", "varchar", "XB", 2, 4},
        {"xspictures", "pictureContext", "照片", "blob", "", 2, 5},
        {"a01", "A0103", "出生日期", "datetime", "", 3, 2},
        {"a01", "A0104", "民族", "varchar", "MZ", 3, 4},
        {"a01", "A0105", "公民身份号码", "varchar", "", 4, 2},
        {"a01", "A0106", "参加工作时间", "datetime", "", 5, 2},
        {"a01", "A0107", "政治面貌", "varchar", "ZZMM", 5, 4},
        {"a01", "A0108", "学历", "varchar", "XL", 6, 2},
        {"a01", "A0109", "联系电话", "varchar", "", 6, 4},
        {"a01", "A0110", "备注", "mediumtext", "", 7, 2},
    };
}

// One sheet, five columns and seven rows: the title over the whole width,
// caption and value cells, the photo box (column 5, rows 2 to 6) and the
// remark over the rest of the last row, every cell below the title ruled.
inline Workbook buildTemplate()
{
    Workbook book;
    book.SetSheetLabel(0, sheetLabel());
    book.SetCols(5, 0);
    book.SetRows(7, 0);
    book.SetCurSheet(0);
    const int widths[] = {100, 150, 90, 150, 110};
    for (int c = 0; c < 5; ++c)
        book.SetColumnWidth(0, c + 1, widths[c]);

    book.SetCellString(1, 1, 0, u8("人员基本信息表"));
    book.MergeCells(1, 1, 5, 1);
    book.SetCellFontStyle(1, 1, 0, WorkbookStyle::FontBold);
    book.SetCellFontSize(1, 1, 0, 16);
    book.SetCellAlign(1, 1, 0, WorkbookStyle::AlignHCenter | WorkbookStyle::AlignVCenter);

    struct Caption
    {
        int col, row;
        const char *text;
    };
    const Caption captions[] = {
        {1, 2, "姓名"},     {3, 2, "性别"},       {1, 3, "出生日期"}, {3, 3, "民族"},
        {1, 4, "公民身份号码"}, {1, 5, "参加工作时间"}, {3, 5, "政治面貌"}, {1, 6, "学历"},
        {3, 6, "联系电话"}, {1, 7, "备注"},
    };
    for (const Caption &c : captions) {
        book.SetCellString(c.col, c.row, 0, u8(c.text));
        book.SetCellFontStyle(c.col, c.row, 0, WorkbookStyle::FontBold);
        book.SetCellAlign(c.col, c.row, 0, WorkbookStyle::AlignHCenter | WorkbookStyle::AlignVCenter);
    }
    for (const SeedItem &i : items())
        if (QLatin1String(i.type) != QLatin1String("blob"))
            book.SetCellAlign(i.col, i.row, 0, WorkbookStyle::AlignLeft | WorkbookStyle::AlignVCenter);

    book.MergeCells(5, 2, 5, 6); // photo
    book.MergeCells(2, 4, 4, 4); // ID-card number
    book.MergeCells(2, 7, 5, 7); // remark
    book.DrawGridLine(1, 2, 5, 7, 0, 2, -1);
    book.MoveToCell(1, 1);
    return book;
}

// The block of db/seed.sql for the module, with the template text.
inline QString seedBlock(const QString &templateText)
{
    QString sql;
    sql += u8("-- ---------------------------------------------------------------------------\n"
              "-- Report modules\n"
              "-- ---------------------------------------------------------------------------\n"
              "-- The person-information report \"00000001\" (basic-information report,\n"
              "-- static table): its template in the workbook's text form and its display\n"
              "-- items, one data set of one record. Written by the test\n"
              "-- ReportSeed.TemplateIsTheBuiltOne (tests/datacenter/reports_seed_test.cpp,\n"
              "-- layout in tests/datacenter/ReportSeedTemplate.h):\n"
              "--   cd build && QV_WRITE_REPORT_SEED=/tmp/report-seed.sql \\\n"
              "--     ctest -R datacenter.ReportSeed.TemplateIsTheBuiltOne\n"
              "-- writes this block to the file; put it in place of this one.\n"
              "\n"
              "INSERT INTO `xsmodulerpt` (`moduleID`, `moduleName`, `context`, `mtext`, `mdate`, `type`, `flag`, "
              "`useable`, `sort`) VALUES\n"
              "  ('00000001', '人员基本信息表',\n   '");
    sql += templateText;
    sql += u8("',\n   '', NOW(), '1', '0', '1', 1);\n\n"
              "INSERT INTO `xsmodulemapping` (`moduleID`, `pageName`, `fieldKey`, `tableID`, `fieldID`, `fieldName`, "
              "`dicID`, `mrow`, `mcol`, `type`, `flag`, `cDate`, `RecordType`) VALUES\n");
    const QList<SeedItem> list = items();
    for (int k = 0; k < list.size(); ++k) {
        const SeedItem &i = list.at(k);
        sql += QStringLiteral("  ('00000001', '%1', '0', '%2', '%3', '%4', '%5', '%6', '%7', '%8', '1', NOW(), '0')")
                   .arg(sheetLabel(), QLatin1String(i.tableID), QLatin1String(i.fieldID), u8(i.fieldName),
                        QLatin1String(i.dicID), QString::number(i.row), QString::number(i.col),
                        QLatin1String(i.type));
        sql += k + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral(";\n");
    }
    return sql;
}

} // namespace reportseed
