// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compression on every core. Text handed in is cut into pieces, and each
// piece is compressed on its own into a complete compressed file of its
// format (a gzip member, a zstd frame, an xz stream; the formats' tools read
// such files one after another as one) by a pool of worker threads. The
// compressed pieces come back in the order the pieces were handed in, on
// the thread that hands them in. Where a piece ends depends only on the
// text and on the caller's calls, never on the workers, so the bytes are
// the same whatever the number of threads (see bench/README.md for the
// libraries, levels and piece sizes). Internal to the engine.
//
// Memory: at most inFlightLimit() pieces are handed on and not yet given
// back, and one more is being filled; each holds up to pieceSize() bytes of
// text and up to bound(pieceSize()) compressed bytes. The workers' own
// state comes on top: small for gzip and zstd, the level's encoder for xz
// (94 MiB at -6; the workers are fewer where that would take more than a
// quarter of the memory).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "split/request/compression.h"

namespace lattisaw {

/// Compresses a whole piece of text at once into one complete compressed
/// file of its format. Each worker has its own.
class PieceCompressor {
public:
    virtual ~PieceCompressor() = default;
    /// Compresses text[0..size) into out, sized to what was written. False
    /// with reason set when the library fails. Throws std::bad_alloc.
    virtual bool compress(const unsigned char* text, std::size_t size, std::vector<unsigned char>& out,
                          std::string& reason) = 0;
};

/// How a format and level is compressed in pieces.
struct PieceFormat {
    std::size_t pieceSize = 0;  ///< the most text bytes a piece holds
    /// The most compressed bytes a piece of `text` bytes may become.
    std::function<std::size_t(std::size_t text)> bound;
    /// Makes one worker's compressor.
    std::function<std::unique_ptr<PieceCompressor>()> make;
    /// The memory one compressor takes (for the bound on workers), about.
    std::uint64_t compressorBytes = 0;
};

/// The pieces of a format (gzip, zstd, xz) at a level (0: its default).
/// Throws std::bad_alloc when a library cannot be set up.
PieceFormat pieceFormat(Compression format, int level);

/// Pieces of this many text bytes instead of each format's own (0: the
/// format's own). Tests set small ones, so that a small part has many.
void setPieceSize(std::size_t bytes);

/// The workers a pool of format and level gets for `threads` threads: none
/// for one thread (the caller compresses each piece as it is handed on),
/// else as many as threads, fewer where their encoders would take more than
/// a quarter of the memory.
unsigned encoderWorkers(const PieceFormat& format, unsigned threads);

class EncoderPool {
public:
    /// Takes each compressed piece, in the order the pieces were handed in,
    /// on the caller's thread. tag: the caller's, given with its text (a
    /// file per key: which file). False stops: the call that emitted then
    /// returns false (and reason() is empty).
    using Emit = std::function<bool(std::uint64_t tag, const unsigned char* data, std::size_t size)>;

    /// threads: how many the caller may use (see encoderWorkers).
    /// sameSchedule: pieces are emitted at the same points whatever the
    /// threads (the same number of pieces held back, one thread or many),
    /// for a caller that decides on the bytes emitted so far; otherwise one
    /// thread emits each piece at once and many hold more pieces back.
    EncoderPool(Compression format, int level, unsigned threads, Emit emit, bool sameSchedule = false);
    ~EncoderPool();
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    std::size_t pieceSize() const { return m_format.pieceSize; }
    /// The most compressed bytes `text` bytes become when handed in as one
    /// run of pieces (each piece's header and trailer included).
    std::uint64_t bound(std::uint64_t text) const;
    /// Pieces handed on and not yet emitted, at most.
    std::size_t inFlightLimit() const { return m_limit; }
    unsigned workers() const { return m_workerCount; }

    /// Appends text to the piece of tag being filled (one is begun if none
    /// is, and a piece of another tag is handed on first); a full piece is
    /// handed on. May emit older pieces (to stay within the limit).
    bool add(std::uint64_t tag, const void* data, std::size_t size);
    /// Hands on the piece being filled. With none, an empty piece of tag is
    /// handed on when evenEmpty (a compressed file holds at least one).
    bool endPiece(std::uint64_t tag, bool evenEmpty);
    /// Ends the piece being filled, waits for every piece handed on and
    /// emits them all: then pendingText() is 0.
    bool drain();
    /// Drops the piece being filled and every piece not yet emitted (after
    /// a failure); nothing is emitted.
    void discard();

    /// Text bytes handed in (the piece being filled included) whose
    /// compressed bytes are not emitted yet.
    std::uint64_t pendingText() const { return m_pendingText; }
    /// Why the last call failed when the library did (empty when the
    /// emitter did).
    const std::string& reason() const { return m_reason; }
    /// The tag of the piece the library failed on.
    std::uint64_t failedTag() const { return m_failedTag; }

private:
    struct Piece {
        std::uint64_t tag = 0;
        std::vector<unsigned char> text, packed;
        bool done = false;  // compressed (under the mutex while workers run)
        bool ok = true;
        std::string reason;
        std::exception_ptr error;
    };

    Piece* take();
    void recycle(Piece* piece);
    void compress(PieceCompressor& compressor, Piece& piece);
    bool handOn();
    bool emitOldest();
    void startWorkers();
    void work(PieceCompressor& compressor);

    PieceFormat m_format;
    Emit m_emit;
    unsigned m_workerCount;
    std::size_t m_limit;
    std::size_t m_holdBack;  // pieces handed on that wait before the oldest is emitted
    std::vector<std::unique_ptr<PieceCompressor>> m_compressors;  // one per worker, or the caller's
    std::vector<std::unique_ptr<Piece>> m_pieces;                 // every piece made
    std::vector<Piece*> m_free;
    Piece* m_filling = nullptr;
    std::deque<Piece*> m_order;  // handed on, oldest first
    std::uint64_t m_pendingText = 0;
    std::string m_reason;
    std::uint64_t m_failedTag = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;  // workers wait for pieces
    std::condition_variable m_done;  // the caller waits for a piece
    std::deque<Piece*> m_todo;       // handed on, not yet taken by a worker
    bool m_quit = false;
    std::vector<std::thread> m_workers;  // last: they use the members above
};

}  // namespace lattisaw
