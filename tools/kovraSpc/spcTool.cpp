/*
 * Takes a kovraSpc command line, finds its first argument in a table of commands and runs the
 * function listed there. The info, csv and plot commands share one function, which parses the
 * options, loads the file, checks the chosen subfile, and has the report written to a string. That
 * text leaves through an output object that has to be opened, fed and finished in that order; it
 * writes a file under a temporary name and moves it into place at the end. Help requests and
 * unknown commands are settled before any command runs.
 */
#include "spcTool.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "commandArguments.h"
#include "fileInPlace.h"
#include "loadedSpc.h"
#include "reports.h"
#include "spectrumCommands.h"

namespace kovraspc {

namespace {

// A command's work: the whole command line (its name first), the exit status.
using CommandRun = int (*)(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

// One row of the command table. The function gets the command's name as arguments[0], which is how
// several rows can share a function.
struct Command {
    const char* name;
    const char* usage;  // its usage line(s) and what it does
    CommandRun run;
};

// Declared ahead of its definition because the table below takes its address.
int runViewCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

// The lookup and the help text both go through this table, so a new row is enough to add a
// command; the order of the rows is the order of the full usage text.
const Command commands[] = {
    {"info",
     "usage: kovraSpc info FILE\n"
     "info: the main header fields by name, the axis labels, the log text and a line per subfile\n"
     "      (index, time, points, minimum, maximum, index of the largest magnitude)\n",
     runViewCommand},
    {"csv",
     "usage: kovraSpc csv FILE [--subfile N] [-o OUT]\n"
     "csv:  the X values (a column named by their unit) and one column per subfile (or the one\n"
     "      chosen), values as stored; to standard output unless -o names a file\n",
     runViewCommand},
    {"plot",
     "usage: kovraSpc plot FILE [--subfile N|all] [-o OUT.svg]\n"
     "plot: an SVG of the chosen subfile, of all of them, or of the first 8, against the file's X\n"
     "      values; to FILE with .svg for its extension unless -o names another file\n"
     "      (- for standard output)\n",
     runViewCommand},
    {"spectrum", spectrumUsage, runSpectrumCommand},
    {"ratio", ratioUsage, runRatioCommand},
};

const Command* findCommand(const std::string& name) {
    for (const Command& command : commands)
        if (name == command.name) return &command;
    return nullptr;
}

void putUsage(std::FILE* stream) {
    for (const Command& command : commands) std::fputs(command.usage, stream);
}

// Looks at every argument, even one in the place of an option's value: "plot a.spc -o -h" shows
// the usage.
bool asksForHelp(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// A subfile number and allSubfiles are never both set: parse() clears one when it sets the other,
// so the last --subfile given decides.
struct Options {
    std::string command;
    std::string file;
    std::optional<std::size_t> subfile;  // none: every one (csv), the first 8 (plot)
    bool allSubfiles = false;            // plot --subfile all
    std::optional<std::string> output;
};

// nullopt with the reason in problem for a command line that is not one of
// the usage text's.
std::optional<Options> parse(const std::vector<std::string>& arguments, std::string& problem) {
    if (arguments.empty()) return std::nullopt;
    Options options;
    options.command = arguments[0];
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // The info command takes no options, so there --subfile and -o fall through to the
        // unexpected argument at the end of the chain.
        if (a == "--subfile" && options.command != "info") {
            if (!hasValue) {
                problem = "--subfile needs a subfile number";
                return std::nullopt;
            }
            const std::string& value = arguments[++i];
            std::size_t number = 0;
            // Only plot knows "all"; for csv the word is left to the number test below.
            if (options.command == "plot" && value == "all") {
                options.subfile.reset();
                options.allSubfiles = true;
            } else if (wholeNumber(value, number)) {
                options.subfile = number;
                options.allSubfiles = false;
            } else {
                problem = "--subfile " + value + ": not a subfile number";
                return std::nullopt;
            }
        } else if (a == "-o" && options.command != "info") {
            if (!hasValue) {
                problem = "-o needs a file name";
                return std::nullopt;
            }
            options.output = arguments[++i];
        } else if (options.file.empty() && (a.empty() || a[0] != '-' || a == "-")) {
            // A lone "-" is taken as a file name, while any other argument with a leading dash
            // that got this far is refused. An empty argument leaves file empty, and so ends in
            // the message that no file is named.
            options.file = a;
        } else {
            problem = "unexpected argument \"" + a + "\"";
            return std::nullopt;
        }
    }
    if (options.file.empty()) {
        problem = "no SPC file named";
        return std::nullopt;
    }
    return options;
}

// Drops the result of fclose, which will do for a file being abandoned; finish() closes the file
// itself because there the result matters.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes text to the output (a file, or out for "-"), reporting a failure. A
// file is written under a temporary name and named when it is whole
// (fileInPlace.h).
class Output {
public:
    Output(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
    // file_ is still set only if finish() was not reached. The file is closed before it is
    // removed, since some platforms do not delete an open file.
    ~Output() {
        if (file_) {
            file_.reset();
            discardTemporary(temporary_);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    bool open(const std::optional<std::string>& path) {
        if (!path || *path == "-") {
            // The caller's stream is borrowed: file_ stays empty, so nothing here closes it.
            stream_ = out_;
            return true;
        }
        path_ = *path;
        temporary_ = temporaryPathFor(path_);
        // Binary mode keeps line ends as the reports wrote them on platforms that translate text
        // files.
        file_.reset(std::fopen(temporary_.c_str(), "wb"));
        if (!file_) {
            std::fprintf(err_, "kovraSpc: cannot create %s: %s\n", temporary_.c_str(), std::strerror(errno));
            return false;
        }
        stream_ = file_.get();
        return true;
    }
    // The text is emptied even after a failure, so that a report sent in pieces does not pile up
    // in memory. Once a write has failed, later pieces are dropped and finish() reports it.
    bool put(std::string& text) {
        if (ok_ && !text.empty() && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) ok_ = false;
        text.clear();
        return ok_;
    }
    // Needs a successful open() first, which sets stream_. Buffered data may fail to reach the
    // disk only at the flush or the close, so both results count before the file gets its final
    // name.
    bool finish() {
        if (std::fflush(stream_) != 0) ok_ = false;
        // Noted now because release() empties file_. Giving up ownership there also keeps the
        // destructor from closing the file a second time.
        const bool toFile = file_ != nullptr;
        if (toFile && std::fclose(file_.release()) != 0) ok_ = false;
        if (!ok_) {
            std::fprintf(err_, "kovraSpc: cannot write %s: %s\n", path_.empty() ? "the output" : path_.c_str(),
                         std::strerror(errno));
            if (toFile) discardTemporary(temporary_);
            return false;
        }
        std::string error;
        if (toFile && !moveIntoPlace(temporary_, path_, error)) {
            std::fprintf(err_, "kovraSpc: %s\n", error.c_str());
            return false;
        }
        return true;
    }

private:
    std::FILE* out_;
    std::FILE* err_;
    std::FILE* stream_ = nullptr;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    std::string temporary_;
    bool ok_ = true;
};

// FILE with .svg for its extension; never the file itself (one named .svg).
std::string plotPathFor(const std::string& file) {
    // "run.spc" gives "run.svg". For "run.svg" the replacement would be the input itself, so the
    // result is "run.svg.svg".
    std::filesystem::path path(file);
    path.replace_extension(".svg");
    return path.string() == file ? file + ".svg" : path.string();
}

// info, csv and plot: a view of one file.
int runViewCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    std::string problem;
    const std::optional<Options> parsed = parse(arguments, problem);
    if (!parsed) return refuseUsage(err, arguments[0], problem);
    Options options = *parsed;

    LoadedSpc loaded;
    if (!loadSpcOrSay(options.file, loaded, err)) return exitUnreadable;
    const kovra::spc::SpcContents& contents = loaded.contents;
    // Subfiles count from 0, so a file with 3 accepts 0 to 2. The check stands before the output
    // is opened, so a wrong number creates no file.
    if (options.subfile && *options.subfile >= contents.subfiles.size()) {
        std::fprintf(err, "kovraSpc: %s has %" PRIu64 " subfiles: there is no subfile %" PRIu64 "\n",
                     options.file.c_str(), static_cast<std::uint64_t>(contents.subfiles.size()),
                     static_cast<std::uint64_t>(*options.subfile));
        return exitUsage;
    }
    const std::string name = std::filesystem::path(options.file).filename().string();

    // From here on a plot has an output path, which the message at the end dereferences. For info
    // and csv, no path means standard output.
    if (options.command == "plot" && !options.output) options.output = plotPathFor(options.file);
    Output output(out, err);
    if (!output.open(options.output)) return exitUsage;
    std::string text;
    if (options.command == "info") {
        writeInfo(text, name, loaded.bytes.size(), contents);
    } else if (options.command == "csv") {
        // The result of put() can be ignored here, as the failure is remembered and finish() turns
        // it into the exit status.
        writeCsv(text, contents, options.subfile, [&](std::string& piece) { output.put(piece); });
    } else {
        writePlot(text, name, contents, options.subfile, options.allSubfiles);
    }
    // Writes all of an info or plot text, and for csv what is left after the last drained piece.
    output.put(text);
    if (!output.finish()) return exitUsage;
    // Left out when the SVG itself goes to standard output, where this line would end up inside
    // it.
    if (options.command == "plot" && *options.output != "-") std::fprintf(out, "plot: %s\n", options.output->c_str());
    return exitDone;
}

}  // namespace

int refuseUsage(std::FILE* err, const std::string& command, const std::string& problem) {
    std::fprintf(err, "kovraSpc: %s (kovraSpc %s --help shows the usage)\n", problem.c_str(), command.c_str());
    return exitUsage;
}

int runSpcTool(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    if (arguments.empty()) {
        putUsage(err);
        return exitUsage;
    }
    const Command* command = findCommand(arguments[0]);
    if (command == nullptr) {
        // Only the first argument counts here, so an unknown command followed by --help is still
        // reported as unknown.
        if (asksForHelp({arguments[0]})) {
            putUsage(out);
            return exitDone;
        }
        std::fprintf(err, "kovraSpc: unknown command \"%s\" (kovraSpc --help shows the commands)\n",
                     arguments[0].c_str());
        return exitUsage;
    }
    // Answered before the command parses anything, so help needs no file name and works beside
    // otherwise wrong arguments.
    if (asksForHelp(arguments)) {
        std::fputs(command->usage, out);
        return exitDone;
    }
    return command->run(arguments, out, err);
}

}  // namespace kovraspc
