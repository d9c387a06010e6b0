// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/checksums/hashing_sink.h"

#include "split/base/i18n.h"
#include "split/checksums/checksum_list.h"

namespace lattisaw {

bool HashingSink::innerFailed()
{
    m_error = m_inner->error();
    return false;
}

bool HashingSink::begin(const std::string& path, bool first)
{
    if (!m_inner->begin(path, first))
        return innerFailed();
    // Named as the list names it: below the output folder (the list's).
    if (m_folder && path.compare(0, m_folder->size(), *m_folder) == 0) {
        m_name = path.substr(m_folder->size());
    } else {
        const std::size_t slash = path.rfind(nativeSeparator);
        m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    return true;
}

bool HashingSink::write(const void* data, std::size_t size)
{
    if (!m_inner->write(data, size))
        return innerFailed();
    m_digest.update(data, size);
    return true;
}

bool HashingSink::end(bool last)
{
    if (!m_inner->end(last)) {
        m_digest.finish();
        return innerFailed();
    }
    const std::string line = formatListEntry(m_digest.finish(), m_name);
    if (int err = m_lines.append(line.data(), line.size()))
        return failWith(SplitStep::WriteList, err,
                        formatMessage(_("cannot keep the parts' checksums for the list: %1"), errorText(err)));
    ++m_parts;
    return true;
}

void HashingSink::abandon()
{
    m_inner->abandon();
    m_digest.finish();
}

// ---------------------------------------------------------------------------

}  // namespace lattisaw
