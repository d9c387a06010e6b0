// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The byte-order-mark test and what follows from a file's text format.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lattisaw {

/// How a file's text is encoded, decided only by the mark at its very start.
/// Ansi: no mark; the bytes are taken as they are (decoded with the locale's
/// character set only where characters matter).
enum class TextFormat { Ansi, Utf32LE, Utf32BE, Utf8, Utf16LE, Utf16BE };

/// The mark test on a file's first bytes (at most four are looked at). The
/// tests run in a fixed order: UTF-32LE, UTF-32BE, UTF-8, UTF-16LE, UTF-16BE;
/// so FF FE 00 00 is UTF-32LE, not UTF-16LE followed by a NUL.
TextFormat formatFromMark(std::string_view firstBytes);

/// Reads at most four bytes of the file at path and runs the test above.
/// Throws std::system_error when the file cannot be opened or read.
TextFormat detectTextFormat(const std::string& path);

/// True for every format that has a mark.
inline bool isUnicode(TextFormat f) { return f != TextFormat::Ansi; }

/// isUnicode(detectTextFormat(path)); throws like detectTextFormat.
bool isUnicodeFile(const std::string& path);

/// The mark's bytes (empty for Ansi).
std::string_view markBytes(TextFormat f);

/// Bytes per code unit: 1, 2 or 4.
std::size_t unitSize(TextFormat f);

/// A short name for messages: "ANSI", "UTF-8", "UTF-16LE", ...
const char* formatName(TextFormat f);

}  // namespace lattisaw
