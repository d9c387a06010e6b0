// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compressed parts: a sink that stands between the part writer and the sink
// that writes the files (or feeds a filter), and turns each part into one
// complete compressed file on the way. The writer and the rules see only the
// uncompressed bytes; the inner sink sees only the compressed ones, as they
// are written. Internal to the engine.

#include <cstddef>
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

private:
    /// Records the failure of the encoder, or of the inner sink.
    bool failed(const PartEncoder& encoder);

    std::unique_ptr<PartSink> m_inner;
    std::unique_ptr<PartEncoder> m_encoder;
    bool m_open = false;
};

}  // namespace lattisaw
