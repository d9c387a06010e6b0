// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// How parts and key files are named: the input's base name or a prefix,
/// the number or the key, the extension and the compression's suffix.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "split/base/file_id.h"
#include "split/base/paths.h"
#include "split/base/reason.h"
#include "split/request/compression.h"

namespace lattisaw {

/// How parts are named beyond the fixed scheme.
struct PartNaming {
    /// Replaces the input's base name when not empty.
    std::string prefix;
    /// The least number of digits of a part number.
    int digits = 4;
    /// The number of the first part.
    std::uint64_t start = 1;
    /// Parts are written compressed in this format, and their names end in
    /// its suffix (log-0001.txt.gz).
    Compression compression = Compression::None;
    /// The names as a template (--name), or empty for the scheme above: its
    /// fields {stem} (the input's name without its extension), {ext} (its
    /// extension; a '.' just before an empty one is left out too), {n} (the
    /// number, with digits) and {key} (the escaped key) are filled in, the
    /// compression's suffix is added, and a '/' makes folders below the
    /// output folder ("country={key}/part-{n}.csv").
    std::string nameTemplate;
    /// The input's content is compressed (its first bytes tell): its parts
    /// hold its text, so a compression suffix that ends its name is left out
    /// of their names (app.log.gz gives app-0001.log). Plain text keeps its
    /// whole name, whatever it ends in (x.tar.gz gives x.tar-0001.gz). One
    /// input's fact: the engine sets it from what it reads, and planRun
    /// learns it for each input (see PlannedInput::compressed).
    bool compressedInput = false;
};

/// The name an input's text goes by: its file name, without a compression
/// suffix when naming.compressedInput. Not for standard input.
std::string textNameOf(std::string_view inputPath, const PartNaming& naming, char sep = nativeSeparator);

/// Why a name template cannot name a split's files, or nothing: it is
/// empty, absolute, leaves the output folder, has an empty, "." or ".."
/// folder, an unknown field or a stray brace, lacks {n} where the files
/// are numbered (numbered) or {key} where they are named by key (keyed),
/// or has a field the split does not fill.
Reason checkNameTemplate(std::string_view nameTemplate, bool numbered, bool keyed);

/// What the empty key is called in a templated name: a name partition
/// readers take for a missing value. (A key of these very bytes has its
/// first '_' escaped, so two keys still never share a name.)
inline constexpr std::string_view emptyKeyName = "__HIVE_DEFAULT_PARTITION__";

/// What every part name of an input has around its number: partFileName
/// is head + the number + tail ("log-" and ".txt"; "stdin-" and ""; "app-"
/// and ".log.gz" for app.log.gz with parts compressed by gzip). With a
/// template, what the file name (the last folder of the template) has
/// before its first field and after its last.
struct PartNameFrame {
    std::string head;
    std::string tail;
};
PartNameFrame partNameFrame(std::string_view inputPath, const PartNaming& naming, char sep = nativeSeparator);

/// The file name of part `number`: the input's base name (or the prefix),
/// "-", the number with at least naming.digits digits, "." and the input's
/// extension, then the suffix of the parts' compression. The input's name
/// is its text's (see textNameOf).
/// Standard input's base name is "stdin" and it has no extension, so its
/// parts are "stdin-0001", "stdin-0002", ...
std::string partFileName(std::string_view inputPath, std::uint64_t number, const PartNaming& naming,
                         char sep = nativeSeparator);
/// outputFolder joined with partFileName (as partPath joins them).
std::string partPath(std::string_view inputPath, std::string_view outputFolder, std::uint64_t number,
                     const PartNaming& naming, char sep = nativeSeparator);
/// True when part numbers from naming.start to last do not all have the same
/// number of digits: their names then no longer sort in part order
/// (log-9999.txt after log-10000.txt).
bool numbersOutgrowDigits(const PartNaming& naming, std::uint64_t last);

/// A key as it stands in a file name: ASCII letters, digits, '.', '_', '-'
/// and '+' as they are, every other byte (and '%') as %XX in capitals, and
/// a leading '.' too; so two keys never share a name, and the name shows
/// the key. The empty key stays empty: its file name ("log-.txt") is the
/// only one without a key between the base name's '-' and the extension.
std::string escapeKey(std::string_view key);

/// The file name of a key's file: what partFileName puts around a part's
/// number ("log-" and ".txt") around the escaped key.
std::string keyFileName(std::string_view inputPath, std::string_view key, const PartNaming& naming,
                        char sep = nativeSeparator);
/// The name of file `number` of a key whose files are numbered (a cap):
/// "log-" and ".txt" around the escaped key, "-" and the number.
std::string keyFileName(std::string_view inputPath, std::string_view key, std::uint64_t number,
                        const PartNaming& naming, char sep = nativeSeparator);

/// What names every file of an input's split: the template with {stem}
/// and {ext} filled in, the fixed scheme as "log-{n}.txt" (the fields of
/// the number and the key left as they are). Two inputs whose outlines are
/// the same in one folder would write files of the same names.
std::string nameOutline(std::string_view inputPath, const PartNaming& naming, char sep = nativeSeparator);

/// Why a name made from a template cannot be a path below the output
/// folder (a folder of it empty, "." or ".."; one longer than a file
/// name may be), or nothing.
Reason checkMadeName(std::string_view name);

/// The parts of an earlier run that follow `after` in folder: the paths of
/// the parts numbered after+1, after+2, ... for as long as each exists and
/// is not a folder. A gap, or a file among `inputs`, ends them, so a file
/// that merely looks like a part name is not taken for one. after =
/// naming.start - 1 lists every earlier part.
std::vector<std::string> partsAfter(const std::string& inputPath, const std::string& folder,
                                    const PartNaming& naming, std::uint64_t after, const FileIdSet& inputs,
                                    char separator = nativeSeparator);

}  // namespace lattisaw
