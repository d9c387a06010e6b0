// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compressed parts: a sink that stands between the part writer and the sink
// that writes the files (or feeds a filter), and turns each part into one
// complete compressed file on the way: a run of pieces, each a complete
// member (gzip), frame (zstd) or stream (xz), compressed by an EncoderPool.
// The writer and the rules see only the uncompressed bytes; the inner sink
// sees only the compressed ones, as they are written. Internal to the engine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "split/output/encoder_pool.h"
#include "split/output/part_sinks.h"
#include "split/request/compression.h"

namespace lattisaw {

/// Each part compressed on its way into the inner sink. The inner sink's
/// failures are passed on as they are.
///
/// A rule that counts compressed bytes (a part of at most SIZE bytes on
/// disk) asks, before it hands over the next unit of n bytes:
///
///     written() + bound(pending() + n) <= SIZE
///
/// which holds the part's size whatever the compression gives. written()
/// lags behind while pieces are being compressed; when the bound says no,
/// settle() makes it exact (pending() is then 0) and the rule decides again
/// on the part's true size. settle() ends a piece, so it changes the bytes
/// written: call it only where the text decides (a unit that may not fit),
/// never by time or by the threads, so that the parts stay the same
/// whatever the number of threads. At most inFlightBytes() of text wait in
/// the pool (see EncoderPool for the memory).
class CompressingSink : public PartSink {
public:
    /// threads: see SplitRequest::threads.
    CompressingSink(std::unique_ptr<PartSink> inner, Compression format, int level, unsigned threads);

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool last) override;
    void abandon() override;

    /// Compressed bytes of the part in hand written to the inner sink.
    std::uint64_t written() const { return m_written; }
    /// Text bytes of the part in hand taken and not yet among written().
    std::uint64_t pending() const { return m_pool.pendingText(); }
    /// The most compressed bytes `text` bytes taken after written() become.
    std::uint64_t bound(std::uint64_t text) const { return m_pool.bound(text); }
    /// The most text bytes that wait in the pool at once.
    std::uint64_t inFlightBytes() const { return std::uint64_t(m_pool.inFlightLimit() + 1) * m_pool.pieceSize(); }
    /// Compresses and writes every byte taken for the part in hand (ending
    /// the piece in hand), waiting for the workers.
    bool settle();

private:
    /// Records the failure of the pool, or of the inner sink.
    bool failed();

    std::unique_ptr<PartSink> m_inner;
    EncoderPool m_pool;
    std::uint64_t m_written = 0;
    bool m_open = false;
};

}  // namespace lattisaw
