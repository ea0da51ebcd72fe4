#!/usr/bin/env python3
"""Writes the examples of this folder. Run from anywhere:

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

seat_recording.csv
    A time history recorded on the same bus driver's seat: 60 s at 500 Hz,
    a time column in seconds and the three axes ax, ay, az in m/s², as a
    data logger writes them. Each axis is a sum of steady sines around its
    rocking or resonance frequency; the bus crosses three potholes (at 12.3 s,
    31.8 s and 47.2 s), each a decaying jolt at the seat resonance, strongest
    on z, so that the basic method's limits are passed and `signal` warns.
    For `tarnwick signal -u ms2 -w wk,wd seat_recording.csv`.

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


# The steady part of each axis: (frequency in Hz, amplitude in m/s², phase).
SEAT_SINES = {
    "ax": [(1.8, 0.16, 0.3), (2.7, 0.07, 1.9), (6.3, 0.04, 0.8), (13.0, 0.02, 2.6)],
    "ay": [(1.2, 0.12, 1.1), (2.1, 0.05, 0.2), (5.1, 0.03, 2.2), (11.0, 0.015, 0.5)],
    "az": [(3.7, 0.22, 0.0), (4.2, 0.18, 1.3), (5.5, 0.10, 2.1), (9.0, 0.05, 0.7), (17.0, 0.03, 1.6)],
}
# The potholes: (time in s, jolt on x, on y, on z in m/s²); each jolt rings
# at 4.5 Hz and dies away with a time constant of 0.25 s.
POTHOLES = [(12.3, 0.8, 0.3, 3.6), (31.8, 0.5, 0.2, 2.4), (47.2, 1.0, 0.4, 4.2)]


def seat_recording():
    rate = 500
    lines = ["time_s,ax,ay,az\n"]
    for i in range(60 * rate):
        t = i / rate
        values = []
        for axis, jolt_index in (("ax", 1), ("ay", 2), ("az", 3)):
            a = sum(amplitude * math.sin(2 * math.pi * f * t + phase)
                    for f, amplitude, phase in SEAT_SINES[axis])
            for pothole in POTHOLES:
                since = t - pothole[0]
                if since >= 0:
                    a += pothole[jolt_index] * math.exp(-since / 0.25) * math.sin(2 * math.pi * 4.5 * since)
            values.append(f"{a:.5f}")
        lines.append(f"{t:.3f}," + ",".join(values) + "\n")
    return "".join(lines)


def main():
    for name, text in (("seat_third_octave.txt", seat_spectrum()),
                       ("fft_resonance.txt", fft_spectrum()),
                       ("seat_x.csv", seat_axis(0.075, 1.8, 0.15)),
                       ("seat_y.csv", seat_axis(0.030, 1.2, 0.20)),
                       ("seat_z.csv", seat_axis(0.070, 4.0, 0.25)),
                       ("seat_recording.csv", seat_recording())):
        with open(os.path.join(HERE, name), "w", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
