#!/usr/bin/python3
# Writes persons.xls, the .xls fixture of the person import tests (needs python3-xlwt):
# the sheets of the import fixture's pages and the reference sheet, a number
# among the person numbers. Run it again only to change the fixture; the tests
# read the committed file.
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
basic = book.add_sheet("基本信息")
for c, caption in enumerate(["单位编号", "人员编号", "姓名", "性别"]):
    basic.write(0, c, caption)
basic.write(1, 0, "U1")
basic.write(1, 1, "P1")
basic.write(1, 2, "张 三")
basic.write(1, 3, "01|男")
basic.write(2, 0, "U1")
basic.write(2, 1, 100010)
basic.write(2, 2, "李四")
basic.write(2, 3, "02")
career = book.add_sheet("履历AB")
career.write(0, 0, "人员编号")
career.write(0, 1, "学校")
career.write(1, 0, "P1")
career.write(1, 1, "第一 中学")
book.add_sheet("空页")
book.add_sheet("参照")
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "persons.xls"))
