// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The example files: the record made at first start (kept in the settings
/// store under "Snapshot", scrambled), the user's own copies of the shipped
/// files, and the choice of recorded files that "Load Sample/Example Files"
/// adds to the list.
///
/// The shipped files may sit where the user cannot write (an installed
/// program's data folder), so the record names the copies in a folder of the
/// user's; they are made from the shipped files when the samples are loaded,
/// and the parts of a split "beside the original" go there too.
///
/// Texts are byte strings: paths in the system's encoding, and the scrambled
/// record as 8-bit codes 1 to 255. Store the record as a text of those codes
/// (QString::fromLatin1 / toLatin1), never through UTF-8, or it will not
/// unscramble.

#include <string>
#include <string_view>
#include <vector>

#include "split/text/charset.h"
#include "split/base/paths.h"

namespace lattisaw {

/// The settings key of the record.
inline constexpr const char* snapshotSetting = "Snapshot";
/// The key the record is scrambled and unscrambled with.
inline constexpr std::string_view sampleRecordKey = "quorvent";
/// The folder of example files beside the program (in the build tree, or a
/// program kept in one folder), and the folder of the user's copies.
inline constexpr const char* samplesFolderName = "Samples";
/// The question asked after the samples have been added.
inline constexpr const char* openSamplesQuestion =
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?";

/// The longest text scrambleText and unscrambleText take.
inline constexpr std::size_t maxScrambleLength = 32767;

/// Adds the key's codes (repeated along the text) to the text's codes,
/// wrapping above 255 to 1 and up. The result has the text's length.
/// Throws std::overflow_error("Overflow") for a text longer than
/// maxScrambleLength, std::invalid_argument for an empty key.
std::string scrambleText(std::string_view text, std::string_view key);

/// The inverse of scrambleText for codes 1 to 255 (code 0 comes back as 255).
/// Throws like scrambleText.
std::string unscrambleText(std::string_view text, std::string_view key);

/// The value to store under "Snapshot" at first start: the files now in
/// shippedFolder (see filesInFolder; folders and files that cannot be
/// opened are left out), each named as its copy in copiesFolder (the folder,
/// separator, the name), in listing order, joined with "|", then scrambled.
/// Empty when the shipped folder is missing or holds no files. Throws
/// std::system_error when the folder cannot be listed for another reason,
/// std::overflow_error when the record is too long to scramble.
std::string makeSnapshot(std::string_view shippedFolder, std::string_view copiesFolder,
                         const AnsiCharset& charset, char separator = nativeSeparator);

/// Makes the missing copies of a stored "Snapshot" value: every recorded
/// path directly in copiesFolder that names nothing gets a copy of the file
/// of the same name in shippedFolder (the folder is made when needed). An
/// existing file is never replaced, a name the shipped folder lacks stays
/// missing, and paths elsewhere are left alone. A copy is written under a
/// temporary name and renamed once complete, and its owner may read and
/// write it whatever the shipped file's mode. Returns how many copies were
/// made. Throws std::system_error when the folder cannot be made or a copy
/// fails (no partial file is left), std::overflow_error when the value is
/// too long to unscramble.
int copyRecordedSamples(std::string_view snapshot, std::string_view shippedFolder,
                        std::string_view copiesFolder, char separator = nativeSeparator);

/// True when a stored "Snapshot" value names files and none of them exists:
/// the record of a program or data folder that is gone, to be made afresh.
/// Throws std::overflow_error when the value is too long to unscramble.
bool namesOnlyMissingFiles(std::string_view snapshot);

/// The files to add for a stored "Snapshot" value: the recorded paths, in
/// record order, that still exist and are not yet a row (exact, case-
/// sensitive comparison with `listed` and with the paths chosen before them).
/// An absent setting may be passed as its default "False"; it names nothing.
/// Throws std::overflow_error when the value is too long to unscramble.
std::vector<std::string> samplesToLoad(std::string_view snapshot,
                                       const std::vector<std::string>& listed);

}  // namespace lattisaw
