#!/usr/bin/env python3
"""Expected files for tarnwick's weighting tests, made without the program.

Run `python3 make_expected.py` (from any directory). It rewrites:
  ../curves/wk.out ... ../curves/wb.out   the seven curve listing files;
  <case>/in.txt                           the input spectrum of each case;
  <case>/expected/out.txt, wint.out       the output file and weight listing;
  <case>/expected/console_tail.txt        the console from "reading input
                                          data" to the end of the run.

Everything is worked out here from the rules of the program, not from its
code: the band table is typed from the table of weighting curves; the band
search is the literal one (bands 0 to 43, band match, then interpolation);
numbers are written with exact decimal arithmetic (the decimal module) by the
notation rule: the exact binary value rounded half up to 17 significant
digits, then half up to the digits shown; exponents with a sign and three
digits. Gains, slopes and weights use math.pow and math.log, the same double
arithmetic as the program.

`python3 make_expected.py --examples` prints the texts that the unit tests
of the weighting pass expect for single points with Wk.
"""
import math
import os
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 4000  # wide enough for every double exactly

HERE = os.path.dirname(os.path.abspath(__file__))

# Band centre frequency (Hz) and Wk Wd Wf Wc We Wj Wb (dB), bands 0 to 43.
BAND_TABLE = [
    "   0.02   -90.0   -90.0  -32.33   -90.0   -90.0   -90.0   -90.0",
    "  0.025   -90.0   -90.0  -28.48   -90.0   -90.0   -90.0   -90.0",
    " 0.0315   -90.0   -90.0  -24.47   -90.0   -90.0   -90.0   -90.0",
    "   0.04   -90.0   -90.0  -20.25   -90.0   -90.0   -90.0   -90.0",
    "   0.05   -90.0   -90.0   -16.1   -90.0   -90.0   -90.0   -90.0",
    "  0.063   -90.0   -90.0  -11.49   -90.0   -90.0   -90.0   -90.0",
    "   0.08   -90.0   -90.0   -6.73   -90.0   -90.0   -90.0   -90.0",
    "    0.1  -30.11  -24.09   -3.16  -24.11  -24.08  -30.18  -32.04",
    "  0.125  -26.26  -20.24   -0.96  -20.25  -20.22  -26.32   -28.2",
    "   0.16  -22.05  -16.01    0.05  -16.03  -15.98  -22.11  -23.98",
    "    0.2  -18.33  -12.28   -0.07  -12.03  -12.23  -18.38  -20.23",
    "   0.25  -14.81   -8.75   -1.37   -8.78   -8.67  -14.86  -16.71",
    "  0.315   -11.6   -5.52   -4.17   -5.56   -5.41  -11.65  -13.51",
    "    0.4   -9.07   -2.94   -8.31   -3.01   -3.01    -9.1  -10.98",
    "    0.5   -7.57   -1.38   -13.0   -1.48   -1.29    -7.6   -9.53",
    "   0.63   -6.77    -0.5  -18.69   -0.64   -0.55   -6.78   -8.71",
    "    0.8   -6.43   -0.07  -25.51   -0.24   -0.53   -6.42   -8.38",
    "    1.0   -6.33     0.1  -32.57   -0.08   -1.11    -6.3   -8.29",
    "   1.25   -6.29    0.07  -40.02     0.0   -2.25   -6.28   -8.27",
    "    1.6   -6.12   -0.28  -48.47    0.06   -3.99   -6.32   -8.07",
    "    2.0   -5.49   -1.01  -56.19     0.1   -5.82   -6.34    -7.6",
    "    2.5   -4.01    -2.2  -63.93    0.15   -7.77   -6.22   -6.13",
    "   3.15    -1.9   -3.85  -71.96    0.19   -9.81   -5.62   -3.58",
    "    4.0   -0.29   -5.82  -80.26     0.2  -11.93   -4.04   -1.02",
    "    5.0    0.33   -7.76   -90.0    0.11  -13.91   -2.01    0.21",
    "    6.3    0.46   -9.81   -90.0   -0.23  -15.94   -0.48    0.46",
    "    8.0    0.31  -11.93   -90.0    -1.0  -18.03    0.15    0.21",
    "   10.0    -0.1  -13.91   -90.0    -2.2  -19.98    0.26   -0.23",
    "   12.5   -0.89  -15.87   -90.0   -3.79  -21.93    0.22   -0.85",
    "   16.0   -2.28  -18.03   -90.0   -5.82  -24.08    0.16   -1.83",
    "   20.0   -3.93  -19.99   -90.0   -7.77  -26.02     0.1    -3.0",
    "   25.0    -5.8  -21.94   -90.0   -9.76  -27.97    0.06   -4.44",
    "   31.5   -7.86  -23.98   -90.0  -11.84  -30.01     0.0   -6.16",
    "   40.0  -10.05  -26.13   -90.0  -14.02  -32.15   -0.08   -8.11",
    "   50.0  -12.19  -28.22   -90.0  -16.13  -34.24   -0.24  -10.09",
    "   63.0  -14.61   -30.6   -90.0  -18.53  -36.62   -0.62  -12.43",
    "   80.0  -17.56  -33.53   -90.0  -21.47  -39.55   -1.48  -15.34",
    "  100.0  -21.04  -36.99   -90.0  -24.94  -43.01   -3.01  -18.72",
    "  125.0  -25.35  -41.28   -90.0  -29.24  -47.31   -5.36   -23.0",
    "  160.0  -30.91  -46.84   -90.0   -34.8  -52.86   -8.78  -28.56",
    "  200.0  -36.38   -52.3   -90.0  -40.26  -58.33   -12.3  -34.03",
    "  250.0   -42.0  -57.97   -90.0  -45.92  -63.99  -16.03  -39.69",
    "  315.0   -48.0  -63.92   -90.0  -51.88  -69.94  -19.98  -46.65",
    "  400.0   -54.2  -70.12   -90.0  -58.08  -76.14   -24.1  -51.84",]
CURVES = ["Wk", "Wd", "Wf", "Wc", "We", "Wj", "Wb"]
LISTING_NAMES = ["wk.out", "wd.out", "wf.out", "wc.out", "we.out", "wj.out", "wb.out"]
FC = [float(row.split()[0]) for row in BAND_TABLE]
DB = [[float(row.split()[1 + c]) for row in BAND_TABLE] for c in range(7)]

GAIN_THRESHOLD = 0.00032
UNIT_FACTORS = {1: 9.81 * 0.7071, 2: 9.81, 3: 0.7071, 4: 1.0}


# ---- notation ---------------------------------------------------------------

def _seventeen(x):
    """abs(x) exactly, rounded half up to 17 significant digits."""
    d = abs(Decimal(x))
    if d == 0:
        return d
    return d.quantize(Decimal(1).scaleb(d.adjusted() - 16), rounding=ROUND_HALF_UP)


def _sign(x):
    return "-" if math.copysign(1.0, x) < 0 else ""


def _decimals(d, places):
    """The decimal d rounded half up to `places` decimals, as text."""
    q = d.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    return format(q, "f")


def _mantissa_exponent(d, places):
    """d as (mantissa text with `places` decimals, decimal exponent)."""
    if d == 0:
        return _decimals(d, places), 0
    e = d.adjusted()
    m = d.scaleb(-e).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    if m >= 10:
        e += 1
        m = d.scaleb(-e).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    return format(m, "f"), e


def _exp_text(e):
    return "e" + ("+" if e >= 0 else "-") + "%03d" % abs(e)


def fixed(x, width, places):
    return (_sign(x) + _decimals(_seventeen(x), places)).rjust(width)


def exponent(x, width, places):
    m, e = _mantissa_exponent(_seventeen(x), places)
    return (_sign(x) + m + _exp_text(e)).rjust(width)


def _strip(text):
    return text.rstrip("0").rstrip(".") if "." in text else text


def general(x, width, significant):
    p = max(significant, 1)
    d = _seventeen(x)
    _, e = _mantissa_exponent(d, p - 1)
    if -4 <= e < p:
        body = _strip(_decimals(d, p - 1 - e))
    else:
        m, e = _mantissa_exponent(d, p - 1)
        body = _strip(m) + _exp_text(e)
    return (_sign(x) + body).rjust(width)


# ---- the run ----------------------------------------------------------------

def gains(choice):
    return [math.pow(10.0, v / 20.0) for v in DB[choice - 1]]


def band_limits(gain):
    qualifying = [k for k in range(44) if gain[k] > GAIN_THRESHOLD]
    lower = FC[qualifying[0]] if qualifying else 0.1
    upper = FC[qualifying[-1]] if qualifying else 0.0
    return lower, upper


def listing(c):
    return "".join(" %s  %s \r\n" % (fixed(FC[k], 12, 4), fixed(DB[c][k], 12, 4))
                   for k in range(44))


def weight_of(f, gain):
    """('match' | 'interpolate', weight, ss, j) or None, by the literal search."""
    for j in range(44):
        if abs((f - FC[j]) / FC[j]) < 0.01:
            return "match", gain[j], None, j
        if j < 43 and FC[j] < f < FC[j + 1]:
            ss = math.log(gain[j + 1] / gain[j]) / math.log(FC[j + 1] / FC[j])
            return "interpolate", gain[j] * math.pow(f / FC[j], ss), ss, j
    return None


def weighting_pass(freq, amp, gain, lower, upper):
    """(wint.out text, output text, level line, weighted amp) of one pass."""
    amp = list(amp)
    wint_lines, records, total = [], [], 0.0
    for i, f in enumerate(freq):
        if f > upper:
            break
        found = weight_of(f, gain)
        if found is None:
            continue
        _, w, _, _ = found
        wint_lines.append(" %s  %s \r\n" % (general(f, 12, 4), general(w, 12, 4)))
        amp[i] *= w
        if lower <= f <= upper:
            total += amp[i] * amp[i]
            records.append("\r\n %s \t %s" % (fixed(f, 10, 2), exponent(amp[i], 12, 4)))
    level = "\n Overall Weighted Output Level = %s (m/sec^2)RMS \n" % general(math.sqrt(total), 12, 4)
    return "".join(wint_lines), "".join(records), level, amp


def whole_run(input_text, units, choice, output_name):
    numbers = [float(t) for t in input_text.split()]
    freq = numbers[0::2]
    amp = [a * UNIT_FACTORS[units] if units != 4 else a for a in numbers[1::2]]
    assert len(freq) == len(amp)
    total = 0.0
    for a in amp:  # every record read counts, the last one too
        total += a * a
    level = math.sqrt(total)
    gain = gains(choice)
    lower, upper = band_limits(gain)
    wint, out, weighted_level, _ = weighting_pass(freq, amp, gain, lower, upper)
    console = ("\n reading input data\n"
               "\n calculate weights \n"
               "\n integrate input Fourier transform \n"
               "\n Overall Input Level = %s (m/sec^2)RMS " % general(level, 12, 4) +
               "\n                     = %s GRMS\n\n" % general(level / 9.81, 12, 4) +
               "\n apply weights \n" +
               weighted_level +
               "\n\n Output File: %s  " % output_name +
               "\n\n Format: freq (Hz)   Weighted FT (m/sec^2)     \n"
               "\n\n Calculation complete. \n Press any key to exit.")
    return out, wint, console


# ---- the cases --------------------------------------------------------------

def third_octave_input():
    # One-third-octave spectrum: every band centre from 0.02 Hz to 400 Hz,
    # in m/s^2 RMS, written as the centre frequencies are usually typed.
    lines = []
    for k, f in enumerate(FC):
        text = BAND_TABLE[k].split()[0]
        lines.append("%s %.4f\n" % (text, 0.05 + 0.013 * ((7 * k) % 11)))
    return "".join(lines)


def constant_bandwidth_input():
    # Constant bandwidth of 0.0625 Hz from 0 Hz to 6 Hz, in g RMS.
    return "".join("%.4f\t%.4f\n" % (k * 0.0625, 0.002 + 0.0007 * (k % 13)) for k in range(97))


CASES = {
    # name: (input text, units, choice, answers)
    "third_octave": (third_octave_input(), 4, 1),
    "constant_bandwidth": (constant_bandwidth_input(), 2, 3),
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write(text)


def main():
    for c, name in enumerate(LISTING_NAMES):
        write(os.path.join(HERE, "..", "curves", name), listing(c))
    for case, (text, units, choice) in CASES.items():
        out, wint, console = whole_run(text, units, choice, "out.txt")
        write(os.path.join(HERE, case, "in.txt"), text)
        write(os.path.join(HERE, case, "expected", "out.txt"), out)
        write(os.path.join(HERE, case, "expected", "wint.out"), wint)
        write(os.path.join(HERE, case, "expected", "console_tail.txt"), console)


def notation_examples():
    wk = gains(1)
    for f in [1.0, 1.0099, 1.01, 0.995, 0.0199, 0.11, 0.125, 1.2499999999999998, 0.03, 0.0999, 0.1, 400.0]:
        found = weight_of(f, wk)
        print(repr(f), found and (found[0], repr(found[1]), found[3]),
              found and repr(" %s  %s " % (general(f, 12, 4), general(found[1], 12, 4))),
              repr("\n %s \t %s" % (fixed(f, 10, 2), exponent(found[1] if found else 0.0, 12, 4))))


if __name__ == "__main__":
    if sys.argv[1:] == ["--examples"]:
        notation_examples()
    else:
        main()
