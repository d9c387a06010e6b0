// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compressed parts: a sink that stands between the part writer and the sink
// that writes the files (or feeds a filter), and turns each part into one
// complete compressed file on the way. The writer and the rules see only the
// uncompressed bytes; the inner sink sees only the compressed ones, as they
// are written. Internal to the engine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "split/request/compression.h"
#include "split/output/part_sinks.h"

namespace lattisaw {

/// Compresses the bytes of one part after another into a sink, each part
/// one complete compressed file. Its failures are the sink's (see
/// PartSink::error) or its own (reason).
class PartEncoder {
public:
    virtual ~PartEncoder() = default;

    /// Starts a part's compressed file.
    virtual bool begin() = 0;
    virtual bool write(const void* data, std::size_t size) = 0;
    /// Completes the compressed file: all of it reaches the sink.
    virtual bool finish() = 0;
    /// Drops what is pending (the part is given up).
    virtual void discard() {}

    // Measuring a part after compression (-C with --compressed-size): the
    // part writer asks, before it takes a unit, whether the part's file
    // would stay within its size, and so must know in time what the file
    // holds and a bound on what it will add. An encoder that works on
    // threads counts what they are working on as pending until it is
    // compressed; memory stays bounded because it never takes more than a
    // few pieces ahead of what it has written.

    /// The part's compressed file so far: `compressed` bytes are known
    /// (written to the sink, or compressed and waiting their turn), and
    /// `pending` uncompressed bytes were taken but are not compressed yet.
    struct Fill {
        std::uint64_t compressed = 0;
        std::uint64_t pending = 0;
    };
    virtual Fill fill() const = 0;
    /// The most that `bytes` uncompressed bytes (the pending ones among
    /// them) can add to the file once compressed, whatever they hold, the
    /// file's end included.
    virtual std::uint64_t bound(std::uint64_t bytes) const = 0;
    /// Compresses what is pending now, so that fill().pending is 0: a
    /// member, block or chunk ends here, which costs a little of the ratio.
    virtual bool flush() = 0;

    /// Why a call failed when the sink did not: empty when it did.
    const std::string& reason() const { return m_reason; }

protected:
    explicit PartEncoder(PartSink& out) : m_out(out) {}
    bool fail(std::string reason)
    {
        m_reason = std::move(reason);
        return false;
    }
    PartSink& m_out;
    std::string m_reason;
};

/// The encoder of a format parts can be written in, writing into out.
/// level 0 takes the format's default. Throws std::bad_alloc when the
/// library cannot be set up.
std::unique_ptr<PartEncoder> makeEncoder(Compression format, int level, PartSink& out);

/// Each part compressed on its way into the inner sink. The inner sink's
/// failures are passed on as they are.
class CompressingSink : public PartSink {
public:
    CompressingSink(std::unique_ptr<PartSink> inner, Compression format, int level);

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool last) override;
    void abandon() override;

    /// The uncompressed bytes that surely fit into the part in hand before
    /// its compressed file would hold more than limit bytes.
    std::uint64_t room(std::uint64_t limit) const;
    /// Compresses what the part in hand has pending (see PartEncoder::flush);
    /// false when nothing was pending, or on a failure (error() says).
    bool settle(bool& failedNow);
    /// The compressed bytes of the part in hand so far (known ones).
    std::uint64_t compressedBytes() const { return m_encoder->fill().compressed; }
    /// The compressed file of the part last completed.
    std::uint64_t lastPartBytes() const { return m_lastPart; }

private:
    /// Records the failure of the encoder, or of the inner sink.
    bool failed(const PartEncoder& encoder);

    std::unique_ptr<PartSink> m_inner;
    std::unique_ptr<PartEncoder> m_encoder;
    bool m_open = false;
    std::uint64_t m_lastPart = 0;
};

}  // namespace lattisaw
