#pragma once
// Finding line ends in a buffer of code units: the first, the last, the
// n-th, and how many. Internal to the engine; U is a code-unit type of
// codec.h and every pointer is unit-aligned.

#include <cstdint>
#include <cstring>

#include "codec.h"

namespace lattisaw {

/// The number of LF units in [p, end).
template <class U>
std::uint64_t countLF(const Byte* p, const Byte* end)
{
    std::uint64_t n = 0;
    for (p = U::findLF(p, end); p != end; p = U::findLF(p + U::size, end))
        ++n;
    return n;
}

/// The n-th (n >= 1) LF unit in [p, end), or end when there are fewer; then
/// `seen` says how many there were.
template <class U>
const Byte* findNthLF(const Byte* p, const Byte* end, std::uint64_t n, std::uint64_t& seen)
{
    seen = 0;
    for (p = U::findLF(p, end); p != end; p = U::findLF(p + U::size, end))
        if (++seen == n)
            return p;
    return end;
}

/// The last LF unit in [p, end), or nullptr when there is none.
template <class U>
const Byte* findLastLF(const Byte* p, const Byte* end)
{
    if constexpr (U::size == 1) {
        return static_cast<const Byte*>(::memrchr(p, '\n', std::size_t(end - p)));
    } else {
        for (const Byte* q = end; q - p >= std::ptrdiff_t(U::size);) {
            q -= U::size;
            if (U::load(q) == unitLF)
                return q;
        }
        return nullptr;
    }
}

}  // namespace lattisaw
