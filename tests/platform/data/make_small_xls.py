#!/usr/bin/python3
# Writes small.xls, the .xls fixture of the workbook reader tests (needs python3-xlwt).
# Run it again only to change the fixture; the tests read the committed file.
import datetime
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
people = book.add_sheet("人员")
people.write(0, 0, "姓名")
people.write(0, 1, "编号")
people.write(0, 2, "工资")
people.write(0, 3, "出生日期")
people.write(1, 0, "张三")
people.write(1, 1, 100010)
people.write(1, 2, 12.5)
people.write(1, 3, datetime.date(1980, 5, 17), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
people.write(2, 0, "李四")
people.write(2, 1, "00123")
people.write(2, 2, -3)
other = book.add_sheet("Sheet2")
other.write(3, 4, "E4")
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "small.xls"))
