// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Runs the engine on bytes in a temporary folder and collects its parts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference_split.h"
#include "split/scan/line_scan.h"
#include "split/split_engine.h"
#include "test_support.h"

namespace lattisaw::test {

struct SplitOutcome {
    SplitResult result;
    std::vector<std::string> partNames;  ///< files in the output folder, in part order
    std::vector<std::string> parts;      ///< their bytes, in the same order
};

/// The request for <dir>/in/log.txt with parts going to <dir>/out/.
SplitRequest requestFor(const TempDir& dir, const ReferenceRule& rule, std::size_t bufferSize = 0,
                        bool latin1 = false);

/// Writes the input as <dir>/in/log.txt, empties <dir>/out/, splits, and
/// reads back every file of <dir>/out/.
SplitOutcome splitBytes(const TempDir& dir, std::string_view input, const ReferenceRule& rule,
                        std::size_t bufferSize = 0, bool latin1 = false, MarkPlace place = MarkPlace::Every);

/// The scan levels this processor runs, the plain loops first.
std::vector<ScanLevel> scanLevels();

/// Goes back to the best scan level when it goes out of scope.
struct ScanLevelGuard {
    ~ScanLevelGuard() { setScanLevel(bestScanLevel()); }
};

/// "log-0001.txt" ... for count parts.
std::vector<std::string> partNamesFor(std::size_t count, const std::string& base = "log",
                                      const std::string& extension = "txt");

/// Success when the outcome is a clean split into exactly the expected parts;
/// otherwise a message naming the first difference.
::testing::AssertionResult sameParts(const SplitOutcome& outcome, const std::vector<std::string>& expected);

}  // namespace lattisaw::test
