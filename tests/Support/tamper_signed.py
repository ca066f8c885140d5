"""Copies a signed program with one byte of its DOS stub changed: a file changed after signing."""
import sys

data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"DOS mode")
if at < 0:
    sys.exit("no DOS stub text in " + sys.argv[1])
data[at] ^= 0x20
open(sys.argv[2], "wb").write(data)
