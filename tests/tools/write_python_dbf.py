#!/usr/bin/env python3
"""Writes a small table with the independent dBase library python-dbf (GBK text, code page 936),
for the cross-check tests: every field type the family supports, blank values, long memos and a
deleted record.

    write_python_dbf.py OUT.dbf db3|fp|vfp"""
import datetime
import sys

import dbf

LONG_MEMO = "\u51ed\u8bc1\u9644\u4ef6\u8bf4\u660e " * 60  # 凭证附件说明, spans several memo blocks


def main():
    path, kind = sys.argv[1], sys.argv[2]
    fields = "FPREPARE C(20); FACCTID C(40); FAMOUNT N(14,2); FQTY N(10,0); FRATE F(12,5); FDATE D; FPOSTED L; FNOTE M"
    if kind == "vfp":
        fields += "; FINT I; FDBL B; FCUR Y; FSTAMP T"
    rows = [
        ("\u5f20\u4e09", "1001.01", 1234.5, 7, 0.125, datetime.date(2007, 5, 31), True, "\u5907\u6ce8 memo"),
        ("\u738b\u4e94", "2171.01.05", -0.25, 0, 100.0, datetime.date(1999, 12, 31), False, LONG_MEMO),
        ("", "", None, None, None, None, None, None),
        ("ERP\u5b9e\u65bd\u9879\u76ee", "5502.03", 99999999999.99, -42, 8.27, datetime.date(2024, 2, 29), True, ""),
        ("\u674e\u56db", "1131.01", 0.5, 1, 1.5, datetime.date(2007, 1, 2), None, "deleted row"),
        ("\u5ba2\u6237 A", "4101.02", 100.0, 3, 0.0, datetime.date(2007, 12, 1), False, "last"),
    ]
    extra = [
        (-12, 2.5, 12.5, datetime.datetime(2007, 5, 31, 12, 30, 0)),
        (2147483646, -1e-3, -922.75, datetime.datetime(1999, 12, 31, 23, 59, 59)),
        (None, None, None, None),
        (0, 0.0, 0, datetime.datetime(2024, 2, 29, 0, 0, 0)),
        (1, 1.0, 1, None),
        (-2147483647, 123456.789, 0.0001, datetime.datetime(2007, 1, 2, 8, 0, 0)),
    ]
    table = dbf.Table(path, fields, dbf_type=kind, codepage="cp936")
    table.open(dbf.READ_WRITE)
    for i, row in enumerate(rows):
        if kind == "vfp":
            row = row + extra[i]
        table.append(row)
    dbf.delete(table[4])
    table.close()


if __name__ == "__main__":
    main()
