-- System tables of the statistics program.
--
-- Loaded into an empty schema (the connected database): no schema name and no
-- USE statement appear here. Every table is InnoDB with utf8mb4 so that
-- transactions really roll back and rare name characters survive; no table
-- has a foreign key and no index is longer than 1,000 bytes, so that every
-- table can be switched to MyISAM for the folder backup. Table names are lower
-- case: the server runs with lower_case_table_names=1 and the program writes
-- some names in mixed case ("A01", "Org_unit", "xsQuery").
--
-- Tables:
--   metadata       xstable, xstableitem, xspagenation, xslistnation
--   units          org_unit
--   person data    a01 (basic person table), xspictures (photos)
--   operators      managers, operator_role, operators, sysfunction
--   dictionaries   xsdic, xsdicitem
--   saved queries  xscomplex, xscomplexquery, xscomplexresult,
--                  xsquery, xsquerywhere, xsqueryfields, xspagesheetconfig
--   report modules xsmodulerpt, xsmodulemapping, xsmodulegroup
--   change orders  t_sysorder
--
-- Conventions:
--   * Record keys are 36-character GUID texts without braces: varchar(36).
--   * Flags and codes that the program holds and compares as text ("0", "1",
--     "select", ...) are short varchar columns.
--   * Every `sort`/`sortID` column is an integer so that lists of more than
--     ten entries come back in numeric order; the program binds them as
--     numbers (an empty text goes in as NULL).
--   * Date-time columns are datetime; the program binds date-time values.

-- ---------------------------------------------------------------------------
-- Metadata
-- ---------------------------------------------------------------------------

-- One row per information table. tableID is also the physical table's name.
-- tableType: 1 basic person table, 2 further person table, 3 unit table,
-- 4 photo table.
CREATE TABLE `xstable` (
  `tableID`   varchar(36)  NOT NULL,
  `tableName` varchar(100) DEFAULT NULL,
  `tableType` varchar(10)  DEFAULT NULL,
  `useable`   varchar(10)  DEFAULT NULL,
  `cDate`     datetime     DEFAULT NULL,
  PRIMARY KEY (`tableID`),
  KEY `ix_xstable_type` (`tableType`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per column of an information table. fieldID is also the physical
-- column's name; type is one of varchar, int, datetime, mediumtext, blob,
-- decimal and length its length text ("50", "20,2", empty for the length-free
-- kinds). flag "1" marks the standard columns (ID, parentID, personID,
-- unitID, sort, flag, flag1, cDate), which the lists never show.
-- TransFieldKey and TransMuti are written as numbers; every other value is
-- held as text (sort excepted, see the header).
CREATE TABLE `xstableitem` (
  `tableID`       varchar(36)  NOT NULL,
  `fieldID`       varchar(36)  NOT NULL,
  `name`          varchar(100) DEFAULT NULL,
  `type`          varchar(20)  DEFAULT NULL,
  `length`        varchar(20)  DEFAULT NULL,
  `description`   varchar(500) DEFAULT NULL,
  `dicID`         varchar(36)  DEFAULT NULL,
  `useable`       varchar(10)  DEFAULT NULL,
  `saveRequired`  varchar(10)  DEFAULT NULL,
  `sort`          int          DEFAULT NULL,
  `tableGroup`    varchar(10)  DEFAULT NULL,
  `ExportDisp`    varchar(10)  DEFAULT NULL,
  `OtherType`     varchar(10)  DEFAULT NULL,
  `defaultValue`  varchar(200) DEFAULT NULL,
  `checkType`     varchar(20)  DEFAULT NULL,
  `formula`       varchar(200) DEFAULT NULL,  -- audit rule "kind;tableID;fieldID"
  `TransFieldKey` int          DEFAULT 0,
  `TransMuti`     int          DEFAULT 0,
  `flag`          varchar(10)  DEFAULT NULL,
  `cDate`         datetime     DEFAULT NULL,
  PRIMARY KEY (`tableID`, `fieldID`),
  KEY `ix_xstableitem_field` (`fieldID`),
  KEY `ix_xstableitem_dic` (`dicID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per data-entry page. ID is numbered by the database and serves as
-- the tag of the page's tab. pageCode: ten digits. flag1: "3" person page,
-- "2" person-list page, "1" unit-information page.
CREATE TABLE `xspagenation` (
  `ID`        int          NOT NULL AUTO_INCREMENT,
  `pageCode`  varchar(10)  NOT NULL,
  `pageName`  varchar(100) DEFAULT NULL,
  `type`      varchar(10)  DEFAULT NULL,
  `pageLevel` varchar(10)  DEFAULT NULL,
  `sort`      int          DEFAULT NULL,
  `flag1`     varchar(10)  DEFAULT NULL,
  `pagedate`  datetime     DEFAULT NULL,
  `cDate`     datetime     DEFAULT NULL,
  PRIMARY KEY (`ID`),
  UNIQUE KEY `ux_xspagenation_code` (`pageCode`),
  KEY `ix_xspagenation_flag1` (`flag1`, `sort`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The report-period filter of the unit data export: per person table
-- (FTableName) the column (FRelation) that holds the report year (FParam
-- "year") or the report period (FParam "detail").
CREATE TABLE `xsPagePeriod` (
  `ID`         int          NOT NULL AUTO_INCREMENT,
  `FTableName` varchar(36)  NOT NULL,
  `FParam`     varchar(10)  NOT NULL,
  `FRelation`  varchar(64)  DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xspageperiod_table` (`FTableName`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per item of a page. ID is numbered by the database and tags the
-- controls made for the item. type: "1" ordinary person page item, "2" item
-- of the list page or of the basic form page, "3" item of a table with rows
-- per unit (left out of person deletes), "4" photo item.
-- Calculate and DependValue may be long: text.
CREATE TABLE `xslistnation` (
  `ID`          int          NOT NULL AUTO_INCREMENT,
  `pagecode`    varchar(10)  DEFAULT NULL,
  `tableID`     varchar(36)  DEFAULT NULL,
  `fieldID`     varchar(36)  DEFAULT NULL,
  `textName`    varchar(100) DEFAULT NULL,
  `type`        varchar(10)  DEFAULT NULL,
  `saveflag`    varchar(10)  DEFAULT NULL,
  `Calculate`   text         DEFAULT NULL,
  `FVisible`    varchar(10)  DEFAULT NULL,
  `DependField` varchar(36)  DEFAULT NULL,
  `DependValue` text         DEFAULT NULL,
  `sort`        int          DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xslistnation_page` (`pagecode`, `sort`),
  KEY `ix_xslistnation_field` (`tableID`, `fieldID`),
  KEY `ix_xslistnation_type` (`type`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Units and organisations
-- ---------------------------------------------------------------------------

-- Units (sysType "0") and organisations inside a unit (sysType "1") share
-- this table; Parent_ID links the tree, "-1" at the top. The configurable
-- fields of the unit-information page live here as well: unit_code,
-- unit_name, unit_tel, unit_adress, unit_zip and the coded fields B0130
-- (fax), B0140 (location, area code), B0160 (nature), B0170 (trade),
-- B0175 (kind of enterprise); their lengths match their field definitions.
-- Remote_Unit_ID is the unit's key on the reporting server, LowerLevel the
-- key the unit has in the installation that sent it. flag: reported mark,
-- flag1: packaged mark. Flag_Order and FLevel order the tree.
CREATE TABLE `org_unit` (
  `Unit_ID`        varchar(36)  NOT NULL,
  `Parent_ID`      varchar(36)  DEFAULT NULL,
  `sysType`        varchar(10)  DEFAULT NULL,
  `Remote_Unit_ID` varchar(36)  DEFAULT NULL,
  `LowerLevel`     varchar(36)  DEFAULT NULL,
  `unit_code`      varchar(50)  DEFAULT NULL,
  `unit_name`      varchar(100) DEFAULT NULL,
  `B0175`          varchar(20)  DEFAULT NULL,
  `B0140`          varchar(20)  DEFAULT NULL,
  `B0160`          varchar(20)  DEFAULT NULL,
  `B0170`          varchar(20)  DEFAULT NULL,
  `unit_adress`    varchar(200) DEFAULT NULL,
  `unit_zip`       varchar(10)  DEFAULT NULL,
  `unit_tel`       varchar(50)  DEFAULT NULL,
  `B0130`          varchar(50)  DEFAULT NULL,
  `Flag_Use`       varchar(10)  DEFAULT NULL,
  `Flag_Order`     int          DEFAULT NULL,
  `Flag_define`    varchar(10)  DEFAULT NULL,
  `flag`           int          DEFAULT 0,
  `flag1`          int          DEFAULT 0,
  `FLevel`         int          DEFAULT NULL,
  `hasChild`       int          DEFAULT 0,
  `cDate`          datetime     DEFAULT NULL,
  PRIMARY KEY (`Unit_ID`),
  KEY `ix_org_unit_parent` (`Parent_ID`),
  KEY `ix_org_unit_code` (`unit_code`),
  KEY `ix_org_unit_lower` (`LowerLevel`),
  KEY `ix_org_unit_order` (`FLevel`, `Flag_Order`, `cDate`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Person tables
-- ---------------------------------------------------------------------------

-- Basic person information. The first eight columns are the standard columns
-- of every person table, with the types their field definitions give (so that
-- the table-structure repair finds nothing to change): ID the row key (filled
-- by the saver), unitID the organisation inside the unit (empty for persons of
-- the unit itself), parentID the unit, personID the person (shared by all rows
-- of one person), sort the order within the unit, flag the reported mark,
-- flag1 the packaged mark, cDate the time of the last change.
-- A0101 name, A0102 sex (XB), A0103 birth date, A0104 ethnic group (MZ),
-- A0105 ID-card number, A0106 start of work, A0107 political status (ZZMM),
-- A0108 education (XL), A0109 telephone, A0110 remarks.
CREATE TABLE `a01` (
  `ID`       varchar(36) NOT NULL,
  `unitID`   varchar(36) DEFAULT NULL,
  `parentID` varchar(36) DEFAULT NULL,
  `personID` varchar(36) DEFAULT NULL,
  `sort`     int(20)     DEFAULT 0,
  `flag`     int(2)      DEFAULT 0,
  `flag1`    int(2)      DEFAULT 0,
  `cDate`    datetime    DEFAULT NULL,
  `A0101`    varchar(50) DEFAULT NULL,
  `A0102`    varchar(20) DEFAULT NULL,
  `A0103`    datetime    DEFAULT NULL,
  `A0104`    varchar(20) DEFAULT NULL,
  `A0105`    varchar(18) DEFAULT NULL,
  `A0106`    datetime    DEFAULT NULL,
  `A0107`    varchar(20) DEFAULT NULL,
  `A0108`    varchar(20) DEFAULT NULL,
  `A0109`    varchar(50) DEFAULT NULL,
  `A0110`    mediumtext  DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_a01_parent_person` (`parentID`, `personID`),
  KEY `ix_a01_person` (`personID`),
  KEY `ix_a01_unit` (`unitID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Person photos: the standard columns and the JPEG picture. The column is a
-- plain blob because its field definition says "blob" (stored photos are
-- small JPEGs of at most 298 x 238 pixels).
CREATE TABLE `xspictures` (
  `ID`             varchar(36) NOT NULL,
  `unitID`         varchar(36) DEFAULT NULL,
  `parentID`       varchar(36) DEFAULT NULL,
  `personID`       varchar(36) DEFAULT NULL,
  `sort`           int(20)     DEFAULT 0,
  `flag`           int(2)      DEFAULT 0,
  `flag1`          int(2)      DEFAULT 0,
  `cDate`          datetime    DEFAULT NULL,
  `pictureContext` blob        DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xspictures_parent_person` (`parentID`, `personID`),
  KEY `ix_xspictures_person` (`personID`),
  KEY `ix_xspictures_unit` (`unitID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Operators, roles and functions
-- ---------------------------------------------------------------------------

-- Operators who may log in. Managers_LoginName is unique (the login and the
-- password change name one account by it). Managers_Pwd holds a
-- self-describing PBKDF2 text ("pbkdf2-sha256$iterations$salt$hash"); a
-- plain legacy value is replaced by its hash at the first login.
-- Fun_Acl: four ";"-separated comma lists (menu codes, button tags, page
-- codes, other rights); it can grow long: text. Operator_ID is the role key.
CREATE TABLE `managers` (
  `Managers_ID`        varchar(36)  NOT NULL,
  `Unit_ID`            varchar(36)  DEFAULT NULL,
  `Managers_Name`      varchar(100) DEFAULT NULL,
  `Managers_LoginName` varchar(100) DEFAULT NULL,
  `Managers_Pwd`       varchar(255) DEFAULT NULL,
  `Managers_Memo`      varchar(500) DEFAULT NULL,
  `Fun_Acl`            text         DEFAULT NULL,
  `Data_ACL`           text         DEFAULT NULL,
  `Operator_ID`        varchar(36)  DEFAULT NULL,
  `Flag_admin`         varchar(10)  DEFAULT NULL,
  PRIMARY KEY (`Managers_ID`),
  UNIQUE KEY `ux_managers_login` (`Managers_LoginName`),
  KEY `ix_managers_unit` (`Unit_ID`),
  KEY `ix_managers_role` (`Operator_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Roles; an operator without own rights takes them from its role.
CREATE TABLE `operator_role` (
  `Role_ID`   varchar(36)  NOT NULL,
  `Role_Name` varchar(100) DEFAULT NULL,
  `Role_Memo` varchar(500) DEFAULT NULL,
  `Fun_Acl`   text         DEFAULT NULL,
  `Data_ACL`  text         DEFAULT NULL,
  PRIMARY KEY (`Role_ID`),
  KEY `ix_operator_role_name` (`Role_Name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The operator list that the first-run download brings from the reporting
-- centre; the registration empties it. The program reads no column of it, so
-- it has the shape of `managers` (the download fills the columns it finds and
-- skips the others).
CREATE TABLE `operators` (
  `Managers_ID`        varchar(36)  NOT NULL,
  `Unit_ID`            varchar(36)  DEFAULT NULL,
  `Managers_Name`      varchar(100) DEFAULT NULL,
  `Managers_LoginName` varchar(100) DEFAULT NULL,
  `Managers_Pwd`       varchar(255) DEFAULT NULL,
  `Managers_Memo`      varchar(500) DEFAULT NULL,
  `Fun_Acl`            text         DEFAULT NULL,
  `Data_ACL`           text         DEFAULT NULL,
  `Operator_ID`        varchar(36)  DEFAULT NULL,
  `Flag_admin`         varchar(10)  DEFAULT NULL,
  PRIMARY KEY (`Managers_ID`),
  KEY `ix_operators_unit` (`Unit_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tables that the first-run download fills from the web service: areas, unit
-- kinds and departments. Their shape is ours (no description of them exists):
-- a key, a code and a name; the download fills the columns of a packet that
-- these tables have and leaves the others.
CREATE TABLE `dic_area` (
  `ID`        varchar(36)  NOT NULL,
  `area_code` varchar(36)  DEFAULT NULL,
  `area_name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_dic_area_code` (`area_code`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `unit_type` (
  `ID`        varchar(36)  NOT NULL,
  `type_code` varchar(36)  DEFAULT NULL,
  `type_name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_unit_type_code` (`type_code`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `unit_dep` (
  `ID`       varchar(36)  NOT NULL,
  `dep_code` varchar(36)  DEFAULT NULL,
  `dep_name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_unit_dep_code` (`dep_code`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The main window's functions. Parent_Code "0" marks the first level;
-- Flag_Use 1 usable; Flag_Type 0 menu function, 1 button function; Fun_Url
-- names the action; Fun_Icon an image index (text, empty for none).
-- Fun_Level, Flag_Use, Flag_Type and Flag_Order are numbers (they are
-- compared with numbers and ordered by).
CREATE TABLE `sysfunction` (
  `Fun_Code`    varchar(36)  NOT NULL,
  `Fun_Name`    varchar(100) DEFAULT NULL,
  `Parent_Code` varchar(36)  DEFAULT NULL,
  `Fun_Level`   int          DEFAULT NULL,
  `Fun_Url`     varchar(100) DEFAULT NULL,
  `Fun_Icon`    varchar(20)  DEFAULT NULL,
  `Fun_Image`   varchar(200) DEFAULT NULL,
  `Flag_Use`    int          DEFAULT 1,
  `Flag_Type`   int          DEFAULT 0,
  `Flag_Order`  int          DEFAULT 0,
  PRIMARY KEY (`Fun_Code`),
  KEY `ix_sysfunction_parent` (`Parent_Code`, `Flag_Order`),
  KEY `ix_sysfunction_level` (`Fun_Level`, `Flag_Order`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Dictionaries
-- ---------------------------------------------------------------------------

-- One row per dictionary. dicType "0" ordinary; hasChild "1" when it has
-- items.
CREATE TABLE `xsdic` (
  `dicID`          varchar(36)  NOT NULL,
  `dicDescription` varchar(100) DEFAULT NULL,
  `dicType`        varchar(10)  DEFAULT NULL,
  `hasChild`       varchar(10)  DEFAULT NULL,
  PRIMARY KEY (`dicID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per item. dicItemID is unique within its dictionary; parentID is
-- the parent item's code, equal to dicID for the top items. Items are listed
-- by rootFlag, then dicItemID; rootFlag is a number (sort key).
CREATE TABLE `xsdicitem` (
  `dicID`        varchar(36)  NOT NULL,
  `dicItemID`    varchar(36)  NOT NULL,
  `dicItemIllus` varchar(200) DEFAULT NULL,
  `dicItemType`  varchar(10)  DEFAULT NULL,
  `parentID`     varchar(36)  DEFAULT NULL,
  `hasChild`     varchar(10)  DEFAULT NULL,
  `dicItemSpell` varchar(100) DEFAULT NULL,
  `rootFlag`     int          DEFAULT NULL,
  PRIMARY KEY (`dicID`, `dicItemID`),
  KEY `ix_xsdicitem_parent` (`dicID`, `parentID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Saved queries: complex queries (xscomplex*) and searchers (xsquery*)
-- ---------------------------------------------------------------------------

-- A complex query with the statement it was built with (without GROUP BY).
CREATE TABLE `xscomplex` (
  `ID`          varchar(36)  NOT NULL,
  `sName`       varchar(200) DEFAULT NULL,
  `description` text         DEFAULT NULL,
  `SqlText`     mediumtext   DEFAULT NULL,
  `sDate`       datetime     DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xscomplex_date` (`sDate`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Its conditions, in sortID order. querySign: operator word; relation:
-- "并且" or "或者". fieldValue/fieldText may hold lists of values: text.
CREATE TABLE `xscomplexquery` (
  `ID`         varchar(36)  NOT NULL,
  `queryID`    varchar(36)  DEFAULT NULL,
  `tableID`    varchar(36)  DEFAULT NULL,
  `fieldID`    varchar(36)  DEFAULT NULL,
  `dicID`      varchar(36)  DEFAULT NULL,
  `fieldValue` text         DEFAULT NULL,
  `fieldType`  varchar(20)  DEFAULT NULL,
  `querySign`  varchar(20)  DEFAULT NULL,
  `relation`   varchar(20)  DEFAULT NULL,
  `fieldText`  text         DEFAULT NULL,
  `sDate`      datetime     DEFAULT NULL,
  `sortID`     int          DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xscomplexquery_query` (`queryID`, `sortID`),
  KEY `ix_xscomplexquery_field` (`tableID`, `fieldID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Its display columns. FCalculate: empty, "求和(SUM)" or "计数(COUNT)";
-- FGroupID: merge number ("0" none); FIsGroup: "1" group column.
CREATE TABLE `xscomplexresult` (
  `ID`         varchar(36) NOT NULL,
  `queryID`    varchar(36) DEFAULT NULL,
  `tableID`    varchar(36) DEFAULT NULL,
  `fieldID`    varchar(36) DEFAULT NULL,
  `dicID`      varchar(36) DEFAULT NULL,
  `fieldType`  varchar(20) DEFAULT NULL,
  `FCalculate` varchar(50) DEFAULT NULL,
  `FGroupID`   varchar(20) DEFAULT NULL,
  `FIsGroup`   varchar(10) DEFAULT NULL,
  `sDate`      datetime    DEFAULT NULL,
  `sortID`     int         DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xscomplexresult_query` (`queryID`, `sortID`),
  KEY `ix_xscomplexresult_field` (`tableID`, `fieldID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- A searcher (simple query): the same shape as xscomplex.
CREATE TABLE `xsquery` (
  `ID`          varchar(36)  NOT NULL,
  `sName`       varchar(200) DEFAULT NULL,
  `description` text         DEFAULT NULL,
  `SqlText`     mediumtext   DEFAULT NULL,
  `sDate`       datetime     DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xsquery_date` (`sDate`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Its conditions (values are typed at run time); flag "1" the
-- invoice-number condition, "0" an ordinary one.
CREATE TABLE `xsquerywhere` (
  `ID`         varchar(36)  NOT NULL,
  `queryID`    varchar(36)  DEFAULT NULL,
  `tableID`    varchar(36)  DEFAULT NULL,
  `fieldID`    varchar(36)  DEFAULT NULL,
  `dicID`      varchar(36)  DEFAULT NULL,
  `fieldValue` text         DEFAULT NULL,
  `fieldType`  varchar(20)  DEFAULT NULL,
  `querySign`  varchar(20)  DEFAULT NULL,
  `relation`   varchar(20)  DEFAULT NULL,
  `fieldText`  text         DEFAULT NULL,
  `flag`       varchar(10)  DEFAULT NULL,
  `sDate`      datetime     DEFAULT NULL,
  `sortID`     int          DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xsquerywhere_query` (`queryID`, `sortID`),
  KEY `ix_xsquerywhere_field` (`tableID`, `fieldID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Its display columns: the same shape as xscomplexresult.
CREATE TABLE `xsqueryfields` (
  `ID`         varchar(36) NOT NULL,
  `queryID`    varchar(36) DEFAULT NULL,
  `tableID`    varchar(36) DEFAULT NULL,
  `fieldID`    varchar(36) DEFAULT NULL,
  `dicID`      varchar(36) DEFAULT NULL,
  `fieldType`  varchar(20) DEFAULT NULL,
  `FCalculate` varchar(50) DEFAULT NULL,
  `FGroupID`   varchar(20) DEFAULT NULL,
  `FIsGroup`   varchar(10) DEFAULT NULL,
  `sDate`      datetime    DEFAULT NULL,
  `sortID`     int         DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xsqueryfields_query` (`queryID`, `sortID`),
  KEY `ix_xsqueryfields_field` (`tableID`, `fieldID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The searcher bound to a person page (at most one row per page).
-- QueryIndex is the xsquery key.
CREATE TABLE `xspagesheetconfig` (
  `ID`         varchar(36) NOT NULL,
  `PageCode`   varchar(10) DEFAULT NULL,
  `QueryIndex` varchar(36) DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xspagesheetconfig_page` (`PageCode`),
  KEY `ix_xspagesheetconfig_query` (`QueryIndex`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Report modules
-- ---------------------------------------------------------------------------

-- One row per report module. ID is numbered by the database; moduleID has
-- eight digits ("00000001" upward; a longer number is kept whole). context is
-- the template's text form, which can be large: longtext. type: "0"
-- ordinary, "1" basic-information, "2" comprehensive report; flag: "0"
-- static, "1" dynamic table.
CREATE TABLE `xsmodulerpt` (
  `ID`         int          NOT NULL AUTO_INCREMENT,
  `moduleID`   varchar(20)  DEFAULT NULL,
  `moduleName` varchar(200) DEFAULT NULL,
  `context`    longtext     DEFAULT NULL,
  `mtext`      text         DEFAULT NULL,
  `mdate`      datetime     DEFAULT NULL,
  `type`       varchar(10)  DEFAULT NULL,
  `flag`       varchar(10)  DEFAULT NULL,
  `useable`    varchar(10)  DEFAULT NULL,
  `sort`       int          DEFAULT NULL,
  PRIMARY KEY (`ID`),
  UNIQUE KEY `ux_xsmodulerpt_module` (`moduleID`),
  KEY `ix_xsmodulerpt_sort` (`sort`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per display item: which field goes into which cell (mrow, mcol)
-- of which sheet (pageName). ID is numbered by the database. fieldKey: merge
-- number; flag: data-set number (items of one number come from one SELECT);
-- RecordType: "0" single, "1" several records, "-1" none chosen. Cell
-- positions and numbers are held as text like the other values.
CREATE TABLE `xsmodulemapping` (
  `ID`         int          NOT NULL AUTO_INCREMENT,
  `moduleID`   varchar(20)  DEFAULT NULL,
  `pageName`   varchar(100) DEFAULT NULL,
  `fieldKey`   varchar(20)  DEFAULT NULL,
  `tableID`    varchar(36)  DEFAULT NULL,
  `fieldID`    varchar(36)  DEFAULT NULL,
  `fieldName`  varchar(100) DEFAULT NULL,
  `fieldText`  varchar(500) DEFAULT NULL,
  `dicID`      varchar(36)  DEFAULT NULL,
  `mrow`       varchar(10)  DEFAULT '1',
  `mcol`       varchar(10)  DEFAULT '1',
  `type`       varchar(20)  DEFAULT NULL,
  `flag`       varchar(20)  DEFAULT NULL,
  `cDate`      datetime     DEFAULT NULL,
  `RecordType` varchar(10)  DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xsmodulemapping_module` (`moduleID`, `flag`),
  KEY `ix_xsmodulemapping_field` (`tableID`, `fieldID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Groups of a report module; loaded with the module. ID is numbered by the
-- database like the other report rows.
CREATE TABLE `xsmodulegroup` (
  `ID`              int          NOT NULL AUTO_INCREMENT,
  `moduleID`        varchar(20)  DEFAULT NULL,
  `ParentGroupNo`   varchar(20)  DEFAULT NULL,
  `ParentField`     varchar(36)  DEFAULT NULL,
  `ParentFieldName` varchar(100) DEFAULT NULL,
  `GroupNo`         varchar(20)  DEFAULT NULL,
  `GroupField`      varchar(36)  DEFAULT NULL,
  `GroupFieldName`  varchar(100) DEFAULT NULL,
  `mdate`           datetime     DEFAULT NULL,
  `flag`            varchar(10)  DEFAULT NULL,
  `sort`            int          DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_xsmodulegroup_module` (`moduleID`, `sort`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---------------------------------------------------------------------------
-- Change orders
-- ---------------------------------------------------------------------------

-- One row per deleted row that had already been reported, so that the
-- reporting server learns of the delete. FType "delete"; FTableID the table;
-- FKeyFieldID the column named by the caller ("Unit_ID", "id", "PersonID",
-- "UnitID", "ParentID"); FKeyFieldValue the key (for org_unit the unit's
-- Remote_Unit_ID). Flag "0" unsent, 1 sent; Flag1 "0". The flags are text
-- ("not 1, NULL or empty" counts as unsent); FDate is a datetime.
CREATE TABLE `t_sysorder` (
  `ID`             varchar(36) NOT NULL,
  `FType`          varchar(20) DEFAULT NULL,
  `FTableID`       varchar(36) DEFAULT NULL,
  `FKeyFieldID`    varchar(36) DEFAULT NULL,
  `FKeyFieldValue` varchar(64) DEFAULT NULL,
  `FDate`          datetime    DEFAULT NULL,
  `Flag`           varchar(10) DEFAULT NULL,
  `Flag1`          varchar(10) DEFAULT NULL,
  PRIMARY KEY (`ID`),
  KEY `ix_t_sysorder_flag` (`Flag`),
  KEY `ix_t_sysorder_type` (`FType`, `FTableID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
