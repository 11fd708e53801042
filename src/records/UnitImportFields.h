#pragma once

#include <array>

// The ten captions of a unit import workbook's first row and the org_unit
// columns they fill, in the order the rows are checked. A dictionary cell
// holds the item code, "*" and the item's name; only the code is stored, and
// an empty one fails the row.
struct TUnitImportField
{
    const char *Caption; // UTF-8
    const char *Column;
    bool Dictionary;
};

inline constexpr std::array<TUnitImportField, 10> UnitImportFields{{
    {"单位代码", "unit_code", false},
    {"单位名称", "unit_name", false},
    {"企业类型", "B0175", true},
    {"电话号码", "unit_tel", false},
    {"传真号码", "B0130", false},
    {"单位所在地", "B0140", true},
    {"单位地址", "unit_adress", false},
    {"邮政编码", "unit_zip", false},
    {"单位性质", "B0160", true},
    {"所属行业", "B0170", true},
}};

// The caption whose empty cell ends the rows of a sheet.
inline constexpr const char *UnitImportKeyCaption = "单位名称";
// The template shipped beside the program, under its folder.
inline constexpr const char *UnitImportTemplate = "temp/UnitTemplate/KZImportUnit.xlsx";
