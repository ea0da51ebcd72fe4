#!/usr/bin/env python3
"""Independent expected values for the spectrum reader and input level tests.

Run: python3 tests/data/spectrum/expected_values.py
Python's float() rounds decimal text to the nearest double, and its "%g"
agrees with the program's notation wherever no tie and no exponent is
involved; exponents below are rewritten to three digits by hand.
"""
import math
import struct


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


# Unit factors: code 1 is the rounded double product, one ulp below the
# double nearest to 6.936651.
print("g peak factor", repr(9.81 * 0.7071), hex(bits(9.81 * 0.7071)),
      "nearest to 6.936651:", hex(bits(6.936651)))

# Long digit strings.
print("2^53+1 tie", repr(float("9007199254740993")))
print("2^53+1 tie plus", repr(float("9007199254740993." + "0" * 2000 + "1")))
print("1000 ones e-999", repr(float("1" * 1000 + "e-999")))
print("below half the least subnormal", repr(float("2.4703282292062327e-324")))
print("above half the least subnormal", repr(float("2.4703282292062328e-324")))
print("3e-324", repr(float("3e-324")))
print("just below the overflow midpoint", repr(float("1.7976931348623158e308")))
print("just above the overflow midpoint", repr(float("1.7976931348623159e308")))

# Input level texts ("%12.4g"): sum of all squares, square root, and / 9.81.
cases = {
    "3, 4, 12 m/s2": [3.0, 4.0, 12.0],
    "three of 1 g RMS": [9.81] * 3,
    "3 and -4": [3.0, -4.0],
    "one of 1e-5": [1e-5],
    "one of 2.5": [2.5],
    "three_records.txt in g RMS": [3 * 9.81, 4 * 9.81, 12 * 9.81],
}
for name, amps in cases.items():
    level = math.sqrt(sum(a * a for a in amps))
    print(name, repr("%12.4g" % level), repr("%12.4g" % (level / 9.81)))
