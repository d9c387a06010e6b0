#pragma once
/// The first lines of a file, decoded as the split will read them.

#include <string>
#include <vector>

#include "charset.h"

namespace lattisaw {

/// Up to maxLines lines of the file at path, without their line ends,
/// decoded in the file's own format (the mark's, or ansi for unmarked
/// files) and returned as UTF-8 (undecodable bytes shown as U+FFFD).
/// Reads no further than it needs. Throws std::system_error when the file
/// cannot be opened or read.
std::vector<std::string> readPreviewLines(const std::string& path, int maxLines,
                                          const AnsiCharset& ansi);

}  // namespace lattisaw
