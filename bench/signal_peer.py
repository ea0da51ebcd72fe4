#!/usr/bin/env python3
"""The peer of `tarnwick signal -w wk,wd` in numpy and scipy, for the speed
table of `make bench`: the same job done the usual way, to measure against.

    python3 bench/signal_peer.py RECORD.csv

Reads the table (a header line, then time and channels, comma separated)
with np.loadtxt, weighs every channel by Wk and Wd with scipy.signal.sosfilt
on a plain bilinear design of the analog filters (no pre-warping: the usual
way, and the less accurate one), and prints a_w, MTVV (running RMS over 1 s),
VDV, MSDV, peak and crest factor per channel and curve, computed in numpy.

The filters are those of ISO 8041, H(s) = K·Hh·Hl·Ht·Hs, with the parameters
of its table as the Larson Davis HVM200 Reference Manual, Table 3.1
("Parameters and transfer functions of the frequency weightings", source ISO
8041) prints them (f1, f2, f3, f4, Q4, f5, Q5, f6, Q6, K; 0 for none).
"""
import sys

import numpy as np
from scipy import signal

FILTERS = {
    "Wk": (0.4, 100.0, 12.5, 12.5, 0.63, 2.37, 0.91, 3.35, 0.91, 1.0),
    "Wd": (0.4, 100.0, 2.0, 2.0, 0.63, 0.0, 0.0, 0.0, 0.0, 1.0),
}


def analog(parameters):
    """Numerator and denominator of H(s), highest power first."""
    f1, f2, f3, f4, q4, f5, q5, f6, q6, gain = parameters
    w = lambda f: 2 * np.pi * f
    num = np.array([gain])
    den = np.array([1.0])
    # Hh = s² / (s² + √2·w1·s + w1²), Hl = w2² / (s² + √2·w2·s + w2²)
    num = np.polymul(num, [1.0, 0.0, 0.0])
    den = np.polymul(den, [1.0, np.sqrt(2) * w(f1), w(f1) ** 2])
    num = np.polymul(num, [w(f2) ** 2])
    den = np.polymul(den, [1.0, np.sqrt(2) * w(f2), w(f2) ** 2])
    if f4 > 0:
        # Ht = (1 + s/w3) / (1 + s/(Q4·w4) + s²/w4²)
        num = np.polymul(num, [1.0 / w(f3), 1.0] if f3 > 0 else [1.0])
        den = np.polymul(den, [1.0 / w(f4) ** 2, 1.0 / (q4 * w(f4)), 1.0])
    if f5 > 0:
        # Hs = (s² + s·w5/Q5 + w5²) / (s² + s·w6/Q6 + w6²)
        num = np.polymul(num, [1.0, w(f5) / q5, w(f5) ** 2])
        den = np.polymul(den, [1.0, w(f6) / q6, w(f6) ** 2])
    return num, den


def main():
    table = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)
    time = table[:, 0]
    samples = table[:, 1:]
    n = len(time)
    rate = (n - 1) / (time[-1] - time[0])
    window = int(round(rate))
    for curve, parameters in FILTERS.items():
        z, p, k = signal.tf2zpk(*analog(parameters))
        sos = signal.zpk2sos(*signal.bilinear_zpk(z, p, k, rate))
        weighted = signal.sosfilt(sos, samples, axis=0)
        squares = weighted ** 2
        aw = np.sqrt(squares.mean(axis=0))
        sums = np.cumsum(squares, axis=0)
        running = np.sqrt((sums[window - 1:] - np.vstack([np.zeros((1, sums.shape[1])), sums[:-window]])) / window)
        mtvv = running.max(axis=0)
        vdv = (np.sum(squares ** 2, axis=0) / rate) ** 0.25
        msdv = np.sqrt(np.sum(squares, axis=0) / rate)
        peak = np.abs(weighted).max(axis=0)
        for c in range(samples.shape[1]):
            print(f"{curve} channel {c + 1}: aw {aw[c]:.4g} mtvv {mtvv[c]:.4g} vdv {vdv[c]:.4g} "
                  f"msdv {msdv[c]:.4g} peak {peak[c]:.4g} crest {peak[c] / aw[c]:.4g}")


if __name__ == "__main__":
    main()
