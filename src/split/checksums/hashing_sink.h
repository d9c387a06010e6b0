// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum list's observer of the parts: hashes each part as it is
// written. Internal to the engine.

#include <cstdint>
#include <memory>
#include <string>

#include "split/base/spill_buffer.h"
#include "split/checksums/sha256.h"
#include "split/output/part_sinks.h"

namespace lattisaw {

/// Hashes each part on its way into the inner sink, so that every byte is
/// hashed once, as it is written; each completed part adds its line to the
/// checksum list's part lines (see checksum_list.h).
class HashingSink : public PartSink {
public:
    explicit HashingSink(std::unique_ptr<PartSink> inner) : m_inner(std::move(inner)) {}

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool last) override;
    void abandon() override;

    /// The lines of the parts completed so far, in order.
    const SpillBuffer& lines() const { return m_lines; }
    /// The sink the parts went to.
    PartSink& inner() { return *m_inner; }
    std::uint64_t parts() const { return m_parts; }

private:
    bool innerFailed();

    std::unique_ptr<PartSink> m_inner;
    Sha256 m_digest;
    std::string m_name;  // the part's file name
    SpillBuffer m_lines;
    std::uint64_t m_parts = 0;
};

}  // namespace lattisaw
