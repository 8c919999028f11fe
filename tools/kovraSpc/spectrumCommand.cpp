// kovraSpc spectrum: every interferogram subfile of a file becomes one
// single-beam spectrum subfile of another, through the library's spectrum
// layer, so that the tool and a host that pass the same settings get the same
// spectrum. The settings go into the log block, ahead of the input's log.
#include <cinttypes>
#include <filesystem>
#include <string_view>
#include <vector>

#include "axisNames.h"
#include "commandArguments.h"
#include "loadedSpc.h"
#include "numberText.h"
#include "spcTool.h"
#include "spectrum/spectrum.h"
#include "spectrum/spectrumNames.h"
#include "spectrumCommands.h"
#include "spectrumFileWriter.h"

namespace kovraspc {

// The defaults named here are a hand-written copy of what spectrum::defaultSettings() supplies,
// and the lists of names a copy of the library's name tables; a change there has to be repeated in
// this text.
const char spectrumUsage[] =
    "usage: kovraSpc spectrum IN.spc -o OUT.spc [--apodization NAME] [--phase NAME] [--sweeps NAME]\n"
    "                         [--zero-filling N] [--laser WN] [--sampling R] [--phase-resolution R]\n"
    "                         [--range FIRST LAST]\n"
    "spectrum: a single-beam spectrum of every interferogram subfile, one subfile each, on even\n"
    "          wavenumbers; defaults: blackman-harris-3, mertz, both, zero filling 2, laser\n"
    "          15798 cm-1, sampling 0.5 laser wavelengths, the phase from the whole double-sided\n"
    "          part, 0 to the last wavenumber. --phase stored takes the Mertz phase of the first\n"
    "          subfile for all of them.\n"
    "          apodization: boxcar, triangular, happ-genzel, blackman-harris-3, blackman-harris-4,\n"
    "                       norton-beer-weak, norton-beer-medium, norton-beer-strong\n"
    "          phase: mertz, mertz-signed, magnitude, none, stored\n"
    "          sweeps: both, forward, reverse, single\n";

namespace {

namespace spectrum = kovra::spectrum;
using kovra::spc::SpcContents;

// Starts from the library's defaults, and the parser overwrites just the fields whose options are
// given.
struct SpectrumOptions {
    std::string input;
    std::string output;
    kovra_SpectrumSettings settings = spectrum::defaultSettings();
};

// Joins the names with commas for the message about an unknown one, so that message follows the
// library's table by itself.
template <std::size_t size>
std::string nameList(const std::array<std::string_view, size>& names) {
    std::string list;
    for (std::string_view name : names) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// The value of the name after option, from its list of names.
template <std::size_t size>
bool named(ArgumentCursor& cursor, const std::string& option, const char* what,
           const std::array<std::string_view, size>& names, int& value, std::string& problem) {
    // The name is read into a local and value is set only after the lookup succeeds, so a wrong
    // name leaves the setting as it was.
    std::string name;
    if (!cursor.text(option, name, problem)) return false;
    const std::optional<int> found = spectrum::valueOfName(names, name);
    if (!found) {
        problem = std::string("unknown ") + what + " \"" + name + "\": one of " + nameList(names);
        return false;
    }
    value = *found;
    return true;
}

// Goes through the arguments once and checks their form. Whether the settings make sense together
// is left to spectrum::compute, whose refusal the commands below report with settingsRefused.
bool parseSpectrum(const std::vector<std::string>& arguments, SpectrumOptions& options, std::string& problem) {
    ArgumentCursor cursor(arguments);
    kovra_SpectrumSettings& s = options.settings;
    bool haveOutput = false;
    while (!cursor.done()) {
        const std::string& a = cursor.next();
        // Each branch leaves its outcome here, so there is a single exit for a bad value, with
        // problem already filled in.
        bool ok = true;
        if (a == "-o") {
            ok = cursor.text(a, options.output, problem);
            haveOutput = true;
        } else if (a == "--apodization") {
            ok = named(cursor, a, "apodization", spectrum::apodizationNames, s.apodization, problem);
        } else if (a == "--phase") {
            ok = named(cursor, a, "phase correction", spectrum::phaseCorrectionNames, s.phaseCorrection, problem);
        } else if (a == "--sweeps") {
            ok = named(cursor, a, "sweeps", spectrum::sweepsNames, s.sweeps, problem);
        } else if (a == "--zero-filling") {
            ok = cursor.whole(a, s.zeroFilling, problem);
        } else if (a == "--laser") {
            ok = cursor.number(a, s.laserWavenumber, problem);
        } else if (a == "--sampling") {
            ok = cursor.number(a, s.samplingInterval, problem);
        } else if (a == "--phase-resolution") {
            ok = cursor.number(a, s.phaseResolution, problem);
        } else if (a == "--range") {
            ok = cursor.range(a, s.firstWavenumber, s.lastWavenumber, problem);
        } else if (isFileArgument(a) && options.input.empty()) {
            // Only one input is taken; a second file name ends up as an unexpected argument.
            options.input = a;
        } else {
            problem = "unexpected argument \"" + a + "\"";
            ok = false;
        }
        if (!ok) return false;
    }
    if (options.input.empty()) {
        problem = "spectrum needs an interferogram file";
        return false;
    }
    if (!haveOutput) {
        problem = "spectrum needs -o OUT.spc";
        return false;
    }
    return true;
}

// The settings as the log block shows them, by the struct's field names.
std::string settingsText(const kovra_SpectrumSettings& s) {
    // Names are looked up from the numeric settings, and floating-point values are written so that
    // they read back exactly; the line is thus enough to set up the same computation again.
    return "apodization=" + std::string(spectrum::nameOfValue(spectrum::apodizationNames, s.apodization)) +
           " zeroFilling=" + std::to_string(s.zeroFilling) +
           " phaseCorrection=" + std::string(spectrum::nameOfValue(spectrum::phaseCorrectionNames, s.phaseCorrection)) +
           " sweeps=" + std::string(spectrum::nameOfValue(spectrum::sweepsNames, s.sweeps)) +
           " laserWavenumber=" + shortest(s.laserWavenumber) + " samplingInterval=" + shortest(s.samplingInterval) +
           " phaseResolution=" + shortest(s.phaseResolution) + " firstWavenumber=" + shortest(s.firstWavenumber) +
           " lastWavenumber=" + shortest(s.lastWavenumber);
}

// Shared by the two places that call spectrum::compute, since either may be the first to meet bad
// settings.
const char settingsRefused[] =
    "kovraSpc: the spectrum settings are refused (zero filling 1 to 16, a laser wavenumber and a sampling "
    "interval above 0, a phase resolution of 0 or more, a range that holds output points)\n";

// Copies one subfile's values out as doubles, the form spectrum::compute is given. reserve only
// saves reallocations; the length comes from the values actually delivered.
std::vector<double> valuesOf(const SpcContents& contents, const kovra::spc::SpcSubfile& subfile) {
    std::vector<double> values;
    values.reserve(subfile.points);
    contents.forEachY(subfile, [&](double y) { values.push_back(y); });
    return values;
}

// With --phase stored: the Mertz phase of the first subfile, which every
// subfile is then corrected with. exitDone, or the status of the line said
// when it cannot be made.
int storedPhaseOf(const SpectrumOptions& options, const std::vector<double>& firstValues, std::vector<double>& phase,
                  std::FILE* err) {
    // Works on a copy, because the caller's settings must still say "stored" for the later
    // transforms and for the log.
    kovra_SpectrumSettings mertz = options.settings;
    mertz.phaseCorrection = KOVRA_PHASE_MERTZ;
    spectrum::Spectrum first;
    const spectrum::Result result = spectrum::compute(mertz, firstValues, first);
    // Bad settings are the command line's fault and give status 1; values that cannot be
    // transformed are the file's and give status 2. The main loop below draws the same line.
    if (result == spectrum::badSettings) {
        std::fputs(settingsRefused, err);
        return exitUsage;
    }
    if (result != spectrum::ok) {
        std::fprintf(err,
                     "kovraSpc: %s: subfile 0: not an interferogram that can be transformed (%" PRIu64 " values)\n",
                     options.input.c_str(), static_cast<std::uint64_t>(firstValues.size()));
        return exitUnreadable;
    }
    // Only the phase is kept; the spectrum computed along with it is dropped, and the main loop
    // transforms subfile 0 again with the stored phase.
    phase = std::move(first.phase);
    return exitDone;
}

}  // namespace

// Takes the subfiles one at a time, each read, transformed and written before the next. The stored
// phase, if asked for, has to be made before that loop, and the log is added after it.
int runSpectrumCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    SpectrumOptions options;
    std::string problem;
    if (!parseSpectrum(arguments, options, problem)) return refuseUsage(err, "spectrum", problem);
    LoadedSpc loaded;
    if (!loadSpcOrSay(options.input, loaded, err)) return exitUnreadable;
    const SpcContents& contents = loaded.contents;
    // More than a courtesy: front() below needs a first subfile, and the writer used after the
    // loop exists only if the loop has run at least once.
    if (contents.subfiles.empty()) {
        std::fprintf(err, "kovraSpc: %s: it holds no subfiles\n", options.input.c_str());
        return exitUnreadable;
    }
    if (contents.header.fytype != interferogramType) {
        std::fprintf(err, "kovraSpc: %s: it holds no interferograms (fytype %u, not 1)\n", options.input.c_str(),
                     contents.header.fytype);
        return exitUnreadable;
    }

    std::vector<double> storedPhase;
    // For the other phase corrections storedPhase stays empty and is passed to compute like that.
    if (options.settings.phaseCorrection == KOVRA_PHASE_STORED) {
        const int status = storedPhaseOf(options, valuesOf(contents, contents.subfiles.front()), storedPhase, err);
        if (status != exitDone) return status;
    }

    // Empty until subfile 0 has been transformed, because the output's axis is known only from
    // that result. A file whose first subfile is refused therefore never gets as far as opening
    // the output.
    std::optional<SpectrumFileWriter> writer;
    SpectrumAxes axes;  // those of subfile 0's spectrum, which every other must share
    for (std::size_t s = 0; s < contents.subfiles.size(); ++s) {
        const kovra::spc::SpcSubfile& subfile = contents.subfiles[s];
        const std::vector<double> values = valuesOf(contents, subfile);
        spectrum::Spectrum result;
        const spectrum::Result code = spectrum::compute(options.settings, values, result, storedPhase);
        if (code == spectrum::badSettings) {
            std::fputs(settingsRefused, err);
            return exitUsage;
        }
        if (code != spectrum::ok) {
            std::fprintf(err,
                         "kovraSpc: %s: subfile %" PRIu64 ": not an interferogram that can be transformed (%" PRIu64
                         " values: 16 or more per half, at most 65536, an even count unless --sweeps single, "
                         "finite)\n",
                         options.input.c_str(), static_cast<std::uint64_t>(s),
                         static_cast<std::uint64_t>(values.size()));
            return exitUnreadable;
        }
        // True for subfile 0 alone. Its wavenumbers fix the axis, and the output is opened here,
        // before the first write.
        if (!writer) {
            axes.firstWavenumber = result.wavenumbers.front();
            axes.lastWavenumber = result.wavenumbers.back();
            axes.points = static_cast<std::uint32_t>(result.wavenumbers.size());
            axes.yType = singleBeamType;
            // The Z type is carried over from the input, as are the subfile times below, so a time
            // series stays one.
            axes.zType = contents.header.fztype;
            writer.emplace(options.output, axes);
            std::string error;
            if (!writer->open(error)) {
                std::fprintf(err, "kovraSpc: %s\n", error.c_str());
                return exitUsage;
            }
        } else if (result.wavenumbers.size() != axes.points || result.wavenumbers.front() != axes.firstWavenumber) {
            // The count and the first wavenumber are compared exactly, without a tolerance: all
            // subfiles go through the same settings, so equal input lengths should give identical
            // numbers. The message names both lengths, the likely cause of a difference.
            std::fprintf(err,
                         "kovraSpc: %s: subfile %" PRIu64 " of %" PRIu32
                         " values gives other wavenumbers than subfile 0 of %" PRIu32
                         ": one file holds spectra of one axis\n",
                         options.input.c_str(), static_cast<std::uint64_t>(s), subfile.points,
                         contents.subfiles.front().points);
            return exitUnreadable;
        }
        std::string error;
        // One output subfile for each input subfile, in the same order and with its time, so
        // subfile 3 of the output belongs to subfile 3 of the input.
        if (!writer->write(result.values, subfile.subtime, error)) {
            std::fprintf(err, "kovraSpc: %s\n", error.c_str());
            return exitUsage;
        }
    }
    // The settings line comes first and an existing log follows after a line break, so a file that
    // has been through several steps shows the latest on top. The source is the bare file name,
    // without its directory.
    std::string log =
        settingsText(options.settings) + " source=" + std::filesystem::path(options.input).filename().string();
    if (!contents.logText.empty()) log += "\r\n" + contents.logText;
    std::string error;
    // Called once, after the last subfile, with the complete log. The success line below is
    // printed only if this works, so it does not announce an output that failed at the end.
    if (!writer->finish(log, error)) {
        std::fprintf(err, "kovraSpc: %s\n", error.c_str());
        return exitUsage;
    }
    // The number of spectra is the input's subfile count, which holds because any subfile that
    // could not be transformed or written has already ended the command.
    std::fprintf(out, "spectrum: %s (%" PRIu64 " spectra of %" PRIu64 " points from %s to %s cm-1)\n",
                 options.output.c_str(), static_cast<std::uint64_t>(contents.subfiles.size()),
                 static_cast<std::uint64_t>(axes.points), shortest(axes.firstWavenumber).c_str(),
                 shortest(axes.lastWavenumber).c_str());
    return exitDone;
}

}  // namespace kovraspc
