#!/usr/bin/env python3
"""Prints a C++ string literal holding the GBK bytes of each argument, for texts in core code:
   python3 scripts/gbk.py '数据源打开成功!'  ->  "\xca\xfd..." "!"  // 数据源打开成功!"""
import sys

for text in sys.argv[1:]:
    out, prev_hex = [], False
    for b in text.encode("gbk"):
        c = chr(b)
        if b >= 0x80 or b < 0x20 or c in '"\\':
            out.append("\\x%02X" % b)
            prev_hex = True
        else:
            if prev_hex and c in "0123456789abcdefABCDEF":
                out.append('" "')
            out.append(c)
            prev_hex = False
    print('"%s"  // %s' % ("".join(out), text))
