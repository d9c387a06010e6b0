// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/base/threads.h"

#include <sched.h>
#include <thread>

namespace lattisaw {

// Picks the thread count from the process's CPU affinity, falling back to hardware_concurrency and
// then to 1. SignalsBlocked blocks every signal in its thread while it lives and restores the old
// mask only if blocking succeeded.
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

unsigned threadsFor(unsigned asked) { return asked > 0 ? asked : usableCores(); }

SignalsBlocked::SignalsBlocked()
{
    sigset_t all;
    sigfillset(&all);
    m_restore = ::pthread_sigmask(SIG_BLOCK, &all, &m_old) == 0;
}

SignalsBlocked::~SignalsBlocked()
{
    if (m_restore)
        ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

}  // namespace lattisaw
