// SPDX-License-Identifier: GPL-3.0-or-later
// Messages with values: a translation may put the places in any order, and
// a value is never read as a place itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "split/base/i18n.h"

namespace {

using lattisaw::formatMessage;

TEST(FormatMessage, PutsEachValueInItsPlace)
{
    struct Case {
        std::string got, expected;
    } cases[] = {
        {formatMessage("%2 before %1", "a", "b"), "b before a"},
        {formatMessage("%1-%1", "x"), "x-x"},
        {formatMessage("%1/%2", "%2", "x"), "%2/x"},  // a value holding a place stays as it is
        {formatMessage("50%% of %1", 7), "50% of 7"},
        {formatMessage("%1%%", "9"), "9%"},
        {formatMessage("%1 and %3", "a"), "a and %3"},  // a place without a value stays
        {formatMessage("%1 bytes", UINT64_MAX), "18446744073709551615 bytes"},
        {formatMessage("ends in %", 1), "ends in %"},
        {formatMessage("%1: %2", std::string("in.txt"), std::string_view("gone")), "in.txt: gone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

}  // namespace
