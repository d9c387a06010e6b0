// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The part writer of a file per key. The rule names a key for each unit
// (line or record) and hands over its bytes; each key's file begins with
// the input's mark and the header the first time it is written, keeps its
// units in order, and is put in place with the others when the input ends.
//
// Bounded whatever the number of keys: bytes wait in a pool of small blocks
// (each key a chain of them) that is written out when it fills, and a key
// that gathers much is written out at once, so the busiest keys are written
// in large pieces. At most as many files are open as the process may open:
// the least recently written is closed and later opened again through its
// temporary name, where its mark and header already are. A dry run only
// counts. Internal to the engine.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "split/scan/csv_scan.h"
#include "split/scan/line_scan.h"
#include "split/output/part_sinks.h"
#include "split/base/spill_buffer.h"
#include "split/request/split_request.h"
#include "split/text/text_format.h"

namespace lattisaw {

class EncoderPool;

class KeyFiles {
public:
    /// sink: where the files go (null for a dry run). what: how messages
    /// name the key ("field 3").
    KeyFiles(const SplitRequest& request, TextFormat format, FileSink* sink, std::string what);
    ~KeyFiles();
    KeyFiles(const KeyFiles&) = delete;
    KeyFiles& operator=(const KeyFiles&) = delete;

    /// Lines written at the top of every file after the mark (may be empty).
    void setHeader(const SpillBuffer* header);

    /// The file of key, made at the key's first use (with buckets: the
    /// key's bucket); unit: where the key stands (from 1), for messages.
    /// False when the input fails: a key beyond the most files, or one
    /// whose file name would be too long.
    bool find(std::string_view key, std::uint64_t unit, std::uint32_t& file);
    /// With caps on a key's files: a unit of `bytes` bytes goes to `file`,
    /// or to the key's next file (made now, `file` changed) when it would
    /// pass a cap there. False when the input fails (more files than allowed).
    bool admit(std::uint32_t& file, std::uint64_t bytes, std::uint64_t unit);
    /// True when admit must be asked before each unit.
    bool capped() const { return m_maxLines > 0 || m_maxBytes > 0; }
    /// After the header (if any), before the first unit: makes the files
    /// dealt a number each (round robin, buckets), in order, so that the
    /// file of number start + i is file i. False when the input fails.
    bool begin();
    /// What is written from now on goes to this file.
    void select(std::uint32_t file) { m_current = file; }
    std::uint32_t selected() const { return m_current; }
    static constexpr std::uint32_t none = UINT32_MAX;
    /// Appends bytes to the selected file.
    bool write(const void* data, std::size_t size)
    {
        // Most writes are a line of one-byte text that fits in its key's last block.
        if (!m_plainAppend || size == 0)
            return append(data, size);
        File& f = m_files[m_current];
        if (f.last != none && size <= blockSize - f.lastFill) {
            auto* p = static_cast<const unsigned char*>(data);
            std::memcpy(block(f.last) + f.lastFill, p, size);
            f.lastFill += std::uint32_t(size);
            f.waiting += size;
            f.bytes += size;
            f.endsWithLF = p[size - 1] == '\n';
            return f.waiting < m_writeAt || writeOut(m_current);
        }
        return append(data, size);
    }

    /// True when rows may be handed over in batches (appendRows): files are
    /// written, of one-byte text, without caps.
    bool takesRows() const { return m_plainAppend && !capped(); }
    /// Appends each row (ending with its LF) to the file of its key, in
    /// order, as find, select and write would, and selects the last row's
    /// file. base: where the rows begin, `readable` bytes from it may be
    /// read; unit: the number of the first row, for messages. False when
    /// the input fails.
    bool appendRows(const unsigned char* base, std::size_t readable, const FieldRow* rows, std::size_t count,
                    std::uint64_t unit);
    /// Rows looked up together.
    static constexpr std::size_t rowBatch = 64;

    /// Writes out what waits and puts every file in place (at the end of the input).
    bool finish();
    /// Puts the files in place as they are (after a stop): each holds the
    /// units read before it.
    void stop();
    /// A stop's wait for the end of the line in hand (see PartWriter); the
    /// files of keys have nothing that waits for a stop.
    void holdStop(bool) {}
    /// Removes every file not put in place (after a failure).
    void abandon();

    /// Fails the input; says that none of its files is kept.
    bool failInput(SplitStep step, const std::string& reason);
    /// Fails the input after putting every file in place as a stop does (the
    /// input ends early, damaged): each holds the units read before.
    bool failKeepingParts(SplitStep step, const std::string& reason);

    bool failed() const { return m_failure.has_value(); }
    bool stopped() const { return m_stopped; }
    std::optional<SplitFailure> takeFailure() { return std::move(m_failure); }
    /// The files so far (keys met).
    std::uint64_t partsWritten() const { return m_files.size(); }
    /// Calls f(name, path) for each file put in place, in the order of the
    /// keys (of the numbers with round robin and buckets); name: the path
    /// below the output folder.
    template <class F>
    void forEachPlaced(F f) const
    {
        for (const File& file : m_files)
            if (file.placed)
                f(file.name, pathOf(file));
    }
    /// Fills the result's figures.
    void report(SplitResult& result) const;

private:
    /// One key's file.
    // What every line of a key touches comes first, within one cache line
    // when the key is short: lines of many keys come in no order.
    struct alignas(64) File {
        std::string key;
        std::uint64_t bytes = 0;     // everything in it, mark, header and waiting bytes included
        std::uint64_t waiting = 0;   // bytes in the chain
        std::uint32_t first = none;  // the chain of blocks waiting to be written
        std::uint32_t last = none;
        std::uint32_t lastFill = 0;  // bytes in the last block
        bool endsWithLF = false;
        bool created = false;        // its temporary file exists
        bool placed = false;         // it is in place
        bool queued = false;         // compressed: its first piece is handed to the encoders
        std::uint64_t lines = 0;     // LF units (dry run)
        std::string name;            // its name below the output folder
        std::uint64_t unit = 0;      // where the key first stood
        std::uint64_t number = 0;    // its number, where files are numbered (0: none)
        std::uint64_t units = 0;     // units in it (with caps)
        std::uint64_t admitted = 0;  // and their bytes, mark and header included
        UniqueFd fd;
        std::uint32_t newer = none;  // among the open files, by last write
        std::uint32_t older = none;
    };

    std::uint32_t lookUp(std::string_view key, std::uint64_t word) const;
    /// Adds a file (the key's mark, header and figures at its start); false
    /// when its name cannot be used.
    bool addFile(std::string_view key, std::uint64_t number, std::uint64_t unit);
    /// The mark at the top of file `index`: none, with --bom first, but in the first.
    std::string_view markOf(std::size_t index) const;
    void insert(std::uint32_t file, std::uint64_t word);
    std::uint32_t takeBlock();
    unsigned char* block(std::uint32_t b) const
    {
        return m_slabs[b / blocksPerSlab].get() + (b % blocksPerSlab) * blockSize;
    }
    bool append(const void* data, std::size_t size);

    /// Writes out the chain of file (opening it first).
    bool writeOut(std::uint32_t file);
    /// Writes out every chain of at least `least` bytes: the open files' first.
    bool writeOutFrom(std::uint64_t least);
    bool writeOutAll() { return writeOutFrom(1); }
    /// Frees blocks of the full pool.
    bool makeRoom();
    /// Opens the file (creating it, with its mark and header, the first
    /// time), closing the least recently written one if the bound asks.
    bool openFile(std::uint32_t file);
    bool create(File& f);
    /// Appends the pieces to the file (not compressed).
    bool put(File& f, std::vector<struct iovec>& pieces);
    /// Compressed: hands the file's mark and header to the encoders, as the
    /// start of its first piece.
    bool queueHead(std::uint32_t file);
    /// Compressed: appends a compressed piece to its file (opening it first).
    bool emit(std::uint32_t file, const unsigned char* data, std::size_t size);
    /// Records why the encoders failed, unless the failure is recorded.
    bool failPool();
    bool closeFile(std::uint32_t file);
    void unlinkOpen(std::uint32_t file);
    void linkNewest(std::uint32_t file);
    /// Writes out and closes everything, then puts every file in place.
    bool place();
    /// Puts the files in place (or counts them, in a dry run) and reports each.
    bool complete();

    std::string pathOf(const File& f) const;
    /// "line 12" or "record 12": where a key stands, for messages.
    std::string at(std::uint64_t unit) const;
    bool failFile(SplitStep step, const File& f, const std::string& reason);
    bool failSink(const File& f);

    const SplitRequest& m_request;
    FileSink* m_sink;
    std::string m_what;
    std::string_view m_mark;
    std::uint64_t m_maxLines = 0;  // the caps of a key's files (0: none)
    std::uint64_t m_maxBytes = 0;
    std::uint64_t m_dealt = 0;     // files dealt a number each (round robin, buckets), or 0
    LineCounter m_lines;
    const SpillBuffer* m_header = nullptr;  // the header, when it is too large to copy
    std::string m_headerBytes;               // else the header itself
    std::uint64_t m_headerSize = 0;
    std::uint64_t m_headerLines = 0;
    bool m_headerEndsWithLF = false;

    /// Bytes a block of the pool holds: small, so that many keys with a few
    /// lines each waste little; a chain of them is written with one writev.
    static constexpr std::size_t blockSize = 1024;
    /// The pool grows by slabs of 2 MiB, each on one huge page where the
    /// system gives them: the pool's blocks are written in no order, and
    /// small pages would make nearly every line a miss of the address cache.
    static constexpr std::size_t slabBytes = 2 * 1024 * 1024;
    static constexpr std::size_t blocksPerSlab = slabBytes / blockSize;

    std::vector<File> m_files;  // in the order the keys came
    struct Slot {
        std::uint64_t word = 0;  // the key's word (keyWord)
        std::uint32_t size = 0;  // and its size
        std::uint32_t file = none;
    };
    std::vector<Slot> m_slots;  // open addressing; 2^m_slotBits long
    unsigned m_slotBits = 6;
    std::uint32_t m_current = none;
    bool m_plainAppend = false;  // files written (not a dry run) of one-byte text

    // The pool of waiting bytes.
    struct FreeSlab {
        void operator()(unsigned char* slab) const;
    };
    std::vector<std::unique_ptr<unsigned char[], FreeSlab>> m_slabs;
    std::vector<std::uint32_t> m_nextBlock;  // the next block of a chain
    std::vector<std::uint32_t> m_freeBlocks;
    std::uint32_t m_blocks = 0;     // blocks made so far
    std::uint32_t m_blockLimit = 0;
    std::uint64_t m_writeAt = 0;    // a chain this long is written out at once
    std::vector<struct iovec> m_iov;

    // Compressed files: the encoders (null when not compressed).
    std::unique_ptr<EncoderPool> m_pool;

    // The open files: a list from the most to the least recently written.
    std::uint32_t m_newest = none;
    std::uint32_t m_oldest = none;
    std::size_t m_open = 0;
    std::size_t m_openLimit = 0;

    std::uint64_t m_created = 0;
    std::uint64_t m_placed = 0;
    std::uint64_t m_bytesPlaced = 0;
    bool m_stopped = false;
    std::optional<SplitFailure> m_failure;
};

}  // namespace lattisaw
