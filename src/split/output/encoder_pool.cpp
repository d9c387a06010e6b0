// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/output/encoder_pool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <unistd.h>

#include "split/base/threads.h"

namespace lattisaw {

namespace {

/// What the pieces in flight may take together before there are fewer of
/// them than two per worker (never fewer than one per worker and one more).
constexpr std::uint64_t piecesBudget = std::uint64_t(256) << 20;

// Multiplies the page count by the page size; when sysconf fails for either value, it falls back
// to 1 << 32 bytes (4 GiB).
std::uint64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : std::uint64_t(1) << 32;
}

}  // namespace

unsigned encoderWorkers(const PieceFormat& format, unsigned threads)
{
    // No workers for one thread: handOn then compresses each piece on the caller's thread.
    if (threads <= 1)
        return 0;
    // Caps the workers so that their encoders take at most a quarter of the memory. For example, 8
    // GiB / 4 = 2 GiB, and 2 GiB over 512 MiB per compressor gives 4 workers even when 16 threads
    // were asked. The cap never goes below one worker.
    if (format.compressorBytes > 0)
        threads = unsigned(std::clamp<std::uint64_t>(physicalMemory() / 4 / format.compressorBytes, 1, threads));
    return threads;
}

EncoderPool::EncoderPool(Compression format, int level, unsigned threads, Emit emit, bool sameSchedule)
    : m_format(pieceFormat(format, level)), m_emit(std::move(emit)),
      m_workerCount(encoderWorkers(m_format, threads))
{
    // Each piece in flight holds its text and its compressed copy, so the budget is divided by
    // both.
    const std::uint64_t pieceBytes = m_format.pieceSize + m_format.bound(m_format.pieceSize);
    if (sameSchedule) {
        // A number that depends on the format alone: up to eight pieces
        // keep seven workers busy, within the budget.
        m_limit = std::size_t(std::clamp<std::uint64_t>(piecesBudget / pieceBytes, 2, 8));
        m_holdBack = m_limit;
    } else {
        // With no workers, the limit is 1 and the hold-back is 0, so each piece is emitted inside
        // handOn. With 4 workers the limit is clamped to between 5 and 8 pieces.
        m_limit = m_workerCount == 0
                      ? 1
                      : std::size_t(std::clamp<std::uint64_t>(piecesBudget / pieceBytes, m_workerCount + 1,
                                                              2 * std::uint64_t(m_workerCount)));
        m_holdBack = m_workerCount == 0 ? 0 : m_limit;
    }
    // Workers' compressors are made later, in startWorkers, so index k always names worker k's
    // compressor.
    if (m_workerCount == 0)
        m_compressors.push_back(m_format.make());
}

EncoderPool::~EncoderPool()
{
    {
        std::lock_guard lock(m_mutex);
        // m_quit is set under the mutex before the notify, so a worker between its check and its
        // wait still sees it. Workers return even with pieces left in m_todo.
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

std::uint64_t EncoderPool::bound(std::uint64_t text) const
{
    const std::uint64_t whole = text / m_format.pieceSize;
    const std::uint64_t rest = text % m_format.pieceSize;
    // For example, a 1 MiB piece size and 2.5 MiB of text give two full bounds plus bound(0.5
    // MiB). No text still costs bound(0), because an empty piece is a complete file.
    return whole * m_format.bound(m_format.pieceSize) + (rest > 0 || whole == 0 ? m_format.bound(rest) : 0);
}

EncoderPool::Piece* EncoderPool::take()
{
    if (m_free.empty()) {
        m_pieces.push_back(std::make_unique<Piece>());
        m_free.push_back(m_pieces.back().get());
    }
    Piece* piece = m_free.back();
    m_free.pop_back();
    return piece;
}

void EncoderPool::recycle(Piece* piece)
{
    // The piece's text stays counted in m_pendingText until it is emitted or discarded.
    m_pendingText -= piece->text.size();
    piece->text.clear();
    piece->done = false;
    piece->ok = true;
    piece->reason.clear();
    piece->error = nullptr;
    m_free.push_back(piece);
}

void EncoderPool::compress(PieceCompressor& compressor, Piece& piece)
{
    try {
        piece.ok = compressor.compress(piece.text.data(), piece.text.size(), piece.packed, piece.reason);
    } catch (...) {
        // An exception is kept in the piece and rethrown on the caller's thread by emitOldest, so
        // it never escapes a worker's thread.
        piece.error = std::current_exception();
        piece.ok = false;
    }
}

bool EncoderPool::add(std::uint64_t tag, const void* data, std::size_t size)
{
    // A piece never mixes tags: another tag's partly filled piece is handed on first.
    if (m_filling && m_filling->tag != tag && !handOn())
        return false;
    auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (!m_filling) {
            m_filling = take();
            m_filling->tag = tag;
            m_filling->text.reserve(m_format.pieceSize);
        }
        std::vector<unsigned char>& text = m_filling->text;
        const std::size_t n = std::min(size, m_format.pieceSize - text.size());
        text.insert(text.end(), p, p + n);
        m_pendingText += n;
        p += n;
        size -= n;
        // A piece is handed on as soon as it is full, even at the end of the data, so the next add
        // begins a new piece.
        if (text.size() == m_format.pieceSize && !handOn())
            return false;
    }
    return true;
}

bool EncoderPool::endPiece(std::uint64_t tag, bool evenEmpty)
{
    if (!m_filling) {
        if (!evenEmpty)
            return true;
        m_filling = take();
        m_filling->tag = tag;
    }
    return handOn();
}

bool EncoderPool::handOn()
{
    Piece* piece = std::exchange(m_filling, nullptr);
    m_order.push_back(piece);
    if (m_workerCount == 0) {
        compress(*m_compressors.front(), *piece);
        piece->done = true;
    } else {
        if (m_workers.empty())
            startWorkers();
        {
            std::lock_guard lock(m_mutex);
            m_todo.push_back(piece);
        }
        m_wake.notify_one();
    }
    // The caller's own piece is emitted at once (unless the schedule is the
    // same for every number of threads); the workers' once more than the limit wait.
    while (m_order.size() > m_holdBack)
        if (!emitOldest())
            return false;
    return true;
}

bool EncoderPool::emitOldest()
{
    Piece* piece = m_order.front();
    if (m_workerCount > 0) {
        std::unique_lock lock(m_mutex);
        // Waits under the mutex for the flag that work sets under the same mutex.
        m_done.wait(lock, [&] { return piece->done; });
    }
    m_order.pop_front();
    struct Recycle {
        EncoderPool* pool;
        Piece* piece;
        ~Recycle() { pool->recycle(piece); }
    } recycleAfter{this, piece};
    if (piece->error)
        std::rethrow_exception(piece->error);
    if (!piece->ok) {
        m_reason = piece->reason;
        m_failedTag = piece->tag;
        return false;
    }
    // Cleared so that a false from the emitter leaves reason() empty.
    m_reason.clear();
    return m_emit(piece->tag, piece->packed.data(), piece->packed.size());
}

bool EncoderPool::drain()
{
    if (m_filling && !handOn())
        return false;
    while (!m_order.empty())
        if (!emitOldest())
            return false;
    return true;
}

void EncoderPool::discard()
{
    if (m_filling)
        recycle(std::exchange(m_filling, nullptr));
    std::unique_lock lock(m_mutex);
    while (!m_order.empty()) {
        Piece* piece = m_order.front();
        // One not yet taken by a worker is taken back; one being compressed is waited for.
        if (auto it = std::find(m_todo.begin(), m_todo.end(), piece); it != m_todo.end())
            m_todo.erase(it);
        else if (m_workerCount > 0)
            m_done.wait(lock, [&] { return piece->done; });
        m_order.pop_front();
        recycle(piece);
    }
}

void EncoderPool::startWorkers()
{
    // All compressors are made before any thread starts, so the vector is not reallocated under a
    // running worker.
    for (unsigned k = 0; k < m_workerCount; ++k)
        m_compressors.push_back(m_format.make());
    SignalsBlocked quiet;
    for (unsigned k = 0; k < m_workerCount; ++k)
        m_workers.emplace_back([this, k] { work(*m_compressors[k]); });
}

void EncoderPool::work(PieceCompressor& compressor)
{
    for (;;) {
        Piece* piece = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || !m_todo.empty(); });
            if (m_quit)
                return;
            piece = m_todo.front();
            m_todo.pop_front();
        }
        compress(compressor, *piece);
        {
            std::lock_guard lock(m_mutex);
            // Set under the mutex, so the caller's wait predicate cannot miss the change.
            piece->done = true;
        }
        m_done.notify_all();
    }
}

}  // namespace lattisaw
