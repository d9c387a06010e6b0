// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The checksum list a split can write beside its parts, and reading it
/// back. It is a file sha256sum -c reads: one line "HASH  NAME" per part,
/// names relative to the list, in part order. Above them, lines beginning
/// with '#' (which sha256sum passes over) say what a join needs:
///
///     # lattisaw-split checksum list, format 1
///     # input: log.txt
///     # size: 1073741824
///     # sha256: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
///     # rule: -l 100000 --header 1
///     # mark: EF BB BF
///     # header-bytes: 57
///     # digits: 4
///     # start: 1
///     # join: yes
///     # parts: 16
///
/// The first line names the format; a reader refuses a format it does not
/// know and passes over keys it does not know, so later formats can add
/// keys. "input" is the input's file name ("-" for standard input), "size"
/// and "sha256" are its bytes' (the mark included), "mark" the mark's bytes
/// in hex ("none" when the input has none), "header-bytes" the bytes of the
/// repeated header lines, "prefix" (only with one), "digits" and "start" the
/// naming of the parts, "join" says "yes" when the parts joined in order,
/// less the mark and header of every part after the first, give the input
/// back, else "no: " and why not, and "parts" how many lines follow.
/// "compress" (only with compressed parts: "gzip", "zstd" or "xz") says how
/// the parts were compressed; the part lines hash the files as written, the
/// input's size and digest are its text's, and a join decompresses each
/// part. Of a compressed input, "input" is its name without the suffix
/// (app.log.gz gives app.log, as its parts are named) and "size" and
/// "sha256" are those of its decompressed text, which a join writes. Text
/// values and names escape a backslash, LF and CR as \\, \n and \r (a part
/// line with an escaped name begins with a backslash, as sha256sum writes it).
///
/// Format 2 is written only where a reader of format 1 would take the
/// parts wrongly: where not every part begins with the mark ("mark-place:
/// first" or "none"; a join then puts the mark back where the input had
/// it), where the names come from a template ("name: TEMPLATE"; part names
/// may then hold folders below the list's), and for files named by key
/// ("keys: yes": the names follow no numbers, and the files do not join).

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "split/base/paths.h"
#include "split/request/naming.h"
#include "split/request/rule.h"

namespace lattisaw {

/// The newest format this program writes and reads.
inline constexpr int checksumListFormat = 2;

/// What a checksum list says above its part lines.
struct ChecksumListHead {
    int format = checksumListFormat;
    std::string input;        ///< the input's file name; "-" for standard input
    std::uint64_t size = 0;   ///< the input's bytes, its mark included
    std::string sha256;       ///< of those bytes, lower-case hex
    std::string rule;         ///< the rule and its options, as the command line gives them
    std::string mark;         ///< the mark's bytes (empty for none)
    /// Which parts begin with the mark (Every when there is none).
    MarkPlace markPlace = MarkPlace::Every;
    std::uint64_t headerBytes = 0;
    PartNaming naming;
    /// The files are named by key, not numbered.
    bool byKey = false;
    /// Why the parts joined do not give the input; empty when they do.
    std::string notJoinable;
    std::uint64_t parts = 0;

    /// The bytes every part after the first begins with (its mark and the
    /// header), which a join leaves out.
    std::uint64_t partOverhead() const { return (markPlace == MarkPlace::Every ? mark.size() : 0) + headerBytes; }
    bool joinable() const { return notJoinable.empty(); }
};

/// "log.txt.parts.sha256": the input's file name without a compression
/// suffix (the prefix when one is given, "stdin" for standard input) and
/// ".parts.sha256".
std::string checksumListName(std::string_view inputPath, const PartNaming& naming, char sep = nativeSeparator);
/// The list's name in the output folder (joined as partPath joins).
std::string checksumListPath(std::string_view inputPath, std::string_view outputFolder, const PartNaming& naming,
                             char sep = nativeSeparator);

/// The rule and the options that shape the parts, as the command line
/// gives them ("-l 100000 --header 1").
std::string ruleArguments(const Rule& rule);

/// The oldest format that can say what the head says (see above).
int listFormatFor(const ChecksumListHead& head);

/// The head's lines, each ending in LF.
std::string formatListHead(const ChecksumListHead& head);
/// One part's line, as sha256sum writes it (LF at its end).
std::string formatListEntry(std::string_view sha256, std::string_view name);

/// One part as the list names it.
struct ListedPart {
    std::string name;    ///< relative to the list's folder
    std::string sha256;  ///< lower-case hex
    std::uint64_t line = 0;
};

/// Reads a checksum list line by line (memory does not grow with the list).
class ChecksumListReader {
public:
    ChecksumListReader() = default;
    ~ChecksumListReader();
    ChecksumListReader(const ChecksumListReader&) = delete;
    ChecksumListReader& operator=(const ChecksumListReader&) = delete;

    /// Opens the list and reads its head. The reason for the user when it
    /// cannot be read, is no list of this program's, or has a format or a
    /// head line this program does not understand.
    Reason open(const std::string& path);
    const ChecksumListHead& head() const { return m_head; }
    /// The folder the list names its parts in (its own).
    const std::string& folder() const { return m_folder; }
    /// The list's path as messages show it (see escapeForDisplay).
    const std::string& shownPath() const { return m_shownPath; }

    /// The next part line; false at the end of the list or at a line that
    /// is not a part's (then problem() says why).
    bool next(ListedPart& part);
    const Reason& problem() const { return m_problem; }

private:
    /// The next line without its LF; false at the end or on a problem.
    bool readLine(std::string& line);
    bool failAt(const std::string& reason);

    std::FILE* m_file = nullptr;
    std::string m_shownPath;
    std::string m_folder;
    ChecksumListHead m_head;
    std::uint64_t m_line = 0;
    std::optional<std::string> m_pending;  // a line read past the head
    Reason m_problem;
};

/// Escapes a backslash, LF and CR as \\, \n and \r; escaped says whether
/// anything was.
std::string escapeListText(std::string_view text, bool* escaped = nullptr);
/// The reverse; nothing when a backslash starts no known escape.
std::optional<std::string> unescapeListText(std::string_view text);

}  // namespace lattisaw
