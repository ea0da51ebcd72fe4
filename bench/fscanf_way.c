/* The plain C way of a run's job, for comparison: reads the pairs with
 * fscanf, weights each magnitude by the same log-log table interpolation as
 * the program (band value within 1 % above a band centre, else
 * gain[j] * pow(f / fc[j], ss[j]) with ss worked out once per band), and
 * writes the weighted spectrum and the weight listing with fprintf in the
 * program's layouts. Its exponents have two digits where the program
 * writes three, and its roundings are the C library's.
 *
 *   fscanf_way CURVE INPUT OUTPUT LISTING
 *
 * CURVE holds 44 lines "fc gain" and one line "lowerLimit upperLimit", in
 * C99 hexadecimal floating notation (exact). The magnitudes are taken as
 * RMS m/s² (factor 1). Exit status 0 on success, 1 otherwise. */
#include <math.h>
#include <stdio.h>

enum { kBands = 44 };

int main(int argc, char** argv) {
    if (argc != 5) {
        return 1;
    }
    double fc[kBands];
    double gain[kBands];
    double ss[kBands - 1];
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    FILE* curve = fopen(argv[1], "r");
    if (curve == NULL) {
        return 1;
    }
    for (int k = 0; k < kBands; ++k) {
        if (fscanf(curve, "%la %la", &fc[k], &gain[k]) != 2) {
            return 1;
        }
    }
    if (fscanf(curve, "%la %la", &lowerLimit, &upperLimit) != 2) {
        return 1;
    }
    fclose(curve);
    for (int j = 0; j < kBands - 1; ++j) {
        ss[j] = log(gain[j + 1] / gain[j]) / log(fc[j + 1] / fc[j]);
    }

    FILE* input = fopen(argv[2], "r");
    FILE* output = fopen(argv[3], "w");
    FILE* listing = fopen(argv[4], "w");
    if (input == NULL || output == NULL || listing == NULL) {
        return 1;
    }
    double f = 0.0;
    double amp = 0.0;
    while (fscanf(input, "%lf %lf", &f, &amp) == 2) {
        if (f > upperLimit) {
            break;
        }
        double weight = -1.0;
        for (int j = 0; j < kBands && weight < 0.0; ++j) {
            if (fabs((f - fc[j]) / fc[j]) < 0.01) {
                weight = gain[j];
            } else if (j < kBands - 1 && fc[j] < f && f < fc[j + 1]) {
                weight = gain[j] * pow(f / fc[j], ss[j]);
            }
        }
        if (weight < 0.0) {
            continue;
        }
        fprintf(listing, " %12.4g  %12.4g \r\n", f, weight);
        amp *= weight;
        if (lowerLimit <= f && f <= upperLimit) {
            fprintf(output, "\r\n %10.2f \t %12.4e", f, amp);
        }
    }
    fclose(input);
    return (fclose(output) != 0) | (fclose(listing) != 0);
}
