// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/output/key_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include "split/base/threads.h"
#include "split/output/encoder_pool.h"
#include "split/base/i18n.h"
#include "split/base/paths.h"

namespace lattisaw {

namespace {

/// What the pool holds at most by default.
constexpr std::size_t defaultPoolBytes = 32 * 1024 * 1024;
/// What one key gathers before it is written out: little enough that with
/// a few keys the pool's blocks in use stay in the processor's caches (at
/// 256 KiB a hundred keys took a third more user time), more when the files
/// are compressed, where each piece written out is compressed on its own.
constexpr std::uint64_t largestChain = 64 * 1024;
constexpr std::uint64_t largestCompressedChain = 256 * 1024;

/// A word that tells keys of one size apart: a short key's bytes packed
/// (the first and last four overlap below eight bytes, which the size makes
/// unambiguous), a longer key's hash. Short keys are then compared without
/// looking at their files.
[[gnu::always_inline]] inline std::uint64_t keyWord(std::string_view key)
{
    const char* p = key.data();
    std::size_t n = key.size();
    if (n >= 4 && n <= 8) {
        // Whole words: bytes put together one by one would stall the loads that follow.
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return std::uint64_t(b) << 32 | a;
    }
    if (n < 4) {
        const auto byte = [p](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
        return n == 0 ? 0 : byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    if (n > 0) {
        std::uint64_t v;
        std::memcpy(&v, p + n - 8, 8);  // the last eight bytes, some hashed before
        h = (h ^ v) * 0x94D049BB133111EBULL;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

/// Where a key's search begins in a table of 2^bits slots.
std::size_t slotOf(std::uint64_t word, std::size_t size, unsigned bits)
{
    return std::size_t(((word ^ size << 59) * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

/// Descriptors the process has open now.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds))
            count += entry->d_name[0] != '.';
        ::closedir(fds);
        return count;
    }
    return 64;  // no /proc: a guess on the safe side
}

/// How many key files may be open at once: what the limit on descriptors
/// leaves beside those open now, with room for the few the run opens later
/// (a spill file, a lock) and for other threads of the process.
std::size_t openFileLimit(std::size_t asked)
{
    constexpr std::size_t spare = 16;
    rlimit limit{};
    std::size_t allowed = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        allowed = limit.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : std::size_t(limit.rlim_cur);
    const std::size_t used = openDescriptors() + spare;
    std::size_t files = allowed > used + 1 ? allowed - used : 1;
    if (asked > 0)
        files = std::min(files, asked);
    return files;
}

unsigned char* newSlab(std::size_t bytes)
{
    void* slab = std::aligned_alloc(bytes, bytes);
    if (!slab)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(slab, bytes, MADV_HUGEPAGE);  // a hint: small pages work too
#endif
    return static_cast<unsigned char*>(slab);
}

std::string quoted(std::string_view key)
{
    constexpr std::size_t shown = 60;
    std::string text = escapeForDisplay(key.substr(0, shown));
    return "'" + text + (key.size() > shown ? "...'" : "'");
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

KeyFiles::KeyFiles(const SplitRequest& request, TextFormat format, FileSink* sink, std::string what)
    : m_request(request), m_sink(sink), m_what(std::move(what)),
      m_mark(markBytes(format)), m_lines(format)
{
    const std::size_t pool = request.keyBufferBytes ? request.keyBufferBytes : defaultPoolBytes;
    m_blockLimit = std::uint32_t(std::max<std::size_t>(pool / blockSize, 1));
    m_slots.resize(std::size_t(1) << m_slotBits);
    if (m_sink)
        m_openLimit = openFileLimit(request.keyOpenFiles);
    m_plainAppend = m_sink && unitSize(format) == 1;
    // Compressed, each piece written out is a complete member (gzip), frame
    // (zstd) or stream (xz) of its file, one after another as the formats
    // allow: one pool of encoders serves every file, whatever the number of
    // keys, and the pieces reach their files in the order they were written out.
    if (m_sink && canCompressParts(request.naming.compression))
        m_pool = std::make_unique<EncoderPool>(
            request.naming.compression, request.compressionLevel, threadsFor(request.threads),
            [this](std::uint64_t file, const unsigned char* data, std::size_t size) {
                return emit(std::uint32_t(file), data, size);
            });
    m_writeAt = std::min<std::uint64_t>(m_pool ? largestCompressedChain : largestChain,
                                        std::max<std::uint64_t>(pool / 8, blockSize));
    const Rule& rule = request.rule;
    if (numbersKeyFiles(rule)) {
        m_maxLines = rule.maxLines;
        m_maxBytes = rule.maxBytes;
    }
    m_dealt = rule.kind == SplitRule::RoundRobin ? rule.count : rule.buckets;
}

KeyFiles::~KeyFiles() { abandon(); }

void KeyFiles::FreeSlab::operator()(unsigned char* slab) const { std::free(slab); }

void KeyFiles::setHeader(const SpillBuffer* header)
{
    m_header = header;
    m_headerSize = header ? header->size() : 0;
    if (!header)
        return;
    // Held in memory, it is copied once for every file's first write.
    if (m_headerSize <= SpillBuffer::defaultMemoryLimit) {
        m_headerBytes.resize(std::size_t(m_headerSize));
        if (header->readAt(0, m_headerBytes.data(), m_headerBytes.size()) == 0)
            m_header = nullptr;
        else
            m_headerBytes.clear();
    }
    // Its lines, for a dry run's figures of every file.
    header->forEach([&](const void* data, std::size_t size) {
        m_lines.count(data, size, true, m_headerLines, m_headerEndsWithLF);
        return true;
    });
}

std::string KeyFiles::pathOf(const File& f) const
{
    return joinFolder(m_request.outputFolder, f.name, m_request.separator);
}

std::string_view KeyFiles::markOf(std::size_t index) const
{
    switch (m_request.markPlace) {
    case MarkPlace::Every: return m_mark;
    case MarkPlace::First: return index == 0 ? m_mark : std::string_view();
    case MarkPlace::None: break;
    }
    return {};
}

std::string KeyFiles::at(std::uint64_t unit) const
{
    return formatMessage(m_request.rule.csv ? _("record %1") : _("line %1"), unit);
}

// ---------------------------------------------------------------------------
// The keys

[[gnu::always_inline]] inline std::uint32_t KeyFiles::lookUp(std::string_view key, std::uint64_t word) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = slotOf(word, key.size(), m_slotBits);; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.file == none)
            return none;
        if (slot.word == word && slot.size == key.size() && (key.size() <= 8 || m_files[slot.file].key == key))
            return slot.file;
    }
}

void KeyFiles::insert(std::uint32_t file, std::uint64_t word)
{
    auto put = [this](const Slot& slot) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = slotOf(slot.word, slot.size, m_slotBits);
        while (m_slots[i].file != none)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    };
    if (std::size_t(file + 1) * 2 > m_slots.size()) {  // at most half full
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        ++m_slotBits;
        for (const Slot& slot : old)
            if (slot.file != none)
                put(slot);
    }
    put(Slot{word, std::uint32_t(m_files[file].key.size()), file});
}

bool KeyFiles::find(std::string_view key, std::uint64_t unit, std::uint32_t& file)
{
    if (m_dealt) {
        file = std::uint32_t(keyBucket(key, m_dealt));
        return true;
    }
    const std::uint64_t word = keyWord(key);
    file = lookUp(key, word);
    if (file != none)
        return true;
    if (m_files.size() >= m_request.rule.maxFiles)
        return failInput(SplitStep::TooManyFiles,
                         formatMessage(_("%1 has more than %2 different values, more files than allowed: value "
                                         "number %3, %4, is on %5"),
                                       m_what, m_request.rule.maxFiles, m_files.size() + 1, quoted(key), at(unit)));
    if (!addFile(key, capped() ? m_request.naming.start : 0, unit))
        return false;
    file = std::uint32_t(m_files.size() - 1);
    insert(file, word);
    return true;
}

bool KeyFiles::admit(std::uint32_t& file, std::uint64_t bytes, std::uint64_t unit)
{
    File* f = &m_files[file];
    // The bytes admitted, not those written: the rule writes a run of one
    // file's units at once.
    if (f->units > 0 &&
        ((m_maxLines && f->units >= m_maxLines) || (m_maxBytes && bytes > m_maxBytes - std::min(m_maxBytes, f->admitted)))) {
        // The key goes on in its next file; this one is complete.
        if (m_files.size() >= m_request.rule.maxFiles)
            return failInput(SplitStep::TooManyFiles,
                             formatMessage(_("%1 needs more than %2 files, more than allowed: file %3 of the key %4 "
                                             "begins on %5"),
                                           m_what, m_request.rule.maxFiles, f->number + 1, quoted(f->key),
                                           at(unit)));
        const std::uint32_t next = std::uint32_t(m_files.size());
        const std::string key = f->key;
        if (!addFile(key, f->number + 1, unit))
            return false;
        // The key's slot now leads to its new file.
        const std::uint64_t word = keyWord(key);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = slotOf(word, key.size(), m_slotBits);; i = (i + 1) & mask)
            if (m_slots[i].file == file) {
                m_slots[i].file = next;
                break;
            }
        file = next;
        f = &m_files[file];
    }
    ++f->units;
    f->admitted += bytes;
    return true;
}

bool KeyFiles::addFile(std::string_view key, std::uint64_t number, std::uint64_t unit)
{
    const Rule& rule = m_request.rule;
    const PartNaming& naming = m_request.naming;
    std::string name = !namesByKey(rule) ? partFileName(m_request.inputPath, number, naming, m_request.separator)
                       : number         ? keyFileName(m_request.inputPath, key, number, naming, m_request.separator)
                                        : keyFileName(m_request.inputPath, key, naming, m_request.separator);
    const std::size_t fileName = name.size() - (name.rfind('/') + 1);
    if (fileName > FileSink::maxKeptName)
        return failInput(SplitStep::KeyName,
                         formatMessage(_("the key %1 on %2 would give a file name of %3 bytes, longer than the %4 "
                                         "left for it: a name here may have %5 bytes, and %6 of them are kept for "
                                         "the temporary name the file is written under"),
                                       quoted(key), at(unit), fileName, FileSink::maxKeptName, NAME_MAX,
                                       NAME_MAX - FileSink::maxKeptName));
    if (Reason reason = checkMadeName(name))
        return failInput(SplitStep::KeyName, formatMessage(_("the key %1 on %2: %3"), quoted(key), at(unit), *reason));
    File& made = m_files.emplace_back();
    made.key.assign(key);
    made.name = std::move(name);
    made.unit = unit;
    made.number = number;
    made.bytes = made.admitted = markOf(m_files.size() - 1).size() + m_headerSize;
    made.lines = m_headerLines;
    made.endsWithLF = m_headerEndsWithLF;
    return true;
}

bool KeyFiles::begin()
{
    // Files dealt a number are all made at once: every one is written.
    m_files.reserve(std::size_t(m_dealt));
    for (std::uint64_t b = 0; b < m_dealt; ++b)
        if (!addFile({}, m_request.naming.start + b, 0))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Waiting bytes

std::uint32_t KeyFiles::takeBlock()
{
    if (!m_freeBlocks.empty()) {
        const std::uint32_t b = m_freeBlocks.back();
        m_freeBlocks.pop_back();
        return b;
    }
    if (m_blocks >= m_blockLimit)
        return none;
    if (m_blocks % blocksPerSlab == 0)
        m_slabs.emplace_back(newSlab(slabBytes));
    m_nextBlock.push_back(none);
    return m_blocks++;
}

bool KeyFiles::append(const void* data, std::size_t size)
{
    if (size == 0)
        return !failed() && !m_stopped;
    File& f = m_files[m_current];
    f.bytes += size;
    m_lines.count(data, size, m_request.output == PartOutput::DryRun, f.lines, f.endsWithLF);
    if (!m_sink)
        return true;
    auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (f.last == none || f.lastFill == blockSize) {
            std::uint32_t b = takeBlock();
            if (b == none) {
                if (!makeRoom())
                    return false;
                b = takeBlock();
            }
            m_nextBlock[b] = none;
            if (f.last == none)
                f.first = b;
            else
                m_nextBlock[f.last] = b;
            f.last = b;
            f.lastFill = 0;
        }
        const std::size_t n = std::min<std::size_t>(size, blockSize - f.lastFill);
        std::memcpy(block(f.last) + f.lastFill, p, n);
        f.lastFill += std::uint32_t(n);
        f.waiting += n;
        p += n;
        size -= n;
    }
    return f.waiting < m_writeAt || writeOut(m_current);
}

bool KeyFiles::appendRows(const unsigned char* base, std::size_t readable, const FieldRow* rows, std::size_t count,
                          std::uint64_t unit)
{
    auto keyOf = [&](const FieldRow& row) {
        return std::string_view(reinterpret_cast<const char*>(base + row.keyStart), row.keySize);
    };
    std::uint32_t files[rowBatch];
    std::uint64_t words[rowBatch];
    std::size_t from = 0;  // where the next row begins
    for (std::size_t first = 0; first < count; first += rowBatch) {
        const FieldRow* batch = rows + first;
        const std::size_t n = std::min(count - first, rowBatch);
        // Each step for all rows of the batch before the next, so that the
        // misses of many keys (their slots, their files, their last blocks)
        // overlap: with thousands of keys in no order, nearly every row
        // misses all three.
        if (m_dealt) {
            for (std::size_t i = 0; i < n; ++i)
                files[i] = std::uint32_t(keyBucket(keyOf(batch[i]), m_dealt));
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                words[i] = keyWord(keyOf(batch[i]));
                __builtin_prefetch(&m_slots[slotOf(words[i], batch[i].keySize, m_slotBits)]);
            }
            for (std::size_t i = 0; i < n; ++i) {
                const std::string_view key = keyOf(batch[i]);
                files[i] = lookUp(key, words[i]);
                if (files[i] == none && !find(key, unit + first + i, files[i]))
                    return false;
                __builtin_prefetch(&m_files[files[i]]);
            }
        }
        File* const made = m_files.data();  // no file is added from here on
        for (std::size_t i = 0; i < n; ++i) {
            const File& f = made[files[i]];
            if (f.last != none)
                __builtin_prefetch(block(f.last) + f.lastFill, 1);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t size = batch[i].end - from;
            const unsigned char* p = base + from;
            File& f = made[files[i]];
            // Where its block and the input have room, a row is copied as
            // 128 bytes (most rows are shorter), the rest of a longer one in
            // 32-byte pieces: no call, and no branch that depends on the size
            // of most rows.
            const std::size_t whole = size <= 128 ? 128 : (size + 31) & ~std::size_t(31);
            if (f.last != none && whole <= blockSize - f.lastFill && from + whole <= readable) {
                unsigned char* to = block(f.last) + f.lastFill;
                std::memcpy(to, p, 128);
                for (std::size_t k = 128; k < whole; k += 32)
                    std::memcpy(to + k, p + k, 32);
                f.lastFill += std::uint32_t(size);
                f.waiting += size;
                f.bytes += size;
                f.endsWithLF = true;
                if (f.waiting >= m_writeAt && !writeOut(files[i]))
                    return false;
            } else {
                m_current = files[i];
                if (!append(p, size))
                    return false;
            }
            from = batch[i].end;
        }
        m_current = files[n - 1];
    }
    return true;
}

bool KeyFiles::writeOut(std::uint32_t file)
{
    File& f = m_files[file];
    if (m_pool) {
        // The file's first piece begins with the mark and the header, and
        // is there even when nothing follows them: a compressed file holds
        // at least one member, frame or stream.
        const bool first = !f.queued;
        if (first && !queueHead(file))
            return false;
        f.queued = true;
        for (std::uint32_t b = f.first; b != none; b = m_nextBlock[b])
            if (!m_pool->add(file, block(b), b == f.last ? f.lastFill : blockSize))
                return failPool();
        if (!m_pool->endPiece(file, first))
            return failPool();
    } else {
        if (!openFile(file))
            return false;
        m_iov.clear();
        for (std::uint32_t b = f.first; b != none; b = m_nextBlock[b])
            m_iov.push_back({block(b), b == f.last ? f.lastFill : blockSize});
        if (!m_iov.empty() && !put(f, m_iov))
            return false;
    }
    for (std::uint32_t b = f.first; b != none; b = m_nextBlock[b])
        m_freeBlocks.push_back(b);
    f.first = f.last = none;
    f.lastFill = 0;
    f.waiting = 0;
    return true;
}

bool KeyFiles::queueHead(std::uint32_t file)
{
    const std::string_view mark = markOf(file);
    if (!m_pool->add(file, mark.data(), mark.size()) ||
        !m_pool->add(file, m_headerBytes.data(), m_headerBytes.size()))
        return failPool();
    if (!m_header)
        return true;
    // A header too large to hold in memory is read back piece by piece.
    const int read = m_header->forEach([&](const void* data, std::size_t size) {
        return m_pool->add(file, data, size) || failPool();
    });
    if (read > 0)
        return failFile(SplitStep::ReadInput, m_files[file],
                        formatMessage(_("cannot read back the header: %1"), errorText(read)));
    return read == 0;
}

bool KeyFiles::emit(std::uint32_t file, const unsigned char* data, std::size_t size)
{
    File& f = m_files[file];
    if (!openFile(file))
        return false;
    // A regular file in a folder of our own: a stop waits for the write.
    if (int err = writeAll(f.fd.get(), data, size, nullptr))
        return failFile(SplitStep::WritePart, f, formatMessage(_("cannot write it: %1"), errorText(err)));
    return true;
}

bool KeyFiles::failPool()
{
    // The emitter's failures are recorded already.
    if (failed() || m_pool->reason().empty())
        return false;
    return failFile(SplitStep::WritePart, m_files[std::size_t(m_pool->failedTag())],
                    formatMessage(_("cannot compress it: %1"), m_pool->reason()));
}

bool KeyFiles::writeOutFrom(std::uint64_t least)
{
    // The open files first: those that must be opened again then close
    // files already written out.
    for (std::uint32_t file = m_newest; file != none;) {
        const std::uint32_t older = m_files[file].older;
        if (m_files[file].waiting >= least && !writeOut(file))
            return false;
        file = older;
    }
    for (std::uint32_t file = 0; file < m_files.size(); ++file)
        if (m_files[file].waiting >= least && !writeOut(file))
            return false;
    return true;
}

bool KeyFiles::makeRoom()
{
    // Only the chains longer than the average go: with many keys, each
    // write then carries more bytes, and the writes are what costs. When
    // that frees less than a quarter of the pool, every chain goes.
    std::uint64_t waiting = 0, chains = 0;
    for (const File& f : m_files)
        if (f.waiting > 0) {
            waiting += f.waiting;
            ++chains;
        }
    const std::size_t freeBefore = m_freeBlocks.size();
    if (chains > 0 && !writeOutFrom(std::max<std::uint64_t>(waiting / chains, 1)))
        return false;
    return (m_freeBlocks.size() - freeBefore) * 4 >= m_blockLimit || writeOutFrom(1);
}

// ---------------------------------------------------------------------------
// Open files

void KeyFiles::unlinkOpen(std::uint32_t file)
{
    File& f = m_files[file];
    (f.newer == none ? m_newest : m_files[f.newer].older) = f.older;
    (f.older == none ? m_oldest : m_files[f.older].newer) = f.newer;
    f.newer = f.older = none;
}

void KeyFiles::linkNewest(std::uint32_t file)
{
    File& f = m_files[file];
    f.older = m_newest;
    f.newer = none;
    (m_newest == none ? m_oldest : m_files[m_newest].newer) = file;
    m_newest = file;
}

bool KeyFiles::closeFile(std::uint32_t file)
{
    File& f = m_files[file];
    unlinkOpen(file);
    --m_open;
    if (int err = f.fd.close())
        return failFile(SplitStep::ClosePart, f, formatMessage(_("cannot complete it: %1"), errorText(err)));
    return true;
}

bool KeyFiles::create(File& f)
{
    const SplitStep step = m_created == 0 ? SplitStep::CreateFirstPart : SplitStep::CreateNextPart;
    if (!m_sink->create(pathOf(f), step, f.fd)) {
        if (m_sink->error().code != EEXIST)
            return failSink(f);
        // The temporary names of two keys are one file here: so would their names be.
        const auto other = std::find_if(m_files.begin(), m_files.end(), [&](const File& g) {
            return g.created && &g != &f && sameIgnoringCase(g.name, f.name);
        });
        if (other == m_files.end())
            return failSink(f);
        return failInput(SplitStep::KeyName,
                         formatMessage(_("the keys %1 (%2) and %3 (%4) would have files that this file system takes "
                                         "for one, %5 and %6 (it ignores letter case)"),
                                       quoted(other->key), at(other->unit), quoted(f.key), at(f.unit), other->name,
                                       f.name));
    }
    f.created = true;
    ++m_created;
    if (m_pool)
        return true;  // its first piece brings the mark and the header
    m_iov.clear();
    const std::string_view mark = markOf(std::size_t(&f - m_files.data()));
    m_iov.push_back({const_cast<char*>(mark.data()), mark.size()});
    m_iov.push_back({m_headerBytes.data(), m_headerBytes.size()});
    if (!m_header)
        return put(f, m_iov);
    // A header too large to hold in memory is read back piece by piece.
    std::string piece;
    const int read = m_header->forEach([&](const void* data, std::size_t size) {
        piece.assign(static_cast<const char*>(data), size);
        m_iov.push_back({piece.data(), piece.size()});
        const bool ok = put(f, m_iov);
        m_iov.clear();
        return ok;
    });
    if (read > 0)
        return failFile(SplitStep::ReadInput, f, formatMessage(_("cannot read back the header: %1"), errorText(read)));
    return read == 0;
}

bool KeyFiles::put(File& f, std::vector<struct iovec>& pieces)
{
    // A regular file in a folder of our own: a stop waits for the write.
    if (int err = writeAllVector(f.fd.get(), pieces.data(), int(pieces.size()), nullptr))
        return failFile(SplitStep::WritePart, f, formatMessage(_("cannot write it: %1"), errorText(err)));
    return true;
}

bool KeyFiles::openFile(std::uint32_t file)
{
    File& f = m_files[file];
    if (f.fd) {
        if (m_newest != file) {
            unlinkOpen(file);
            linkNewest(file);
        }
        return true;
    }
    for (;;) {
        while (m_open >= m_openLimit)
            if (!closeFile(m_oldest))
                return false;
        const bool opened = f.created ? m_sink->reopen(pathOf(f), f.fd) : create(f);
        if (opened)
            break;
        if (failed() || m_stopped)
            return false;
        const int code = m_sink->error().code;
        if ((code != EMFILE && code != ENFILE) || m_open == 0)
            return failSink(f);
        m_openLimit = m_open;  // fewer than we thought: one more closes
    }
    ++m_open;
    linkNewest(file);
    return true;
}

// ---------------------------------------------------------------------------
// The end

bool KeyFiles::place()
{
    if (!writeOutAll())
        return false;
    // A key whose bytes a stop left out still has its file.
    for (std::uint32_t file = 0; file < m_files.size(); ++file) {
        const File& f = m_files[file];
        if (m_pool ? !f.queued && !writeOut(file) : !f.created && !openFile(file))
            return false;
    }
    if (m_pool && !m_pool->drain())
        return failPool();
    while (m_oldest != none)
        if (!closeFile(m_oldest))
            return false;
    // Every name is checked before the first file goes in place, so that a
    // refusal leaves nothing of this input under its names.
    for (const File& f : m_files)
        if (std::string refusal = m_sink->refusalAt(pathOf(f)); !refusal.empty())
            return failFile(SplitStep::CreateNextPart, f, formatMessage(_("cannot put it in place: %1"), refusal));
    for (File& f : m_files) {
        if (!m_sink->place(pathOf(f), SplitStep::CloseLastPart)) {
            const SinkError& e = m_sink->error();
            m_failure = SplitFailure{e.step, formatMessage(_("%1: cannot put \"%2\" in place: %3; %4 of its %5 "
                                                             "files were put in place before"),
                                                           m_request.inputPath, pathOf(f), e.reason, m_placed,
                                                           m_files.size())};
            return false;
        }
        f.placed = true;
        ++m_placed;
        m_bytesPlaced += f.bytes;
    }
    return true;
}

bool KeyFiles::complete()
{
    if (m_sink && !place())
        return false;
    if (!m_sink) {
        m_placed = m_files.size();
        for (const File& f : m_files)
            m_bytesPlaced += f.bytes;
    }
    if (m_request.onPartDone) {
        for (std::uint32_t file = 0; file < m_files.size(); ++file) {
            const File& f = m_files[file];
            // A last line without a line end is a line too.
            const std::uint64_t lines = f.lines + (f.bytes > markOf(file).size() && !f.endsWithLF ? 1 : 0);
            m_request.onPartDone(
                PartInfo{pathOf(f), f.number ? f.number : file + 1, f.bytes, lines, !m_stopped, f.key, 0, std::nullopt});
        }
    }
    return true;
}

bool KeyFiles::finish() { return complete(); }

void KeyFiles::stop()
{
    if (m_stopped || failed())
        return;
    // What was read goes in place, as a stop keeps the parts written so far.
    m_stopped = true;
    complete();
}

void KeyFiles::abandon()
{
    if (!m_sink)
        return;
    if (m_pool)
        m_pool->discard();
    while (m_oldest != none) {
        const std::uint32_t file = m_oldest;
        unlinkOpen(file);
        m_files[file].fd.reset();
    }
    m_open = 0;
    for (File& f : m_files)
        if (f.created && !f.placed) {
            m_sink->remove(pathOf(f));
            f.created = false;
        }
}

bool KeyFiles::failSink(const File& f)
{
    const SinkError& e = m_sink->error();
    const bool creating = e.step == SplitStep::CreateFirstPart || e.step == SplitStep::CreateNextPart;
    return failFile(e.step, f, creating ? formatMessage(_("cannot create it: %1"), e.reason) : e.reason);
}

bool KeyFiles::failFile(SplitStep step, const File& f, const std::string& reason)
{
    return failInput(step, formatMessage(_("the file \"%1\" of the key %2: %3"), pathOf(f), quoted(f.key), reason));
}

bool KeyFiles::failInput(SplitStep step, const std::string& reason)
{
    if (!m_failure)
        m_failure = SplitFailure{step, formatMessage(m_sink ? _("%1: %2; none of its files was put in place") : "%1: %2",
                                                     m_request.inputPath, reason)};
    return false;
}

bool KeyFiles::failKeepingParts(SplitStep step, const std::string& reason)
{
    if (failed())
        return false;
    stop();
    if (failed())
        return false;  // a file could not be put in place: that is the failure
    m_stopped = false;
    const char* pattern = m_placed == 0 ? _("%1: %2; no file was written")
                          : m_request.rule.csv
                              ? _n("%1: %2; its file is kept, holding the records read before",
                                   "%1: %2; its %3 files are kept, each holding the records read before", m_placed)
                              : _n("%1: %2; its file is kept, holding the lines read before",
                                   "%1: %2; its %3 files are kept, each holding the lines read before", m_placed);
    m_failure = SplitFailure{step, formatMessage(pattern, m_request.inputPath, reason, m_placed)};
    return false;
}

void KeyFiles::report(SplitResult& result) const
{
    result.byKey = true;
    result.partsWritten = m_placed;
    result.bytesWritten = m_bytesPlaced;
    const File* last = m_placed ? &m_files[m_placed - 1] : nullptr;
    result.lastNumber = !last ? 0 : m_dealt ? last->number : m_placed;
    result.lastPart = last ? pathOf(*last) : std::string();
}

}  // namespace lattisaw
