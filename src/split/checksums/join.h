// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Checking the parts a checksum list names, and joining them back into the
/// input. Both read each part once, hash it as it is read and compare the
/// digest with the list's. Like the split they never print, exit or throw:
/// every problem comes back in the result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "split/checksums/checksum_list.h"
#include "split/base/sys_io.h"

namespace lattisaw {

/// How a listed part was found.
enum class PartState {
    Intact,     ///< its SHA-256 is the list's
    Missing,    ///< nothing at its name
    Changed,    ///< its SHA-256 is not the list's
    Unreadable  ///< it cannot be opened or read, or is no regular file
};

/// One listed part, once it has been checked.
struct PartCheck {
    std::uint64_t index = 0;  ///< from 1, in the list's order
    std::string name;         ///< as the list names it
    std::string path;         ///< in the list's folder
    PartState state = PartState::Intact;
    std::string reason;       ///< why it is missing or unreadable
    std::uint64_t bytes = 0;  ///< bytes read from it
};

/// "log-0003.txt: changed (its SHA-256 is not the list's)" and the like.
std::string describePart(const PartCheck& part);

struct CheckProgress {
    std::uint64_t partsDone = 0;   ///< parts checked
    std::uint64_t parts = 0;       ///< parts the list names
    std::uint64_t index = 0;       ///< the part being read, from 1
    std::uint64_t bytesDone = 0;   ///< part bytes read
    std::uint64_t bytesTotal = 0;  ///< the parts' bytes, as the list's head gives them
    std::string current;           ///< the name of the part being read
};

/// What checking and joining share.
struct CheckRequest {
    std::string listPath;
    /// Set by another thread (or a signal handler) to stop.
    StopFlag stopRequested = nullptr;
    /// Called after every read, on the working thread.
    std::function<void(const CheckProgress&)> onProgress;
    /// Called as each part has been checked.
    std::function<void(const PartCheck&)> onPart;
    /// Read buffer size in bytes; 0 picks the default. Tests force it small.
    std::size_t bufferSize = 0;
};

/// What checking found.
struct VerifyResult {
    ChecksumListHead head;  ///< as the list gives it (when it could be read)
    /// The list cannot be read, or is not what a split wrote (a line
    /// missing, added or out of order): why.
    std::optional<std::string> listProblem;
    std::uint64_t partsChecked = 0;
    std::uint64_t badParts = 0;  ///< missing, changed or unreadable
    /// Every listed part is intact, but they do not join into the input's
    /// size and SHA-256 (the list's head was changed): why. Only for parts
    /// that join.
    std::optional<std::string> joinProblem;
    /// Files named as the parts that would follow the last listed one (a
    /// later part of an earlier run, say): not listed, so not checked.
    std::vector<std::string> notListed;
    bool stopped = false;
    bool ok() const { return !listProblem && badParts == 0 && !joinProblem && !stopped; }
};

/// Checks every part the list names, and for parts that join, that they
/// join into the input.
VerifyResult verifyParts(const CheckRequest& request);

struct JoinRequest : CheckRequest {
    /// Where the input goes: a file, or a folder to put it in under its own
    /// name (one ending in / is made when missing); empty for the current
    /// folder.
    std::string output;
    /// Replace a regular file (or a link to one: the link is replaced) at
    /// that name; without it an existing file fails the join. Anything else
    /// there (a device, a pipe, a socket, a folder, a link to one or to
    /// nothing) fails it either way.
    bool replaceExisting = false;
};

struct JoinResult {
    ChecksumListHead head;   ///< as the list gives it (when it could be read)
    std::string outputPath;  ///< where the input goes (when that is known)
    /// Why nothing was written: the list, the first bad part, the join's
    /// size or digest, or the output.
    std::optional<std::string> failure;
    /// The first bad part, when that is what failed the join.
    std::optional<PartCheck> badPart;
    /// A file stands at the output's name, and replacing it was not asked for.
    bool outputExists = false;
    std::uint64_t bytes = 0;  ///< written (when it succeeded)
    std::uint64_t parts = 0;
    bool stopped = false;
    bool ok() const { return !failure && !stopped; }
};

/// Joins the listed parts into the input: each part in the list's order,
/// the mark and header left out of every part after the first, each part's
/// digest checked as it is read, and the result's size and digest against
/// the list's. It is written under a temporary name in its folder, with a
/// lock on its own name (another join into the same file fails, one into
/// another file does not), and put in place only when everything holds;
/// nothing is left otherwise, not even a folder it made for it.
JoinResult joinParts(const JoinRequest& request);

/// Where a join of head's parts puts the input, given output as in
/// JoinRequest: the input's name ("stdin" for standard input) in the
/// current folder or in the folder output names, or output itself.
std::string joinTarget(const ChecksumListHead& head, const std::string& output);

}  // namespace lattisaw
