"""Reads a workbook back as a spreadsheet program would (openpyxl, Debian's python3-openpyxl)
and prints what the export test checks, as JSON: the sheet's name, its frozen cell, each
column's width and, for every cell of every row, its type, value and number format."""
import datetime
import json
import re
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    cells = []
    for cell in row:
        value = cell.value
        if isinstance(value, datetime.datetime):
            kind, value = "date", value.isoformat()
        elif isinstance(value, bool):
            kind = "bool"
        elif isinstance(value, (int, float)):
            kind = "number"
        elif value is None:
            kind = "empty"
        else:
            # A character XML cannot hold is written _xHHHH_ (ECMA-376), which a spreadsheet
            # program reads back as the character.
            kind, value = "text", re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), value)
        cells.append({"type": kind, "value": value, "format": cell.number_format})
    rows.append(cells)
widths = {}
for letter, dimension in sheet.column_dimensions.items():
    for index in range(dimension.min or 0, (dimension.max or 0) + 1):
        if index:
            widths[openpyxl.utils.get_column_letter(index)] = dimension.width
json.dump({"sheets": book.sheetnames, "freeze": sheet.freeze_panes, "filter": sheet.auto_filter.ref,
           "widths": widths, "rows": rows}, sys.stdout, ensure_ascii=False)
