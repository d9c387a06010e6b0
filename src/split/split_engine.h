// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The split itself: one input file into numbered parts.

#include "split/request/split_request.h"

namespace lattisaw {

/// Splits one file. Never throws, prints or exits: every problem comes back
/// as the result's failure, after which no further part is created.
SplitResult splitFile(const SplitRequest& request);

}  // namespace lattisaw
