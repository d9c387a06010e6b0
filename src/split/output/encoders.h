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
/// A rule that counts compressed bytes (-C with --compressed-size) asks
/// room(SIZE) before it hands over the next unit: what surely fits, from
/// the bytes written and a bound on what the text still pending becomes.
/// The bytes written lag behind while pieces are being compressed; when
/// the room is too small, settle() makes them exact and the rule decides
/// again on the part's true size. settle() ends a piece, so it changes the
/// bytes written: it is called only where the text decides (a unit that may
/// not fit), never by time or by the threads, so that the parts stay the
/// same whatever the number of threads. See EncoderPool for the memory.
class CompressingSink : public PartSink {
public:
    /// threads: see SplitRequest::threads.
    /// measured: a rule asks room() (see above), so the pieces are emitted
    /// at the same points whatever the threads.
    CompressingSink(std::unique_ptr<PartSink> inner, Compression format, int level, unsigned threads,
                    bool measured = false);

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool last) override;
    void abandon() override;

    /// The uncompressed bytes that surely fit into the part in hand before
    /// its compressed file would hold more than limit bytes.
    std::uint64_t room(std::uint64_t limit) const;
    /// Compresses and writes what the part in hand has pending, waiting for
    /// the workers; false when nothing was pending, or on a failure
    /// (failedNow, and error() says why).
    bool settle(bool& failedNow);
    /// The compressed bytes of the part in hand written so far.
    std::uint64_t compressedBytes() const { return m_written; }
    /// The compressed file of the part last completed.
    std::uint64_t lastPartBytes() const { return m_lastPart; }

private:
    /// Records the failure of the pool, or of the inner sink.
    bool failed();

    std::unique_ptr<PartSink> m_inner;
    EncoderPool m_pool;
    std::uint64_t m_written = 0;   // the part in hand's compressed bytes written
    std::uint64_t m_lastPart = 0;
    bool m_open = false;
};

}  // namespace lattisaw
