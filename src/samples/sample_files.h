#pragma once
/// The example files beside the program: the record made at first start
/// (kept in the settings store under "Snapshot", scrambled) and the choice of
/// recorded files that "Load Sample/Example Files" adds to the list.
///
/// Texts are byte strings: paths in the system's encoding, and the scrambled
/// record as 8-bit codes 1 to 255. Store the record as a text of those codes
/// (QString::fromLatin1 / toLatin1), never through UTF-8, or it will not
/// unscramble.

#include <string>
#include <string_view>
#include <vector>

#include "split/charset.h"
#include "split/paths.h"

namespace lattisaw {

/// The settings key of the record.
inline constexpr const char* snapshotSetting = "Snapshot";
/// The key the record is scrambled and unscrambled with.
inline constexpr std::string_view sampleRecordKey = "quorvent";
/// The folder of example files, beside the program.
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

/// programFolder + separator + "Samples".
std::string samplesFolder(std::string_view programFolder, char separator = nativeSeparator);

/// The value to store under "Snapshot" at first start: the full paths of the
/// files now in the samples folder (see filesInFolder; folders and files that
/// cannot be opened are left out), in listing order, joined with "|", then
/// scrambled. Empty when the folder is missing or holds no files. Throws
/// std::system_error when the folder cannot be listed for another reason,
/// std::overflow_error when the record is too long to scramble.
std::string makeSnapshot(std::string_view programFolder, const AnsiCharset& charset,
                         char separator = nativeSeparator);

/// The files to add for a stored "Snapshot" value: the recorded paths, in
/// record order, that still exist and are not yet a row (exact, case-
/// sensitive comparison with `listed` and with the paths chosen before them).
/// An absent setting may be passed as its default "False"; it names nothing.
/// Throws std::overflow_error when the value is too long to unscramble.
std::vector<std::string> samplesToLoad(std::string_view snapshot,
                                       const std::vector<std::string>& listed);

}  // namespace lattisaw
