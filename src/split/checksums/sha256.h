// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// SHA-256 through OpenSSL's EVP interface, which uses the processor's SHA
/// instructions where it has them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct evp_md_ctx_st;

namespace lattisaw {

class Sha256 {
public:
    /// Throws std::bad_alloc when the library cannot set up a digest.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    /// The digest of everything since the start (or the last finish), as 64
    /// lower-case hex digits; the next update starts a new digest.
    std::string finish();

private:
    evp_md_ctx_st* m_ctx;
};

/// SHA-256 of a stream of blocks, hashed on a thread of its own once the
/// stream has grown past a few MiB (before that, and for short streams, a
/// thread would cost more than it saves; without background, never). A
/// block handed to add must stay unchanged until settle (or finish) returns.
class BackgroundSha256 {
public:
    explicit BackgroundSha256(bool background = true);
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void add(const void* data, std::size_t size);
    /// Returns once every block added is hashed; rethrows what hashing threw.
    void settle();
    /// As Sha256::finish, after settle.
    std::string finish();
    /// The bytes added so far.
    std::uint64_t bytes() const { return m_bytes; }

private:
    void work();

    Sha256 m_digest;
    bool m_background;
    std::uint64_t m_threadAfter;
    std::uint64_t m_bytes = 0;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_work;     // the worker waits here for blocks
    std::condition_variable m_settled;  // settle waits here for the worker
    std::deque<std::pair<const void*, std::size_t>> m_blocks;  // handed over, not hashed yet
    // Wake-ups only where one waits: a handover costs no system call while
    // the worker is busy anyway.
    bool m_idle = false;      // the worker waits for blocks
    bool m_settling = false;  // settle waits for the worker
    bool m_busy = false;      // the worker is hashing a block
    bool m_quit = false;
    std::exception_ptr m_error;
};

/// The stream length after which BackgroundSha256 hashes on its own thread
/// (8 MiB unless set). Tests set 0 to run that thread on any stream.
void setBackgroundHashingAfter(std::uint64_t bytes);
std::uint64_t backgroundHashingAfter();

/// The SHA-256 of bytes held in memory, in hex.
std::string sha256Of(const void* data, std::size_t size);

/// True for 64 lower-case hex digits (upper case is accepted too, as
/// sha256sum accepts it).
bool isSha256Hex(std::string_view text);

}  // namespace lattisaw
