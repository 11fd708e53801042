-- A small dictionary fixture.
--   T2:     two levels; top items out of code order by rootFlag; "2" says it
--           has children but has none; texts with blanks around them.
--   NOROOT: items, but none on the top level (parentID never equals dicID).
--   EMPTY:  no items at all.
--   Q'D\X:  a key with a quote and a backslash.
INSERT INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES
  ('T2', '  两级字典 ', '0', '1'),
  ('NOROOT', '无顶层项', '0', '1'),
  ('EMPTY', '空字典', '0', '0'),
  ('Q''D\\X', '引号字典', '0', '1');

INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, dicItemSpell, rootFlag) VALUES
  ('T2', '1', '  甲类  ', '0', 'T2', '1', 'JL', 2),
  ('T2', '2', '乙类', '0', 'T2', '1', 'YL', 1),
  ('T2', '3', '丙类', '0', 'T2', '0', 'BL', 3),
  ('T2', '12', '甲二', '0', '1', '0', 'JE', 1),
  ('T2', '11', '甲一', '0', '1', '0', 'JY', 1),
  ('T2', '4', NULL, '0', 'T2', '0', NULL, 4),
  ('NOROOT', '1', '孤项', '0', 'X', '0', 'GX', 1),
  ('Q''D\\X', 'A''1', '引号项', '0', 'Q''D\\X', '0', 'YHX', 1);
