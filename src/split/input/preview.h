// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The first lines of a file, decoded as the split will read them.

#include <string>
#include <vector>

#include "split/text/charset.h"
#include "split/request/compression.h"
#include "split/text/text_format.h"

namespace lattisaw {

/// What a preview read, up to where it stopped.
struct PreviewText {
    /// Lines as readPreviewLines gives them.
    std::vector<std::string> lines;
    /// For each line: true when it was longer than a row shows and was cut.
    std::vector<bool> cut;
    TextFormat format = TextFormat::Ansi;
    /// The file's compression: the lines are its decoded text.
    Compression compression = Compression::None;
    enum class Failure { None, Open, Read } failure = Failure::None;
    /// The errno of the failure (EBADMSG for damaged compressed data); the
    /// lines before a read failure are kept.
    int error = 0;
    /// What failed, in words: the errno's text, or what is wrong with the
    /// compressed data and where.
    std::string reason;
};

/// The same read as readPreviewLines, never throwing: a failure to open
/// leaves no lines, a failure to read keeps the lines read before it.
PreviewText readPreview(const std::string& path, int maxLines, const AnsiCharset& ansi);

/// Up to maxLines lines of the file at path (decompressed, when it is
/// compressed), without their line ends, decoded in the file's own format
/// (the mark's, or ansi for unmarked files) and returned as UTF-8
/// (undecodable bytes shown as U+FFFD).
/// Reads no further than it needs. Throws std::system_error when the file
/// cannot be opened or read.
std::vector<std::string> readPreviewLines(const std::string& path, int maxLines,
                                          const AnsiCharset& ansi);

}  // namespace lattisaw
