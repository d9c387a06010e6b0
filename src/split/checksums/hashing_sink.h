// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum list's observer of the parts: hashes each part as it is
// written. Internal to the engine.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "split/base/spill_buffer.h"
#include "split/checksums/sha256.h"
#include "split/output/part_sinks.h"

namespace lattisaw {

/// The SHA-256 of each of a run of parts, in order. In the background, the
/// bytes are copied into blocks of a few parts' ends and a thread of its own
/// hashes them (at most a few blocks wait for it, so the copy stays
/// bounded): the writing thread only copies. The thread starts once the run
/// has grown past setBackgroundHashingAfter's length.
class PartDigests {
public:
    explicit PartDigests(bool background);
    ~PartDigests();
    PartDigests(const PartDigests&) = delete;
    PartDigests& operator=(const PartDigests&) = delete;

    void add(const void* data, std::size_t size);
    /// Ends the part in hand: its digest comes from take, in order.
    void endPart();
    /// Forgets the part in hand.
    void dropPart();
    /// Takes the digest of the oldest part ended and not taken yet. False
    /// when there is none, or (without wait) when it is not ready yet.
    /// Rethrows what hashing threw.
    bool take(std::string& digest, bool wait);

private:
    struct Block {
        std::vector<unsigned char> bytes;
        // Where parts end in bytes, each with what becomes of it.
        std::vector<std::pair<std::size_t, bool>> ends;  // (offset, kept)
    };
    Block& filling();  // the block being filled, waiting for one if all are out
    void handOn();
    void work();

    bool m_background;
    std::uint64_t m_threadAfter;
    std::uint64_t m_handedOn = 0;  // bytes handed on so far
    Sha256 m_digest;               // the worker's once it runs
    std::unique_ptr<Block> m_filling;
    std::size_t m_partsInHand = 0;  // parts ended and not yet taken

    std::mutex m_mutex;
    std::condition_variable m_work;  // the worker waits for blocks
    std::condition_variable m_done;  // the caller waits for a block or a digest
    std::deque<std::unique_ptr<Block>> m_full;  // handed on, oldest first
    std::vector<std::unique_ptr<Block>> m_free;
    std::size_t m_blocks = 0;       // blocks made
    std::deque<std::string> m_ready;  // digests of the parts hashed, oldest first
    bool m_idle = false;   // the worker waits for blocks
    bool m_waiting = false;  // the caller waits
    bool m_quit = false;
    std::exception_ptr m_error;
    std::thread m_worker;  // last: it uses the members above
};

/// Hashes each part on its way into the inner sink, so that every byte is
/// hashed once, as it is written (in the background: on another thread,
/// see PartDigests); each completed part adds its line to the checksum
/// list's part lines (see checksum_list.h).
class HashingSink : public PartSink {
public:
    /// background: hash on a thread of its own (see PartDigests).
    /// folder: what the parts' paths begin with where their names hold
    /// folders below the list's (the output folder as paths begin with it),
    /// or nothing: the list names each part by its file name.
    HashingSink(std::unique_ptr<PartSink> inner, bool background,
                std::optional<std::string> folder = std::nullopt)
        : m_inner(std::move(inner)), m_digests(background), m_folder(std::move(folder))
    {
    }

    bool begin(const std::string& path, bool first) override;
    bool write(const void* data, std::size_t size) override;
    bool end(bool last) override;
    void abandon() override;

    /// Waits for every completed part's digest and adds its line. False
    /// (error() says why) when a line cannot be kept.
    bool settle();
    /// The lines of the parts completed so far, in order (all after settle).
    const SpillBuffer& lines() const { return m_lines; }
    /// The sink the parts went to.
    PartSink& inner() { return *m_inner; }
    /// The parts in lines().
    std::uint64_t parts() const { return m_parts; }

private:
    bool innerFailed();
    bool addLines(bool wait);

    std::unique_ptr<PartSink> m_inner;
    PartDigests m_digests;
    std::optional<std::string> m_folder;
    std::string m_name;               // the part's name in the list
    std::deque<std::string> m_names;  // the completed parts whose line is not added yet
    SpillBuffer m_lines;
    std::uint64_t m_parts = 0;
};

}  // namespace lattisaw
