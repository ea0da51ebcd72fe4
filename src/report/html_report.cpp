#include "report/html_report.hpp"

#include <algorithm>

#include "assess/assessment_report.hpp"
#include "common/notation.hpp"
#include "plot/svg_writer.hpp"

namespace tarnwick::report {
namespace {

// The page's styles: system fonts only; on screen a column of A4's text
// width, printed on A4 with 15 mm margins, each plot, table and box kept
// on one page.
constexpr std::string_view kStyle = R"(
@page { size: A4; margin: 15mm; }
html { background: #fff; color: #111; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif; font-size: 11pt;
       line-height: 1.35; max-width: 180mm; margin: 1.5em auto; padding: 0 1em; }
h1 { font-size: 18pt; margin: 0 0 0.2em; }
h3 { font-size: 11pt; margin: 0.8em 0 0.3em; break-after: avoid; }
h2 { font-size: 13pt; margin: 1.4em 0 0.4em; border-bottom: 1px solid #999; padding-bottom: 0.1em;
     break-after: avoid; }
p.sub { margin: 0 0 1em; color: #444; }
table { border-collapse: collapse; width: 100%; margin: 0.3em 0 0.8em; break-inside: avoid; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.45em; text-align: left; vertical-align: top; }
th { background: #eef1f5; }
table.axes { font-size: 9pt; }
td { overflow-wrap: break-word; }
td.file { overflow-wrap: anywhere; }
td.n { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
td.src { color: #333; font-size: 9.5pt; }
code, .hash { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 9pt;
              word-break: break-all; }
.verdict { border: 2px solid #0072b2; background: #f0f6fb; padding: 0.5em 0.8em; margin: 0.8em 0;
           break-inside: avoid; }
.verdict p { margin: 0.2em 0; }
.warning { border: 2px solid #d55e00; background: #fff4ec; padding: 0.4em 0.8em; margin: 0.5em 0;
           break-inside: avoid; }
figure { margin: 0.8em 0; break-inside: avoid; }
figure svg { display: block; width: 100%; height: auto; }
figcaption { font-size: 9.5pt; color: #333; margin-top: 0.2em; }
ul { padding-left: 1.3em; }
@media print { body { font-size: 9.5pt; margin: 0; padding: 0; max-width: none; }
               h1 { font-size: 16pt; } h2 { font-size: 12pt; } }
)";

// Text from outside the program as HTML: & < > " ' escaped, and bytes that
// are not valid UTF-8 (a file name may hold them) made U+FFFD, as in the
// plots.
std::string escapeHtml(std::string_view text) {
    return plot::escapeXml(text);
}

std::string number(double value) {
    return notation::generalString(value, 4);
}

std::string acceleration(double value) {
    return number(value) + " m/s²";
}

// One row of a figures table: what (HTML of the program's own, with
// subscripts), its value and where it comes from.
struct Figure {
    std::string what;
    std::string value;
    std::string_view source;
};

void appendFigures(std::string& out, const std::vector<Figure>& figures) {
    out += "<table>\n<tr><th>Figure</th><th>Value</th><th>Source</th></tr>\n";
    for (const Figure& figure : figures) {
        out += "<tr><td>" + figure.what + "</td><td>" + escapeHtml(figure.value) + "</td><td class=\"src\">" +
               escapeHtml(figure.source) + "</td></tr>\n";
    }
    out += "</table>\n";
}

// "x 1.4, y 1.4, z 1" for the axes of `use` in the rows, and its clause.
Figure factors(const std::vector<AssessedAxis>& rows, AssessUse use) {
    Figure figure{"factors k", "", ""};
    for (const AssessedAxis& row : rows) {
        if (row.use == use) {
            figure.value +=
                (figure.value.empty() ? "" : ", ") + std::string(axisName(row.axis)) + " " + number(row.k);
            figure.source = axisFactor(use, row.axis).clause;
        }
    }
    return figure;
}

std::string vdvText(double value) {
    return number(value) + " m/s^1.75";
}

// The verdict against `values` in `unit`: the two values and the verdict.
void appendVerdict(std::vector<Figure>& figures, ExposureVerdict verdict, const ExposureValues& values,
                   const std::string& unit) {
    figures.push_back({"exposure action value", number(values.actionValue) + " " + unit, values.clause});
    figures.push_back({"exposure limit value", number(values.limitValue) + " " + unit, values.clause});
    figures.push_back({"<b>verdict</b>", std::string(verdictText(verdict)), values.clause});
}

// The duration, A(8), the two exposure values and the verdict.
void appendDaily(std::vector<Figure>& figures, const std::optional<double>& durationSeconds,
                 const std::optional<DailyExposure>& daily, std::string_view formula, std::string_view clause,
                 const ExposureValues& values) {
    if (!durationSeconds || !daily) {
        figures.push_back({"daily exposure A(8)", "not computed: no exposure duration given", clause});
        return;
    }
    figures.push_back({"exposure duration T", number(*durationSeconds / 3600.0) + " h", "--duration"});
    figures.push_back({"daily exposure A(8) = " + std::string(formula) + " · √(T / 8 h)",
                       acceleration(daily->value), clause});
    appendVerdict(figures, daily->verdict, values, "m/s²");
}

std::string reactionsText(const ComfortResult& comfort) {
    std::string text;
    for (const std::string_view reaction : comfort.reactions) {
        text += (text.empty() ? "" : "; ") + std::string(reaction);
    }
    return text;
}

std::string dailyVerdict(const std::optional<DailyExposure>& daily, std::string_view name,
                         const std::string& unit) {
    return daily ? std::string(name) + " = " + number(daily->value) + " " + unit + ", " +
                       std::string(verdictText(daily->verdict))
                 : std::string(name) + " not computed (no exposure duration given)";
}

// The verdicts in one box at the head of the page.
void appendVerdicts(std::string& out, const Assessment& assessment) {
    out += "<div class=\"verdict\">\n";
    if (assessment.comfort) {
        out += "<p><b>Comfort:</b> a<sub>v</sub> = " + acceleration(assessment.comfort->totalValue) + ", " +
               escapeHtml(reactionsText(*assessment.comfort)) + "</p>\n";
    }
    if (assessment.health) {
        const HealthResult& health = *assessment.health;
        out += "<p><b>Health:</b> highest k·a<sub>w</sub> = " + acceleration(health.value) + " on " +
               std::string(axisName(health.axis)) + "; " + dailyVerdict(health.daily, "A(8)", "m/s²");
        if (health.vdv) {
            out += "; by VDV: " + dailyVerdict(health.vdv->daily, "daily VDV", "m/s<sup>1.75</sup>");
        }
        out += "</p>\n";
    }
    if (assessment.motionSickness && assessment.motionSickness->percentMayVomit) {
        out += "<p><b>Motion sickness:</b> " + number(*assessment.motionSickness->percentMayVomit) +
               " % may vomit</p>\n";
    }
    if (assessment.handArm) {
        out += "<p><b>Hand-arm:</b> a<sub>hv</sub> = " + acceleration(assessment.handArm->totalValue) + "; " +
               dailyVerdict(assessment.handArm->daily, "A(8)", "m/s²") + "</p>\n";
    }
    out += "</div>\n";
}

void appendMetadata(std::string& out, const ReportData& data) {
    out += "<h2>Measurement and run</h2>\n<table>\n";
    const auto row = [&out](std::string_view key, const std::string& valueHtml) {
        out += "<tr><th>" + escapeHtml(key) + "</th><td>" + valueHtml + "</td></tr>\n";
    };
    for (const MetaEntry& entry : data.meta) {
        row(entry.key, escapeHtml(entry.value));
    }
    row("program", "tarnwick " + escapeHtml(data.version));
    row("command line", "<code>" + escapeHtml(data.commandLine) + "</code>");
    row("run on", escapeHtml(data.runTime));
    out += "</table>\n";

    out +=
        "<h2>Inputs</h2>\n<table>\n<tr><th>axis</th><th>file</th><th>channel</th><th>size</th>"
        "<th>used</th><th>SHA-256</th></tr>\n";
    for (const ReportInput& input : data.inputs) {
        out += "<tr><td>" + std::string(axisName(input.axis)) + "</td><td>" + escapeHtml(input.path) +
               "</td><td>" + escapeHtml(input.channel) + "</td><td class=\"n\">" +
               std::to_string(input.bytes) + " bytes</td><td>" + escapeHtml(input.extent) +
               "</td><td class=\"hash\">" + escapeHtml(input.sha256) + "</td></tr>\n";
    }
    out += "</table>\n";
}

const AxisInput* inputOf(const Assessment& assessment, Axis axis) {
    for (const AxisInput& input : assessment.axes) {
        if (input.axis == axis) {
            return &input;
        }
    }
    return nullptr;
}

// The rows of the assessment; with time histories also the crest factor,
// MTVV and VDV of each axis (ISO 2631-1 clauses 6.2 and 6.3).
void appendAxes(std::string& out, const ReportData& data) {
    const Assessment& assessment = data.assessment;
    const bool timeHistories =
        std::any_of(assessment.axes.begin(), assessment.axes.end(),
                    [](const AxisInput& input) { return input.timeHistory.has_value(); });
    out +=
        "<h2>Weighted accelerations per axis</h2>\n<table "
        "class=\"axes\">\n<tr><th>axis</th><th>use</th><th>input</th>"
        "<th>curve</th><th>a<sub>w</sub> (m/s²)</th><th>k</th><th>k·a<sub>w</sub> (m/s²)</th>";
    if (timeHistories) {
        out += "<th>crest factor</th><th>MTVV (m/s²)</th><th>VDV (m/s<sup>1.75</sup>)</th>";
    }
    out += "<th>k from</th></tr>\n";
    for (const AssessedAxis& row : assessment.rows) {
        out += "<tr><td>" + std::string(axisName(row.axis)) + "</td><td>" +
               std::string(assessUseName(row.use)) + "</td><td class=\"file\">" +
               escapeHtml(inputText(row.inputName, row.channel)) + "</td><td>" +
               std::string(curveName(row.curve)) + "</td><td class=\"n\">" + number(row.aw) +
               "</td><td class=\"n\">" + number(row.k) + "</td><td class=\"n\">" + number(row.weighted) +
               "</td>";
        if (timeHistories) {
            const AxisInput* input = inputOf(assessment, row.axis);
            const std::optional<TimeHistoryFigures> figures = input ? input->timeHistory : std::nullopt;
            const auto cell = [](const std::optional<double>& value) {
                return "<td class=\"n\">" + (value ? number(*value) : std::string("–")) + "</td>";
            };
            out += cell(figures ? figures->crestFactor : std::nullopt) +
                   cell(figures ? figures->mtvv : std::nullopt) +
                   cell(figures ? std::optional(figures->vdv) : std::nullopt);
        }
        out += "<td class=\"src\">" + std::string(axisFactor(row.use, row.axis).clause) + "</td></tr>\n";
    }
    out += "</table>\n";
    if (timeHistories) {
        out +=
            "<p>Crest factor, MTVV and VDV of each axis by its health weighting (comfort channels by their "
            "comfort weighting), over the part used: ISO 2631-1 clauses 6.2 and 6.3.</p>\n";
    }
}

void appendHealth(std::string& out, const Assessment& assessment) {
    const HealthResult& health = *assessment.health;
    const std::optional<double>& duration = assessment.options.durationSeconds;
    out += "<h2>Health: daily exposure by Directive 2002/44/EC</h2>\n<h3>A(8) route</h3>\n";
    std::vector<Figure> figures = {factors(assessment.rows, AssessUse::Health),
                                   {"highest k·a<sub>w</sub> (on " + std::string(axisName(health.axis)) + ")",
                                    acceleration(health.value), kWholeBodyDailyClause}};
    appendDaily(figures, duration, health.daily, "highest k·a<sub>w</sub>", kWholeBodyDailyClause,
                kWholeBodyExposureValues);
    appendFigures(out, figures);
    out += "<h3>VDV route</h3>\n";
    if (!health.vdv) {
        out +=
            "<p>Not assessed: the VDV route needs the time history of every axis (--signal); a spectrum "
            "cannot show the crest factor or the VDV.</p>\n";
    } else {
        const VdvRoute& vdv = *health.vdv;
        std::vector<Figure> route = {{"highest k·VDV (on " + std::string(axisName(vdv.axis)) +
                                          ", over the measured " + number(vdv.measuredS) + " s)",
                                      vdvText(vdv.value), kWholeBodyDailyClause}};
        if (duration && vdv.daily) {
            route.push_back({"daily VDV = highest k·VDV · (T / T<sub>meas</sub>)<sup>1/4</sup>",
                             vdvText(vdv.daily->value), kWholeBodyDailyClause});
            appendVerdict(route, vdv.daily->verdict, kWholeBodyVdvValues, "m/s^1.75");
        } else {
            route.push_back({"daily VDV", "not computed: no exposure duration given", kWholeBodyDailyClause});
        }
        appendFigures(out, route);
    }
    out +=
        "<p>The Directive lets each member state choose the A(8) or the VDV route. The health guidance "
        "caution zone of ISO 2631-1 Annex B is not assessed.</p>\n";
}

void appendMotionSickness(std::string& out, const MotionSicknessResult& sickness) {
    out += "<h2>Motion sickness</h2>\n";
    std::vector<Figure> figures = {
        {"MSDV<sub>z</sub> over the measured " + number(sickness.measuredS) + " s (z weighted by Wf)",
         number(sickness.msdv) + " m/s^1.5", kMotionSicknessClause}};
    if (sickness.durationS && sickness.msdvExposure && sickness.percentMayVomit) {
        figures.push_back({"exposure duration T", number(*sickness.durationS / 3600.0) + " h", "--duration"});
        figures.push_back(
            {"MSDV<sub>z</sub> over T = MSDV<sub>z</sub> · (T / T<sub>meas</sub>)<sup>1/2</sup>",
             number(*sickness.msdvExposure) + " m/s^1.5", kMotionSicknessClause});
        figures.push_back(
            {"<b>may vomit</b>: K<sub>m</sub> · MSDV<sub>z</sub>, K<sub>m</sub> = 1/3 (a mixed "
             "population of unadapted adults)",
             number(*sickness.percentMayVomit) + " %", kMotionSicknessClause});
    } else {
        figures.push_back(
            {"percentage who may vomit", "not computed: no exposure duration given", kMotionSicknessClause});
    }
    appendFigures(out, figures);
}

void appendHandArm(std::string& out, const Assessment& assessment) {
    const HandArmResult& handArm = *assessment.handArm;
    out += "<h2>Hand-arm</h2>\n";
    std::vector<Figure> figures = {
        {"axes measured", std::to_string(handArm.axesMeasured) + " of 3", "ISO 5349-1"}};
    if (handArm.missingAxesFactor) {
        figures.push_back({"root-sum-of-squares of a<sub>hw</sub> over the axes measured",
                           acceleration(handArm.measuredTotal), kHandArmTotalClause});
        figures.push_back({"factor for the missing axes", number(*handArm.missingAxesFactor), "ISO 5349-1"});
    }
    figures.push_back({handArm.missingAxesFactor
                           ? "vibration total value a<sub>hv</sub>, the factor times the "
                             "root-sum-of-squares"
                           : "vibration total value a<sub>hv</sub>, root-sum-of-squares of "
                             "a<sub>hw</sub>",
                       acceleration(handArm.totalValue), kHandArmTotalClause});
    appendDaily(figures, assessment.options.durationSeconds, handArm.daily, "a<sub>hv</sub>",
                kHandArmDailyClause, kHandArmExposureValues);
    appendFigures(out, figures);
}

void appendBlocks(std::string& out, const Assessment& assessment) {
    if (assessment.comfort) {
        out += "<h2>Comfort</h2>\n";
        appendFigures(out, {factors(assessment.rows, AssessUse::Comfort),
                            {"vibration total value a<sub>v</sub>, root-sum-of-squares of k·a<sub>w</sub>",
                             acceleration(assessment.comfort->totalValue), kTotalValueClause},
                            {"likely reaction", reactionsText(*assessment.comfort), kComfortScaleClause}});
    }
    if (assessment.health) {
        appendHealth(out, assessment);
    } else if (!assessment.options.handArm) {
        out +=
            "<h2>Health</h2>\n<p>Not assessed: the daily exposure takes the x, y and z axes, and none of "
            "them "
            "was given.</p>\n";
    }
    if (assessment.motionSickness) {
        appendMotionSickness(out, *assessment.motionSickness);
    }
    if (assessment.handArm) {
        appendHandArm(out, assessment);
    }
}

void appendList(std::string& out, const std::vector<std::string>& items) {
    out += "<ul>\n";
    for (const std::string& item : items) {
        out += "<li>" + escapeHtml(item) + "</li>\n";
    }
    out += "</ul>\n";
}

void appendAssumptions(std::string& out, const ReportData& data) {
    const ReadingAssumptions& reading = data.reading;
    const bool handArm = data.assessment.options.handArm;
    std::vector<std::string> assumptions;
    if (reading.timeHistories) {
        assumptions.push_back(
            "Curves: the frequency weightings realised as filters on the samples (the standards' exact "
            "weightings), as tarnwick signal runs them.");
    } else {
        assumptions.push_back(
            reading.curves == CurveMode::exact
                ? "Curves: the frequency weightings computed exactly from the standards' filter formulas."
                : "Curves: the program's one-third-octave band table of the weightings, interpolated between "
                  "the band centres.");
    }
    std::string units = "Units: the values were read as " + reading.units;
    if (reading.dbReference) {
        units += ", levels in dB re " + number(*reading.dbReference) + " " + reading.units;
    }
    if (reading.scale != 1.0) {
        units += ", each multiplied by " + number(reading.scale);
    }
    assumptions.push_back(units + "; every acceleration is given as an RMS value in m/s².");
    assumptions.push_back(
        reading.timeHistories
            ? "Part of the record: the part listed under Inputs for each axis; it is taken to stand for the "
              "whole exposure."
            : "Part of the record: every line of each spectrum (listed under Inputs); lines outside a "
              "curve's frequency range get no weight. The spectrum is taken to stand for the whole "
              "exposure.");
    if (!handArm) {
        assumptions.push_back("Axes: an axis not measured counts as zero in the vibration total value.");
    }
    assumptions.push_back(reading.durationText.empty()
                              ? "Exposure duration: none given, so no daily exposure is computed."
                              : "Exposure duration: " + reading.durationText +
                                    " a day, the whole of it at the level measured.");
    out += "<h2>Assumptions</h2>\n";
    appendList(out, assumptions);

    std::vector<std::string> limits;
    if (reading.timeHistories) {
        limits.push_back(
            "The figures hold for the part of the record used; a day with other work or other roads can "
            "differ.");
    } else {
        limits.push_back(
            "A spectrum holds the RMS level of each frequency over the whole record, not its course in time: "
            "it cannot show the crest factor, shocks or jolts, nor give the VDV. Where the record may hold "
            "shocks, assess its time history (--signal), as ISO 2631-1 clause 6.3 asks.");
        limits.push_back(
            "The spectrum's resolution and frequency range limit the result: energy outside the lines "
            "listed is not weighed.");
    }
    limits.push_back(
        "An RMS value is a mean over the whole record or part: a record whose level changes gives its mean "
        "square, which can hide short severe periods.");
    if (!handArm) {
        limits.push_back(
            "The comfort scale of ISO 2631-1 Annex C gives approximate indications of likely reactions; its "
            "bands overlap, and reactions depend on many other factors.");
    }
    limits.push_back(
        "The Directive's exposure action and limit values apply to the daily exposure of a worker, not to "
        "the level of a single record; the verdict holds only as far as the record and the duration stand "
        "for the working day.");
    out += "<h2>Limits of the method</h2>\n";
    appendList(out, limits);
}

}  // namespace

std::string inlineSvg(std::string_view svg) {
    if (svg.starts_with("<?xml")) {
        const std::size_t end = svg.find("?>");
        svg.remove_prefix(end == std::string_view::npos ? svg.size() : end + 2);
        while (!svg.empty() && (svg.front() == '\n' || svg.front() == '\r')) {
            svg.remove_prefix(1);
        }
    }
    std::string out(svg);
    constexpr std::string_view kNamespace = " xmlns=\"http://www.w3.org/2000/svg\"";
    if (const std::size_t at = out.find(kNamespace); at != std::string::npos && at < out.find('>')) {
        out.erase(at, kNamespace.size());
    }
    return out;
}

std::string htmlReport(const ReportData& data) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"generator\" content=\"tarnwick " + escapeHtml(data.version) + "\">\n";
    out += "<title>" + escapeHtml(data.title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n";
    out += "</head>\n<body>\n<h1>" + escapeHtml(data.title) + "</h1>\n";
    const AssessOptions& options = data.assessment.options;
    out += "<p class=\"sub\">";
    if (options.handArm) {
        out += "Hand-arm vibration (ISO 5349-1)";
    } else {
        out += std::string("Whole-body vibration, ") +
               (options.posture == Posture::Seated ? "seated" : "standing");
        out += options.rail ? ", rail vehicle (ISO 2631-1; comfort on z by ISO 2631-4)" : " (ISO 2631-1)";
    }
    out += ", by tarnwick " + escapeHtml(data.version) + "</p>\n";
    appendVerdicts(out, data.assessment);
    for (const std::string& warning : data.warnings) {
        out += "<div class=\"warning\"><b>Warning:</b> " + escapeHtml(warning) + "</div>\n";
    }
    appendMetadata(out, data);
    appendAxes(out, data);
    appendBlocks(out, data.assessment);
    if (!data.plots.empty()) {
        out += "<h2>Plots</h2>\n";
    }
    for (const ReportPlot& plot : data.plots) {
        out += "<figure>\n" + inlineSvg(plot.svg) + "<figcaption>" + escapeHtml(plot.caption) +
               "</figcaption>\n</figure>\n";
    }
    appendAssumptions(out, data);
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace tarnwick::report
