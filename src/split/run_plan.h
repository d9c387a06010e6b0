// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a run of several inputs needs before and after the single splits:
/// where each input's parts go, which inputs cannot be split for a reason
/// known before the first byte, and the parts an earlier run left behind.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "split/base/file_id.h"
#include "split/base/paths.h"
#include "split/split_engine.h"

namespace lattisaw {

/// One input of a run, as planned.
struct PlannedInput {
    std::string inputPath;
    std::string outputFolder;
    /// Set when the input must not be split (see planRun).
    std::optional<SplitFailure> refusal;
    /// The size of a regular input when it was planned with checkInputs
    /// (0 otherwise).
    std::uint64_t size = 0;
    /// Its first bytes are those of a compressed format, so its parts'
    /// names leave out the compression suffix its name ends in. Looked at
    /// where it matters: in a regular file whose name ends in one.
    bool compressed = false;

    /// The run's naming as it applies to this input's parts.
    PartNaming naming(const PartNaming& run) const
    {
        PartNaming own = run;
        own.compressedInput = compressed;
        return own;
    }
};

/// An input as a front end names it.
struct PlanInput {
    std::string path;
    /// The folder the input was taken from (a folder tree added whole), or
    /// empty. With an output folder, its parts go into the same subfolder
    /// below the output folder as it has below base.
    std::string base;
};

/// How planRun places and checks the inputs.
struct PlanOptions {
    /// Empty: each input's parts go beside it, except for stream inputs
    /// (standard input, devices, pipes), whose parts go into ".".
    std::string outputFolder;
    PartNaming naming;
    /// Refuse an input that is missing, cannot be opened for reading or is
    /// a folder, with the reason the split would give.
    bool checkInputs = false;
    /// Refuse anything but a regular file: reading a device or a pipe may
    /// never end.
    bool regularFilesOnly = false;
    char separator = nativeSeparator;
    /// Called after each input is looked at: inputs done, inputs in all.
    std::function<void(std::size_t, std::size_t)> onProgress;
    /// Raised: planning ends early, and the plan holds fewer entries than
    /// there are inputs.
    StopFlag stopRequested = nullptr;
};

/// True for a path that names something other than a regular file (a
/// device, a pipe, a socket) or standard input. A missing path is not.
bool isStreamInput(const std::string& path);

/// Plans the inputs in order. An input is refused (and the others planned
/// as if it were not there) when
/// - checkInputs or regularFilesOnly says so;
/// - it has a base and the output folder is given, and it is not below base;
/// - its first part would have the same name in the same folder (the folder
///   compared by identity) as an earlier input's (naming the earlier input);
/// - one of its part names is an input of the run in that folder, which a
///   part must never replace.
std::vector<PlannedInput> planRun(const std::vector<PlanInput>& inputs, const PlanOptions& options);
/// The same for inputs without a base and no checks of the inputs.
std::vector<PlannedInput> planRun(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                  const PartNaming& naming, char separator = nativeSeparator);

/// The folder below base that holds path, as a relative path ("" when path
/// is directly in base); nullopt when path is not below base. Both are taken
/// as spelt (made absolute against the current folder), not through links.
std::optional<std::string> subfolderBelow(const std::string& path, const std::string& base);

/// 0 when a part can be created in folder, else the errno of the try. A
/// folder that does not exist yet is tried at its nearest existing parent
/// (where it would be made). A hidden file is made and removed again, so
/// permissions, read-only mounts and special file systems all answer alike.
int partsCanBeCreatedIn(const std::string& folder);

/// The identities of the inputs that exist, so that no part replaces one.
FileIdSet inputIds(const std::vector<std::string>& inputs);

/// The parts of an earlier run that this input's split left in place: those
/// after the last part it wrote (every earlier part when it wrote none),
/// named as the split named its own.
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
