// lattisaw-split: the split engine on the command line.

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "progress_line.h"
#include "split/split_engine.h"

namespace {

constexpr const char* programName = "lattisaw-split";

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted.store(true); }

int usageError(const std::string& reason)
{
    std::fprintf(stderr, "%s: %s (see --help)\n", programName, reason.c_str());
    return 2;
}

/// A whole number of at least 1, digits only. A number too large to hold
/// means "more lines than any file has".
bool parseLineCount(const std::string& text, std::uint64_t& n)
{
    if (text.empty())
        return false;
    n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        std::uint64_t digit = std::uint64_t(c - '0');
        n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
    }
    return n >= 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");

    CLI::App app{"Splits text files into numbered parts (log.txt -> log-0001.txt, log-0002.txt, ...):\n"
                 "every N lines, after every occurrence of a text (ignoring case), or at blank\n"
                 "lines. Marked Unicode files (UTF-8, UTF-16, UTF-32) keep their encoding and\n"
                 "mark in every part; every line keeps its own line end; inputs are never changed.",
                 programName};
    app.set_version_flag("--version", std::string(programName) + " " + LATTISAW_VERSION);

    std::string lineCountText, splitText, outputFolder;
    bool byBlankLines = false, verbose = false, quiet = false;
    std::vector<std::string> files;
    CLI::Option* byLines = app.add_option("-l,--lines", lineCountText, "Split every N lines")
                               ->type_name("N");
    CLI::Option* byText =
        app.add_option("-s,--string", splitText,
                       "Split after every occurrence of TEXT, compared ignoring case")
            ->type_name("TEXT");
    app.add_flag("-p,--blank-lines", byBlankLines,
                 "Split at blank lines (empty or spaces only); they are not written");
    app.add_option("-o,--output", outputFolder,
                   "Write every part into DIR (default: beside each input)")
        ->type_name("DIR");
    app.add_flag("-v,--verbose", verbose, "Print the path of each part as it is created");
    app.add_flag("-q,--quiet", quiet, "Show no progress");
    app.add_option("FILE", files, "The files to split")->type_name("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }

    int rules = int(byLines->count() > 0) + int(byText->count() > 0) + int(byBlankLines);
    if (rules == 0)
        return usageError("choose a rule: -l N, -s TEXT or -p");
    if (rules > 1)
        return usageError("choose only one rule: -l N, -s TEXT or -p");

    lattisaw::SplitRequest base;
    base.ansi = lattisaw::AnsiCharset::fromLocale();
    if (byLines->count()) {
        base.rule = lattisaw::SplitRule::EveryNLines;
        if (!parseLineCount(lineCountText, base.lineCount))
            return usageError("the number of lines must be a whole number of at least 1, not '" +
                              lineCountText + "'");
    } else if (byText->count()) {
        base.rule = lattisaw::SplitRule::AtText;
        base.splitText = lattisaw::decodeText(splitText, lattisaw::TextFormat::Ansi, base.ansi);
        if (base.splitText.empty())
            return usageError("the text to split at is empty");
        if (lattisaw::checkSplitText(base.splitText))
            return usageError("the text to split at cannot hold a line end");
    } else {
        base.rule = lattisaw::SplitRule::AtBlankLines;
    }
    if (files.empty())
        return usageError("no file to split");
    if (!outputFolder.empty() && !lattisaw::folderExists(outputFolder))
        return usageError("output folder '" + outputFolder + "' does not exist");

    // No part may ever replace an input of this run, under any spelling.
    lattisaw::FileIdSet inputs;
    for (const std::string& file : files)
        if (auto id = lattisaw::fileIdOf(file))
            inputs.insert(*id);
    base.protectedFiles = &inputs;

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    base.stopRequested = &interrupted;

    lattisaw::cli::ProgressLine progress(stderr, !quiet && isatty(fileno(stderr)));
    base.onProgress = [&](const lattisaw::SplitProgress& p) {
        progress.update(p.bytesDone, p.bytesTotal);
    };
    if (verbose)
        base.onPartCreated = [&](const std::string& path) {
            progress.clear();
            std::fputs(path.c_str(), stdout);
            std::fputc('\n', stdout);
        };

    int failures = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        lattisaw::SplitRequest request = base;
        request.inputPath = file;
        request.outputFolder = outputFolder.empty() ? lattisaw::folderOfInput(file) : outputFolder;
        progress.startFile(file, i + 1, files.size());
        lattisaw::SplitResult result = lattisaw::splitFile(request);
        progress.clear();
        std::fflush(stdout);
        if (result.failure) {
            ++failures;
            std::fprintf(stderr, "%s: %s\n", programName, result.failure->description.c_str());
        }
        if (result.stopped) {
            std::fprintf(stderr, "%s: stopped; the parts written so far are kept\n", programName);
            return 130;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the list of parts to standard output\n", programName);
        return 1;
    }
    return failures ? 1 : 0;
}
