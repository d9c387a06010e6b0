// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a split is asked (the request) and what it reports (parts,
/// progress, failures and the steps they happened at): the vocabulary that
/// every stage of the engine and both front ends share.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "split/base/file_id.h"
#include "split/base/paths.h"
#include "split/base/sys_io.h"
#include "split/request/naming.h"
#include "split/request/rule.h"
#include "split/text/charset.h"

namespace lattisaw {

/// The step at which splitting one input failed. Front ends word the
/// failure from the description; the window also maps the step to the
/// statement number of its error report.
enum class SplitStep {
    CheckRule,       ///< the rule is unusable (see checkRule)
    OpenInput,       ///< the input cannot be opened, or is a folder
    NeedsSize,       ///< the rule needs the input's size, and the temporary copy that gives it failed
    ReadInput,       ///< a read failed
    DamagedInput,    ///< compressed input is damaged or cut short (the parts written are kept)
    InputChanged,    ///< a regular input ended before the size it had when opened
    OutOfMemory,     ///< memory ran out
    NameClash,       ///< another input of the run has parts of the same names, or is a part name (see planRun)
    NotBelowBase,    ///< the input is not in the folder whose subfolders are kept (see planRun)
    CreateFirstPart, ///< the first part cannot be created, or would replace an input
    CreateNextPart,  ///< a later part cannot be created, or would replace an input
    WritePart,       ///< a write into a part failed
    ClosePart,       ///< a part could not be completed at a part change
    CloseLastPart,   ///< the last part could not be completed
    RunFilter,       ///< the filter command could not be run, or failed
    UnclosedQuote,   ///< a quoted CSV field never closes: every part is written, yet the input is damaged
    WriteList,       ///< the checksum list could not be written (every part was)
    TooManyFiles,    ///< a key rule met more keys than Rule::maxFiles allows
    KeyName,         ///< a key gives no usable file name: too long, or the same file as another key's
    TimeStamps       ///< no line has a time stamp, or with --sorted a stamp goes back
};

/// One failure: what failed, and a self-contained description naming the
/// input and, where it concerns a part, the part (and what was kept).
struct SplitFailure {
    SplitStep step = SplitStep::OpenInput;
    std::string description;
};

/// Progress in the input file's bytes (compressed bytes for compressed
/// input). When the input must first be copied to learn its size (see
/// SplitRequest), the copy is the first half of bytesTotal and the split
/// the second.
struct SplitProgress {
    std::uint64_t bytesDone = 0;   ///< input bytes handled, the mark included
    std::uint64_t bytesTotal = 0;  ///< input size (0 when unknown)
    std::uint64_t linesDone = 0;   ///< line ends read so far (when SplitRequest::countLines)
    std::uint64_t partsWritten = 0;
};

/// Bytes of the input's text: where they begin (the mark included in the
/// count: the offset in the file, or in the decoded text of a compressed
/// input) and how many.
struct InputRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

/// A part as it is completed.
struct PartInfo {
    std::string path;          ///< as it was named (output folder joined with the name)
    std::uint64_t number = 0;
    std::uint64_t bytes = 0;   ///< everything written, mark and header included
    std::uint64_t lines = 0;   ///< lines in it, header included (dry run only)
    bool complete = true;      ///< false for a part the run's early end cut short (see LastPartEnd)
    /// A key rule's file: its key (number: the order in which the keys
    /// first came, or the file's own number where they are numbered).
    std::string key;
    /// Its compressed file's bytes, where parts are compressed (in a dry
    /// run only where they are measured after compression); 0 otherwise.
    std::uint64_t compressedBytes = 0;
    /// The input bytes its units came from (neither mark nor header, nor
    /// what a rule left out between parts); none for a file per key.
    std::optional<InputRange> range;
};

/// How the last part of an input came to its end.
enum class LastPartEnd {
    Complete,      ///< the rule ended it, or the input's end did
    CutAtLineEnd,  ///< a stop ended it at a line end, maybe before the rule would have
    CutMidLine,    ///< a stop ended it in the middle of a line
    /// It ends with an occurrence of the string rule's text in a line that was
    /// not read to its end (a stop or a failure came first): it was given the
    /// line end a last line without one gets.
    LineEndGiven
};

/// Where the parts go.
enum class PartOutput {
    Files,   ///< part files, each written under a temporary name and renamed into place
    DryRun,  ///< nothing is written: parts are only counted (see PartInfo::lines)
    Filter,  ///< each part is piped into filterCommand (see SplitRequest)
    /// The parts' bytes go to standard output, one after another (part K
    /// of N alone, where it is not written to a file)
    StandardOutput
};

/// A part a run has written: the input it belongs to, and its path.
struct WrittenPart {
    std::string input;
    std::string part;
};
/// The first part written for each input of a run so far, by identity. No
/// later part is put where one of them is: a file system that ignores
/// letter case takes a/Log.txt's and b/log.txt's parts for the same files,
/// and two inputs whose first parts are one file have all their parts in
/// common, so the later input fails at its first part.
using FirstParts = std::map<FileId, WrittenPart>;

/// A compressed input (gzip, zstd, xz, bzip2; known by its first bytes,
/// whatever its name) is split as its decoded bytes. A rule that needs the
/// input's size (IntoParts) refuses a character device, and reads a pipe
/// or compressed input into an unnamed temporary file in TMPDIR (/tmp when
/// unset) first; the file goes when the split ends, however it ends, and
/// the copy stops before it fills its file system (see temporaryReserve).
/// A dry run keeps no copy: it counts a compressed file's text and reads it
/// again, and fails a pipe, saying its size.
struct SplitRequest {
    std::string inputPath;     ///< standardInputPath ("-") reads standard input
    std::string outputFolder;  ///< where the parts go (a trailing separator is fine)
    Rule rule;
    PartNaming naming;
    AnsiCharset ansi;          ///< how unmarked text decodes (the string rule only)
    char separator = nativeSeparator;

    /// Where the input's byte-order mark goes (see MarkPlace).
    MarkPlace markPlace = MarkPlace::Every;

    PartOutput output = PartOutput::Files;
    /// Filter: run through /bin/sh -c in the current folder for each part,
    /// with the part's bytes on its standard input and the part's path in
    /// the environment variable FILE.
    std::string filterCommand;

    /// Write a checksum list of the parts after the last one (see
    /// checksum_list.h): each part is hashed as it is written, the input as
    /// it is read. Not in a dry run.
    bool checksumList = false;

    /// The level parts are compressed at (see PartNaming::compression and
    /// levelRange); 0 takes the format's default.
    int compressionLevel = 0;

    /// The threads a split may use: compressed parts are compressed on that
    /// many, and the parts' checksums and a compressed input's decoding run
    /// beside the split. 1: all of it on the calling thread; 0: as many as
    /// the process has cores (see usableCores). The parts are the same,
    /// byte for byte, whatever the number.
    unsigned threads = 0;

    /// Files that must never be written (the other inputs of the run); the
    /// input itself is always protected. May be null.
    const FileIdSet* protectedFiles = nullptr;
    /// The run's first parts so far (see FirstParts); the split adds this
    /// input's. May be null.
    FirstParts* firstParts = nullptr;

    /// Count line ends for SplitProgress::linesDone (costs a little time).
    bool countLines = false;
    /// Called after every read buffer (256 KiB by default), on the splitting thread.
    std::function<void(const SplitProgress&)> onProgress;
    /// Called as each part is completed (named, or handed to the filter).
    std::function<void(const PartInfo&)> onPartDone;
    /// Set by another thread (or a signal handler) to stop: the part in
    /// hand is completed as it is, and the result says stopped.
    StopFlag stopRequested = nullptr;
    /// Set before stopRequested to have the stop read the line in hand to
    /// its end first (up to 64 MiB more), so that no part or key file ends
    /// in the middle of a line; for an input that keeps coming (a pipe, a
    /// terminal) the stop could wait for a line that never ends.
    StopFlag finishLineOnStop = nullptr;

    /// Read buffer size in bytes; 0 picks the default. Tests force it small.
    std::size_t bufferSize = 0;
    /// A key rule's bounds, 0 for the defaults: the files it holds open at
    /// once (at most what the process may open), and the bytes it keeps
    /// for them before writing. Tests force them small.
    std::size_t keyOpenFiles = 0;
    std::size_t keyBufferBytes = 0;
    /// The bytes the temporary copy of an input that needs its size leaves
    /// free on its file system; 0: the smaller of 1 GiB and 5 % of it.
    /// Tests force it.
    std::uint64_t temporaryReserve = 0;
    /// Part K of N of CSV records: the most bytes before its first cut
    /// read to tell whether the cut is inside a quoted field; 0 for the
    /// default. Tests force it small.
    std::size_t quoteWindow = 0;
};

/// How part K of N found where it begins (see Rule::part).
struct ShareStart {
    std::uint64_t offset = 0;  ///< in the input's text, the mark included (as InputRange)
    /// CSV: the bytes before the cut read to tell whether it stands inside
    /// a quoted field (0 for lines).
    std::uint64_t windowRead = 0;
    /// Those bytes did not tell, so the body was read from its start.
    bool scannedFromStart = false;
    /// The body was read from its start (part 1, or as above): lines are
    /// counted from the input's start.
    bool readFromStart = false;
    bool empty = false;  ///< no line or record begins in the share: nothing was written
};

struct SplitResult {
    std::uint64_t partsWritten = 0;  ///< parts completed, the one cut short by a stop included
    std::uint64_t bytesRead = 0;     ///< input file bytes read (compressed bytes for compressed input)
    Compression inputCompression = Compression::None;  ///< the input's, once its first bytes were read
    std::uint64_t bytesWritten = 0;  ///< part bytes, marks and headers included
    std::uint64_t lastNumber = 0;    ///< number of the last part completed (0: none)
    std::string lastPart;            ///< its path
    LastPartEnd lastPartEnd = LastPartEnd::Complete;
    /// Parts after the last that ended within the same unfinished line (see
    /// LastPartEnd::LineEndGiven): they waited for its end and were left out.
    std::uint64_t partsLeftOut = 0;
    bool stopped = false;
    /// A key rule's files: put in place together when the input ends (also
    /// after a stop, each holding the lines read before it); lastPart is
    /// then the last of them in the order of the keys.
    bool byKey = false;
    /// The input's first bytes were those of a compressed format: its parts
    /// are named without the compression suffix of its name (see
    /// PartNaming::compressedInput).
    bool compressedInput = false;
    std::optional<SplitFailure> failure;
    /// The checksum list written (see SplitRequest::checksumList), or empty.
    std::string checksumList;
    /// Part K of N: where its share begins.
    std::optional<ShareStart> share;
    bool ok() const { return !failure && !stopped; }
};

/// How a message names the parts a run's early end left out (see
/// SplitResult::partsLeftOut): "3 later parts, held until ..., were left out".
std::string leftOutText(std::uint64_t parts);

/// Why a file per key that nothing failed made no file (see
/// SplitResult::byKey): no line or record follows the header, or the input
/// holds none. Front ends say it, as nothing else would.
std::string nothingToKeyText(const Rule& rule);

}  // namespace lattisaw
