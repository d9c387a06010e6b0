// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Threads beside the one that splits: how many the engine may use, and the
// signal mask they start with.

#include <csignal>

namespace lattisaw {

/// The cores this process may run on (its CPU affinity), at least 1.
unsigned usableCores();

/// The threads a request that asks for `asked` gets: asked, or
/// usableCores() for 0.
unsigned threadsFor(unsigned asked);

/// Helper threads take no signal: a stop (Ctrl-C) must reach the thread
/// that reads and writes, so that a blocked read of a pipe returns. Threads
/// started while one of these lives inherit its mask.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_old{};
    bool m_restore = false;
};

}  // namespace lattisaw
