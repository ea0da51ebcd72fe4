#!/usr/bin/env python3
"""Writes the two example spectra of this folder. Run from anywhere:

    python3 examples/make_examples.py

seat_third_octave.txt
    A one-third-octave spectrum measured on a car seat cushion, vertical
    axis, 0.5 Hz to 80 Hz, magnitudes in g RMS (units answer 2). The shape is
    a typical seat transmissibility: a broad rise to the seat resonance near
    4 Hz, then a fall of about 12 dB per octave, over a floor of road noise.

fft_resonance.txt
    A constant-bandwidth FFT magnitude (0.25 Hz lines from 0.25 Hz to 50 Hz)
    of a floor with a lightly damped resonance near 4 Hz, magnitudes in m/s²
    peak (units answer 3).

seat_x.csv, seat_y.csv, seat_z.csv
    The three axes of a bus driver's seat, as an analyser exports them: a
    header line, then frequency and RMS acceleration in m/s² (units
    ms2-rms) separated by a comma, 0.25 Hz lines from 0.25 Hz to 80 Hz.
    The fore-and-aft axis x rocks at 1.8 Hz, the lateral axis y at 1.2 Hz,
    the vertical axis z shows the seat resonance near 4 Hz. For
    `tarnwick assess -u ms2-rms --x seat_x.csv --y seat_y.csv --z seat_z.csv`.

All are made from closed formulas with fixed numbers, so the files are the
same at every run; the numbers are written with a fixed number of decimals.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

THIRD_OCTAVE_CENTRES = [0.5, 0.63, 0.8, 1.0, 1.25, 1.6, 2.0, 2.5, 3.15, 4.0, 5.0, 6.3,
                        8.0, 10.0, 12.5, 16.0, 20.0, 25.0, 31.5, 40.0, 50.0, 63.0, 80.0]


def resonance(f, fn, damping):
    """Magnitude of a single-degree-of-freedom base-excited response."""
    r = f / fn
    return math.sqrt((1 + (2 * damping * r) ** 2) /
                     ((1 - r * r) ** 2 + (2 * damping * r) ** 2))


def seat_spectrum():
    lines = []
    for f in THIRD_OCTAVE_CENTRES:
        road = 0.035 * (f / 1.0) ** -0.3          # road input, falling slowly
        g_rms = road * resonance(f, 4.0, 0.25) + 0.002
        lines.append(f"{f:g}\t{g_rms:.5f}\n")
    return "".join(lines)


def fft_spectrum():
    lines = []
    for k in range(1, 201):
        f = 0.25 * k
        peak = 0.08 * resonance(f, 4.1, 0.05) * math.exp(-f / 40.0) + 0.003
        lines.append(f"{f:.2f} {peak:.6f}\n")
    return "".join(lines)


def seat_axis(scale, fn, damping):
    lines = ["Frequency [Hz],Acceleration [m/s^2]\n"]
    for k in range(1, 321):
        f = 0.25 * k
        rms = scale * resonance(f, fn, damping) * math.exp(-f / 25.0) + 0.002
        lines.append(f"{f:.2f},{rms:.6f}\n")
    return "".join(lines)


def main():
    for name, text in (("seat_third_octave.txt", seat_spectrum()),
                       ("fft_resonance.txt", fft_spectrum()),
                       ("seat_x.csv", seat_axis(0.075, 1.8, 0.15)),
                       ("seat_y.csv", seat_axis(0.030, 1.2, 0.20)),
                       ("seat_z.csv", seat_axis(0.070, 4.0, 0.25))):
        with open(os.path.join(HERE, name), "w", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
