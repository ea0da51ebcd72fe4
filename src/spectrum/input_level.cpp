#include "spectrum/input_level.hpp"

#include <cmath>

#include "common/console.hpp"
#include "common/text_line.hpp"
#include "spectrum/spectrum_reader.hpp"

namespace tarnwick {

void reportInputLevel(RunState& state) {
    const Spectrum& spectrum = state.spectrum;
    double sum = 0.0;
    for (std::int32_t i = 0; i < spectrum.count; ++i) {
        sum += spectrum.amp[i] * spectrum.amp[i];
    }
    const double level = std::sqrt(sum);

    TextLine line;
    line.text("\n Overall Input Level = ").general(level, 12, 4).text(" (m/sec^2)RMS ");
    line.text("\n                     = ")
        .general(level / kMetresPerSecondSquaredPerG, 12, 4)
        .text(" GRMS\n\n");
    showText(line.view());
}

}  // namespace tarnwick
