// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --dry-run --json: the plan as JSON lines, one object per part or file and
// one per input, for programs that hand the parts' byte ranges to workers.

#include <cstdint>
#include <string>
#include <string_view>

#include "split/request/split_request.h"

namespace lattisaw::cli {

/// text as a JSON string: UTF-8 as it is, the escapes JSON requires, and
/// each byte that is not UTF-8 as \udcXX (the lone surrogate that Python's
/// "surrogateescape" reads back as that byte, so a path stays exact).
std::string jsonString(std::string_view text);

/// A part's or a file's line: part, path, offset and length (the input
/// bytes it comes from, where it has them), lines, bytes, and key (a file
/// per key).
std::string jsonPartLine(const PartInfo& part, bool byKey);

/// An input's line after its parts: its totals ("parts", or "files" for a
/// rule that writes a file per key; for a failed input what was counted),
/// and "error" with its failure.
std::string jsonInputLine(const std::string& input, const SplitResult& result, std::uint64_t lines, bool byKey);

}  // namespace lattisaw::cli
