#!/usr/bin/python3
"""Makes the fixtures of analysers' exports in this folder: each holds one of
two small spectra (in RMS m/s2, or as its export says) in the layout of one
kind of export. Run it again to make them anew; the tests read the files.

FFT: six lines 0.25 Hz apart from 0.5 Hz. THIRD: six one-third-octave bands
from 0.5 Hz. Numbers are written as Python's repr writes them (the shortest
text that reads back to the same double), so that a value written as 2*a
reads back as exactly twice the value a.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FFT_F = [0.5, 0.75, 1.0, 1.25, 1.5, 1.75]
FFT_A = [0.0123, 0.25, 0.15, 0.075, 0.5, 0.0625]
THIRD_F = [0.5, 0.63, 0.8, 1.0, 1.25, 1.6]
THIRD_A = [0.0458, 0.0432, 0.041, 0.052, 0.0875, 0.14]


def r(x):
    return repr(float(x))


def write(name, text, encoding="utf-8", newline=""):
    with open(os.path.join(HERE, name), "w", encoding=encoding, newline=newline) as out:
        out.write(text)


def write_bytes(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def rows(freq, amp, sep=",", comma=False, fmt=r):
    lines = []
    for f, a in zip(freq, amp):
        fs, as_ = fmt(f), fmt(a)
        if comma:
            fs, as_ = fs.replace(".", ","), as_.replace(".", ",")
        lines.append(fs + sep + as_)
    return lines


def main():
    # The references: bare pairs, as the dialogue reads them too.
    write("reference_fft.txt", "\n".join(rows(FFT_F, FFT_A, " ")) + "\n")
    write("reference_fft_x2.txt", "\n".join(rows(FFT_F, [2 * a for a in FFT_A], " ")) + "\n")
    write("reference_fft_x4.txt", "\n".join(rows(FFT_F, [4 * a for a in FFT_A], " ")) + "\n")
    write("reference_third.txt", "\n".join(rows(THIRD_F, THIRD_A, " ")) + "\n")

    xyz = ["%s,%s,%s,%s" % (r(f), r(a), r(2 * a), r(4 * a)) for f, a in zip(FFT_F, FFT_A)]
    write("01_xyz_units_row.csv", "Frequency,x,y,z\nHz,m/s²,m/s²,m/s²\n" + "\n".join(xyz) + "\n")
    write("02_metadata_block.csv",
          "Device: SV 106\nSerial: 10642\nDate: 2026-03-02 10:14\n\nFrequency,Amplitude\nHz,m/s²\n"
          + "\n".join(rows(FFT_F, FFT_A)) + "\n")
    write("03_every_field_quoted.csv", '"Frequency [Hz]","Acceleration [m/s²]"\n'
          + "\n".join('"%s","%s"' % (r(f), r(a)) for f, a in zip(FFT_F, FFT_A)) + "\n")
    write("04_trailing_comma.csv", "Frequency,Amplitude,\n" + "".join(l + ",\n" for l in rows(FFT_F, FFT_A)))
    write("05_bom_sep_semicolon_decimal_comma.csv",
          "\ufeffsep=;\r\nFrequenz [Hz];Beschleunigung [m/s²]\r\n"
          + "".join(l + "\r\n" for l in rows(FFT_F, FFT_A, ";", comma=True)))
    write("06_tabs_metadata.txt", "Title\tSeat FFT\nLines\t6\nFrequency\tAmplitude\n"
          + "\n".join(rows(FFT_F, FFT_A, "\t")) + "\n")
    write("07_tabs_decimal_comma.txt", "Frequenz\tAmplitude\n" + "\n".join(rows(FFT_F, FFT_A, "\t", comma=True)) + "\n")
    write("08_bom_crlf.csv", "\ufeffFrequency,Amplitude\r\n" + "".join(l + "\r\n" for l in rows(FFT_F, FFT_A)))
    write("09_cr_only.csv", "Frequency,Amplitude\r" + "".join(l + "\r" for l in rows(FFT_F, FFT_A)))
    write_bytes("10_utf16le_tabs.txt", ("Frequenz [Hz]\tBeschleunigung [m/s²]\r\n"
                + "".join(l + "\r\n" for l in rows(FFT_F, FFT_A, "\t"))).encode("utf-16"))
    write_bytes("10b_utf16le_without_mark.txt", ("Frequency\tAmplitude\r\n"
                + "".join(l + "\r\n" for l in rows(FFT_F, FFT_A, "\t"))).encode("utf-16-le"))
    write("11_key_value_unit.csv", "Key;value;unit\nAveraging;8;\nResolution;0.25;Hz\nTrace 1;;\n"
          "Frequency;Amplitude;\n" + "".join(l + ";\n" for l in rows(FFT_F, FFT_A, ";")))
    write("12_data_block_total.csv", "[Header]\nName;Seat\n[Data]\nFrequency;Amplitude\n"
          + "\n".join(rows(FFT_F, FFT_A, ";")) + "\nO.A.;0.6082\n")
    write("13_eof_row.csv", "Frequency,Amplitude\n" + "\n".join(rows(FFT_F, FFT_A)) + "\nEOF\n")
    blocks = ""
    for axis, factor in (("x", 1), ("y", 2), ("z", 4)):
        blocks += "Axis %s\nFrequency,Amplitude\n" % axis + "\n".join(
            rows(FFT_F, [factor * a for a in FFT_A])) + "\n"
    write("14_xyz_blocks.csv", blocks)
    write("15_index_frequency_db_linear.csv", "Index,Frequency [Hz],Level [dB re 1e-6 m/s²],Amplitude [m/s²]\n"
          + "\n".join("%d,%s,%s,%s" % (i, r(f), r(20 * math.log10(a / 1e-6)), r(a))
                      for i, (f, a) in enumerate(zip(FFT_F, FFT_A))) + "\n")
    write("16_db_re_1um.csv", "Frequency [Hz],Level [dB re 1 µm/s²]\n"
          + "\n".join("%s,%s" % (r(f), r(20 * math.log10(a / 1e-6))) for f, a in zip(FFT_F, FFT_A)) + "\n")
    write("17_na_in_unused_column.csv", "Frequency,Amplitude,Coherence\n"
          + "\n".join(l + (",#N/A" if i % 2 else ",0.98") for i, l in enumerate(rows(FFT_F, FFT_A))) + "\n")
    with open(os.path.join(HERE, "18_latin1_header.csv"), "wb") as out:
        out.write("Frequenz [Hz];Beschleunigung [m/s²]\n".encode("latin-1")
                  + ("\n".join(rows(FFT_F, FFT_A, ";")) + "\n").encode("ascii"))
    write("19_zero_hz_first.csv", "Frequency,Amplitude\n0,0.2\n" + "\n".join(rows(FFT_F, FFT_A)) + "\n")
    # A time history: 64 samples at 256 Hz of three axes, sines of 4, 6 and 8 Hz.
    samples = []
    for n in range(64):
        t = n / 256.0
        samples.append("%s,%s,%s,%s" % (r(t), r(round(0.5 * math.sin(2 * math.pi * 4 * t), 6)),
                                        r(round(0.3 * math.sin(2 * math.pi * 6 * t + 1), 6)),
                                        r(round(1.2 * math.sin(2 * math.pi * 8 * t + 2), 6))))
    write("20_time_history.csv", "t [s],ax [m/s²],ay [m/s²],az [m/s²]\n" + "\n".join(samples) + "\n")
    write("21_decimal_comma_exponent.txt", "Frequenz;Amplitude\n" + "\n".join(
        rows(FFT_F, FFT_A, ";", comma=True, fmt=lambda x: "%.15E" % x if x < 0.1 else r(x))) + "\n")
    write("22_percent_comments.txt", "% exported by a data acquisition program\n% channel 3, seat z\n"
          + "\n".join(rows(FFT_F, FFT_A, " ")) + "\n")
    write("23_notes_line_with_a_number.csv", "0.25 Hz resolution, 8 averages\nFrequency,Amplitude\n"
          + "\n".join(rows(FFT_F, FFT_A)) + "\n")
    write("24_third_octave_totals.csv", "Band [Hz];Level [m/s²]\n" + "\n".join(rows(THIRD_F, THIRD_A, ";"))
          + "\nLin;0.2033\nWk;0.1311\n")
    write("25_mm_per_s2.csv", "Frequency [Hz],Acceleration [mm/s²]\n"
          + "\n".join(rows(FFT_F, [1000 * a for a in FFT_A])) + "\n")
    write("26_semicolon_quoted_header_crlf.csv", '"Frequency";"Amplitude";\r\n'
          + "".join(l + ";\r\n" for l in rows(FFT_F, FFT_A, ";")))
    write("27_quoted_decimal_comma.csv", '"Frequenz","Amplitude"\n' + "\n".join(
        '"%s","%s"' % (r(f).replace(".", ","), r(a).replace(".", ",")) for f, a in zip(FFT_F, FFT_A)) + "\n")
    write("28_psd.csv", "Frequency [Hz],PSD [(m/s²)²/Hz]\n"
          + "\n".join("%s,%s" % (r(f), r(a * a / 0.25)) for f, a in zip(FFT_F, FFT_A)) + "\n")
    write("29_band_labels.csv", "Band;Level\n" + "\n".join("%s Hz;%s" % (r(f), r(a)) for f, a in zip(THIRD_F, THIRD_A)) + "\n")
    write_bytes("30_workbook.xlsx", b"PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00[Content_Types].xml")


if __name__ == "__main__":
    main()
