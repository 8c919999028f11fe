// kovraSpc ratio: a sample's spectra against a background's, on the same
// wavenumbers. Each file's subfiles are averaged; the result is one subfile
// of transmittance (100 S/B, in percent) or absorbance (-log10(S/B)) over the
// range asked for, which must hold no point where the ratio is undefined (a
// background or a ratio that is not positive): a spectrum with a hole in it
// would draw and read as a real one.
#include <cinttypes>
#include <cmath>
#include <filesystem>
#include <vector>

#include "axisNames.h"
#include "commandArguments.h"
#include "loadedSpc.h"
#include "numberText.h"
#include "spcTool.h"
#include "spectrumCommands.h"
#include "spectrumFileWriter.h"

namespace kovraspc {

// The defaults in this text are typed by hand: a change to RatioOptions or to the two constants
// below has to be made here as well.
const char ratioUsage[] =
    "usage: kovraSpc ratio SAMPLE.spc BACKGROUND.spc -o OUT.spc [--absorbance | --transmittance]\n"
    "                      [--range FIRST LAST]\n"
    "ratio: the sample's spectra averaged against the background's (the same wavenumbers), one\n"
    "       subfile out: absorbance -log10(S/B) (the default) or transmittance 100 S/B in percent,\n"
    "       from FIRST to LAST cm-1 (default 400 to 4000); refused where the ratio is undefined\n";

namespace {

using kovra::spc::SpcContents;

// Both ends are inclusive and apply whenever --range is absent, so a file that runs from 0 to 5000
// cm-1 loses its outer points unless the user asks for them.
constexpr double defaultFirst = 400.0;
constexpr double defaultLast = 4000.0;

// An empty sample or background means "not given yet"; parseRatio relies on that to decide which
// file a bare argument names.
struct RatioOptions {
    std::string sample;
    std::string background;
    std::string output;
    bool absorbance = true;
    double first = defaultFirst;
    double last = defaultLast;
};

bool parseRatio(const std::vector<std::string>& arguments, RatioOptions& options, std::string& problem) {
    ArgumentCursor cursor(arguments);
    bool haveOutput = false;
    int modes = 0;
    while (!cursor.done()) {
        const std::string& a = cursor.next();
        if (a == "-o") {
            if (!cursor.text(a, options.output, problem)) return false;
            haveOutput = true;
        } else if (a == "--absorbance" || a == "--transmittance") {
            // modes counts occurrences, not different options, so the same option given twice is
            // refused below too.
            options.absorbance = a == "--absorbance";
            ++modes;
        } else if (a == "--range") {
            if (!cursor.range(a, options.first, options.last, problem)) return false;
        } else if (isFileArgument(a) && options.sample.empty()) {
            options.sample = a;
        } else if (isFileArgument(a) && options.background.empty()) {
            // Files are told apart by order alone: the first is the sample, the second the
            // background, and a third falls through to the unexpected argument.
            options.background = a;
        } else {
            problem = "unexpected argument \"" + a + "\"";
            return false;
        }
    }
    // A background is taken only once the sample is set, so this one test also catches a command
    // line without a sample.
    if (options.background.empty()) {
        problem = "ratio needs a sample and a background file";
        return false;
    }
    if (!haveOutput) {
        problem = "ratio needs -o OUT.spc";
        return false;
    }
    if (modes > 1) {
        problem = "--absorbance and --transmittance exclude each other";
        return false;
    }
    return true;
}

// A file's spectra, averaged point by point.
struct AveragedSpectrum {
    // Holds running sums while average() reads the subfiles, and the means once it has divided
    // them.
    std::vector<double> values;
    double first = 0.0;  // ffirst, flast: the wavenumbers of the ends
    double last = 0.0;
    // The mean of the subfiles' subtime; the sample's becomes the time of the single output
    // subfile.
    double meanTime = 0.0;
    std::uint8_t zType = 0;
    std::size_t subfiles = 0;
    // Interpolates between the two ends, and works for a falling axis too: from 4000 to 400 with
    // 1801 points the step is -2, so point 1 lies at 3998. With one point or none there is no
    // step, and the early case keeps the division by size() - 1 from being reached.
    double wavenumber(std::size_t i) const {
        return values.size() <= 1
                   ? first
                   : first + static_cast<double>(i) * (last - first) / static_cast<double>(values.size() - 1);
    }
};

// false with the reason when the file holds no spectra on an even wavenumber
// axis that all its subfiles share.
bool average(const SpcContents& contents, AveragedSpectrum& averaged, std::string& problem) {
    const kovra::spc::SpcMainHeader& h = contents.header;
    if (contents.subfiles.empty()) {
        problem = "it holds no subfiles";
        return false;
    }
    // Tested ahead of the axis, so that an interferogram file gets the hint about the spectrum
    // command rather than a complaint about its X values.
    if (h.fytype == interferogramType) {
        problem = "it holds interferograms (fytype 1): kovraSpc spectrum makes spectra of them";
        return false;
    }
    if (h.fxtype != wavenumberType || contents.xLayout != kovra::spc::XLayout::evenlySpaced) {
        problem = "its X values are not evenly spaced wavenumbers (fxtype " + std::to_string(h.fxtype) + ")";
        return false;
    }
    averaged.values.assign(h.fnpts, 0.0);
    for (std::size_t s = 0; s < contents.subfiles.size(); ++s) {
        const kovra::spc::SpcSubfile& subfile = contents.subfiles[s];
        // The sums have fnpts places and the loop below writes to them without a bounds check, so
        // a subfile of another length has to be refused before its values are added.
        if (subfile.points != h.fnpts) {
            problem = "subfile " + std::to_string(s) + " has " + std::to_string(subfile.points) +
                      " points, the file's spectra " + std::to_string(h.fnpts);
            return false;
        }
        std::size_t i = 0;
        contents.forEachY(subfile, [&](double y) { averaged.values[i++] += y; });
        // Added to, not set, so averaged has to arrive newly constructed.
        averaged.meanTime += static_cast<double>(subfile.subtime);
    }
    // Not zero, since a file without subfiles was refused above. Two subfiles with 2.0 and 4.0 at
    // a point sum to 6.0 there and average to 3.0.
    const double count = static_cast<double>(contents.subfiles.size());
    for (double& value : averaged.values) value /= count;
    averaged.meanTime /= count;
    averaged.first = h.ffirst;
    averaged.last = h.flast;
    averaged.zType = h.fztype;
    averaged.subfiles = contents.subfiles.size();
    return true;
}

// Both axes are evenly spaced by now, so equal counts and equal ends mean equal wavenumbers
// throughout. Spectra stored in opposite directions do not match, as first is compared with first.
bool sameWavenumbers(const AveragedSpectrum& a, const AveragedSpectrum& b) {
    if (a.values.size() != b.values.size()) return false;
    const double spacing =
        a.values.size() > 1 ? std::fabs(a.last - a.first) / static_cast<double>(a.values.size() - 1) : 1.0;
    // A millionth of a step absorbs rounding in the stored ends: 1801 points from 4000 to 400 are
    // 2 cm-1 apart, which allows a difference of 2e-6. A single point has no step and counts as
    // 1.0.
    const double tolerance = 1e-6 * spacing;
    return std::fabs(a.first - b.first) <= tolerance && std::fabs(a.last - b.last) <= tolerance;
}

// Six significant digits: a wavenumber or a value in a message.
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

// The ratio is worked out completely before the writer is opened, so unusable input or an
// undefined point ends the command before any output is begun.
int runRatioCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    RatioOptions options;
    std::string problem;
    if (!parseRatio(arguments, options, problem)) return refuseUsage(err, "ratio", problem);
    // Both stay alive to the end of the function: the contents refer to the bytes held beside
    // them, and the sample's log text is still needed when the output is finished.
    LoadedSpc sampleFile;
    LoadedSpc backgroundFile;
    if (!loadSpcOrSay(options.sample, sampleFile, err) || !loadSpcOrSay(options.background, backgroundFile, err))
        return exitUnreadable;
    AveragedSpectrum sample;
    AveragedSpectrum background;
    if (!average(sampleFile.contents, sample, problem)) {
        std::fprintf(err, "kovraSpc: %s: %s\n", options.sample.c_str(), problem.c_str());
        return exitUnreadable;
    }
    if (!average(backgroundFile.contents, background, problem)) {
        std::fprintf(err, "kovraSpc: %s: %s\n", options.background.c_str(), problem.c_str());
        return exitUnreadable;
    }
    if (!sameWavenumbers(sample, background)) {
        std::fprintf(err,
                     "kovraSpc: %s and %s are not on the same wavenumbers (%" PRIu64
                     " points from %s to %s cm-1, %" PRIu64 " from %s to %s)\n",
                     options.sample.c_str(), options.background.c_str(),
                     static_cast<std::uint64_t>(sample.values.size()), numberText(sample.first).c_str(),
                     numberText(sample.last).c_str(), static_cast<std::uint64_t>(background.values.size()),
                     numberText(background.first).c_str(), numberText(background.last).c_str());
        return exitUnreadable;
    }

    std::vector<double> ratio;
    double firstKept = 0.0;
    double lastKept = 0.0;
    for (std::size_t i = 0; i < sample.values.size(); ++i) {
        const double wavenumber = sample.wavenumber(i);
        // Points outside the range are skipped before the ratio is tested, so a zero background
        // there does no harm. Written as a negation, the test also drops a wavenumber that is NaN.
        if (!(wavenumber >= options.first && wavenumber <= options.last)) continue;
        const double s = sample.values[i];
        const double b = background.values[i];
        const double quotient = s / b;
        // The negated comparisons catch NaN as well as zero and negative values. With a positive
        // background, a quotient above zero also means a positive sample, which the logarithm
        // needs; isfinite catches a division that overflows.
        if (!(b > 0.0) || !(quotient > 0.0) || !std::isfinite(quotient)) {
            std::fprintf(err,
                         "kovraSpc: the ratio is undefined at %s cm-1 (sample %s, background %s): it needs a "
                         "positive background and sample there, or a --range without that wavenumber\n",
                         numberText(wavenumber).c_str(), numberText(s).c_str(), numberText(b).c_str());
            return exitUnreadable;
        }
        // The ends are kept in file order, so a falling axis stays falling. With points at 4000,
        // 3998 and so on down to 400, a range of 401 to 3999 keeps 3998 as the first and 402 as
        // the last.
        if (ratio.empty()) firstKept = wavenumber;
        lastKept = wavenumber;
        // A sample of 50 over a background of 100 gives a quotient of 0.5: an absorbance of about
        // 0.301, or a transmittance of 50 percent.
        ratio.push_back(options.absorbance ? -std::log10(quotient) : 100.0 * quotient);
    }
    if (ratio.empty()) {
        std::fprintf(err, "kovraSpc: %s: no point lies from %s to %s cm-1 (the spectra run from %s to %s)\n",
                     options.sample.c_str(), numberText(options.first).c_str(), numberText(options.last).c_str(),
                     numberText(sample.first).c_str(), numberText(sample.last).c_str());
        return exitUnreadable;
    }

    SpectrumAxes axes;
    // The ends are those of the points kept, not of the range asked for; otherwise the even axis
    // of the output would shift each value away from its wavenumber.
    axes.firstWavenumber = firstKept;
    axes.lastWavenumber = lastKept;
    axes.points = static_cast<std::uint32_t>(ratio.size());
    axes.yType = options.absorbance ? absorbanceType : transmittanceType;
    axes.zType = sample.zType;
    // Only file names go into the log, without their directories. The range is the one asked for,
    // which may be wider than the points written.
    std::string log = std::string("ratio=") + (options.absorbance ? "absorbance" : "transmittance") +
                      " sample=" + std::filesystem::path(options.sample).filename().string() +
                      " sampleSubfiles=" + std::to_string(sample.subfiles) +
                      " background=" + std::filesystem::path(options.background).filename().string() +
                      " backgroundSubfiles=" + std::to_string(background.subfiles) +
                      " firstWavenumber=" + shortest(options.first) + " lastWavenumber=" + shortest(options.last);
    // How the sample's spectra were made stays with the result.
    if (!sampleFile.contents.logText.empty()) log += "\r\n" + sampleFile.contents.logText;

    SpectrumFileWriter writer(options.output, axes);
    std::string error;
    // The calls run in this order and stop at the first that fails, so error holds that step's
    // reason. An output that cannot be written gives status 1, unlike the input refusals above.
    if (!writer.open(error) || !writer.write(ratio, static_cast<float>(sample.meanTime), error) ||
        !writer.finish(log, error)) {
        std::fprintf(err, "kovraSpc: %s\n", error.c_str());
        return exitUsage;
    }
    std::fprintf(out, "ratio: %s (%s, %" PRIu64 " points from %s to %s cm-1)\n", options.output.c_str(),
                 options.absorbance ? "absorbance" : "transmittance", static_cast<std::uint64_t>(ratio.size()),
                 numberText(firstKept).c_str(), numberText(lastKept).c_str());
    return exitDone;
}

}  // namespace kovraspc
