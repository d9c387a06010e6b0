// SPDX-License-Identifier: GPL-3.0-or-later
// The folder-tree scan on real trees in temporary folders.

#include "filelist/folder_scan.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace lattisaw;

namespace {

/// A folder tree in a fresh temporary folder, removed afterwards.
class TempTree {
public:
    const std::string& root() const { return m_root; }
    std::string path(const std::string& rel) const { return m_root + "/" + rel; }

    void folder(const std::string& rel) const { fs::create_directories(path(rel)); }
    void file(const std::string& rel, const std::string& text = "x\n") const { m_dir.write(rel, text); }
    void link(const std::string& target, const std::string& rel) const
    {
        fs::create_directories(fs::path(path(rel)).parent_path());
        fs::create_symlink(target, path(rel));
    }
    void mode(const std::string& rel, mode_t m) const
    {
        if (::chmod(path(rel).c_str(), m) != 0)
            throw std::runtime_error("chmod failed");
    }
    /// Hands the whole tree to another user (links included, not followed).
    void giveTo(uid_t uid, gid_t gid) const
    {
        ::lchown(m_root.c_str(), uid, gid);
        for (auto& e : fs::recursive_directory_iterator(m_root))
            ::lchown(e.path().c_str(), uid, gid);
    }

private:
    test::TempDir m_dir;
    std::string m_root = m_dir.path().string();
};

struct Scan {
    std::vector<std::string> rows;
    std::vector<std::vector<std::string>> batches;
    FolderScanResult result;
};

Scan scan(FolderScanRequest request)
{
    Scan s;
    request.onBatch = [&](std::vector<std::string>&& batch) {
        s.rows.insert(s.rows.end(), batch.begin(), batch.end());
        s.batches.push_back(std::move(batch));
    };
    s.result = scanFolderTree(request);
    return s;
}

Scan scan(const std::string& folder, const std::string& pattern = "*.*")
{
    FolderScanRequest request;
    request.folder = folder;
    request.pattern = pattern;
    return scan(std::move(request));
}

std::set<std::string> asSet(const std::vector<std::string>& rows)
{
    return {rows.begin(), rows.end()};
}

/// Rows relative to the tree's root.
std::vector<std::string> relative(const TempTree& tree, const std::vector<std::string>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows) {
        EXPECT_EQ(r.rfind(tree.root() + "/", 0), 0u) << r;
        out.push_back(r.substr(tree.root().size() + 1));
    }
    return out;
}

std::string folderOf(const std::string& rel)
{
    auto cut = rel.rfind('/');
    return cut == std::string::npos ? std::string() : rel.substr(0, cut);
}

int depthOf(const std::string& folder)
{
    return folder.empty() ? 0 : int(std::count(folder.begin(), folder.end(), '/')) + 1;
}

/// Runs fn as an ordinary user (nobody) when the tests run as root, so that
/// permissions count; nullopt when that is not possible here.
template <class Fn>
std::optional<std::string> asOrdinaryUser(Fn fn)
{
    if (::geteuid() != 0)
        return fn();
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            out = "\x01";
        else
            out = fn();
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            ssize_t n = ::write(fds[1], p, left);
            if (n <= 0)
                ::_exit(2);
            p += n;
            left -= std::size_t(n);
        }
        ::_exit(::close(fds[1]) == 0 ? 0 : 2);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out == "\x01")
        return std::nullopt;
    return out;
}

std::string joinLines(const std::vector<std::string>& rows)
{
    std::string out;
    for (const auto& r : rows)
        out += r + "\n";
    return out;
}

}  // namespace

// One file per folder, named after it: the rows must come a level at a time,
// each level grouped by parent in the order the parents came.
TEST(FolderScan, VisitsFoldersBreadthFirstGroupedByParent)
{
    TempTree tree;
    const std::vector<std::string> folders = {"",    "A",     "B",     "C",       "A/A1",
                                              "A/A2", "B/B1", "C/C1",  "A/A1/X", "B/B1/Y",
                                              "C/C1/Z", "C/C1/Z/W"};
    for (const auto& f : folders)
        tree.file((f.empty() ? "" : f + "/") + "in.txt");

    Scan s = scan(tree.root(), "*.txt");
    ASSERT_TRUE(s.result.failures.empty());
    auto rows = relative(tree, s.rows);
    ASSERT_EQ(rows.size(), folders.size());

    std::vector<std::string> order;  // folders in the order their rows came
    for (const auto& r : rows)
        order.push_back(folderOf(r));
    EXPECT_EQ(asSet(order), asSet(folders)) << "each folder exactly once";
    EXPECT_EQ(order.front(), "");
    for (std::size_t i = 1; i < order.size(); ++i) {
        ASSERT_LE(depthOf(order[i - 1]), depthOf(order[i])) << "level order broken at " << order[i];
        if (depthOf(order[i - 1]) == depthOf(order[i]) && depthOf(order[i]) > 1) {
            auto posOf = [&](const std::string& f) {
                return std::find(order.begin(), order.end(), f) - order.begin();
            };
            EXPECT_LE(posOf(folderOf(order[i - 1])), posOf(folderOf(order[i])))
                << order[i - 1] << " before " << order[i] << " but their parents are the other way";
        }
    }

    // A second scan of the same folder lists everything again.
    EXPECT_EQ(scan(tree.root(), "*.txt").rows, s.rows);
}

// Within a folder the files come in name order, letter case aside, and the
// sub-folders of one parent in name order too.
TEST(FolderScan, NameOrder)
{
    TempTree tree;
    for (const char* name : {"b.txt", "C.txt", "a.txt", "a10.txt", "a2.txt", "B.TXT", "zeta/z.txt", "Alpha/y.txt",
                             "beta/x.txt", "beta/A.txt", "zeta/deep/w.txt", "Alpha/deep/v.txt"})
        tree.file(name);
    EXPECT_EQ(relative(tree, scan(tree.root(), "*.txt").rows),
              (std::vector<std::string>{"a.txt", "a10.txt", "a2.txt", "B.TXT", "b.txt", "C.txt", "Alpha/y.txt",
                                        "beta/A.txt", "beta/x.txt", "zeta/z.txt", "Alpha/deep/v.txt",
                                        "zeta/deep/w.txt"}));
}

TEST(FolderScan, PatternTildeNamesAndFolders)
{
    TempTree tree;
    for (auto name : {"a.txt", "~b.txt", "c.TXT", "d.text", "e.txt.bak", "noext"})
        tree.file(name);
    tree.file("sub.txt/inner.txt");  // a folder whose name matches is a folder, not a row

    struct Case {
        const char* pattern;
        std::set<std::string> rows;
    };
    const Case cases[] = {
        {"*.txt", {"a.txt", "c.TXT", "sub.txt/inner.txt"}},
        {"*.*", {"a.txt", "c.TXT", "d.text", "e.txt.bak", "noext", "sub.txt/inner.txt"}},
        {"*.txt;*.text", {}},
        {"?.text", {"d.text"}},
    };
    for (const auto& c : cases) {
        Scan s = scan(tree.root(), c.pattern);
        EXPECT_EQ(asSet(relative(tree, s.rows)), c.rows) << c.pattern;
        EXPECT_TRUE(s.result.failures.empty());
    }
}

TEST(FolderScan, HiddenFilesLinksAndUnopenableEntries)
{
    TempTree tree;
    tree.file("plain.txt");
    tree.file(".hidden.txt");                  // writable hidden regular file: value 34, skipped
    tree.link("plain.txt", ".link.txt");       // hidden link: value 1058, listed
    tree.link("missing.txt", "dangling.txt");  // cannot be opened
    tree.file(".cfg/inside.txt");              // a hidden folder is searched like any other
    ASSERT_EQ(::mkfifo(tree.path("pipe.txt").c_str(), 0644), 0);  // never opened, never listed

    Scan s = scan(tree.root());
    EXPECT_EQ(asSet(relative(tree, s.rows)),
              (std::set<std::string>{"plain.txt", ".link.txt", ".cfg/inside.txt"}));
    EXPECT_TRUE(s.result.failures.empty());
}

TEST(FolderScan, LinkLoopsEndAndLinkedFoldersAreScannedOnce)
{
    TempTree tree, outside;
    tree.file("top.txt");
    tree.file("A/a.txt");
    tree.file("B/b.txt");
    tree.link("..", "A/up");          // back to the root
    tree.link(".", "A/self");         // to itself
    tree.link("../A", "B/toA");       // across to a folder met already
    tree.link(tree.path("A"), "B/abs");
    outside.file("o.txt");
    tree.link(outside.root(), "L");   // a folder reached only through a link

    // Stop a runaway walk early instead of hanging.
    std::atomic<bool> stop{false};
    FolderScanRequest r;
    r.folder = tree.root();
    r.batchSize = 1;
    r.stopRequested = &stop;
    std::vector<std::string> found;
    r.onBatch = [&](std::vector<std::string>&& batch) {
        found.insert(found.end(), batch.begin(), batch.end());
        stop = found.size() > 20;
    };
    Scan s;
    s.result = scanFolderTree(r);
    s.rows = found;
    EXPECT_FALSE(s.result.stopped);
    auto rows = relative(tree, s.rows);
    EXPECT_EQ(rows.size(), asSet(rows).size()) << "a file listed twice:\n" << joinLines(rows);
    EXPECT_EQ(asSet(rows), (std::set<std::string>{"top.txt", "A/a.txt", "B/b.txt", "L/o.txt"}));
    EXPECT_TRUE(s.result.failures.empty());
}

// Long paths: a folder of 260 characters or more (counted in characters,
// its trailing separator included) is searched for files only.
TEST(FolderScan, LongFolderPathsAreNotSearchedForSubfolders)
{
    TempTree tree;
    const std::size_t base = tree.root().size() + 1;  // root and separator
    ASSERT_LT(base + 20, 259u);
    const std::string at259(259 - base - 1, 'n');  // D = root/name/ has 259 characters
    const std::string at260(260 - base - 1, 'm');
    std::string greek;  // many bytes, few characters
    while (greek.size() < 250)
        greek += "\xce\xb1";  // U+03B1
    for (const auto& name : {at259, at260, greek}) {
        tree.file(name + "/f.txt");
        tree.file(name + "/sub/g.txt");
    }
    auto rows = asSet(relative(tree, scan(tree.root()).rows));
    EXPECT_EQ(rows, (std::set<std::string>{at259 + "/f.txt", at259 + "/sub/g.txt", at260 + "/f.txt",
                                           greek + "/f.txt", greek + "/sub/g.txt"}));
}

TEST(FolderScan, NamesOutsideTheCharacterSet)
{
    TempTree tree;
    tree.file("good.txt");
    tree.file("caf\xe9.txt");              // not UTF-8
    tree.file("bad\xff/x.txt");            // a folder not in UTF-8
    tree.file("tab\tname/y.txt");          // control character
    tree.file("q?/z.txt");                 // "?"
    tree.file("c1\xc2\x85/w.txt");         // U+0085, a C1 control
    tree.file("\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1/g.txt");  // Greek: fine

    {
        // Bytes that are not UTF-8 are names like any other: the file and the
        // folder are found, and only control characters and "?" keep a
        // folder out.
        FolderScanRequest r;
        r.folder = tree.root();
        EXPECT_EQ(asSet(relative(tree, scan(r).rows)),
                  (std::set<std::string>{"good.txt", "caf\xe9.txt", "bad\xff/x.txt",
                                         "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1/g.txt"}));
    }
    {
        // In a Latin-1 system every byte is a character: é and ÿ are fine,
        // but 0x85 is a control code, and the UTF-8 Greek bytes include
        // 0x95 (a control code in Latin-1).
        FolderScanRequest r;
        r.folder = tree.root();
        r.charset = AnsiCharset::singleByte("ISO-8859-1");
        ASSERT_FALSE(r.charset.utf8);
        EXPECT_EQ(asSet(relative(tree, scan(r).rows)),
                  (std::set<std::string>{"good.txt", "caf\xe9.txt", "bad\xff/x.txt"}));
    }
}

// Permissions only bind ordinary users; as root the scan runs in a child
// process that has become "nobody".
TEST(FolderScan, UnreadableFoldersAreSkippedSilently)
{
    TempTree tree;
    tree.file("r.txt");
    tree.file("locked/x.txt");
    tree.file("locked/deep/y.txt");
    tree.file("noSearch/z.txt");  // names readable, entries not reachable
    tree.file("noSearch/deeper/v.txt");
    tree.file("open/o.txt");
    tree.file(".ro.txt");
    tree.mode(".ro.txt", 0444);  // hidden and read-only: 35, listed
    tree.file(".rw.txt");        // hidden and writable: 34, skipped
    if (::geteuid() == 0)
        tree.giveTo(65534, 65534);
    tree.mode("locked", 0);
    tree.mode("noSearch", 0644);

    auto out = asOrdinaryUser([&] {
        Scan s = scan(tree.root());
        return joinLines(relative(tree, s.rows)) + "failures " +
               std::to_string(s.result.failures.size()) + "\n";
    });
    if (!out)
        GTEST_SKIP() << "cannot run as an ordinary user here";
    std::vector<std::string> lines;
    std::string line;
    for (char c : *out) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    EXPECT_EQ(asSet(lines), (std::set<std::string>{"r.txt", "open/o.txt", ".ro.txt", "failures 0"}));
}

// Failures that real file systems rarely give, through the read seam.
TEST(FolderScan, ReadFailures)
{
    TempTree tree;
    tree.file("r.txt");
    tree.file("A/a.txt");
    tree.file("A/S/s.txt");
    const std::string folderA = tree.path("A") + "/";

    struct Case {
        const char* what;
        int error;
        bool partWay;   // after both entries of A were read, else at opening
        bool onceOnly;  // only the first attempt fails
        std::set<std::string> rows;
        bool reported;
    };
    const Case cases[] = {
        {"denied at opening", EACCES, false, false, {"r.txt"}, false},
        {"missing at opening", ENOENT, false, false, {"r.txt"}, false},
        {"denied part-way keeps the sub-folders", EACCES, true, false, {"r.txt", "A/S/s.txt"}, false},
        {"I/O error at opening", EIO, false, false, {"r.txt"}, true},
        {"I/O error part-way", EIO, true, false, {"r.txt", "A/S/s.txt"}, true},
        {"passing I/O error", EIO, false, true, {"r.txt", "A/a.txt"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int attempts = 0;
        FolderScanRequest r;
        r.folder = tree.root();
        r.seams.readError = [&](const std::string& folder, std::size_t entriesRead) {
            if (folder != folderA || entriesRead != (c.partWay ? 2u : 0u))
                return 0;
            return (c.onceOnly && attempts++ > 0) ? 0 : c.error;
        };
        Scan s = scan(r);
        EXPECT_EQ(asSet(relative(tree, s.rows)), c.rows);
        if (c.reported) {
            ASSERT_EQ(s.result.failures.size(), 1u);
            EXPECT_EQ(s.result.failures[0].procedure, addFolderCommandTag);
            EXPECT_EQ(s.result.failures[0].statement, 124);
            EXPECT_NE(s.result.failures[0].description.find(folderA), std::string::npos)
                << s.result.failures[0].description;
        } else {
            EXPECT_TRUE(s.result.failures.empty());
        }
    }
}

// Folders that are hidden and system (only other platforms have them), through
// the attribute seam.
TEST(FolderScan, HiddenSystemFolders)
{
    TempTree tree;
    tree.file("r.txt");
    tree.file("Sys/s.txt");
    tree.file("Sys/Deep/d.txt");
    tree.file("SysLink/l.txt");
    tree.file("Only/o.txt");
    tree.file("A/HiddenOnly/h.txt");
    std::map<std::string, std::uint32_t> attributes = {
        {tree.path("Sys"), 22}, {tree.path("SysLink"), 1046}, {tree.path("Only"), 4 | 16},
        {tree.path("A/HiddenOnly"), 2 | 16}};
    FolderScanRequest r;
    r.folder = tree.root();
    r.seams.attributes = [&](const std::string& path) -> std::optional<std::uint32_t> {
        auto it = attributes.find(path);
        return it == attributes.end() ? 32u : it->second;
    };
    EXPECT_EQ(asSet(relative(tree, scan(r).rows)),
              (std::set<std::string>{"r.txt", "Only/o.txt", "A/HiddenOnly/h.txt"}));

    // A starting folder of that kind is searched for its own files only.
    attributes[tree.root()] = 22;
    EXPECT_EQ(asSet(relative(tree, scan(r).rows)), (std::set<std::string>{"r.txt"}));
}

TEST(FolderScan, BatchesStopAndSeparators)
{
    TempTree tree;
    for (int d = 0; d < 4; ++d)
        for (int f = 0; f < 5; ++f)
            tree.file("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt");

    Scan whole = scan(tree.root());
    ASSERT_EQ(whole.rows.size(), 20u);
    for (const auto& row : whole.rows)
        EXPECT_EQ(row.find("//"), std::string::npos) << row;

    // A trailing separator on the chosen folder gives the same rows.
    EXPECT_EQ(scan(tree.root() + "/").rows, whole.rows);

    FolderScanRequest r;
    r.folder = tree.root();
    r.batchSize = 3;
    Scan small = scan(r);
    EXPECT_EQ(small.rows, whole.rows);
    for (const auto& b : small.batches)
        EXPECT_LE(b.size(), 3u);

    // Stopping from the receiving side: what was found before stays, in order.
    std::atomic<bool> stop{false};
    r.stopRequested = &stop;
    std::vector<std::string> rows;
    r.onBatch = [&](std::vector<std::string>&& batch) {
        rows.insert(rows.end(), batch.begin(), batch.end());
        stop = true;
    };
    FolderScanResult result = scanFolderTree(r);
    EXPECT_TRUE(result.stopped);
    ASSERT_GE(rows.size(), 3u);
    ASSERT_LT(rows.size(), 20u);
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.rows.begin()));
}

TEST(FolderScan, MissingOrFileStartGivesNothing)
{
    TempTree tree;
    tree.file("f.txt");
    for (const auto& start : {tree.path("nothing"), tree.path("f.txt"), std::string()}) {
        Scan s = scan(start);
        EXPECT_TRUE(s.rows.empty()) << start;
        EXPECT_TRUE(s.result.failures.empty()) << start;
    }
}

TEST(FilesInFolder, NamesOnlyHiddenAndTildeIncluded)
{
    TempTree tree;
    for (auto name : {"a.txt", "~b.txt", ".c.txt", "d.log"})
        tree.file(name);
    tree.file("sub/e.txt");
    std::error_code ec;
    auto names = filesInFolder(tree.root(), "*.txt", AnsiCharset{}, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(asSet(names), (std::set<std::string>{"a.txt", "~b.txt", ".c.txt"}));

    EXPECT_TRUE(filesInFolder(tree.path("absent"), "*.*", AnsiCharset{}, ec).empty());
    EXPECT_FALSE(ec) << "a missing folder is no error";
}

TEST(MatchesPattern, WildcardsIgnoreCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"a.txt", "*.txt", true},
        {"A.TxT", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"atxt", "*.txt", false},
        {"readme", "*.*", true},
        {".profile", "*.*", true},
        {"a.b.c", "*.c", true},
        {"ab.txt", "?b.txt", true},
        {"b.txt", "?b.txt", false},
        {"report", "report.*", true},
        {"a.txt", "*.txt;*.doc", false},
        {"a.txt", "*..txt", false},
        {"\xce\xa3\xce\x97\xce\x9c.TXT", "\xcf\x83\xce\xb7\xce\xbc.*", true},  // ΣΗΜ vs σημ
        {"\xc3\x89t\xc3\xa9.txt", "\xc3\xa9T\xc3\x89.TXT", true},              // Été vs éTÉ
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern, AnsiCharset{}), c.match)
            << c.name << " against " << c.pattern;
}

TEST(HasBadNameChars, ControlCodesQuestionMarkAndStrangers)
{
    const AnsiCharset latin1 = AnsiCharset::singleByte("ISO-8859-1");
    struct Case {
        const char* name;
        bool utf8Bad;
        bool latin1Bad;
    };
    const Case cases[] = {
        {"plain name", false, false},
        {"what?", true, true},
        {"tab\there", true, true},
        {"del\x7f", true, true},
        {"caf\xe9", true, false},             // not UTF-8; é in Latin-1
        {"caf\xc3\xa9", false, false},        // é in UTF-8; Ã© in Latin-1
        {"nel\xc2\x85", true, true},          // U+0085; byte 0x85
        {"euro\xe2\x82\xac", false, true},    // € in UTF-8 holds byte 0x82
        {"\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", false, true},  // Αθήνα; 0x91 in Latin-1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasBadNameChars(c.name, AnsiCharset{}), c.utf8Bad) << c.name;
        EXPECT_EQ(hasBadNameChars(c.name, latin1), c.latin1Bad) << c.name;
    }
}

TEST(FileAttributes, PosixMapping)
{
    TempTree tree;
    tree.file("plain.txt");
    tree.file(".hidden.txt");
    tree.folder("dir");
    tree.folder(".hiddenDir");
    tree.link("plain.txt", "link.txt");
    tree.link("dir", ".dirLink");
    const std::map<std::string, std::uint32_t> expected = {
        {"plain.txt", 32}, {".hidden.txt", 34}, {"dir", 16},
        {".hiddenDir", 18}, {"link.txt", 1056}, {".dirLink", 1042},
    };
    for (const auto& [rel, bits] : expected)
        EXPECT_EQ(fileAttributes(tree.path(rel)), std::optional<std::uint32_t>(bits)) << rel;
    EXPECT_EQ(fileAttributes(tree.path("dir") + "/"), std::optional<std::uint32_t>(16u));
    EXPECT_EQ(fileAttributes(tree.path("absent")), std::nullopt);
}
