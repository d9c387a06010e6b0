// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a run of several inputs needs before and after the single splits:
/// where each input's parts go, which inputs would write parts of the same
/// names into one folder, and the parts an earlier run left behind.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_id.h"
#include "paths.h"
#include "split_engine.h"

namespace lattisaw {

/// One input of a run, as planned.
struct PlannedInput {
    std::string inputPath;
    std::string outputFolder;
    /// Set when the input must not be split: its parts would have the same
    /// names, in the same folder, as those of an earlier input of the run.
    std::optional<SplitFailure> refusal;
};

/// True for a path that names something other than a regular file (a
/// device, a pipe, a socket) or standard input. A missing path is not.
bool isStreamInput(const std::string& path);

/// Plans the inputs in order. outputFolder empty: each input's parts go
/// beside it, except for stream inputs (standard input, devices, pipes),
/// whose parts go into the current folder ("."). Inputs whose first part
/// would have the same name in the same folder (the folder compared by
/// identity) as an earlier input's are refused, naming the earlier input.
std::vector<PlannedInput> planRun(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                  const PartNaming& naming, char separator = nativeSeparator);

/// The identities of the inputs that exist, so that no part replaces one.
FileIdSet inputIds(const std::vector<std::string>& inputs);

/// The parts of an earlier run that follow `after` in folder: the paths of
/// the parts numbered after+1, after+2, ... for as long as each exists and
/// is not a folder. A gap, or a file among `inputs`, ends them, so a file
/// that merely looks like a part name is not taken for one. after =
/// naming.start - 1 lists every earlier part.
std::vector<std::string> partsAfter(const std::string& inputPath, const std::string& folder,
                                    const PartNaming& naming, std::uint64_t after, const FileIdSet& inputs,
                                    char separator = nativeSeparator);

/// The parts of an earlier run that this input's split left in place: those
/// after the last part it wrote (every earlier part when it wrote none).
std::vector<std::string> partsLeftAfter(const PlannedInput& input, const PartNaming& naming,
                                        const SplitResult& result, const FileIdSet& inputs);

/// A path, and why something was not done to it.
struct PathProblem {
    std::string path;
    std::string reason;
};

/// What removing the parts of an earlier run did.
struct PartRemoval {
    std::size_t removed = 0;
    /// Files a part would not replace either (see replaceRefusal): kept.
    std::vector<PathProblem> kept;
    /// Files that could not be removed.
    std::vector<PathProblem> failed;
};

/// Removes the files partsAfter lists: exactly those a part of this run
/// would replace, with the same check as part files (inputs, the run's first
/// parts so far, may be null); the others are kept.
PartRemoval removeParts(const std::vector<std::string>& paths, const FileIdSet& inputs,
                        const FirstParts* firstParts);

}  // namespace lattisaw
