// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The compressed formats the engine reads (known by their first bytes) and
/// writes (parts as complete compressed files), their names and suffixes,
/// and the check of the values a user types for them.

#include <cstddef>
#include <string_view>

#include "split/base/reason.h"

namespace lattisaw {

enum class Compression { None, Gzip, Zstd, Xz, Bzip2 };

/// The format whose magic bytes begin data, or None. Data shorter than a
/// format's magic is never that format.
Compression compressionFromMagic(const unsigned char* data, std::size_t size);
/// True when data is shorter than some format's magic and begins it, so
/// that more bytes must be read to tell.
bool mayBeginMagic(const unsigned char* data, std::size_t size);

/// "gzip", "zstd", "xz", "bzip2" ("" for None).
std::string_view compressionName(Compression c);

/// The file-name suffix: ".gz", ".zst", ".xz", ".bz2" ("" for None).
std::string_view compressionSuffix(Compression c);

/// name without a compression suffix it ends in (".gz", ".zst", ".xz",
/// ".bz2"), unless nothing would be left of it.
std::string_view withoutCompressionSuffix(std::string_view name);

/// True for the formats parts can be written in (gzip, zstd, xz).
bool canCompressParts(Compression c);

/// The levels a format's parts can be written at, and its default (that of
/// the format's own tool: gzip 6, zstd 3, xz 6).
struct LevelRange {
    int min = 0, max = 0, standard = 0;
};
LevelRange levelRange(Compression c);

/// --compress and the window's choice: "gz", "zst", "xz" (also "gzip",
/// "zstd"); "none" gives None.
Reason parseCompression(std::string_view text, Compression& c);
/// --level: a whole number in the format's range.
Reason parseCompressionLevel(std::string_view text, Compression c, int& level);

}  // namespace lattisaw
