#!/usr/bin/env python3
"""Prints the live records of a dBase table as an independent reader sees them (dbfread, or
python-dbf with --reader dbf), for the cross-check tests: a first line of NAME:TYPE items, then one
line per record; items are separated by TAB, text is GBK, and TAB, CR, LF and backslash inside
values are escaped as \\t \\r \\n \\\\. Text is read as GBK whatever the table's language byte says.

    dbfread_dump.py [--reader dbfread|dbf] TABLE.dbf

Values: text as stored without the padding; numbers as Python prints them; dates YYYY-MM-DD;
date-times YYYY-MM-DD HH:MM:SS; logicals True/False; null values empty."""
import datetime
import decimal
import sys


def text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, datetime.datetime):
        return "%04d-%02d-%02d %02d:%02d:%02d" % (
            value.year, value.month, value.day, value.hour, value.minute, value.second)
    if isinstance(value, datetime.date):
        return "%04d-%02d-%02d" % (value.year, value.month, value.day)
    if isinstance(value, (int, float, decimal.Decimal)):
        return str(value)
    if isinstance(value, bytes):
        return value.decode("gbk")
    return str(value)


def escape(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def read_with_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, encoding="gbk", char_decode_errors="strict")
    header = ["%s:%s" % (f.name, f.type) for f in table.fields]
    rows = (list(record.values()) for record in table)
    if table.header.dbversion == 0x8B:
        # dbfread takes a dBase IV memo block's length as not counting the block's 8-byte head, so
        # the 8 bytes after the text (the block's zero padding) come with it.
        memo = [f.type == "M" for f in table.fields]
        rows = ([v.rstrip("\0") if m and isinstance(v, str) else v for v, m in zip(row, memo)] for row in rows)
    return header, rows


def read_with_python_dbf(path):
    import dbf
    table = dbf.Table(path, codepage="cp936")
    table.open(dbf.READ_ONLY)
    header = []
    types = []
    for name in table.field_names:
        info = table.field_info(name)
        kind = info.field_type
        kind = chr(kind) if isinstance(kind, int) else str(kind)
        header.append("%s:%s" % (name.upper(), kind))
        types.append(kind)
    rows = []
    for record in table:
        if dbf.is_deleted(record):
            continue
        # python-dbf keeps the padding of character fields; dbfread and we do not.
        rows.append([v.rstrip(" ") if t == "C" and isinstance(v, str) else v for v, t in zip(record, types)])
    table.close()
    return header, rows


def main():
    args = sys.argv[1:]
    reader = "dbfread"
    if args[0] == "--reader":
        reader, args = args[1], args[2:]
    header, rows = (read_with_python_dbf if reader == "dbf" else read_with_dbfread)(args[0])
    out = sys.stdout.buffer
    out.write(("\t".join(header) + "\n").encode("gbk"))
    for values in rows:
        out.write(("\t".join(escape(text(v)) for v in values) + "\n").encode("gbk"))


if __name__ == "__main__":
    main()
