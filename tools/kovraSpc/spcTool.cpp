#include "spcTool.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "loadedSpc.h"
#include "reports.h"

namespace kovraspc {

namespace {

const char usageText[] =
    "usage: kovraSpc info FILE\n"
    "       kovraSpc csv FILE [--subfile N] [-o OUT]\n"
    "       kovraSpc plot FILE [--subfile N|all] [-o OUT.svg]\n"
    "info: the main header fields and a line per subfile (index, time, points, minimum, maximum,\n"
    "      index of the largest magnitude)\n"
    "csv:  one column per subfile (or the one chosen), values as stored; to standard output\n"
    "      unless -o names a file\n"
    "plot: an SVG of the chosen subfile, or of the first 8; to FILE with .svg for its extension\n"
    "      unless -o names another file (- for standard output)\n";

struct Options {
    std::string command;
    std::string file;
    std::optional<std::size_t> subfile;  // none: all
    std::optional<std::string> output;
};

bool wholeNumber(const std::string& text, std::size_t& value) {
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

// nullopt with the reason in problem for a command line that is not one of
// the usage text's.
std::optional<Options> parse(const std::vector<std::string>& arguments, std::string& problem) {
    if (arguments.empty()) return std::nullopt;
    Options options;
    options.command = arguments[0];
    if (options.command != "info" && options.command != "csv" && options.command != "plot") {
        problem = "unknown command \"" + options.command + "\"";
        return std::nullopt;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--subfile" && options.command != "info") {
            if (!hasValue) {
                problem = "--subfile needs a subfile number";
                return std::nullopt;
            }
            const std::string& value = arguments[++i];
            std::size_t number = 0;
            if (options.command == "plot" && value == "all") {
                options.subfile.reset();
            } else if (wholeNumber(value, number)) {
                options.subfile = number;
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes text to the output (a file, or out for "-"), reporting a failure.
class Output {
public:
    Output(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
    bool open(const std::optional<std::string>& path) {
        if (!path || *path == "-") {
            stream_ = out_;
            return true;
        }
        path_ = *path;
        file_.reset(std::fopen(path->c_str(), "wb"));
        if (!file_) {
            std::fprintf(err_, "kovraSpc: cannot create %s: %s\n", path->c_str(), std::strerror(errno));
            return false;
        }
        stream_ = file_.get();
        return true;
    }
    bool put(std::string& text) {
        if (ok_ && !text.empty() && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) ok_ = false;
        text.clear();
        return ok_;
    }
    bool finish() {
        if (std::fflush(stream_) != 0) ok_ = false;
        if (file_ && std::fclose(file_.release()) != 0) ok_ = false;
        if (!ok_) {
            std::fprintf(err_, "kovraSpc: cannot write %s: %s\n", path_.empty() ? "the output" : path_.c_str(),
                         std::strerror(errno));
        }
        return ok_;
    }

private:
    std::FILE* out_;
    std::FILE* err_;
    std::FILE* stream_ = nullptr;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    bool ok_ = true;
};

// FILE with .svg for its extension; never the file itself (one named .svg).
std::string plotPathFor(const std::string& file) {
    std::filesystem::path path(file);
    path.replace_extension(".svg");
    return path.string() == file ? file + ".svg" : path.string();
}

}  // namespace

int runSpcTool(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usageText, out);  // asked for: the help is the output
        return 0;
    }
    std::string problem;
    const std::optional<Options> parsed = parse(arguments, problem);
    if (!parsed) {
        if (!problem.empty()) std::fprintf(err, "kovraSpc: %s\n", problem.c_str());
        std::fputs(usageText, err);
        return exitUsage;
    }
    Options options = *parsed;

    LoadedSpc loaded;
    std::string error;
    if (!loadSpc(options.file, loaded, error)) {
        std::fprintf(err, "kovraSpc: %s: %s\n", options.file.c_str(), error.c_str());
        return exitUnreadable;
    }
    const kovra::spc::SpcContents& contents = loaded.contents;
    if (options.subfile && *options.subfile >= contents.subfiles.size()) {
        std::fprintf(err, "kovraSpc: %s has %" PRIu64 " subfiles: there is no subfile %" PRIu64 "\n",
                     options.file.c_str(), static_cast<std::uint64_t>(contents.subfiles.size()),
                     static_cast<std::uint64_t>(*options.subfile));
        return exitUsage;
    }
    const std::string name = std::filesystem::path(options.file).filename().string();

    if (options.command == "plot" && !options.output) options.output = plotPathFor(options.file);
    Output output(out, err);
    if (!output.open(options.output)) return exitUsage;
    std::string text;
    if (options.command == "info") {
        writeInfo(text, name, loaded.bytes.size(), contents);
    } else if (options.command == "csv") {
        writeCsv(text, contents, options.subfile, [&](std::string& piece) { output.put(piece); });
    } else {
        writePlot(text, name, contents, options.subfile);
    }
    output.put(text);
    if (!output.finish()) return exitUsage;
    if (options.command == "plot" && *options.output != "-") std::fprintf(out, "plot: %s\n", options.output->c_str());
    return exitDone;
}

}  // namespace kovraspc
