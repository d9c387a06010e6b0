// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/split_request.h"

#include "split/base/i18n.h"

namespace lattisaw {

// The plural form is picked by parts and %1 then takes its value: 1 gives the singular sentence, 3
// gives "3 later parts, …, were left out".
std::string leftOutText(std::uint64_t parts)
{
    return formatMessage(_n("%1 later part, held until the end of their line was read, was left out",
                            "%1 later parts, held until the end of their line was read, were left out", parts),
                         parts);
}

// The wording follows the rule's header count: none means the input held no line at all, otherwise
// CSV rules speak of records and other rules of lines.
std::string nothingToKeyText(const Rule& rule)
{
    const std::uint64_t n = rule.headerLines;
    // With no header lines, an empty input is the only way no key arises.
    if (n == 0)
        return _("it holds no line, so there is no key and no file");
    if (rule.csv)
        return formatMessage(_n("no record follows its header record, so there is no key and no file",
                                "no record follows its %1 header records, so there is no key and no file",
                                n),
                             n);
    return formatMessage(_n("no line follows its header line, so there is no key and no file",
                            "no line follows its %1 header lines, so there is no key and no file", n),
                         n);
}

}  // namespace lattisaw
