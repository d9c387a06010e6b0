// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum list's observer of the parts: hashes each part as it is
// written. Internal to the engine.

#include <cstdint>
#include <memory>
#include <optional>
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
    /// folder: what the parts' paths begin with where their names hold
    /// folders below the list's (the output folder as paths begin with it),
    /// or nothing: the list names each part by its file name.
    explicit HashingSink(std::unique_ptr<PartSink> inner, std::optional<std::string> folder = std::nullopt)
        : m_inner(std::move(inner)), m_folder(std::move(folder))
    {
    }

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
    std::optional<std::string> m_folder;
    Sha256 m_digest;
    std::string m_name;  // the part's file name
    SpillBuffer m_lines;
    std::uint64_t m_parts = 0;
};

}  // namespace lattisaw
