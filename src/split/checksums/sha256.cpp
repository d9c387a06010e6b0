// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/checksums/sha256.h"

#include <new>
#include <stdexcept>
#include <utility>

#include <openssl/evp.h>

#include "split/base/i18n.h"
#include "split/base/threads.h"

namespace lattisaw {

namespace {

/// The digest is looked up once: an implicit look-up on every start would
/// cost more than hashing a small part.
const EVP_MD* sha256Method()
{
    // As a function-local static the fetch runs once, on the first call, and is thread-safe. If it
    // fails, null stays in the static, so every later call throws again.
    static EVP_MD* method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!method)
        throw std::bad_alloc();
    return method;
}

void start(EVP_MD_CTX* ctx)
{
    // Resets the context to a fresh SHA-256 state. The constructor uses it, and finish calls it
    // again so that one object can be reused.
    if (EVP_DigestInit_ex2(ctx, sha256Method(), nullptr) != 1)
        throw std::runtime_error(_("cannot start a SHA-256 digest"));
}

}  // namespace

// The context is freed here because a constructor that throws never reaches the destructor, so it
// would otherwise leak whenever the digest cannot be started.
Sha256::Sha256() : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx)
        throw std::bad_alloc();
    try {
        start(m_ctx);
    } catch (...) {
        EVP_MD_CTX_free(m_ctx);
        throw;
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_ctx); }

void Sha256::update(const void* data, std::size_t size)
{
    // Zero-length updates skip the library call, so data may be null when size is 0.
    if (size > 0 && EVP_DigestUpdate(m_ctx, data, size) != 1)
        throw std::runtime_error(_("cannot compute a SHA-256 digest"));
}

std::string Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_ctx, digest, &length) != 1)
        throw std::runtime_error(_("cannot compute a SHA-256 digest"));
    // Restarting right after finalizing is what lets the next update begin a new digest.
    start(m_ctx);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    // Each byte becomes two hex digits, high nibble first: byte 0xa7 gives "a7". SHA-256's 32
    // bytes give 64 digits.
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

namespace {
// Each BackgroundSha256 reads this once, when it is constructed, so a change affects only objects
// made afterwards.
std::atomic<std::uint64_t> hashingAfter{8 * 1024 * 1024};
}  // namespace

void setBackgroundHashingAfter(std::uint64_t bytes) { hashingAfter = bytes; }
std::uint64_t backgroundHashingAfter() { return hashingAfter; }

BackgroundSha256::BackgroundSha256(bool background)
    : m_background(background), m_threadAfter(backgroundHashingAfter())
{
}

BackgroundSha256::~BackgroundSha256()
{
    // With no worker started, every block was hashed inline and there is nothing to stop.
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        // The worker drains any queued blocks before it returns (see work), so the join waits for
        // hashing to finish.
        m_quit = true;
    }
    m_work.notify_one();
    m_worker.join();
}

void BackgroundSha256::add(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    // The threshold is compared with the running total. With the 8 MiB default and 1 MiB blocks,
    // the first eight blocks are hashed inline and the ninth starts the thread. From then on only
    // the worker touches m_digest, which keeps the hashing order.
    m_bytes += size;
    if (!m_worker.joinable()) {
        if (!m_background || m_bytes <= m_threadAfter) {
            m_digest.update(data, size);
            return;
        }
        SignalsBlocked quiet;  // a stop must reach the thread that reads
        m_worker = std::thread([this] { work(); });
    }
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_blocks.emplace_back(data, size);
        // The worker is notified only while it waits. A busy worker finds the block on its next
        // pass without a wake-up.
        wake = m_idle;
    }
    if (wake)
        m_work.notify_one();
}

void BackgroundSha256::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The loop also absorbs spurious wake-ups.
        while (m_blocks.empty() && !m_quit) {
            m_idle = true;
            m_work.wait(lock);
            m_idle = false;
        }
        if (m_blocks.empty())
            return;  // quit, every block hashed
        // The hashing runs outside the lock, so add can queue more blocks meanwhile.
        const auto [data, size] = m_blocks.front();
        m_blocks.pop_front();
        // m_busy covers the gap where the queue is already empty but the last block is still being
        // hashed. settle waits on both.
        m_busy = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            m_digest.update(data, size);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_busy = false;
        // Only the first error is kept. Later blocks are still taken off the queue.
        if (error && !m_error)
            m_error = error;
        if (m_blocks.empty() && m_settling)
            m_settled.notify_one();
    }
}

void BackgroundSha256::settle()
{
    if (!m_worker.joinable())
        return;
    std::unique_lock lock(m_mutex);
    m_settling = true;
    // The predicate is checked under the lock first, so settle returns at once when nothing is
    // pending.
    m_settled.wait(lock, [this] { return m_blocks.empty() && !m_busy; });
    m_settling = false;
    // The exchange clears the error, so it is rethrown only once.
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

std::string BackgroundSha256::finish()
{
    settle();
    return m_digest.finish();
}

std::string sha256Of(const void* data, std::size_t size)
{
    Sha256 digest;
    digest.update(data, size);
    return digest.finish();
}

bool isSha256Hex(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

}  // namespace lattisaw
