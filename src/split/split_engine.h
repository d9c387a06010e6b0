#pragma once
/// The split itself: one input file into numbered part files.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "charset.h"
#include "file_id.h"
#include "paths.h"

namespace lattisaw {

enum class SplitRule {
    EveryNLines,  ///< part k holds lines (k-1)*n+1 .. k*n
    AtText,       ///< a piece ends after every case-insensitive occurrence of a text
    AtBlankLines  ///< runs of empty or spaces-only lines separate the parts
};

/// The tag the engine's failures carry.
inline constexpr const char* splitProcedureTag = "in Corvello2021/08/31.Split1.SplitFilesFSO ";

/// One failure: a self-contained description (naming the input and, where
/// it concerns a part, the part), the procedure tag and statement number.
struct SplitFailure {
    std::string description;
    std::string procedure = splitProcedureTag;
    int statement = 0;
};

struct SplitProgress {
    std::uint64_t bytesDone = 0;   ///< input bytes handled, the mark included
    std::uint64_t bytesTotal = 0;  ///< input size (0 when unknown)
    std::uint64_t linesDone = 0;   ///< line ends read so far
    std::uint64_t partsWritten = 0;
};

struct SplitRequest {
    std::string inputPath;
    std::string outputFolder;  ///< where the parts go (a trailing separator is fine)
    SplitRule rule = SplitRule::EveryNLines;
    std::uint64_t lineCount = 0;  ///< n of EveryNLines, >= 1
    std::u32string splitText;     ///< AtText: code points, no CR or LF, not empty
    AnsiCharset ansi;             ///< how unmarked text decodes (AtText only)
    char separator = nativeSeparator;

    /// Files that must never be written (the other inputs of the run); the
    /// input itself is always protected. May be null.
    const FileIdSet* protectedFiles = nullptr;

    /// Called after every read buffer (256 KiB by default), on the splitting thread.
    std::function<void(const SplitProgress&)> onProgress;
    /// Called with the path of each part as it is created.
    std::function<void(const std::string&)> onPartCreated;
    /// Set by another thread to stop: the current part is closed, what was
    /// written stays, and the result says stopped.
    const std::atomic<bool>* stopRequested = nullptr;

    /// Read buffer size in bytes; 0 picks the default. Tests force it small.
    std::size_t bufferSize = 0;
};

struct SplitResult {
    std::uint64_t partsWritten = 0;
    bool stopped = false;
    std::optional<SplitFailure> failure;
    bool ok() const { return !failure && !stopped; }
};

/// Splits one file. Never throws, prints or exits: every problem comes back
/// as the result's failure, after which no further part is created.
SplitResult splitFile(const SplitRequest& request);

/// Checks a rule's parameter before any file is touched; returns a message
/// for the user when it is unusable.
std::optional<std::string> checkSplitText(const std::u32string& text);

}  // namespace lattisaw
