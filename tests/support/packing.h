// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Compressed test data made and read by the formats' reference libraries
/// (zlib for gzip, libzstd, liblzma, libbz2), not by the engine's own
/// choices, so that what the engine reads and writes is checked against
/// another implementation of each format.

#include <string>
#include <string_view>

#include "split/request/compression.h"

namespace lattisaw::test {

/// bytes as one complete stream of the format (a gzip member, a zstd
/// frame with its checksum, an xz stream, a bzip2 stream).
std::string packed(Compression format, std::string_view bytes);

/// What compressed data decodes to, every stream of it in order; throws
/// std::runtime_error when it is not complete, valid data of the format.
std::string unpacked(Compression format, std::string_view data);

/// The formats the engine reads, and those it writes parts in.
inline constexpr Compression readableFormats[] = {Compression::Gzip, Compression::Zstd, Compression::Xz,
                                                  Compression::Bzip2};
inline constexpr Compression writableFormats[] = {Compression::Gzip, Compression::Zstd, Compression::Xz};

}  // namespace lattisaw::test
