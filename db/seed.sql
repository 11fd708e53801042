-- Data a new installation needs before its first run, loaded after schema.sql
-- into the connected database:
--   * the information tables a01 (basic person table), org_unit (unit table)
--     and xspictures (photo table) with their field definitions;
--   * the pages: 0000000001 the basic person form (with the photo),
--     0000000002 the person list, 0000000011 the unit-information page, whose
--     first field is the unit's name;
--   * the dictionaries the program names (BD, AB, ND, GPM, GSYZFF, SJSH) and
--     those of the seeded fields (DWXZ, HY, XB, MZ, ZZMM, XL).
-- Every field defined here is a column of its table in schema.sql, with the
-- same type and length, so that the table-structure repair finds nothing to
-- change.

-- The texts below are UTF-8.
SET NAMES utf8mb4;

-- ---------------------------------------------------------------------------
-- Information tables
-- ---------------------------------------------------------------------------

INSERT INTO `xstable` (`tableID`, `tableName`, `tableType`, `useable`, `cDate`) VALUES
  ('a01',        '基本信息表', '1', '1', NOW()),
  ('org_unit',   '单位信息表', '3', '1', NOW()),
  ('xspictures', '照片表',     '4', '1', NOW());

-- Standard columns of the two person tables: registered with flag "1" and
-- nothing else, as the designer registers them for a new table.
INSERT INTO `xstableitem` (`tableID`, `fieldID`, `name`, `type`, `length`, `flag`) VALUES
  ('a01', 'ID',       '自编码',   'varchar',  '36', '1'),
  ('a01', 'parentID', '单位代码', 'varchar',  '36', '1'),
  ('a01', 'personID', '人员代码', 'varchar',  '36', '1'),
  ('a01', 'unitID',   '部门代码', 'varchar',  '36', '1'),
  ('a01', 'sort',     '排序',     'int',      '20', '1'),
  ('a01', 'flag',     '标识',     'int',      '2',  '1'),
  ('a01', 'flag1',    '标识',     'int',      '2',  '1'),
  ('a01', 'cDate',    '日期',     'datetime', '10', '1'),
  ('xspictures', 'ID',       '自编码',   'varchar',  '36', '1'),
  ('xspictures', 'parentID', '单位代码', 'varchar',  '36', '1'),
  ('xspictures', 'personID', '人员代码', 'varchar',  '36', '1'),
  ('xspictures', 'unitID',   '部门代码', 'varchar',  '36', '1'),
  ('xspictures', 'sort',     '排序',     'int',      '20', '1'),
  ('xspictures', 'flag',     '标识',     'int',      '2',  '1'),
  ('xspictures', 'flag1',    '标识',     'int',      '2',  '1'),
  ('xspictures', 'cDate',    '日期',     'datetime', '10', '1');

-- Fields of the basic person table. checkType "13" is the ID-card format
-- rule; tableGroup 0 basic, 1 education, 2 political status and posts.
INSERT INTO `xstableitem`
  (`tableID`, `fieldID`, `name`, `type`, `length`, `description`, `dicID`, `useable`,
   `saveRequired`, `sort`, `tableGroup`, `ExportDisp`, `OtherType`, `defaultValue`,
   `checkType`, `formula`, `TransFieldKey`, `TransMuti`, `flag`, `cDate`) VALUES
  ('a01', 'A0101', '姓名',         'varchar',    '50', '', '',     '1', '1', 1,  '0', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0102', '性别',         'varchar',    '20', '', 'XB',   '1', '1', 2,  '0', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0103', '出生日期',     'datetime',   '',   '', '',     '1', '0', 3,  '0', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0104', '民族',         'varchar',    '20', '', 'MZ',   '1', '0', 4,  '0', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0105', '公民身份号码', 'varchar',    '18', '', '',     '1', '0', 5,  '0', '1', '0', '', '13', '', 1, 0, NULL, NOW()),
  ('a01', 'A0106', '参加工作时间', 'datetime',   '',   '', '',     '1', '0', 6,  '0', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0107', '政治面貌',     'varchar',    '20', '', 'ZZMM', '1', '0', 7,  '2', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0108', '学历',         'varchar',    '20', '', 'XL',   '1', '0', 8,  '1', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0109', '联系电话',     'varchar',    '50', '', '',     '1', '0', 9,  '0', '1', '0', '', '',   '', 0, 0, NULL, NOW()),
  ('a01', 'A0110', '备注',         'mediumtext', '',   '', '',     '1', '0', 10, '0', '0', '0', '', '',   '', 0, 0, NULL, NOW());

-- The photo field.
INSERT INTO `xstableitem`
  (`tableID`, `fieldID`, `name`, `type`, `length`, `description`, `dicID`, `useable`,
   `saveRequired`, `sort`, `tableGroup`, `ExportDisp`, `OtherType`, `defaultValue`,
   `checkType`, `formula`, `TransFieldKey`, `TransMuti`, `flag`, `cDate`) VALUES
  ('xspictures', 'pictureContext', '照片', 'blob', '', '', '', '1', '0', 1, '0', '0', '1', '', '', '', 0, 0, NULL, NOW());

-- Fields of the unit table shown on the unit-information page. The unit
-- forms read checkType "select" as a dictionary field; "9" is the
-- postal-code format rule.
INSERT INTO `xstableitem`
  (`tableID`, `fieldID`, `name`, `type`, `length`, `description`, `dicID`, `useable`,
   `saveRequired`, `sort`, `tableGroup`, `ExportDisp`, `OtherType`, `defaultValue`,
   `checkType`, `formula`, `TransFieldKey`, `TransMuti`, `flag`, `cDate`) VALUES
  ('org_unit', 'unit_name',   '单位名称',   'varchar', '100', '', '',     '1', '1', 1,  '0', '1', '0', '', '',       '', 0, 0, NULL, NOW()),
  ('org_unit', 'unit_code',   '单位代码',   'varchar', '50',  '', '',     '1', '1', 2,  '0', '1', '0', '', '',       '', 1, 0, NULL, NOW()),
  ('org_unit', 'B0175',       '企业类型',   'varchar', '20',  '', 'BD',   '1', '1', 3,  '0', '1', '0', '', 'select', '', 0, 0, NULL, NOW()),
  ('org_unit', 'B0140',       '单位所在地', 'varchar', '20',  '', 'AB',   '1', '1', 4,  '0', '1', '0', '', 'select', '', 0, 0, NULL, NOW()),
  ('org_unit', 'B0160',       '单位性质',   'varchar', '20',  '', 'DWXZ', '1', '1', 5,  '0', '1', '0', '', 'select', '', 0, 0, NULL, NOW()),
  ('org_unit', 'B0170',       '所属行业',   'varchar', '20',  '', 'HY',   '1', '1', 6,  '0', '1', '0', '', 'select', '', 0, 0, NULL, NOW()),
  ('org_unit', 'unit_adress', '单位地址',   'varchar', '200', '', '',     '1', '0', 7,  '0', '1', '0', '', '',       '', 0, 0, NULL, NOW()),
  ('org_unit', 'unit_zip',    '邮政编码',   'varchar', '10',  '', '',     '1', '0', 8,  '0', '1', '0', '', '9',      '', 0, 0, NULL, NOW()),
  ('org_unit', 'unit_tel',    '电话号码',   'varchar', '50',  '', '',     '1', '0', 9,  '0', '1', '0', '', '',       '', 0, 0, NULL, NOW()),
  ('org_unit', 'B0130',       '传真号码',   'varchar', '50',  '', '',     '1', '0', 10, '0', '1', '0', '', '',       '', 0, 0, NULL, NOW());

-- ---------------------------------------------------------------------------
-- Pages
-- ---------------------------------------------------------------------------

-- type/pageLevel: "1"/"2" the basic person form, which carries the photo
-- block; "2"/"1" the person list; "1"/"1" the unit-information page.
-- flag1: "3" person page, "2" person list, "1" unit page (neither).
INSERT INTO `xspagenation` (`ID`, `pageCode`, `pageName`, `type`, `pageLevel`, `sort`, `flag1`, `pagedate`, `cDate`) VALUES
  (1, '0000000001', '基本信息',     '1', '2', 1,  '3', NOW(), NOW()),
  (2, '0000000002', '人员列表',     '2', '1', 2,  '2', NOW(), NOW()),
  (3, '0000000011', '单位基本信息', '1', '1', 11, '1', NOW(), NOW());

-- Unit-information page: items of kind "3" (a table with rows per unit, never
-- walked by the person deletes), shown only; the unit name comes first.
INSERT INTO `xslistnation`
  (`ID`, `pagecode`, `tableID`, `fieldID`, `textName`, `type`, `saveflag`, `Calculate`, `FVisible`, `DependField`, `DependValue`, `sort`) VALUES
  (1,  '0000000011', 'org_unit', 'unit_name',   '单位名称',   '3', '0', '', '1', '', '', 0),
  (2,  '0000000011', 'org_unit', 'unit_code',   '单位代码',   '3', '0', '', '1', '', '', 1),
  (3,  '0000000011', 'org_unit', 'B0175',       '企业类型',   '3', '0', '', '1', '', '', 2),
  (4,  '0000000011', 'org_unit', 'B0140',       '单位所在地', '3', '0', '', '1', '', '', 3),
  (5,  '0000000011', 'org_unit', 'B0160',       '单位性质',   '3', '0', '', '1', '', '', 4),
  (6,  '0000000011', 'org_unit', 'B0170',       '所属行业',   '3', '0', '', '1', '', '', 5),
  (7,  '0000000011', 'org_unit', 'unit_adress', '单位地址',   '3', '0', '', '1', '', '', 6),
  (8,  '0000000011', 'org_unit', 'unit_zip',    '邮政编码',   '3', '0', '', '1', '', '', 7),
  (9,  '0000000011', 'org_unit', 'unit_tel',    '电话号码',   '3', '0', '', '1', '', '', 8),
  (10, '0000000011', 'org_unit', 'B0130',       '传真号码',   '3', '0', '', '1', '', '', 9);

-- Basic person form: the a01 fields (kind "2", saved) and the photo
-- (kind "4", shown in the photo block and saved with the page, so that a
-- photo loaded in the record dialog is stored).
INSERT INTO `xslistnation`
  (`ID`, `pagecode`, `tableID`, `fieldID`, `textName`, `type`, `saveflag`, `Calculate`, `FVisible`, `DependField`, `DependValue`, `sort`) VALUES
  (11, '0000000001', 'a01',        'A0101',          '姓名',         '2', '1', '', '1', '', '', 0),
  (12, '0000000001', 'a01',        'A0102',          '性别',         '2', '1', '', '1', '', '', 1),
  (13, '0000000001', 'a01',        'A0103',          '出生日期',     '2', '1', '', '1', '', '', 2),
  (14, '0000000001', 'a01',        'A0104',          '民族',         '2', '1', '', '1', '', '', 3),
  (15, '0000000001', 'a01',        'A0105',          '公民身份号码', '2', '1', '', '1', '', '', 4),
  (16, '0000000001', 'a01',        'A0106',          '参加工作时间', '2', '1', '', '1', '', '', 5),
  (17, '0000000001', 'a01',        'A0107',          '政治面貌',     '2', '1', '', '1', '', '', 6),
  (18, '0000000001', 'a01',        'A0108',          '学历',         '2', '1', '', '1', '', '', 7),
  (19, '0000000001', 'a01',        'A0109',          '联系电话',     '2', '1', '', '1', '', '', 8),
  (20, '0000000001', 'a01',        'A0110',          '备注',         '2', '1', '', '1', '', '', 9),
  (21, '0000000001', 'xspictures', 'pictureContext', '照片',         '4', '1', '', '1', '', '', 10);

-- Person list: its columns.
INSERT INTO `xslistnation`
  (`ID`, `pagecode`, `tableID`, `fieldID`, `textName`, `type`, `saveflag`, `Calculate`, `FVisible`, `DependField`, `DependValue`, `sort`) VALUES
  (22, '0000000002', 'a01', 'A0101', '姓名',         '2', '1', '', '1', '', '', 0),
  (23, '0000000002', 'a01', 'A0102', '性别',         '2', '1', '', '1', '', '', 1),
  (24, '0000000002', 'a01', 'A0103', '出生日期',     '2', '1', '', '1', '', '', 2),
  (25, '0000000002', 'a01', 'A0105', '公民身份号码', '2', '1', '', '1', '', '', 3),
  (26, '0000000002', 'a01', 'A0108', '学历',         '2', '1', '', '1', '', '', 4);

-- ---------------------------------------------------------------------------
-- Dictionaries
-- ---------------------------------------------------------------------------
-- Top items have parentID = dicID; items are listed by rootFlag, then code.
-- dicItemSpell holds the upper-case pinyin initials of the text.

INSERT INTO `xsdic` (`dicID`, `dicDescription`, `dicType`, `hasChild`) VALUES
  ('BD',     '单位类型',     '0', '1'),
  ('AB',     '行政区划',     '0', '1'),
  ('DWXZ',   '单位性质',     '0', '1'),
  ('HY',     '行业分类',     '0', '1'),
  ('ND',     '年度',         '0', '1'),
  ('GPM',    '报告期',       '0', '1'),
  ('GSYZFF', '格式验证',     '0', '1'),
  ('SJSH',   '数据审核',     '0', '1'),
  ('XB',     '性别',         '0', '1'),
  ('MZ',     '民族',         '0', '1'),
  ('ZZMM',   '政治面貌',     '0', '1'),
  ('XL',     '学历',         '0', '1');

-- Unit type (kind of enterprise), by registration type.
INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('BD', '110', '国有企业',           '0', 'BD', '0', 'GYQY',     1),
  ('BD', '120', '集体企业',           '0', 'BD', '0', 'JTQY',     2),
  ('BD', '130', '股份合作企业',       '0', 'BD', '0', 'GFHZQY',   3),
  ('BD', '159', '其他有限责任公司',   '0', 'BD', '0', 'QTYXZRGS', 4),
  ('BD', '160', '股份有限公司',       '0', 'BD', '0', 'GFYXGS',   5),
  ('BD', '170', '私营企业',           '0', 'BD', '0', 'SYQY',     6),
  ('BD', '200', '港澳台商投资企业',   '0', 'BD', '0', 'GATSTZQY', 7),
  ('BD', '300', '外商投资企业',       '0', 'BD', '0', 'WSTZQY',   8),
  ('BD', '900', '其他',               '0', 'BD', '0', 'QT',       9);

-- Areas: two levels (the province of Guangdong has cities below it).
INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('AB', '110000', '北京市', '0', 'AB',     '0', 'BJS', 1),
  ('AB', '310000', '上海市', '0', 'AB',     '0', 'SHS', 2),
  ('AB', '440000', '广东省', '0', 'AB',     '1', 'GDS', 3),
  ('AB', '440100', '广州市', '0', '440000', '0', 'GZS', 1),
  ('AB', '440300', '深圳市', '0', '440000', '0', 'SZS', 2),
  ('AB', '510000', '四川省', '0', 'AB',     '0', 'SCS', 4);

INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('DWXZ', '1', '企业',     '0', 'DWXZ', '0', 'QY',   1),
  ('DWXZ', '2', '事业单位', '0', 'DWXZ', '0', 'SYDW', 2),
  ('DWXZ', '3', '机关',     '0', 'DWXZ', '0', 'JG',   3),
  ('DWXZ', '4', '社会团体', '0', 'DWXZ', '0', 'SHTT', 4),
  ('DWXZ', '9', '其他',     '0', 'DWXZ', '0', 'QT',   5);

INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('HY', 'A', '农、林、牧、渔业',               '0', 'HY', '0', 'NLMYY',          1),
  ('HY', 'B', '采矿业',                         '0', 'HY', '0', 'CKY',            2),
  ('HY', 'C', '制造业',                         '0', 'HY', '0', 'ZZY',            3),
  ('HY', 'E', '建筑业',                         '0', 'HY', '0', 'JZY',            4),
  ('HY', 'F', '批发和零售业',                   '0', 'HY', '0', 'PFHLSY',         5),
  ('HY', 'I', '信息传输、软件和信息技术服务业', '0', 'HY', '0', 'XXCSRJHXXJSFWY', 6),
  ('HY', 'P', '教育',                           '0', 'HY', '0', 'JY',             7),
  ('HY', 'Q', '卫生和社会工作',                 '0', 'HY', '0', 'WSHSHGZ',        8);

-- Report years: the item codes are the years.
INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('ND', '2018', '2018年', '0', 'ND', '0', '2018N', 1),
  ('ND', '2019', '2019年', '0', 'ND', '0', '2019N', 2),
  ('ND', '2020', '2020年', '0', 'ND', '0', '2020N', 3),
  ('ND', '2021', '2021年', '0', 'ND', '0', '2021N', 4),
  ('ND', '2022', '2022年', '0', 'ND', '0', '2022N', 5),
  ('ND', '2023', '2023年', '0', 'ND', '0', '2023N', 6),
  ('ND', '2024', '2024年', '0', 'ND', '0', '2024N', 7),
  ('ND', '2025', '2025年', '0', 'ND', '0', '2025N', 8),
  ('ND', '2026', '2026年', '0', 'ND', '0', '2026N', 9);

-- Report periods (quarters).
INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('GPM', '1', '第一季度', '0', 'GPM', '0', 'DYJD', 1),
  ('GPM', '2', '第二季度', '0', 'GPM', '0', 'DEJD', 2),
  ('GPM', '3', '第三季度', '0', 'GPM', '0', 'DSJD', 3),
  ('GPM', '4', '第四季度', '0', 'GPM', '0', 'DSJD', 4);

-- Input-format rules: the item code is the rule number the validator knows
-- (4 to 13); rootFlag keeps them in numeric order.
INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('GSYZFF', '4',  '数字',       '0', 'GSYZFF', '0', 'SZ',    4),
  ('GSYZFF', '5',  '电子邮件',   '0', 'GSYZFF', '0', 'DZYJ',  5),
  ('GSYZFF', '6',  '手机号码',   '0', 'GSYZFF', '0', 'SJHM',  6),
  ('GSYZFF', '7',  '网址',       '0', 'GSYZFF', '0', 'WZ',    7),
  ('GSYZFF', '8',  '传真号码',   '0', 'GSYZFF', '0', 'CZHM',  8),
  ('GSYZFF', '9',  '邮政编码',   '0', 'GSYZFF', '0', 'YZBM',  9),
  ('GSYZFF', '10', '电话号码',   '0', 'GSYZFF', '0', 'DHHM',  10),
  ('GSYZFF', '11', '用户名',     '0', 'GSYZFF', '0', 'YHM',   11),
  ('GSYZFF', '12', '金额',       '0', 'GSYZFF', '0', 'JE',    12),
  ('GSYZFF', '13', '身份证号码', '0', 'GSYZFF', '0', 'SFZHM', 13);

-- Data-audit kinds: 0 the birth date inside an ID-card number must match the
-- other (date) field; 1 the date must not be earlier than the other field.
INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('SJSH', '0', '身份证号码与出生日期核对', '0', 'SJSH', '0', 'SFZHMYCSRQHD', 1),
  ('SJSH', '1', '日期不能早于对照日期',     '0', 'SJSH', '0', 'RQBNZYDZRQ',   2);

INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('XB', '1', '男', '0', 'XB', '0', 'N', 1),
  ('XB', '2', '女', '0', 'XB', '0', 'N', 2);

INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('MZ', '01', '汉族',     '0', 'MZ', '0', 'HZ',   1),
  ('MZ', '02', '蒙古族',   '0', 'MZ', '0', 'MGZ',  2),
  ('MZ', '03', '回族',     '0', 'MZ', '0', 'HZ',   3),
  ('MZ', '04', '藏族',     '0', 'MZ', '0', 'ZZ',   4),
  ('MZ', '05', '维吾尔族', '0', 'MZ', '0', 'WWEZ', 5),
  ('MZ', '06', '苗族',     '0', 'MZ', '0', 'MZ',   6),
  ('MZ', '07', '彝族',     '0', 'MZ', '0', 'YZ',   7),
  ('MZ', '08', '壮族',     '0', 'MZ', '0', 'ZZ',   8),
  ('MZ', '10', '朝鲜族',   '0', 'MZ', '0', 'CXZ',  9),
  ('MZ', '11', '满族',     '0', 'MZ', '0', 'MZ',   10);

INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('ZZMM', '01', '中共党员',     '0', 'ZZMM', '0', 'ZGDY',   1),
  ('ZZMM', '02', '中共预备党员', '0', 'ZZMM', '0', 'ZGYBDY', 2),
  ('ZZMM', '03', '共青团员',     '0', 'ZZMM', '0', 'GQTY',   3),
  ('ZZMM', '13', '群众',         '0', 'ZZMM', '0', 'QZ',     4);

INSERT INTO `xsdicitem` (`dicID`, `dicItemID`, `dicItemIllus`, `dicItemType`, `parentID`, `hasChild`, `dicItemSpell`, `rootFlag`) VALUES
  ('XL', '11', '研究生',   '0', 'XL', '0', 'YJS',  1),
  ('XL', '21', '大学本科', '0', 'XL', '0', 'DXBK', 2),
  ('XL', '31', '大学专科', '0', 'XL', '0', 'DXZK', 3),
  ('XL', '41', '中等专科', '0', 'XL', '0', 'ZDZK', 4),
  ('XL', '61', '高中',     '0', 'XL', '0', 'GZ',   5),
  ('XL', '71', '初中',     '0', 'XL', '0', 'CZ',   6);

-- ---------------------------------------------------------------------------
-- Report modules
-- ---------------------------------------------------------------------------
-- The person-information report "00000001" (basic-information report,
-- static table): its template in the workbook's text form and its display
-- items, one data set of one record. Written by the test
-- ReportSeed.TemplateIsTheBuiltOne (tests/datacenter/reports_seed_test.cpp,
-- layout in tests/datacenter/ReportSeedTemplate.h):
--   cd build && QV_WRITE_REPORT_SEED=/tmp/report-seed.sql \
--     ctest -R datacenter.ReportSeed.TemplateIsTheBuiltOne
-- writes this block to the file; put it in place of this one.

INSERT INTO `xsmodulerpt` (`moduleID`, `moduleName`, `context`, `mtext`, `mdate`, `type`, `flag`, `useable`, `sort`) VALUES
  ('00000001', '人员基本信息表',
   'QVWB1:UVZXQgABAAAAAAWbv7tcEnicY2AAA4H/QOI/GABpMARzGWDofwNIvAEk3vC/AUg3AGmGhob/Bw4cAPKBsgycDGjgPxKA8XHRMDYQMFGq38GAbP0q1NBPgfsVKQw/fPYz4aOJsJ8Y/QxU0M8IxDx+u0Iiwn+l6/g/TMgH8lmBmJ0RKskIFQDRKVAPTwNiZiCOAmIWKB+kJg9qKAsWvaxQvSCaDcpmQcIgPjvMciCWh5kBJJihDuZDdmhHBlQFE5Bgg6pgibwcwgs1DWwiVJwZXV2CepA2ss1QcZgrOaB8kPnMSPo4An+Vyqc+TZeHqmNGswNZLUuOYOp5qB3MaHYwo9nBgqSPJzAnR7Bvtd/f4O8VjEghhWwPC5J+FjQ+KxofHPrI5gcfCloQ+9Q/JvXb1C9IsYJsPrJ6jlT7nN3Tk3p6oOayovmFFc0uNuQwiE4LboPawYZmB7I6joaQmt+lpt13oXawodnBhmYHO0qcs+e8QEpByHawo4UTMp8VmQ8AZkvxTQ==',
   '', NOW(), '1', '0', '1', 1);

INSERT INTO `xsmodulemapping` (`moduleID`, `pageName`, `fieldKey`, `tableID`, `fieldID`, `fieldName`, `dicID`, `mrow`, `mcol`, `type`, `flag`, `cDate`, `RecordType`) VALUES
  ('00000001', '人员基本信息', '0', 'a01', 'A0101', '姓名', '', '2', '2', 'varchar', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0102', '性别', 'XB', '2', '4', 'varchar', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'xspictures', 'pictureContext', '照片', '', '2', '5', 'blob', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0103', '出生日期', '', '3', '2', 'datetime', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0104', '民族', 'MZ', '3', '4', 'varchar', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0105', '公民身份号码', '', '4', '2', 'varchar', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0106', '参加工作时间', '', '5', '2', 'datetime', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0107', '政治面貌', 'ZZMM', '5', '4', 'varchar', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0108', '学历', 'XL', '6', '2', 'varchar', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0109', '联系电话', '', '6', '4', 'varchar', '1', NOW(), '0'),
  ('00000001', '人员基本信息', '0', 'a01', 'A0110', '备注', '', '7', '2', 'mediumtext', '1', NOW(), '0');

-- ---------------------------------------------------------------------------
-- Function menu: only entries that open a window or a frame or run an
-- operation, in two levels (Fun_Url is the action's name), so that the menu
-- bar and the two button rows both reach every entry. Actions of the main
-- window that do nothing, or only leave the current frame hidden, have no
-- row. Codes are "M" and two digits per level, so that a code occurs inside
-- another code of the rights text only where it is that code's ancestor (the
-- rights test searches the text); codes of removed entries are not reused.
-- Fun_Icon indexes the menu icon strip image/menu.png; Fun_Image "group"
-- begins a group in the menu bar. The "Debug" entry is not a row: the
-- program adds it in debug mode.
-- ---------------------------------------------------------------------------

INSERT INTO `sysfunction` (`Fun_Code`, `Fun_Name`, `Parent_Code`, `Fun_Level`, `Fun_Url`, `Fun_Icon`, `Fun_Image`, `Flag_Use`, `Flag_Type`, `Flag_Order`) VALUES
  ('M01', '单位管理', '0', 1, 'actMainUnit', '0', NULL, 1, 0, 1),
  ('M0101', '单位信息维护', 'M01', 2, 'actUnit', NULL, NULL, 1, 0, 101),
  ('M0103', '单位机构列表', 'M01', 2, 'actUnitOrgList', NULL, NULL, 1, 0, 103),
  ('M02', '报表管理', '0', 1, 'actMainReport', '1', NULL, 1, 0, 2),
  ('M0208', '人员信息维护', 'M02', 2, 'actPersonEdit', '10', NULL, 1, 0, 200),
  ('M0203', '增加报表', 'M02', 2, 'actReprtAdd', NULL, 'group', 1, 0, 203),
  ('M0205', '创建报表结构', 'M02', 2, 'actReportStructure', NULL, 'group', 1, 0, 205),
  ('M0206', '导入导出报表结构', 'M02', 2, 'actIDPersonReport', NULL, NULL, 1, 0, 206),
  ('M0207', '导入人员报表结构', 'M02', 2, 'actInPersonReport', NULL, NULL, 1, 0, 207),
  ('M05', '统计数据查询', '0', 1, 'actSelect', '4', NULL, 1, 0, 5),
  ('M0505', '复杂查询', 'M05', 2, 'actComplexQuery', NULL, NULL, 1, 0, 505),
  ('M0506', '查询器查询', 'M05', 2, 'actQueryConfig', NULL, NULL, 1, 0, 506),
  ('M0507', '查询器设置', 'M05', 2, 'actQueryConfigSet', NULL, NULL, 1, 0, 507),
  ('M06', '数据上传交换', '0', 1, 'actUpload', '5', NULL, 1, 0, 6),
  ('M0601', '导出上报数据', 'M06', 2, 'actExportToWeb', NULL, NULL, 1, 0, 601),
  ('M0602', '导入上报数据', 'M06', 2, 'actImportFormWeb', NULL, NULL, 1, 0, 602),
  ('M0603', '导出单位人员信息', 'M06', 2, 'actPersonExport', NULL, 'group', 1, 0, 603),
  ('M0604', '接收单位人员信息', 'M06', 2, 'actPersonImport', NULL, NULL, 1, 0, 604),
  ('M0605', '批量接收上报文件', 'M06', 2, 'actMultipleReceive', NULL, 'group', 1, 0, 605),
  ('M0606', '导入2008年上报文件', 'M06', 2, 'act2008Data', NULL, NULL, 1, 0, 606),
  ('M0607', '在线上报数据(N)', 'M06', 2, 'actOnlineReport', NULL, 'group', 1, 0, 607),
  ('M07', '统计综合分析', '0', 1, 'actAnalysis', '6', NULL, 1, 0, 7),
  ('M0701', '统计图形展示', 'M07', 2, 'actPictureShow', NULL, NULL, 1, 0, 701),
  ('M0702', '数据导出设置', 'M07', 2, 'actDataExportConfig', NULL, NULL, 1, 0, 702),
  ('M08', '系统管理', '0', 1, 'actSysManager', '7', NULL, 1, 0, 8),
  ('M0801', '操作员管理(O)', 'M08', 2, 'actOperator', NULL, NULL, 1, 0, 801),
  ('M0802', '角色管理', 'M08', 2, 'actRole', NULL, NULL, 1, 0, 802),
  ('M0803', '密码修改', 'M08', 2, 'actEditPwd', NULL, NULL, 1, 0, 803),
  ('M0804', '字典项设置', 'M08', 2, 'actDicSet', NULL, 'group', 1, 0, 804),
  ('M0805', '系统维护', 'M08', 2, 'actBackConfig', NULL, NULL, 1, 0, 805),
  ('M0807', '服务器配置', 'M08', 2, 'actServerCfg', NULL, NULL, 1, 0, 807),
  ('M0808', '导出报表结构', 'M08', 2, 'actExportStruct', NULL, 'group', 1, 0, 808),
  ('M0809', '导入报表结构', 'M08', 2, 'actImportStruct', NULL, NULL, 1, 0, 809),
  ('M0810', '导出报表数据', 'M08', 2, 'actExportData', NULL, NULL, 1, 0, 810),
  ('M0811', '导入报表数据', 'M08', 2, 'actImportData', NULL, NULL, 1, 0, 811),
  ('M0812', '系统备份和恢复', 'M08', 2, 'actSysBackUpRestore', NULL, 'group', 1, 0, 812),
  ('M0815', '注销系统', 'M08', 2, 'actLogOutSys', NULL, 'group', 1, 0, 815),
  ('M09', '系统工具', '0', 1, 'actSysTools', '8', NULL, 1, 0, 9),
  ('M0901', '计算器', 'M09', 2, 'actCalculate', NULL, NULL, 1, 0, 901),
  ('M0902', '记事本', 'M09', 2, 'actNotePad', NULL, NULL, 1, 0, 902),
  ('M10', '帮助', '0', 1, 'actHelp', '9', NULL, 1, 0, 10),
  ('M1001', '系统操作流程', 'M10', 2, 'actGuideExplain', NULL, NULL, 1, 0, 1001),
  ('M1002', '帮助', 'M10', 2, 'actHelper', NULL, NULL, 1, 0, 1002),
  ('M1003', '关于...', 'M10', 2, 'actAbout', NULL, 'group', 1, 0, 1003);
