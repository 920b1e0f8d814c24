#!/usr/bin/env python3
"""Writes the additional-sense rows (sense_detail_table) of decode_tables.cpp.

The descriptions come from the SCSI sense decoder of the Debian package
sg3-utils (apt-get install sg3-utils): for each additional sense code and
qualifier the script asks its library for the text that sg_decode_sense
prints after "Additional sense: ", so the rows are the public ASC/ASCQ list
of the SCSI Primary Commands standard, not typed by hand. Run it once by hand
when the list is to change; the rows it writes are committed and nothing runs
it at build time.

Which codes have a row:
- The list as it stood when 0x7306 was its highest code (the SPC-3 drafts of
  2004): the decoder knows today's longer list, so the codes assigned after
  that (ASSIGNED_LATER) are left out, and so is everything above 0x7306.
- Codes the standard gives only as a range with an "nn" qualifier (ram,
  data path and power-on failures 0x40nn-0x42nn, diagnostic failure on
  component 0x4080-0x40FF, tagged overlapped commands 0x4Dnn, decompression
  exception short algorithm 0x70nn) have no row: a table of single codes
  cannot hold them. 0x4000, 0x4100 and 0x4200 are single codes and keep theirs.
- Vendor-specific and unassigned codes have no row; the decoder marks them.

The texts are the decoder's sentence-case wording with the first letter in
lower case, except where the first word is an abbreviation ("CD control
error", "RMA/PMA is almost full", "I/O process terminated").

Usage: gen_sense_table.py [PATH_OF_decode_tables.cpp]
"""
import ctypes
import os
import re
import subprocess
import sys

LAST_CODE = 0x7306

# Codes of today's list up to 0x7306 that were assigned after the list the
# table follows, by additional sense code: {ASC: [ASCQ, ...]}.
ASSIGNED_LATER = {
    0x00: [0x07, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22],
    0x04: [0x0D, 0x0E, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
           0x20, 0x21, 0x22, 0x23, 0x24, 0x25],
    0x0B: [0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14],
    0x0C: [0x0E, 0x0F, 0x10, 0x11, 0x12],
    0x0E: [0x03],
    0x10: [0x04, 0x05],
    0x11: [0x13, 0x14, 0x15],
    0x14: [0x07],
    0x1D: [0x01],
    0x20: [0x06, 0x07, 0x0C, 0x0D, 0x0E, 0x0F],
    0x21: [0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09],
    0x23: [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A],
    0x24: [0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09],
    0x26: [0x05, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16],
    0x27: [0x07, 0x08],
    0x28: [0x02, 0x03],
    0x2A: [0x0A, 0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16],
    0x2C: [0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13],
    0x2E: [0x01, 0x02, 0x03],
    0x2F: [0x01, 0x02, 0x03],
    0x30: [0x0B, 0x0C, 0x0D, 0x11, 0x12, 0x13],
    0x31: [0x03, 0x04, 0x05],
    0x35: [0x05],
    0x38: [0x07, 0x08],
    0x3B: [0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x20],
    0x3F: [0x15, 0x16, 0x17, 0x18, 0x19, 0x1A],
    0x44: [0x01, 0x71],
    0x47: [0x05, 0x06, 0x7F],
    0x4B: [0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15],
    0x53: [0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D],
    0x55: [0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11],
    0x5D: [0x1D, 0x73],
    0x5E: [0x05, 0x06, 0x07, 0x08, 0x09, 0x0A],
    0x67: [0x0B, 0x0C, 0x0D],
    0x68: [0x01],
    0x6F: [0x06, 0x07, 0x08, 0x09, 0x0A],
    0x72: [0x07],
}
LATER = {asc << 8 | ascq for asc, ascqs in ASSIGNED_LATER.items() for ascq in ascqs}


def is_range(asc, ascq):
    """A member of a code range whose qualifier is a number ("nn")."""
    return (asc in (0x40, 0x41, 0x42) and ascq != 0) or asc in (0x4D, 0x70)


def decoder():
    """The decoder library's text of one code, as sg_decode_sense prints it.

    Asking the library saves starting sg_decode_sense some 30,000 times."""
    found = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout
    names = re.findall(r"^\s*(libsgutils2[^ ]*\.so[^ ]*) ", found, re.M)
    if not names:
        sys.exit("the sense decoder's library is missing: apt-get install sg3-utils")
    lib = ctypes.CDLL(names[0])
    text_of = lib.sg_get_asc_ascq_str
    text_of.restype = ctypes.c_char_p
    text_of.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_char_p]
    buffer = ctypes.create_string_buffer(512)

    def describe(asc, ascq):
        text = text_of(asc, ascq, len(buffer), buffer).decode("ascii")
        prefix = "Additional sense: "
        # Unassigned and vendor-specific codes come back as "ASC=.., ASCQ=.." texts.
        return text[len(prefix):] if text.startswith(prefix) else None

    return describe


def lower_first(text):
    word = text.split(" ", 1)[0]
    if any(c.isupper() for c in word[1:]):
        return text
    return text[:1].lower() + text[1:]


def rows():
    """The table's rows, and the codes of ASSIGNED_LATER the decoder does not
    know (a mistyped code there would leave out nothing)."""
    describe = decoder()
    out = []
    unknown = []
    for code in range(LAST_CODE + 1):
        asc, ascq = code >> 8, code & 0xFF
        if is_range(asc, ascq):
            continue
        text = describe(asc, ascq)
        if code in LATER:
            if text is None:
                unknown.append(code)
        elif text is not None:
            out.append((code, lower_first(text)))
    return out, unknown


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                              "decode_tables.cpp")
    table, unknown = rows()
    if unknown:
        sys.exit("codes to leave out that the decoder does not know: " + " ".join("0x%04X" % c for c in unknown))
    body = "".join('    {0x%04X, 0x%04X, "%s"},\n' % (code, code, text.replace("\\", "\\\\").replace('"', '\\"'))
                   for code, text in table)
    with open(path) as f:
        source = f.read()
    head = "const ERROR_LOG_TABLE sense_detail_table[] = {\n"
    tail = '    {-1, 0xFFFFFFFF, ""},\n};\n'
    start = source.index(head) + len(head)
    end = source.index(tail, start)
    with open(path, "w") as f:
        f.write(source[:start] + body + source[end:])
    print("%d rows, 0x%04X to 0x%04X" % (len(table), table[0][0], table[-1][0]))


if __name__ == "__main__":
    main()
