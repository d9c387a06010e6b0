// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Why a value a user typed cannot be used, in the user's words.

#include <optional>
#include <string>

namespace lattisaw {

/// A reason for the user why a value cannot be used, or nothing.
using Reason = std::optional<std::string>;

}  // namespace lattisaw
