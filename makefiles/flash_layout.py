#!/usr/bin/env python3
"""Where the image and the store partition lie in flash, from `nm` of the
image on standard input: the image's code and read-only data (_sfixed to
_etext) followed by the initial values of its data (_srelocate to
_erelocate), and the partition (_sstorage to _estorage)."""
import sys

PAGE = 4096

symbols = {}
for line in sys.stdin:
    fields = line.split()
    if len(fields) == 3:
        symbols[fields[2]] = int(fields[0], 16)

image_start = symbols["_sfixed"]
image_end = symbols["_etext"] + symbols["_erelocate"] - symbols["_srelocate"]
store_start, store_end = symbols["_sstorage"], symbols["_estorage"]
print(f"flash: image {image_start:#010x}-{image_end:#010x}, "
      f"store {store_start:#010x}-{store_end:#010x} ({(store_end - store_start) // PAGE} pages of {PAGE} bytes), "
      f"{store_start - image_end} bytes free between them")
