// SPDX-License-Identifier: GPL-3.0-or-later
// Names made from a template: the fields filled in, the folders it makes,
// and the templates refused with their reasons.

#include <gtest/gtest.h>

#include "split/request/naming.h"
#include "split/request/rule.h"

using namespace lattisaw;

namespace {

PartNaming templated(const char* nameTemplate, Compression compression = Compression::None)
{
    PartNaming naming;
    naming.nameTemplate = nameTemplate;
    naming.compression = compression;
    return naming;
}

TEST(NameTemplates, FieldsAreFilledIn)
{
    const struct {
        const char* input;
        const char* nameTemplate;
        std::uint64_t number;
        const char* expected;
    } parts[] = {
        {"dir/log.txt", "{stem}-{n}.{ext}", 7, "log-0007.txt"},
        {"dir/log.txt", "{n}/{stem}.{ext}", 12345, "12345/log.txt"},
        {"-", "{stem}-{n}.{ext}", 1, "stdin-0001"},             // no extension: its dot goes too
        {"dir/README", "{stem}.{ext}.{n}", 2, "README.0002"},
        {"dir/app.log.gz", "{stem}_{ext}_{n}", 3, "app.log_gz_0003"},  // text that only looks compressed
        {"dir/a.b.c", "x/{ext}/{stem}-{n}", 1, "x/c/a.b-0001"},
    };
    for (const auto& p : parts)
        EXPECT_EQ(partFileName(p.input, p.number, templated(p.nameTemplate), '/'), p.expected) << p.nameTemplate;
    PartNaming ofCompressed = templated("{stem}_{ext}_{n}");
    ofCompressed.compressedInput = true;  // named as the text it holds
    EXPECT_EQ(partFileName("dir/app.log.gz", 3, ofCompressed, '/'), "app_log_0003");
    // The compression's suffix goes at the end; digits as asked.
    PartNaming naming = templated("part-{n}.csv", Compression::Gzip);
    naming.digits = 2;
    EXPECT_EQ(partFileName("in.csv", 3, naming, '/'), "part-03.csv.gz");

    const struct {
        const char* key;
        const char* expected;
    } keys[] = {
        {"DE", "country=DE/part-0002.csv"},
        {"a/b", "country=a%2Fb/part-0002.csv"},
        {"..", "country=%2E./part-0002.csv"},
        {"", "country=__HIVE_DEFAULT_PARTITION__/part-0002.csv"},
        // A key spelt as the empty key's name keeps a name of its own.
        {"__HIVE_DEFAULT_PARTITION__", "country=%5F_HIVE_DEFAULT_PARTITION__/part-0002.csv"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(keyFileName("o.csv", k.key, 2, templated("country={key}/part-{n}.csv"), '/'), k.expected);
    EXPECT_EQ(keyFileName("o.csv", "", templated("{key}.{ext}"), '/'), "__HIVE_DEFAULT_PARTITION__.csv");
    // Numbered files of a key without a template.
    EXPECT_EQ(keyFileName("dir/orders.csv", "DE", 12, PartNaming{}, '/'), "orders-DE-0012.csv");
}

TEST(NameTemplates, OnlyTemplatesThatNameEveryFileApartBelowTheFolderAreTaken)
{
    const struct {
        const char* nameTemplate;
        bool numbered, keyed;
        const char* refusal;  ///< a part of the reason, or null: taken
    } cases[] = {
        {"{stem}-{n}.{ext}", true, false, nullptr},
        {"k={key}/part-{n}.csv", true, true, nullptr},
        {"{key}/data.csv", false, true, nullptr},
        {".{n}", true, false, nullptr},  // a hidden name is the user's choice
        {"", true, false, "cannot be empty"},
        {"/tmp/{n}", true, false, "cannot begin with '/'"},
        {"../{n}", true, false, "'..'"},
        {"a/../{n}", true, false, "'..'"},
        {"a//{n}", true, false, "empty folder"},
        {"./{n}", true, false, "empty folder"},
        {"{n}/", true, false, "empty folder"},
        {"{stem}.txt", true, false, "needs {n}"},
        {"{n}.txt", true, true, "needs {key}"},
        {"{key}-{n}", false, true, "not numbered"},
        {"{key}-{n}", true, false, "not named by key"},
        {"{part}-{n}", true, false, "unknown field \"{part}\""},
        {"{n", true, false, "unknown field {n"},
        {"n}", true, false, "'}'"},
    };
    for (const auto& c : cases) {
        const Reason reason = checkNameTemplate(c.nameTemplate, c.numbered, c.keyed);
        if (!c.refusal) {
            EXPECT_FALSE(reason) << c.nameTemplate << ": " << *reason;
            continue;
        }
        ASSERT_TRUE(reason) << c.nameTemplate;
        EXPECT_NE(reason->find(c.refusal), std::string::npos) << c.nameTemplate << ": " << *reason;
    }
    // What a template gives an input may still be no path below the folder.
    EXPECT_FALSE(checkMadeName("a/b.c"));
    EXPECT_TRUE(checkMadeName("./b"));
    EXPECT_TRUE(checkMadeName("a/../b"));
    EXPECT_TRUE(checkMadeName(std::string(300, 'x') + "/b"));
}

TEST(NameTemplates, TheOutlineTellsInputsWhoseNamesWouldBeTheSame)
{
    EXPECT_EQ(nameOutline("d/log.txt", PartNaming{}, '/'), "log-{n}.txt");
    EXPECT_EQ(nameOutline("d/log.txt", templated("{n}/{stem}"), '/'), "{n}/log");
    EXPECT_EQ(nameOutline("e/log.txt", templated("part-{n}"), '/'), nameOutline("f/app.log", templated("part-{n}"), '/'));
}

}  // namespace
