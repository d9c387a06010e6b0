// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decoders of compressed input, one per format, behind one interface: the
// input reader hands them compressed bytes as it reads them and takes the
// decoded bytes straight into its own buffer. A file may hold several
// streams one after the other (gzip members, zstd frames, xz and bzip2
// streams), as the formats' own tools write and read them; zero bytes after
// the last are padding. Internal to the engine.

#include <cstddef>
#include <memory>
#include <string>

#include "split/request/compression.h"

namespace lattisaw {

class StreamDecoder {
public:
    enum class Status {
        More,     ///< it needs more input, or more room for output
        End,      ///< the input ended after a complete stream (and any padding)
        Damaged   ///< the data cannot be decoded (see reason)
    };

    virtual ~StreamDecoder() = default;

    /// Decodes what it can of in[0..inSize) into out[0..outSize) (outSize >
    /// 0), moving both pointers and sizes past what it used. inputEnds: no
    /// input follows what in holds. Throws std::bad_alloc when the library
    /// runs out of memory.
    Status decode(const unsigned char*& in, std::size_t& inSize, unsigned char*& out, std::size_t& outSize,
                  bool inputEnds);

    /// Why the data could not be decoded ("the data ends before the end of
    /// its gzip stream", "invalid block type", ...).
    const std::string& reason() const { return m_reason; }
    enum class Problem {
        Damaged,    ///< the data is not valid
        CutShort,   ///< it ends inside a stream
        Unreadable  ///< valid, maybe, but beyond what this reader takes (memory, options)
    };
    /// What kind of failure Damaged stands for.
    Problem problem() const { return m_problem; }

protected:
    enum class StreamStatus { More, StreamEnd, Damaged };

    explicit StreamDecoder(Compression format) : m_format(format) {}
    /// Decodes within one stream.
    virtual StreamStatus decodeStream(const unsigned char*& in, std::size_t& inSize, unsigned char*& out,
                                      std::size_t& outSize, bool inputEnds) = 0;
    /// Makes ready for another stream.
    virtual void restart() = 0;

    StreamStatus damaged(std::string reason, Problem problem = Problem::Damaged)
    {
        m_reason = std::move(reason);
        m_problem = problem;
        return StreamStatus::Damaged;
    }

private:
    Status afterStream(const unsigned char*& in, std::size_t& inSize, bool inputEnds, bool& restarted);

    Compression m_format;
    std::string m_reason;
    bool m_betweenStreams = false;  // a stream ended: another, padding or the end follows
    bool m_padding = false;         // zero bytes followed it
    Problem m_problem = Problem::Damaged;
};

/// The decoder of a format other than None.
std::unique_ptr<StreamDecoder> makeDecoder(Compression format);

}  // namespace lattisaw
