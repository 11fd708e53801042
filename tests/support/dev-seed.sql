-- Test data, loaded after schema.sql and seed.sql: one top unit and the
-- operator "admin" of that unit, for tests that log in without passing through
-- the first-run registration.
--
-- The password is stored in its old plain form ("735", the initial operator
-- password); the first successful login replaces it with its hash.
-- The operator's rights are built as the registration builds them: every
-- usable function code, comma-separated (empty while no function is
-- defined).

SET NAMES utf8mb4;

INSERT INTO `org_unit`
  (`Unit_ID`, `Parent_ID`, `sysType`, `Remote_Unit_ID`, `LowerLevel`,
   `unit_code`, `unit_name`, `B0175`, `B0140`, `B0160`, `B0170`,
   `unit_adress`, `unit_zip`, `unit_tel`, `B0130`,
   `Flag_Use`, `Flag_Order`, `Flag_define`, `flag`, `flag1`, `FLevel`, `hasChild`, `cDate`) VALUES
  ('6F1C2A9E-3B7D-4E58-A0C4-9D2B7E1F0A01', '-1', '0', NULL, NULL,
   '100001', '开发测试单位', '110', '110000', '1', 'I',
   '北京市东城区示例路1号', '100010', '010-12345678', '',
   '1', 0, NULL, 0, 0, 0, 0, NOW());

INSERT INTO `managers`
  (`Managers_ID`, `Unit_ID`, `Managers_Name`, `Managers_LoginName`, `Managers_Pwd`,
   `Managers_Memo`, `Fun_Acl`, `Data_ACL`, `Operator_ID`, `Flag_admin`)
SELECT '0B8E4D27-5C1A-4F93-B6E2-7A3D9C0E5B02', '6F1C2A9E-3B7D-4E58-A0C4-9D2B7E1F0A01',
       'admin', 'admin', '735', '初始操作员',
       IFNULL(GROUP_CONCAT(TRIM(`Fun_Code`) ORDER BY `Fun_Level`, `Flag_Order`, `Fun_Code` SEPARATOR ','), ''),
       '', NULL, '0'
  FROM `sysfunction`
 WHERE `Flag_Use` = 1;
