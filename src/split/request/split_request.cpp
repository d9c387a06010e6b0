// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/split_request.h"

#include "split/base/i18n.h"

namespace lattisaw {

std::string leftOutText(std::uint64_t parts)
{
    return formatMessage(_n("%1 later part, held until the end of their line was read, was left out",
                            "%1 later parts, held until the end of their line was read, were left out", parts),
                         parts);
}

}  // namespace lattisaw
