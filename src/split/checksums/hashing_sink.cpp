// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/checksums/hashing_sink.h"

#include <utility>

#include "split/base/i18n.h"
#include "split/base/threads.h"
#include "split/checksums/checksum_list.h"

namespace lattisaw {

namespace {
// A block's size and the most parts it ends: small enough that a few of
// them in flight cost little, large enough that handing one on is rare.
constexpr std::size_t blockBytes = 1024 * 1024;
// A block is handed on once it holds this many part ends, even before its bytes fill, so a run of
// small parts still reaches the worker.
constexpr std::size_t blockEnds = 256;
// At most this many blocks are ever made, so the bytes copied and not yet hashed stay within 4
// MiB; filling waits for a returned block beyond that.
constexpr std::size_t maxBlocks = 4;
}  // namespace

PartDigests::PartDigests(bool background) : m_background(background), m_threadAfter(backgroundHashingAfter()) {}

PartDigests::~PartDigests()
{
    // Without a worker there is nothing to stop.
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker's wait loop sees it; blocks still queued are then not
        // hashed.
        m_quit = true;
    }
    m_work.notify_one();
    m_worker.join();
}

void PartDigests::add(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    if (!m_worker.joinable()) {
        // Bytes are hashed inline while the run stays within m_threadAfter: with it at 10 MiB, the
        // add that would pass 10 MiB starts the worker, and that whole chunk goes through blocks.
        if (!m_background || m_handedOn + size <= m_threadAfter) {
            m_digest.update(data, size);
            m_handedOn += size;
            return;
        }
        SignalsBlocked quiet;
        m_worker = std::thread([this] { work(); });  // it goes on with the part in hand
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        Block& block = filling();
        // With 1,000,000 bytes already in a block, at most 48,576 more fit; the full block is
        // handed on and the loop fills the next.
        const std::size_t n = std::min(size, blockBytes - block.bytes.size());
        block.bytes.insert(block.bytes.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (block.bytes.size() == blockBytes)
            handOn();
    }
}

void PartDigests::endPart()
{
    // Counted on both paths, so take knows a digest is owed.
    ++m_partsInHand;
    if (!m_worker.joinable()) {
        m_ready.push_back(m_digest.finish());
        return;
    }
    Block& block = filling();
    // The offset is within this block: a part spanning blocks records its end only in the last,
    // and the worker's digest carries across them.
    block.ends.emplace_back(block.bytes.size(), true);
    if (block.ends.size() == blockEnds)
        handOn();
}

void PartDigests::dropPart()
{
    if (!m_worker.joinable()) {
        // The state is finished and thrown away, so the next part starts a fresh digest; no digest
        // is owed.
        m_digest.finish();
        return;
    }
    Block& block = filling();
    // The worker still finishes the digest, then drops it, so later parts keep their order.
    block.ends.emplace_back(block.bytes.size(), false);
    if (block.ends.size() == blockEnds)
        handOn();
}

bool PartDigests::take(std::string& digest, bool wait)
{
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (m_worker.joinable()) {
        lock.lock();
        if (m_ready.empty() && wait && m_partsInHand > 0) {
            // The part's end may still sit in the unhanded block; without handing it on, the wait
            // would never end.
            if (m_filling && !m_filling->ends.empty()) {
                lock.unlock();
                handOn();
                lock.lock();
            }
            m_waiting = true;
            m_done.wait(lock, [this] { return !m_ready.empty() || m_error; });
            m_waiting = false;
        }
        // The error is rethrown once: exchange clears it.
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }
    if (m_ready.empty())
        return false;
    digest = std::move(m_ready.front());
    m_ready.pop_front();
    --m_partsInHand;
    return true;
}

PartDigests::Block& PartDigests::filling()
{
    if (m_filling)
        return *m_filling;
    std::unique_lock lock(m_mutex);
    // Only when every block is out (queued or being hashed) does the caller wait for one to come
    // back.
    if (m_free.empty() && m_blocks == maxBlocks) {
        m_waiting = true;
        m_done.wait(lock, [this] { return !m_free.empty() || m_error; });
        m_waiting = false;
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }
    if (!m_free.empty()) {
        m_filling = std::move(m_free.back());
        m_free.pop_back();
    } else {
        // m_blocks is only touched by the calling thread, so the lock is not needed to make a
        // block.
        lock.unlock();
        m_filling = std::make_unique<Block>();
        // Reserved once, so inserts never reallocate.
        m_filling->bytes.reserve(blockBytes);
        ++m_blocks;
    }
    return *m_filling;
}

void PartDigests::handOn()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_full.push_back(std::move(m_filling));
        // The worker is woken only when it is idle; a busy worker finds the block when it loops
        // back.
        wake = m_idle;
    }
    if (wake)
        m_work.notify_one();
}

void PartDigests::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_full.empty() && !m_quit) {
            m_idle = true;
            m_work.wait(lock);
            m_idle = false;
        }
        if (m_quit)
            return;
        std::unique_ptr<Block> block = std::move(m_full.front());
        m_full.pop_front();
        // Hashing runs unlocked, so the caller keeps filling meanwhile.
        lock.unlock();
        std::vector<std::string> digests;
        std::exception_ptr error;
        try {
            std::size_t at = 0;
            // With ends (300, kept) and (700, dropped) in 1,000 bytes: 0–300 gives a kept digest,
            // 300–700 one dropped, and 700–1,000 begins the next part's digest.
            for (const auto& [end, kept] : block->ends) {
                m_digest.update(block->bytes.data() + at, end - at);
                at = end;
                std::string digest = m_digest.finish();
                if (kept)
                    digests.push_back(std::move(digest));
            }
            m_digest.update(block->bytes.data() + at, block->bytes.size() - at);
        } catch (...) {
            error = std::current_exception();
        }
        block->bytes.clear();
        block->ends.clear();
        lock.lock();
        // Only the first error is kept.
        if (error && !m_error)
            m_error = error;
        for (std::string& digest : digests)
            m_ready.push_back(std::move(digest));
        m_free.push_back(std::move(block));
        if (m_waiting)
            m_done.notify_one();
    }
}

// ---------------------------------------------------------------------------

bool HashingSink::innerFailed()
{
    // Keeps the inner sink's error and returns false, so each step can return it directly.
    m_error = m_inner->error();
    return false;
}

bool HashingSink::begin(const std::string& path, bool first)
{
    if (!m_inner->begin(path, first))
        return innerFailed();
    // Named as the list names it: below the output folder (the list's).
    if (m_folder && path.compare(0, m_folder->size(), *m_folder) == 0) {
        // With folder "out/" and path "out/a/p.001", the name is "a/p.001".
        m_name = path.substr(m_folder->size());
    } else {
        const std::size_t slash = path.rfind(nativeSeparator);
        m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    return true;
}

bool HashingSink::write(const void* data, std::size_t size)
{
    if (!m_inner->write(data, size))
        return innerFailed();
    // Hashed only after the inner sink took the bytes.
    m_digests.add(data, size);
    return true;
}

bool HashingSink::end(bool last)
{
    if (!m_inner->end(last)) {
        // The part is dropped so digests stay paired with m_names in order.
        m_digests.dropPart();
        return innerFailed();
    }
    m_names.push_back(std::move(m_name));
    m_digests.endPart();
    // Without waiting: only digests already ready are added now.
    return addLines(false);
}

void HashingSink::abandon()
{
    m_inner->abandon();
    m_digests.dropPart();
}

bool HashingSink::settle() { return addLines(true); }

bool HashingSink::addLines(bool wait)
{
    std::string digest;
    // Stops at the first digest not ready; settle waits for each in turn.
    while (!m_names.empty() && m_digests.take(digest, wait)) {
        const std::string line = formatListEntry(digest, m_names.front());
        m_names.pop_front();
        if (int err = m_lines.append(line.data(), line.size()))
            return failWith(SplitStep::WriteList, err,
                            formatMessage(_("cannot keep the parts' checksums for the list: %1"), errorText(err)));
        ++m_parts;
    }
    return true;
}

}  // namespace lattisaw
