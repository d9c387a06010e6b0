// SPDX-License-Identifier: GPL-3.0-or-later
// lattisaw-split as a user runs it: arguments, exit codes, messages, files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using lattisaw::test::readBytes;
using lattisaw::test::TempDir;
using lattisaw::test::writeBytes;

namespace {

// Wraps the text in single quotes for /bin/sh and turns each ' into '\'' (close, escaped quote,
// reopen), so "it's" becomes 'it'\''s' and the shell expands nothing inside.
std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// exitCode stays -1 unless the shell exited normally; out and err hold the program's standard
// output and error bytes exactly as written.
struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Splits at '\n' and drops it; a last line without one still counts and a final '\n' adds no empty
// line, so "a\nb" and "a\nb\n" both give {"a", "b"}, "" gives none, and a '\r' stays in its line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each test gets two fresh temporary folders: the program runs in one and its output streams are
// captured in the other, so the captures never show up in listings of the working folder.
class Cli : public ::testing::Test {
protected:
    /// Runs the program in the test's folder with stdin from /dev/null (or
    /// from the shell text before it, e.g. "printf 'a\n' |").
    Outcome run(const std::vector<std::string>& args, const std::string& before = {})
    {
        // The command is: cd into the test's folder, then `before` (an assignment such as
        // "LANGUAGE=de", a pipe, a prefix such as "timeout 20", or commands ending in && or ;),
        // then the quoted program and its quoted arguments.
        std::string cmd = "cd " + quote(dir.path().string()) + " && " + before + " " + quote(LATTISAW_SPLIT_BIN);
        for (const auto& a : args)
            cmd += " " + quote(a);
        // Both captures live in the scratch folder and are truncated by each run's redirection, so
        // an Outcome holds only its own run's output.
        const fs::path out = scratch.path() / "out", err = scratch.path() / "err";
        cmd += " >" + quote(out.string()) + " 2>" + quote(err.string());
        // With `before` given, stdin is left as the shell has it, since `before` may feed it
        // through a pipe or a redirection.
        if (before.empty())
            cmd += " </dev/null";
        // system() returns the wait status of /bin/sh; WEXITSTATUS is taken only when the shell
        // exited normally, otherwise exitCode is -1.
        int status = std::system(cmd.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readBytes(out);
        r.err = readBytes(err);
        return r;
    }

    /// The names in a folder, sorted; hidden ones too when asked.
    std::vector<std::string> filesIn(const fs::path& d, bool hidden = false) const
    {
        std::vector<std::string> names;
        // Names beginning with '.' are skipped unless hidden is true; tests ask for hidden names
        // when they must prove that no temporary or lock file was left.
        for (const auto& e : fs::directory_iterator(d))
            if (hidden || e.path().filename().string()[0] != '.')
                names.push_back(e.path().filename().string());
        // directory_iterator's order is unspecified, so the names are sorted before they are
        // compared with expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // at, write and read all take paths relative to the folder the program runs in, not to the
    // scratch folder.
    fs::path at(const std::string& relative) const { return dir.path() / relative; }
    void write(const std::string& relative, const std::string& bytes) const { dir.write(relative, bytes); }
    std::string read(const std::string& relative) const { return readBytes(at(relative)); }

    TempDir dir;      // where the program runs
    TempDir scratch;  // its captured output
};

/// The program's path and the arguments, as exec takes them.
class ProgramArguments {
public:
    // The first string is the program's path, passed as argv[0]; the test's arguments follow it.
    explicit ProgramArguments(const std::vector<std::string>& args) : m_strings{LATTISAW_SPLIT_BIN}
    {
        m_strings.insert(m_strings.end(), args.begin(), args.end());
        // Pointers are taken only after every string is in place, since a later insertion could
        // reallocate the vector and leave them dangling; the final nullptr ends the list as exec
        // requires.
        for (std::string& a : m_strings)
            m_pointers.push_back(a.data());
        m_pointers.push_back(nullptr);
    }
    // The pointers refer into m_strings, so this object must live until the spawn or exec that
    // uses them has been called.
    char* const* data() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

/// Starts the program in folder with the arguments; stderr goes to err,
/// stdout to out (nowhere when empty). With ownGroup it leads a process
/// group of its own, as a terminal's foreground job does.
pid_t startProgram(const fs::path& folder, const std::vector<std::string>& args, const fs::path& err,
                   const fs::path& out = {}, bool ownGroup = false)
{
    // argv is a local, so its strings live until posix_spawn has been called with them below.
    ProgramArguments argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child, in this order, before exec: stdin from /dev/null, stdout
    // to `out` or /dev/null, stderr to `err` (both created or truncated, mode 0644), then the
    // change into `folder`.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // addchdir_np is a glibc extension; the relative input names in the arguments are resolved
    // from `folder` only because of it.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        // Process group 0 with POSIX_SPAWN_SETPGROUP puts the child in a new group whose id is its
        // own pid, so kill(-pid, sig) reaches it and everything it starts in that group, such as a
        // filter command.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    pid_t pid = -1;
    // The child inherits this process's environment through environ.
    posix_spawn(&pid, LATTISAW_SPLIT_BIN, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Polls without blocking every 50 ms; an exit gives its status and a death by signal gives 1000
// plus the signal number, so SIGKILL (9) gives 1009, which no exit status from 0 to 255 can be
// confused with.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 200; ++i) {  // up to 10 s
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // Reached only after ten seconds without an end: the program was killed and reaped just above,
    // so no zombie stays, and -1 marks the timeout.
    return -1;
}

// ---------------------------------------------------------------------------
// Usage: every mistake is one line on stderr, exit 2, nothing written.

TEST_F(Cli, UsageErrorsExitTwoWithOneLineAndWriteNothing)
{
    // Two inputs exist so that cases naming two files have both, and so the final check can prove
    // the folder holds these two names and nothing else.
    write("in.txt", "a\nb\n");
    write("other.txt", "c\n");
    struct Case {
        std::vector<std::string> args;
        // A piece of the reason the single stderr line must contain.
        std::string reasonPart;
    } cases[] = {
        {{"in.txt"}, "choose a rule"},
        {{"-l", "2", "-p", "in.txt"}, "only one rule"},
        {{"-l", "2", "-s", "x", "in.txt"}, "only one rule"},
        {{"-C", "10", "-n", "2", "in.txt"}, "only one rule"},
        {{"-r", "x", "-p", "in.txt"}, "only one rule"},
        {{"-l", "0", "in.txt"}, "whole number"},
        {{"-l", "-3", "in.txt"}, ""},
        {{"-l", "2.5", "in.txt"}, "whole number"},
        {{"-l", "abc", "in.txt"}, "whole number"},
        {{"-n", "0", "in.txt"}, "number of parts"},
        {{"-n", "x", "in.txt"}, "number of parts"},
        {{"-C", "0", "in.txt"}, "part size"},
        {{"-C", "10k", "in.txt"}, "part size"},
        {{"-C", "1.5M", "in.txt"}, "part size"},
        {{"-C", "M", "in.txt"}, "part size"},
        {{"-C", "10MiB", "in.txt"}, "part size"},
        {{"-C", "", "in.txt"}, "part size"},
        {{"-s", "", "in.txt"}, "Enter the character"},
        {{"-s", "a\nb", "in.txt"}, "line end"},
        {{"-s", "a\rb", "in.txt"}, "line end"},
        {{"-r", "(", "in.txt"}, "missing )"},
        {{"-r", "a{2,1}", "in.txt"}, "not valid"},
        {{"-r", "", "in.txt"}, "pattern"},
        {{"-p", "--header", "0", "in.txt"}, "header lines"},
        {{"-p", "--digits", "0", "in.txt"}, "digits"},
        {{"-p", "--digits", "10", "in.txt"}, "digits"},
        {{"-p", "--start", "-1", "in.txt"}, ""},
        {{"-p", "--start", "x", "in.txt"}, "first part number"},
        {{"-p", "--prefix", "x", "in.txt", "other.txt"}, "one input"},
        {{"-p", "--prefix", "a/b", "in.txt"}, "separator"},
        {{"-p", "--prefix", "", "in.txt"}, "prefix"},
        {{"-p", "-", "-"}, "only once"},
        {{"-p"}, "no file"},
        {{"-p", "-o", "in.txt", "other.txt"}, "not a folder"},
        {{"-p", "-o", "in.txt/sub", "other.txt"}, "cannot be created"},
        {{"--bogus", "-p", "in.txt"}, "unknown option '--bogus'"},
        {{"-b", "10M", "in.txt"}, "unknown option '-b': parts of at most SIZE bytes made of whole lines are -C SIZE"},
        {{"--bytes=10M", "in.txt"}, "unknown option '--bytes=10M': parts of at most SIZE bytes"},
        {{"-a", "3", "-l", "1", "in.txt"}, "is --digits N"},
        {{"-d", "-l", "1", "in.txt"}, "always numbered"},
        {{"--additional-suffix=.log", "-l", "1", "in.txt"}, "keep the input's extension"},
        {{"-e", "-n", "3", "in.txt"}, "no empty part"},
        {{"-n", "l/3", "in.txt"}, "-n N makes N parts of whole lines"},
        {{"-n", "0/4", "in.txt"}, "K (the part to write) must be a whole number from 1 to 4"},
        {{"-n", "5/4", "in.txt"}, "from 1 to 4"},
        {{"-n", "1/0", "in.txt"}, "N (the number of parts)"},
        {{"-n", "2/4", "-l", "3", "in.txt"}, "only one rule"},
        {{"-n", "2/4", "--manifest", "in.txt"}, "writes one of them"},
        {{"-n", "2/4", "--remove-stale", "in.txt"}, "the other parts of -n K/N"},
        {{"-n", "2/4", "-"}, "standard input cannot be read so"},
        {{"-n", "2/4", "in.txt", "/dev/null"}, "'/dev/null' is a pipe or device"},
        {{"-n", "4", "--json", "in.txt"}, "add --dry-run"},
        {{"--csv=x", "-l", "1", "in.txt"}, "--csv takes no value"},
        {{"-p", "--filter", "", "in.txt"}, "command"},
        {{"-l", "2", "--lines=3", "in.txt"}, "--lines given more than once"},
        {{"-p", "-o", "a", "--output", "b", "in.txt"}, "--output given more than once"},
        {{"in.txt", "-l"}, "--lines needs a value"},
        {{"--csv", "-s", "x", "in.txt"}, "-s cuts inside lines"},
        {{"-p", "--csv", "in.txt"}, "-p cuts inside lines"},
        {{"-l", "1", "-t", ";", "in.txt"}, "add --csv or -k"},
        {{"-k", "0", "in.txt"}, "field number"},
        {{"-k", "x", "in.txt"}, "field number"},
        {{"-k", "1", "-l", "2", "-s", "x", "in.txt"}, "only one rule"},
        {{"-l", "2", "-C", "5", "-p", "in.txt"}, "only one rule"},
        {{"-k", "1", "--key-match", "x", "in.txt"}, "only one rule"},
        {{"--key-match", "", "in.txt"}, "names each line's file"},
        {{"--key-match", "(", "in.txt"}, "missing )"},
        {{"-k", "1", "-t", "ab", "in.txt"}, "delimiter must be one character"},
        {{"-k", "1", "--max-files", "0", "in.txt"}, "largest number of files"},
        {{"-l", "1", "--max-files", "5", "in.txt"}, "add one of them"},
        {{"-k", "1", "--digits", "3", "in.txt"}, "--digits numbers parts"},
        {{"-k", "1", "--start", "0", "in.txt"}, "--start numbers parts"},
        {{"-k", "1", "--filter", "cat", "in.txt"}, "many files at once"},
        {{"-k", "1", "--remove-stale", "in.txt"}, "--dry-run lists"},
        {{"-k", "1", "-l", "0", "in.txt"}, "whole number"},
        {{"-k", "1", "-C", "0", "in.txt"}, "part size"},
        {{"-n", "r/0", "in.txt"}, "files in turn must be given as r/N"},
        {{"-n", "r/x", "in.txt"}, "files in turn"},
        {{"-n", "r/2", "--filter", "cat", "in.txt"}, "-n r/N writes many files at once"},
        {{"-n", "r/2", "--max-files", "3", "in.txt"}, "add one of them"},
        {{"-k", "1", "--buckets", "0", "in.txt"}, "number of buckets"},
        {{"-l", "1", "--buckets", "2", "in.txt"}, "--buckets puts the lines of each key"},
        {{"-k", "1", "--buckets", "2", "-l", "3", "in.txt"}, "a bucket is one file: --buckets takes no -l"},
        {{"-k", "1", "--buckets", "2", "--max-files", "3", "in.txt"}, "--buckets N makes N files"},
        {{"-C", "10", "--compressed-size", "in.txt"}, "add --compress"},
        {{"-l", "10", "--compressed-size", "--compress", "gz", "in.txt"}, "the parts of -C SIZE after compression"},
        {{"-k", "1", "-C", "10", "--compressed-size", "--compress", "gz", "in.txt"}, "after compression"},
        {{"-p", "--name", "x.txt", "in.txt"}, "needs {n}"},
        {{"-k", "1", "--name", "x-{n}", "in.txt"}, "not numbered"},
        {{"-k", "1", "-l", "2", "--name", "x-{n}", "in.txt"}, "needs {key}"},
        {{"-k", "1", "--buckets", "2", "--name", "{key}-{n}", "in.txt"}, "not named by key"},
        {{"-p", "--name", "../{n}", "in.txt"}, "'..'"},
        {{"-p", "--name", "/tmp/{n}", "in.txt"}, "cannot begin with '/'"},
        {{"-p", "--name", "a//{n}", "in.txt"}, "empty folder"},
        {{"-p", "--name", "{part}-{n}", "in.txt"}, "unknown field"},
        {{"-p", "--name", "", "in.txt"}, "cannot be empty"},
        {{"-p", "--name", "a-{n}", "--prefix", "b", "in.txt"}, "--name sets the whole name; --prefix goes without it"},
        {{"-p", "--bom", "last", "in.txt"}, "keep (in every part), first"},
        {{"--verify", "--bom", "none", "in.txt"}, "--bom is for splitting"},
        {{"--verify", "-k", "1", "in.txt"}, "does not go with --verify"},
        {{"--csv", "-l", "1", "-t", "ab", "in.txt"}, "delimiter must be one character"},
        {{"--csv", "-l", "1", "--delimiter", "\"", "in.txt"}, "not a quote"},
        {{"--csv", "-l", "1", "-t", "", "in.txt"}, "delimiter"},
        {{"--verify", "--join", "in.txt"}, "not both"},
        {{"--verify", "-l", "2", "in.txt"}, "--lines is for splitting"},
        {{"--join", "-p", "in.txt"}, "--blank-lines is for splitting"},
        {{"--join", "--manifest", "in.txt"}, "--manifest is for splitting"},
        {{"--verify", "--csv", "in.txt"}, "--csv is for splitting"},
        {{"--verify"}, "no checksum list to check"},
        {{"--join"}, "no checksum list to join"},
        {{"--join", "in.txt", "other.txt"}, "one checksum list at a time"},
        {{"--verify", "-o", "x", "in.txt"}, "-o goes with --join"},
        {{"--join", "-o", "-", "in.txt"}, "give -o a file"},
        {{"--force", "-l", "2", "in.txt"}, "--force goes with --join"},
        {{"-p", "--compress", "zip", "in.txt"}, "gz, zst or xz"},
        {{"-p", "--level", "3", "in.txt"}, "--level needs --compress"},
        {{"-p", "--compress", "gz", "--level", "10", "in.txt"}, "gzip level must be a whole number from 1 to 9"},
        {{"-p", "--compress", "zst", "--level", "20", "in.txt"}, "zstd level must be a whole number from 1 to 19"},
        {{"-p", "--compress", "xz", "--level", "x", "in.txt"}, "xz level must be a whole number from 0 to 9"},
        {{"-p", "--relative-to", ".", "in.txt"}, "give one with -o"},
        {{"-p", "-o", "out", "--relative-to", "", "in.txt"}, "needs a folder"},
        {{"--join", "--compress", "gz", "in.txt"}, "--compress is for splitting"},
        {{"--every", "1x", "in.txt"}, "minutes, hours, days or weeks"},
        {{"--every", "25h", "in.txt"}, "a day at most"},
        {{"--every", "1h", "-l", "2", "in.txt"}, "only one rule"},
        {{"--every", "1h", "--digits", "3", "in.txt"}, "--every names each file by its key"},
        {{"--every", "1h", "--timezone", "Mars/Olympus", "in.txt"}, "no time zone named"},
        {{"--every", "1h", "--year", "0", "in.txt"}, "The year must be"},
        {{"--every", "1h", "--time-format", "%H:%M", "in.txt"}, "a day and a month"},
        {{"--every", "1h", "--time-format", "%d.%m %Z", "in.txt"}, "zone's name"},
        {{"--every", "1h", "--time-match", "(", "in.txt"}, "missing )"},
        {{"-l", "1", "--since", "yesterday", "in.txt"}, "is not a time"},
        {{"-l", "1", "--since", "2024-05-06", "--until", "2024-05-06", "in.txt"}, "must come before its end"},
        {{"-n", "2", "--since", "2024-05-06", "in.txt"}, "-n divides the whole input"},
        {{"-l", "1", "--sorted", "in.txt"}, "give one of them"},
        {{"-l", "1", "--timezone", "UTC", "in.txt"}, "for --every, --since or --until"},
        {{"-l", "1", "--since", "2024-05-06", "--manifest", "in.txt"}, "only a range"},
    };
    // Every case must exit 2 with empty stdout and exactly one stderr line that starts with the
    // program's prefix and contains the reason, and must leave the folder as it was.
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        // The joined arguments label any failure with the case that caused it.
        SCOPED_TRACE(joined);
        Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The first '\n' being the last byte means the message is exactly one line and ends with a
        // line break.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // rfind(text, 0) == 0 is a starts-with test: searching backwards from position 0 can only
        // match at the beginning.
        EXPECT_EQ(r.err.rfind("lattisaw-split: ", 0), 0u) << r.err;
        // An empty reasonPart is found at position 0 of any text, so the "-l -3" and "--start -1"
        // cases check only the exit code, the single line and the prefix.
        EXPECT_NE(r.err.find(c.reasonPart), std::string::npos) << r.err;
        // Hidden names count, so a temporary or lock file left by a refused run fails the case.
        EXPECT_EQ(filesIn(dir.path(), true), (std::vector<std::string>{"in.txt", "other.txt"}));
    }
}

TEST_F(Cli, HelpShowsEveryRuleOptionAndExitCode)
{
    Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Every option, placeholder and exit code in the list must appear somewhere in the help; the
    // loop reports each missing one on its own.
    for (const char* text : {"--lines", "--string", "--blank-lines", "--line-bytes", "--number", "--regex",
                             "--header", "--csv", "--delimiter", "--prefix", "--digits", "--start", "--dry-run",
                             "--output", "--filter", "--remove-stale", "--manifest", "--verify", "--join", "--force",
                             "--verbose", "--quiet", "--compress", "--level", "uncompressed", "--key", "--key-match",
                             "--max-files", "%XX", "$FILE", "'-'", "130", "143", "Exit status", "r/N", "--buckets",
                             "XXH64", "--name", "{key}", "--compressed-size", "--bom", "--every", "--since", "--until",
                             "--sorted", "--timezone", "--year", "--time-format", "--time-match"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    EXPECT_LT(help.out.find("Exit status"), help.out.find("Examples")) << "the exit codes, then two examples, end it";
    Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("lattisaw-split"), std::string::npos);

    // Output that cannot be written fails them, as it fails any other output.
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const fs::path err = scratch.path() / "full-err";
        // Writing to /dev/full fails with "no space left on device", so printing the help or
        // version fails; exit 1 and a single line on stderr are expected.
        const std::string cmd = quote(LATTISAW_SPLIT_BIN) + " " + option + " >/dev/full 2>" + quote(err.string());
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        const std::string message = readBytes(err);
        // The message must begin with the fixed text about standard output, the system's reason
        // following it on the same line.
        EXPECT_EQ(message.rfind("lattisaw-split: cannot write to standard output: ", 0), 0u) << message;
        EXPECT_EQ(linesOf(message).size(), 1u) << message;
    }
}

// ---------------------------------------------------------------------------
// The user's language: the help, the usage errors and the reasons of the
// engine's checks, failures and stops come in German for a German user.

class CliGerman : public Cli {
protected:
    /// Runs typical cases with the environment `env` in front of the program.
    void expectGerman(const std::string& env)
    {
        // The environment text is passed as `before`, so an assignment such as "LANGUAGE=de"
        // applies to the program's process only.
        write("in.txt", "a\nb\n");
        struct Case {
            std::vector<std::string> args;
            int exitCode;
            bool onStdout;
            std::string begins;  // the output's beginning
        } cases[] = {
            {{"--help"}, 0, true, "Aufruf: lattisaw-split REGEL [OPTIONEN] DATEI...\n  oder: lattisaw-split --verify"},
            {{"-l", "abc", "in.txt"}, 2, false,
             "lattisaw-split: -l 'abc': Die Anzahl der Zeilen muss eine ganze Zahl von mindestens 1 sein. "
             "(siehe --help)\n"},
            {{"-p"}, 2, false, "lattisaw-split: keine Datei zum Teilen (siehe --help)\n"},
            {{"-l", "1", "-p", "in.txt"}, 2, false, "lattisaw-split: nur eine Regel wählen: -l N, -s TEXT, -p"},
            {{"--bogus", "-p", "in.txt"}, 2, false, "lattisaw-split: unbekannte Option '--bogus' (siehe --help)\n"},
            {{"-p", "--dry-run=ja", "in.txt"}, 2, false, "lattisaw-split: --dry-run nimmt keinen Wert (siehe --help)\n"},
            {{"-r", "(", "in.txt"}, 2, false, "lattisaw-split: -r '(': Das Muster ist nicht gültig: "},
            {{"-p", "missing.txt", "in.txt"}, 1, false,
             "lattisaw-split: missing.txt: kann nicht zum Lesen geöffnet werden: "},
            {{"-p", "--compress", "gz", "--level", "0", "in.txt"}, 2, false,
             "lattisaw-split: --level '0': Die Stufe von gzip muss eine ganze Zahl von 1 bis 9 sein. (siehe --help)\n"},
            {{"-p", "--name", "x.txt", "in.txt"}, 2, false, "lattisaw-split: --name 'x.txt': Die Namensvorlage braucht {n}"},
            {{"-k", "1", "--buckets", "2", "-C", "5", "in.txt"}, 2, false,
             "lattisaw-split: ein Bucket ist eine Datei: --buckets nimmt kein -C daneben (siehe --help)\n"},
        };
        // Each case checks the exit code and that the right stream begins with the German text:
        // stdout for the help, stderr for the errors.
        for (const Case& c : cases) {
            // The first and last arguments name the case in a failure, e.g. "-l in.txt".
            SCOPED_TRACE(c.args.front() + " " + c.args.back());
            const Outcome r = run(c.args, env);
            EXPECT_EQ(r.exitCode, c.exitCode);
            // rfind(begins, 0) == 0 checks only that the stream starts with the expected text;
            // what follows, such as a system reason, is free.
            EXPECT_EQ((c.onStdout ? r.out : r.err).rfind(c.begins, 0), 0u) << (c.onStdout ? r.out : r.err);
        }
    }
};

TEST_F(CliGerman, LanguageAsksForGermanInAnyLocaleButC) { expectGerman("LANGUAGE=de"); }

TEST_F(CliGerman, AGermanLocaleGivesGerman)
{
    // Probes whether the German UTF-8 locale is installed: newlocale returns a null handle when it
    // is not, and a handle it returns is freed at once, since only its existence matters.
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    if (!german)
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/test.sh makes it as root)";
    freelocale(german);
    // LC_ALL is set empty so that LANG alone chooses the locale for the program.
    expectGerman("LC_ALL= LANG=de_DE.UTF-8");
}

// ---------------------------------------------------------------------------
// The rules and options, end to end.

TEST_F(Cli, EachRuleAndOptionMakesItsParts)
{
    // log.txt has CRLF line ends, a blank line and a last line with no end, so the cases show line
    // ends kept byte for byte: -l 2 gives "a\r\nb\r\n", "\r\nc\r\n" and "d".
    write("log.txt", "a\r\nb\r\n\r\nc\r\nd");
    write("data.csv", "id,name\n1,ann\n2,bob\n3,cy\n4,dee\n");
    // words.txt tests -s inside a line: with "-s ' '" the first part ends after "one " and is
    // given a line end, so it holds "one \n" and "two\n" begins the second part.
    write("words.txt", "one two\nthree\n");
    struct Case {
        std::vector<std::string> args;
        std::string folder;  ///< where the parts are
        std::vector<std::pair<std::string, std::string>> parts;  ///< name, bytes
    } cases[] = {
        {{"-l", "2", "log.txt"}, ".", {{"log-0001.txt", "a\r\nb\r\n"}, {"log-0002.txt", "\r\nc\r\n"}, {"log-0003.txt", "d"}}},
        {{"--lines=4", "-o", "out", "log.txt"}, "out", {{"log-0001.txt", "a\r\nb\r\n\r\nc\r\n"}, {"log-0002.txt", "d"}}},
        {{"-l", "99999999999999999999", "-o", "out", "log.txt"}, "out", {{"log-0001.txt", "a\r\nb\r\n\r\nc\r\nd"}}},
        {{"-p", "-o", "out/", "log.txt"}, "out", {{"log-0001.txt", "a\r\nb\r\n"}, {"log-0002.txt", "c\r\nd"}}},
        {{"-s", "B", "-o", "out", "log.txt"}, "out", {{"log-0001.txt", "a\r\nb\r\n"}, {"log-0002.txt", "\r\nc\r\nd"}}},
        {{"-s", " ", "-o", "out", "words.txt"}, "out", {{"words-0001.txt", "one \n"}, {"words-0002.txt", "two\nthree\n"}}},
        {{"-C", "6", "-o", "out", "log.txt"}, "out",
         {{"log-0001.txt", "a\r\nb\r\n"}, {"log-0002.txt", "\r\nc\r\nd"}}},
        {{"--line-bytes", "1K", "-o", "out", "log.txt"}, "out", {{"log-0001.txt", "a\r\nb\r\n\r\nc\r\nd"}}},
        {{"-n", "2", "-o", "out", "log.txt"}, "out", {{"log-0001.txt", "a\r\nb\r\n"}, {"log-0002.txt", "\r\nc\r\nd"}}},
        {{"-n", "99999999999999", "-o", "out", "log.txt"}, "out",
         {{"log-0001.txt", "a\r\n"}, {"log-0002.txt", "b\r\n"}, {"log-0003.txt", "\r\n"}, {"log-0004.txt", "c\r\n"},
          {"log-0005.txt", "d"}}},
        {{"-r", "^c", "-o", "out", "log.txt"}, "out", {{"log-0001.txt", "a\r\nb\r\n\r\n"}, {"log-0002.txt", "c\r\nd"}}},
        {{"-l", "2", "--header", "1", "-o", "out", "data.csv"}, "out",
         {{"data-0001.csv", "id,name\n1,ann\n2,bob\n"}, {"data-0002.csv", "id,name\n3,cy\n4,dee\n"}}},
        {{"-C", "20", "--header", "1", "-o", "out", "data.csv"}, "out",
         {{"data-0001.csv", "id,name\n1,ann\n2,bob\n"}, {"data-0002.csv", "id,name\n3,cy\n4,dee\n"}}},
        {{"-l", "3", "--prefix", "chunk", "--digits", "2", "--start", "0", "-o", "out", "data.csv"}, "out",
         {{"chunk-00.csv", "id,name\n1,ann\n2,bob\n"}, {"chunk-01.csv", "3,cy\n4,dee\n"}}},
        {{"-l", "5", "--digits", "1", "--start", "9", "-o", "out", "data.csv"}, "out", {{"data-9.csv", "id,name\n1,ann\n2,bob\n3,cy\n4,dee\n"}}},
    };
    // The expected parts also fix limits: -C 6 fits "a\r\nb\r\n" exactly, an -l count above the
    // largest 64-bit unsigned value leaves one part, -n 99999999999999 gives one part per line,
    // and "-s B" cuts after the lowercase "b".
    for (const Case& c : cases) {
        // The first two arguments name the case in a failure.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Parts that earlier cases wrote into the test folder are removed, keeping only the three
        // inputs, so every case starts from the same folder.
        fs::remove_all(at("out"));
        for (const auto& name : filesIn(dir.path()))
            if (name != "log.txt" && name != "data.csv" && name != "words.txt")
                fs::remove(at(name));
        Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> names;
        for (const auto& [name, bytes] : c.parts) {
            EXPECT_EQ(read(c.folder + "/" + name), bytes) << name;
            names.push_back(name);
        }
        // Only "out" is listed exactly, since "." also holds the inputs; hidden names count there,
        // so a leftover temporary file fails the case.
        if (c.folder == "out") {
            EXPECT_EQ(filesIn(at("out"), true), names) << "exactly these parts, no temporary file";
        }
    }
}

TEST_F(Cli, CsvRecordsStayWholeAndAnUnclosedQuoteFailsItsInput)
{
    // The quoted field holds a CRLF, so with --csv and -l 1 the record "1,\"a\r\nb\"\r\n" stays in
    // one part; each part repeats the header record.
    write("q.csv", "id,note\r\n1,\"a\r\nb\"\r\n2,c\r\n");
    Outcome r = run({"--csv", "-l", "1", "--header", "1", "-o", "out", "q.csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("out/q-0001.csv"), "id,note\r\n1,\"a\r\nb\"\r\n");
    EXPECT_EQ(read("out/q-0002.csv"), "id,note\r\n2,c\r\n");

    write("t.tsv", "a\t\"b,\nc\"\nd\te\n");
    // "-t tab" names the tab delimiter; the first record, whose quoted field spans a line end, is
    // 9 bytes and adding "d\te\n" would make 13, so -C 10 gives two parts.
    r = run({"--csv", "-t", "tab", "-C", "10", "-o", "tabs", "t.tsv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(at("tabs")), (std::vector<std::string>{"t-0001.tsv", "t-0002.tsv"}));
    EXPECT_EQ(read("tabs/t-0001.tsv"), "a\t\"b,\nc\"\n");

    // The damaged input fails, naming the line; its parts hold every byte
    // (and replace those of an earlier run), and the next input is still split.
    write("bad.csv", "a,b\n1,\"x\n2,y\n");
    write("good.csv", "c,d\n");
    write("damaged/bad-0003.csv", "earlier\n");
    r = run({"--csv", "-l", "1", "--remove-stale", "-o", "damaged", "bad.csv", "good.csv"});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(linesOf(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("lattisaw-split: bad.csv: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    EXPECT_EQ(read("damaged/bad-0001.csv") + read("damaged/bad-0002.csv"), "a,b\n1,\"x\n2,y\n");
    EXPECT_EQ(read("damaged/good-0001.csv"), "c,d\n");
    // bad.csv made only two parts this time, so its third from before is stale and removed.
    EXPECT_FALSE(fs::exists(at("damaged/bad-0003.csv")));
}

TEST_F(Cli, AFileForEachKey)
{
    // Row 4 has no third field, so its key is empty and names "orders-.csv"; the quoted "F,R" is
    // written with its comma as %2C, and "DE" and "de" get separate files.
    write("orders.csv", "id,who,country\r\n1,ann,DE\r\n2,bob,\"F,R\"\r\n3,cy,de\r\n4,dee\r\n5,eve,DE\r\n");
    // A line the pattern does not match goes with the key of the line before it, so "  at main"
    // joins 2024-05-01; "boot" has no line before it and goes to the empty key's file.
    write("app.log", "boot\n2024-05-01 up\n  at main\n2024-05-02 down\n2024-05-01 late\n");
    // With ';' as delimiter the keys "x/y" and ".z" would be a path and a hidden name, so '/' and
    // a leading '.' are written as %2F and %2E.
    write("semi.txt", "a;x/y\nb;.z\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> files;  ///< name in out/, bytes
    } cases[] = {
        {{"--csv", "-k", "3", "--header", "1", "orders.csv"},
         {{"orders-.csv", "id,who,country\r\n4,dee\r\n"},
          {"orders-DE.csv", "id,who,country\r\n1,ann,DE\r\n5,eve,DE\r\n"},
          {"orders-F%2CR.csv", "id,who,country\r\n2,bob,\"F,R\"\r\n"},
          {"orders-de.csv", "id,who,country\r\n3,cy,de\r\n"}}},
        {{"--key-match", "^(\\d{4}-\\d\\d-\\d\\d)", "app.log"},
         {{"app-.log", "boot\n"},
          {"app-2024-05-01.log", "2024-05-01 up\n  at main\n2024-05-01 late\n"},
          {"app-2024-05-02.log", "2024-05-02 down\n"}}},
        {{"--key", "2", "-t", ";", "--prefix", "by", "semi.txt"},
         {{"by-%2Ez.txt", "b;.z\n"}, {"by-x%2Fy.txt", "a;x/y\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        fs::remove_all(at("out"));
        std::vector<std::string> args = c.args;
        // -o out is inserted just before the input, which is every case's last argument.
        args.insert(args.end() - 1, {"-o", "out"});
        Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> names;
        for (const auto& [name, bytes] : c.files) {
            EXPECT_EQ(read("out/" + name), bytes) << name;
            names.push_back(name);
        }
        // Hidden names included: no temporary file or lock may be left in out.
        EXPECT_EQ(filesIn(at("out"), true), names) << "exactly these files, no temporary file or lock";
    }

    // A dry run lists each file with its lines, bytes and key.
    Outcome r = run({"--csv", "-k", "3", "--header", "1", "--dry-run", "-o", "new", "orders.csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Files are listed in the order their keys first appear. With the header in each file, DE has
    // 3 lines and 16 + 10 + 10 = 36 bytes; the four files add up to 9 lines and 36 + 29 + 25 + 23
    // = 113 bytes.
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{"new/orders-DE.csv\t3\t36\tDE",
                                                         "new/orders-F%2CR.csv\t2\t29\tF,R",
                                                         "new/orders-de.csv\t2\t25\tde",
                                                         "new/orders-.csv\t2\t23\t",
                                                         "orders.csv: 4 file(s), 9 line(s), 113 byte(s)"}));
    // A dry run does not create its output folder.
    EXPECT_FALSE(fs::exists(at("new")));

    // Compressed, each file is one the format's own tool reads back.
    r = run({"--csv", "-k", "3", "--header", "1", "--compress", "gz", "-o", "gz", "orders.csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(at("gz")),
              (std::vector<std::string>{"orders-.csv.gz", "orders-DE.csv.gz", "orders-F%2CR.csv.gz", "orders-de.csv.gz"}));
    const fs::path unpacked = scratch.path() / "unpacked";
    // gzip -dc decompresses into the scratch folder, so the format's own tool checks what the
    // program wrote.
    const std::string cmd = "gzip -dc " + quote(at("gz/orders-DE.csv.gz").string()) + " > " + quote(unpacked.string());
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(readBytes(unpacked), "id,who,country\r\n1,ann,DE\r\n5,eve,DE\r\n");
}

// The recipes of delivery: two limits, a folder per key that a partition
// reader takes, N loaders by bucket, lines dealt in turn, the mark in the
// first part only; each checked as its user would check it.
TEST_F(Cli, PartsMadeForWhereTheyGo)
{
    write("orders.csv", "id,country\n1,DE\n2,FR\n3,DE\n4,\n5,DE\n6,IT\n");
    // Lists the regular files below a folder as sorted paths relative to it, so keyed subfolders
    // show as "country=DE/part-0001.csv".
    const auto files = [&](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(at(folder)))
            if (e.is_regular_file())
                names.push_back(e.path().lexically_relative(at(folder)).string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // Rows and bytes, whichever comes first (the header counts in -C only).
    Outcome r = run({"--csv", "--header", "1", "-l", "2", "-C", "21", "-o", "two", "orders.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The header is 11 bytes and each row 5 ("4,\n" 3). With -l 2 -C 21 part 1 meets both limits
    // at 11 + 5 + 5 = 21, and part 2 ends after two rows at 19 bytes.
    EXPECT_EQ(files("two"), (std::vector<std::string>{"orders-0001.csv", "orders-0002.csv", "orders-0003.csv"}));
    EXPECT_EQ(read("two/orders-0001.csv"), "id,country\n1,DE\n2,FR\n");  // both limits reached
    EXPECT_EQ(read("two/orders-0002.csv"), "id,country\n3,DE\n4,\n");   // the lines
    // With -l 3, part 2 would hold "3,DE", "4," and "5,DE": 11 + 5 + 3 + 5 = 24 bytes passes 21,
    // so the size ends it after two rows.
    r = run({"--csv", "--header", "1", "-l", "3", "-C", "21", "-o", "three", "orders.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("three/orders-0002.csv"), "id,country\n3,DE\n4,\n");  // the size

    // A folder per key, a cap on each key's files, a checksum list that
    // sha256sum -c takes in the output folder and --verify checks.
    r = run({"--csv", "--header", "1", "-k", "2", "-l", "2", "--name", "country={key}/part-{n}.csv", "--manifest",
             "-o", "lake", "orders.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // DE's three rows under -l 2 make two numbered files in its folder, the empty key gets the
    // special default partition folder, and the checksum list sits at the top of the output
    // folder.
    EXPECT_EQ(files("lake"), (std::vector<std::string>{"country=DE/part-0001.csv", "country=DE/part-0002.csv",
                                                       "country=FR/part-0001.csv", "country=IT/part-0001.csv",
                                                       "country=__HIVE_DEFAULT_PARTITION__/part-0001.csv",
                                                       "orders.csv.parts.sha256"}));
    EXPECT_EQ(read("lake/country=DE/part-0002.csv"), "id,country\n5,DE\n");
    // sha256sum runs inside lake, so the list's paths must be relative to the folder the list is
    // in.
    const std::string check = "cd " + quote(at("lake").string()) + " && sha256sum --quiet -c orders.csv.parts.sha256";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    r = run({"--verify", "lake/orders.csv.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Files made per key do not join back into the input, so --join is expected to refuse this
    // list.
    r = run({"--join", "lake/orders.csv.parts.sha256", "-o", "joined/"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot be joined"), std::string::npos) << r.err;

    // N loaders: every key whole in one bucket, all N files, an empty one
    // with the header only.
    r = run({"--csv", "--header", "1", "-k", "2", "--buckets", "4", "-o", "loaders", "orders.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Four files for the keys DE, FR, IT and the empty one; every bucket file starts with the
    // header, even one with no row.
    EXPECT_EQ(files("loaders"), (std::vector<std::string>{"orders-0001.csv", "orders-0002.csv", "orders-0003.csv",
                                                          "orders-0004.csv"}));
    std::string all;
    for (int b = 1; b <= 4; ++b) {
        const std::string bytes = read("loaders/orders-000" + std::to_string(b) + ".csv");
        EXPECT_EQ(bytes.rfind("id,country\n", 0), 0u);
        // substr(11) drops the 11-byte header "id,country\n", keeping only a bucket's rows.
        all += bytes.substr(11);
        // A key found in bucket b must be in no other bucket: each key's rows stay together.
        for (const char* key : {",DE\n", ",FR\n", ",IT\n"})
            if (bytes.find(key) != std::string::npos)
                for (int other = 1; other <= 4; ++other)
                    if (other != b)
                        EXPECT_EQ(read("loaders/orders-000" + std::to_string(other) + ".csv").find(key),
                                  std::string::npos)
                            << key << " in buckets " << b << " and " << other;
    }
    // The rows of all buckets add up to the input's rows in size, so no row was lost or written
    // twice.
    EXPECT_EQ(all.size(), std::string("1,DE\n2,FR\n3,DE\n4,\n5,DE\n6,IT\n").size());

    // Dealt in turn, as split -n r/3 deals them.
    write("n.txt", "1\n2\n3\n4\n5\n");
    r = run({"-n", "r/3", "-o", "rr", "n.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("rr/n-0001.txt"), "1\n4\n");
    EXPECT_EQ(read("rr/n-0002.txt"), "2\n5\n");
    EXPECT_EQ(read("rr/n-0003.txt"), "3\n");

    // The mark in the first part only; the parts still join into the input.
    write("m.txt", "\xEF\xBB\xBF" "a\nb\n");
    r = run({"-l", "1", "--bom", "first", "--manifest", "-o", "bom", "m.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The literal is split because a hex escape takes every following hex digit: "\xBFa" would be
    // read as one escape, 'a' being a hex digit.
    EXPECT_EQ(read("bom/m-0001.txt"), "\xEF\xBB\xBF" "a\n");
    EXPECT_EQ(read("bom/m-0002.txt"), "b\n");
    // The join must put the mark back once, from the first part, so the result equals m.txt byte
    // for byte.
    r = run({"--join", "bom/m.txt.parts.sha256", "-o", "back/"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("back/m.txt"), read("m.txt"));

    // A dry run of buckets names every file; one of keys with caps shows their keys.
    r = run({"--csv", "--header", "1", "-k", "2", "-l", "2", "--dry-run", "-o", "dry", "orders.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With -k and -l the names carry key and number; DE's first file holds the header and two
    // rows: 3 lines, 11 + 5 + 5 = 21 bytes.
    EXPECT_EQ(linesOf(r.out).front(), "dry/orders-DE-0001.csv\t3\t21\tDE");
    EXPECT_FALSE(fs::exists(at("dry")));
}

TEST_F(Cli, LogsByTimeAFilePerSpanAndARange)
{
    // "boot" has no stamp and goes with the first span; "  at main" follows 13:01; 13:59 comes
    // after 14:00 yet still goes to hour 13, so stamps need not be in order.
    write("app.log", "boot\n2024-05-06T13:01:02Z up\n  at main\n2024-05-06T14:00:00Z down\n2024-05-06T13:59:00Z late\n");
    // The stamps carry +0200, the offset Europe/Berlin has in May, so 23:59:59 and 00:00:00 fall
    // on two local days.
    write("web.log", "1.2.3.4 - - [06/May/2024:23:59:59 +0200] \"GET /\" 200\n"
                     "1.2.3.4 - - [07/May/2024:00:00:00 +0200] \"GET /a\" 200\n");
    write("none.log", "no\ntime\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> files;  ///< name in out/, bytes
    } cases[] = {
        {{"--every", "1h", "app.log"},
         {{"app-2024-05-06T13.log", "boot\n2024-05-06T13:01:02Z up\n  at main\n2024-05-06T13:59:00Z late\n"},
          {"app-2024-05-06T14.log", "2024-05-06T14:00:00Z down\n"}}},
        {{"--every", "1d", "--timezone", "Europe/Berlin", "web.log"},
         {{"web-2024-05-06.log", "1.2.3.4 - - [06/May/2024:23:59:59 +0200] \"GET /\" 200\n"},
          {"web-2024-05-07.log", "1.2.3.4 - - [07/May/2024:00:00:00 +0200] \"GET /a\" 200\n"}}},
        {{"-l", "100", "--since", "2024-05-06T13:30", "--until", "2024-05-06T15:00", "app.log"},
         {{"app-0001.log", "2024-05-06T14:00:00Z down\n2024-05-06T13:59:00Z late\n"}}},
        {{"--every", "1h", "--since", "2024-05-06T14:00Z", "app.log"},
         {{"app-2024-05-06T14.log", "2024-05-06T14:00:00Z down\n"}}},
    };
    // Each case gets -o out before its input and must leave exactly the listed files. The range
    // case keeps only lines stamped from 13:30 up to 15:00: the 14:00 and 13:59 lines, while
    // "boot", the 13:01 line and its continuation are left out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        fs::remove_all(at("out"));
        std::vector<std::string> args = c.args;
        args.insert(args.end() - 1, {"-o", "out"});
        Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> names;
        for (const auto& [name, bytes] : c.files) {
            EXPECT_EQ(read("out/" + name), bytes) << name;
            names.push_back(name);
        }
        EXPECT_EQ(filesIn(at("out"), true), names);
    }
    // A log without any time stamp fails with the reason and leaves nothing;
    // a time going back under --sorted fails that input.
    fs::remove_all(at("out"));
    // none.log fails with exit 1 and the reason, while app.log after it is still split into out.
    Outcome r = run({"--every", "1h", "-o", "out", "none.log", "app.log"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("none.log: no line has a time stamp"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(at("out")), (std::vector<std::string>{"app-2024-05-06T13.log", "app-2024-05-06T14.log"}));
    r = run({"-l", "10", "--since", "2024-05-06", "--sorted", "-o", "sorted", "app.log"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the time stamps go back at line 5"), std::string::npos) << r.err;
    // A name template makes a folder per span ({key} is its name); spans are not numbered.
    r = run({"--every", "1h", "--name", "h={key}/part.log", "-o", "named", "app.log"});
    // With a name template the span becomes a folder, "h=2024-05-06T14", holding one file per
    // span.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(at("named")), (std::vector<std::string>{"h=2024-05-06T13", "h=2024-05-06T14"}));
    EXPECT_EQ(read("named/h=2024-05-06T14/part.log"), "2024-05-06T14:00:00Z down\n");
    // {n} in a name for --every is a usage error, exit 2.
    r = run({"--every", "1h", "--name", "{stem}-{n}.log", "-o", "numbered", "app.log"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
}

TEST_F(Cli, KeyFilesThatMakeNoFileOrFailSayWhy)
{
    struct Case {
        std::vector<std::string> args;  ///< the rule, before -o out and the input
        std::string input;              ///< its bytes (the input is "in.csv")
        int exitCode;
        std::string said;               ///< a line on stderr
    } cases[] = {
        {{"-k", "1", "--header", "1"}, "id,n\n", 0,
         "lattisaw-split: note: in.csv: no line follows its header line, so there is no key and no file\n"},
        {{"-k", "1", "--header", "2"}, "", 0,
         "lattisaw-split: note: in.csv: no line follows its 2 header lines, so there is no key and no file\n"},
        {{"-k", "1"}, "", 0, "lattisaw-split: note: in.csv: it holds no line, so there is no key and no file\n"},
        {{"--csv", "-k", "1", "--header", "1"}, "id,n\r1,a\r2,b\r", 0,
         "lattisaw-split: note: in.csv: no record follows its header record, so there is no key and no file\n"},
        {{"--csv", "-k", "1", "--header", "1"}, "id,\"n\n1,a\n", 1,
         "lattisaw-split: in.csv: the quoted field opened on line 1 is never closed: its record runs to the end of "
         "the input within the header, so no file was written\n"},
        {{"-k", "1"}, std::string(239, 'k') + ",1\n", 1,  // in-kkk...k.csv: 246 bytes
         "would give a file name of 246 bytes, longer than the 245 left for it: a name here may have 255 bytes, and "
         "10 of them are kept for the temporary name the file is written under; none of its files was put in place\n"},
    };
    // Each case rewrites in.csv and empties out; whether it exits 0 or 1 it must print one stderr
    // line, and out must then exist and be empty, since fs::is_empty fails on a missing folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        write("in.csv", c.input);
        fs::remove_all(at("out"));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out", "in.csv"});
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        ASSERT_EQ(linesOf(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(at("out")));
    }

    // A dry run escapes control characters of a key, the C1 ones too.
    write("c1.csv", "a\xC2\x85" "b,1\nc\x1B,2\n\xC2\xA0,3\n");
    // The key bytes "\xC2\x85" are U+0085, a C1 control, "\x1B" is ESC, and "\xC2\xA0" is a
    // no-break space, which is no control; the input's literal is split so the hex escape does not
    // take 'b'.
    const Outcome r = run({"-k", "1", "--dry-run", "c1.csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // File names escape these bytes as %XX, while the key column escapes only the control
    // characters, as \xXX, and shows the no-break space as it is. Byte counts: 7, 5 and 5, 17 in
    // all.
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{"./c1-a%C2%85b.csv\t1\t7\ta\\xC2\\x85b",
                                                         "./c1-c%1B.csv\t1\t5\tc\\x1B",
                                                         "./c1-%C2%A0.csv\t1\t5\t\xC2\xA0",
                                                         "c1.csv: 3 file(s), 3 line(s), 17 byte(s)"}));
}

TEST_F(Cli, ManyKeysWithFewOpenFilesAndTheirBound)
{
    // 500 keys in turn, three times over, under a limit of 64 open files.
    std::string input = "key,n\n";
    // 1,500 rows: keys k0 to k499 in turn, three rounds, so each key's file is needed again only
    // after 499 others.
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 500; ++k)
            input += "k" + std::to_string(k) + "," + std::to_string(round) + "\n";
    write("many.csv", input);
    // "ulimit -n 64 &&" limits the shell, and so the program, to 64 open descriptors, far fewer
    // than the 500 keys, yet each file must hold its three rows in order.
    Outcome r = run({"-k", "1", "--header", "1", "-o", "out", "many.csv"}, "ulimit -n 64 &&");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(filesIn(at("out"), true).size(), 500u);
    EXPECT_EQ(read("out/many-k0.csv"), "key,n\nk0,0\nk0,1\nk0,2\n");
    EXPECT_EQ(read("out/many-k499.csv"), "key,n\nk499,0\nk499,1\nk499,2\n");

    // Past --max-files the input fails naming the count and the field, and
    // nothing of it is left; the next input is still split.
    write("few.csv", "a,1\nb,2\n");
    // 500 different values pass --max-files 100: many.csv fails naming the count and field, none
    // of its files stay, and few.csv still gives its two.
    r = run({"-k", "1", "--max-files", "100", "-o", "bounded", "many.csv", "few.csv"});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(linesOf(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("many.csv: field 1 has more than 100 different values"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(at("bounded"), true), (std::vector<std::string>{"few-a.csv", "few-b.csv"}));
}

TEST_F(Cli, StandardInputIsReadOnceAndNamedStdin)
{
    // "-" reads standard input, fed by the pipe in `before`; its parts are named "stdin" with no
    // extension, and -v lists each on stdout.
    Outcome r = run({"-l", "1", "-v", "-"}, "printf 'x\\ny\\n' |");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "./stdin-0001\n./stdin-0002\n");
    EXPECT_EQ(read("stdin-0002"), "y\n");

    // The last line has no line end; the prefix takes the place of "stdin" in the names.
    r = run({"-l", "1", "--prefix", "piece", "-o", "out", "-"}, "printf 'x\\ny' |");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(at("out")), (std::vector<std::string>{"piece-0001", "piece-0002"}));

    // A number of parts needs the size: a file redirected to stdin has it,
    // a pipe is copied to a temporary file first (which is gone afterwards).
    write("in.txt", "a\nb\nc\nd\n");
    // TMPDIR is pointed at an empty scratch folder so each run can be checked for leaving its
    // temporary copy behind.
    fs::create_directories(scratch.path() / "tmp");
    for (const std::string before : {"<in.txt", "cat in.txt |"}) {
        SCOPED_TRACE(before);
        fs::remove_all(at("n"));
        // "<in.txt" gives the program a regular file on stdin, whose size it can learn; "cat
        // in.txt |" gives a pipe, which must be copied first.
        r = run({"-n", "2", "-o", "n", "-"}, "export TMPDIR=" + quote((scratch.path() / "tmp").string()) + "; " + before);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(read("n/stdin-0001"), "a\nb\n");
        EXPECT_EQ(read("n/stdin-0002"), "c\nd\n");
        EXPECT_TRUE(fs::is_empty(scratch.path() / "tmp"));
    }
}

TEST_F(Cli, ANumberOfPartsTakesOnlyASizeThatCanBeLearnt)
{
    // A character device may never end: refused before a byte is read.
    for (const std::string before : {"", "</dev/zero"}) {
        SCOPED_TRACE(before);
        // /dev/zero is given once as a file argument and once as redirected stdin.
        const Outcome r = before.empty() ? run({"-n", "2", "/dev/zero"}) : run({"-n", "2", "-"}, before);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("a character device (a terminal, /dev/zero, ...) has none to learn: it may never end, so "
                             "it is not read"),
                  std::string::npos)
            << r.err;
        // Nothing was written to the folder before, so an empty listing means no part and no other
        // file was made.
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{});
    }

    // A dry run keeps no copy (TMPDIR names a file, where a copy fails): a
    // compressed file is counted and read again, a pipe only counted.
    std::string text;
    for (int k = 1; k <= 500; ++k)
        text += "line " + std::to_string(k) + "\n";
    write("in.txt", text);
    // gzip -k keeps in.txt beside in.txt.gz.
    ASSERT_EQ(std::system(("cd " + quote(dir.path().string()) + " && gzip -k in.txt").c_str()), 0);
    // TMPDIR names a regular file, so any attempt to make a temporary copy fails; the dry runs
    // below can succeed only without one.
    const std::string tmpdir = "export TMPDIR=" + quote(at("in.txt").string()) + ";";
    const Outcome plain = run({"-n", "3", "--dry-run", "in.txt"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    std::string same = plain.out;  // the same parts, the summary naming the compressed file
    // Parts of in.txt.gz get the names in.txt's parts have, so only the summary differs: the last
    // "in.txt" (six characters, before its colon) becomes "in.txt.gz".
    same.replace(same.rfind("in.txt:"), 6, "in.txt.gz");
    Outcome r = run({"-n", "3", "--dry-run", "in.txt.gz"}, tmpdir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, same);
    // A compressed file redirected to stdin can be read again: three parts and the summary, four
    // lines.
    r = run({"-n", "3", "--dry-run", "-"}, tmpdir + " <in.txt.gz");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(r.out).size(), 4u) << r.out;
    // A pipe can be read only once, so the dry run counts it and fails; 500 lines "line k\n" hold
    // 3000 + 1392 digits = 4392 bytes, the count the message must state.
    r = run({"-n", "3", "--dry-run", "-"}, tmpdir + " cat in.txt |");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lattisaw-split: -: a dry run cannot tell the parts of a pipe: splitting into a number of parts "
                     "needs its size first, and a pipe can be read only once, so it was read through and counted "
                     "without a copy: it holds " + std::to_string(text.size()) + " bytes of text\n");
    // The failed input still gets its summary line on stdout, with zero parts, lines and bytes.
    EXPECT_EQ(r.out, "-: failed after 0 part(s), 0 line(s), 0 byte(s)\n");
}

TEST_F(Cli, DevicesAndPipesPutTheirPartsInTheCurrentFolder)
{
    // /dev/null's part lands in the current folder; its name "null" yields "null-0001.null", and
    // the part is empty.
    Outcome r = run({"-l", "1", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("null-0001.null"), "");
}

TEST_F(Cli, DryRunWritesNothingAndTellsWhatWouldBeWritten)
{
    write("data.csv", "id\n1\n2\n3\n");
    // "--filter false" would fail every part if it ran, so exit 0 shows that a dry run runs no
    // filter. With the header in each part: 3 lines and 7 bytes, then 2 lines and 5 bytes, 12 in
    // all.
    Outcome r = run({"-l", "2", "--header", "1", "--dry-run", "-o", "new/folder", "--filter", "false", "data.csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{"new/folder/data-0001.csv\t3\t7",
                                                         "new/folder/data-0002.csv\t2\t5",
                                                         "data.csv: 2 part(s), 5 line(s), 12 byte(s)"}));
    EXPECT_FALSE(fs::exists(at("new")));
    EXPECT_EQ(filesIn(dir.path(), true), std::vector<std::string>{"data.csv"});

    // An input that fails has its line too, with what was counted before.
    write("bad.csv", "a\n\"b\nc\n");
    r = run({"-l", "2", "--csv", "--dry-run", "missing.txt", "data.csv", "bad.csv"});
    EXPECT_EQ(r.exitCode, 1) << "the exit code a real run would give";
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{"missing.txt: failed after 0 part(s), 0 line(s), 0 byte(s)",
                                                         "./data-0001.csv\t2\t5", "./data-0002.csv\t2\t4",
                                                         "data.csv: 2 part(s), 4 line(s), 9 byte(s)",
                                                         "./bad-0001.csv\t3\t7",
                                                         "bad.csv: failed after 1 part(s), 3 line(s), 7 byte(s)"}));
}

TEST_F(Cli, OnePartOfNGoesToStandardOutputOrToItsFile)
{
    std::string text;
    // Every seventh line (k = 0, 7, 14, ...) is a quoted field with a line end inside, so finding
    // where a share begins must tell a line end inside quotes from the end of a record.
    for (int k = 0; k < 300; ++k)
        text += k % 7 ? "line " + std::to_string(k) + "\n" : "\"quoted\nbreak, " + std::to_string(k) + "\"\n";
    write("in.csv", text);
    // The full split into five files is the reference each K/5 run must match.
    ASSERT_EQ(run({"--csv", "-n", "5", "-o", "all", "in.csv"}).exitCode, 0);
    std::string joined;
    for (int k = 1; k <= 5; ++k) {
        const std::string part = std::to_string(k) + "/5";
        Outcome r = run({"--csv", "-n", part, "in.csv"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Each share printed alone on stdout must equal the file of the same number, and the five
        // together must equal the input.
        EXPECT_EQ(r.out, read("all/in-000" + std::to_string(k) + ".csv")) << part;
        joined += r.out;
    }
    EXPECT_EQ(joined, text);
    // Runs that print to stdout leave no file in the folder.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"all", "in.csv"}));

    // With -o, into the part's own file; -v tells where its share begins (on stderr).
    Outcome r = run({"--csv", "-n", "3/5", "-o", "some", "-v", "in.csv"});
    // With -o the share goes to its own file, -v names it on stdout, and stderr notes the byte
    // where the share begins.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(at("some")), std::vector<std::string>{"in-0003.csv"});
    EXPECT_EQ(read("some/in-0003.csv"), read("all/in-0003.csv"));
    EXPECT_EQ(r.out, "some/in-0003.csv\n");
    EXPECT_NE(r.err.find("note: in.csv: part 3 of 5 begins at byte "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quoted field was told from the "), std::string::npos) << r.err;

    // A share in which no line begins writes nothing and succeeds.
    write("long.txt", std::string(1000, 'x') + "\nend\n");
    // long.txt is 1005 bytes, nearly all in its first line; a quarter is about 251 bytes, so the
    // second share lies inside that line, no line begins in it, and nothing is written.
    r = run({"-n", "2/4", "-v", "long.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("part 2 of 4 is empty"), std::string::npos) << r.err;

    // Compressed text cannot be entered in the middle.
    r = run({"-n", "2/4", "in.csv.gz"}, "gzip -k in.csv &&");
    // `before` made in.csv.gz with gzip -k; a compressed input cannot be entered at its K-th
    // share, so the run fails with advice and prints nothing.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("gzip data cannot be entered in the middle: decompress it once, or use -n 4"),
              std::string::npos)
        << r.err;
}

TEST_F(Cli, JsonPlanNamesEachPartsBytesInTheInput)
{
    // The 3-byte header goes into each part but counts once in the offsets: part 1 covers input
    // bytes 3 to 9 ("aa\nbbb\n", 7 bytes) and holds 10, part 2 starts at 10 and holds 3 + 5 = 8.
    write("in.txt", "id\naa\nbbb\ncccc\n");
    Outcome r = run({"-n", "2", "--header", "1", "--dry-run", "--json", "-o", "out", "in.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(r.out),
              (std::vector<std::string>{
                  R"({"part": 1, "path": "out/in-0001.txt", "offset": 3, "length": 7, "lines": 3, "bytes": 10})",
                  R"({"part": 2, "path": "out/in-0002.txt", "offset": 10, "length": 5, "lines": 2, "bytes": 8})",
                  R"({"input": "in.txt", "parts": 2, "lines": 5, "bytes": 18})"}));
    // With K/N only part 2 is planned, and the summary counts that one part.
    r = run({"-n", "2/2", "--header", "1", "--dry-run", "--json", "-o", "out", "in.txt"});
    EXPECT_EQ(linesOf(r.out),
              (std::vector<std::string>{
                  R"({"part": 2, "path": "out/in-0002.txt", "offset": 10, "length": 5, "lines": 2, "bytes": 8})",
                  R"({"input": "in.txt", "parts": 1, "lines": 2, "bytes": 8})"}));

    // A file per key has no range; names and keys that are not UTF-8 stay exact.
    write("k\"\xff.csv", "a\tx\n\xe9\tz\n");
    r = run({"-k", "1", "-t", "tab", "--dry-run", "--json", "k\"\xff.csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(r.out),
              (std::vector<std::string>{
                  R"({"part": 1, "path": "./k\"\udcff-a.csv", "lines": 1, "bytes": 4, "key": "a"})",
                  R"({"part": 2, "path": "./k\"\udcff-%E9.csv", "lines": 1, "bytes": 4, "key": "\udce9"})",
                  R"({"input": "k\"\udcff.csv", "files": 2, "lines": 2, "bytes": 8})"}));

    r = run({"-l", "1", "--dry-run", "--json", "missing.txt"});
    EXPECT_EQ(r.exitCode, 1);
    // A missing input still gets a JSON summary with zero counts and an "error" member; only the
    // line's start is fixed.
    EXPECT_EQ(r.out.rfind(R"({"input": "missing.txt", "parts": 0, "lines": 0, "bytes": 0, "error": )", 0), 0u) << r.out;
}

TEST_F(Cli, MissingOutputFolderIsCreatedWithItsParents)
{
    write("in.txt", "a\nb\n");
    // -o names a folder three levels deep that does not exist; all of it is made.
    Outcome r = run({"-l", "1", "-o", "x/y/z", "in.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("x/y/z/in-0002.txt"), "b\n");
}

TEST_F(Cli, FilterGetsEachPartAndItsFailureEndsThatInputOnly)
{
    write("a.txt", "1\n2\n3\n");
    write("b.txt", "4\n5\n");
    // The filter runs through the shell once per part, with the part on its stdin and its path in
    // $FILE; gz ends up holding only the ".copy" files, no part.
    Outcome r = run({"-l", "1", "-o", "gz", "--filter", "cat > \"$FILE.copy\"", "a.txt", "b.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(at("gz")), (std::vector<std::string>{"a-0001.txt.copy", "a-0002.txt.copy", "a-0003.txt.copy",
                                                           "b-0001.txt.copy", "b-0002.txt.copy"}));
    EXPECT_EQ(read("gz/a-0002.txt.copy"), "2\n");

    // A command that fails for a's second part: a's third is not sent, b goes on.
    r = run({"-l", "1", "--filter", "cat >> sent; case \"$FILE\" in *a-0002*) exit 3;; esac", "a.txt", "b.txt"});
    // Each filter appends its part to "sent" and exits 3 for a's second part: a's third is never
    // sent, b's two are, giving "1\n2\n4\n5\n", and one stderr line names the part and status.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("sent"), "1\n2\n4\n5\n");
    EXPECT_NE(r.err.find("a-0002.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("status 3"), std::string::npos) << r.err;
    EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;

    // A command that reads nothing is no failure.
    r = run({"-l", "1", "--filter", "true", "a.txt"});
    // "true" exits without reading its input, and that is no failure.
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// ---------------------------------------------------------------------------
// Nothing clobbered, nothing silently partial.

TEST_F(Cli, WhatStandsAtAPartsNameIsReplacedNeverWrittenThrough)
{
    write("in.txt", "1\n2\n3\n4\n");
    write("precious.txt", "keep me\n");
    write("other.txt", "and me\n");
    // The four part names hold a link to a file to keep, a second hard link of another, a link
    // into a missing folder and a FIFO; writing through any of them would change or create
    // something else.
    fs::create_symlink("precious.txt", at("in-0001.txt"));
    fs::create_hard_link(at("other.txt"), at("in-0002.txt"));
    fs::create_symlink("nowhere/gone.txt", at("in-0003.txt"));
    // Opening a FIFO for writing blocks until a reader comes, so the run gets "timeout 20" in
    // front of it.
    ASSERT_EQ(::mkfifo(at("in-0004.txt").c_str(), 0600), 0);

    Outcome r = run({"-l", "1", "in.txt"}, "timeout 20");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("precious.txt"), "keep me\n");
    EXPECT_EQ(read("other.txt"), "and me\n");
    EXPECT_FALSE(fs::exists(at("nowhere")));
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "in-000" + std::to_string(k) + ".txt";
        // symlink_status does not follow links, so each name must now be a regular file itself,
        // holding its own line.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(name)))) << name;
        EXPECT_EQ(read(name), std::to_string(k) + "\n") << name;
    }
    // Seven names: in.txt, precious.txt, other.txt and the four parts; hidden ones count, so no
    // temporary file may remain.
    EXPECT_EQ(filesIn(dir.path(), true).size(), 7u) << "no temporary file left";
}

TEST_F(Cli, TwoInputsWithOnePartNameTheLaterFails)
{
    write("a/log.txt", "1\n2\n3\n4\n5\n6\n");
    write("b/log.txt", "x\ny\n");
    write("c.txt", "c\n");
    // a/log.txt and b/log.txt both give out/log-0001.txt: a's parts are written, b is refused in
    // one line naming both inputs, and c.txt is still split.
    Outcome r = run({"-l", "3", "-o", "out", "a/log.txt", "b/log.txt", "c.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("out/log-0001.txt"), "1\n2\n3\n");
    EXPECT_EQ(read("out/log-0002.txt"), "4\n5\n6\n");
    EXPECT_EQ(read("out/c-0001.txt"), "c\n") << "the rest of the run goes on";
    ASSERT_EQ(linesOf(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("b/log.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a/log.txt"), std::string::npos) << "names the earlier input: " << r.err;

    // The same file twice is the same clash.
    r = run({"-l", "3", "-o", "again", "c.txt", "./c.txt"});
    // c.txt and ./c.txt are the same file, so its second mention clashes with the parts of its
    // first.
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(Cli, APartThatWouldBeAnotherInputIsNotWritten)
{
    // a.txt's first part is named a-0001.txt, which is also an input here,
    // reached once by its name and once through a symbolic link.
    write("a.txt", "new\n");
    // a-0001.txt is the name a.txt's only part would get, and it is also given as an input, once
    // by name and once through a link in another folder.
    write("a-0001.txt", "precious\n");
    fs::create_directories(at("other"));
    fs::create_symlink(at("a-0001.txt"), at("other/link.txt"));
    for (const char* input : {"a-0001.txt", "other/link.txt"}) {
        SCOPED_TRACE(input);
        // a.txt must be refused and a-0001.txt keep its bytes.
        Outcome r = run({"-l", "5", "a.txt", input});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(read("a-0001.txt"), "precious\n");
        EXPECT_NE(r.err.find("a.txt: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
    }
    // The other input is still split in its turn, into a-0001-0001.txt from its own bytes.
    EXPECT_EQ(read("a-0001-0001.txt"), "precious\n");
}

TEST_F(Cli, AnInputNamedLikeOneOfAnotherInputsPartsIsKnownBeforeAnyPart)
{
    // a.txt's second part would be a-0002.txt, another input: a.txt is
    // refused before its first part, the other input is split.
    write("a.txt", "1\n2\n3\n");
    write("a-0002.txt", "precious\n");
    // The clash is found before a.txt's first part: a-0001.txt never appears, while a-0002.txt is
    // split into a-0002-0001.txt.
    Outcome r = run({"-l", "1", "a.txt", "a-0002.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lattisaw-split: a.txt: not split: one of its part names is the input a-0002.txt, which a part "
                     "must never replace\n");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a-0002-0001.txt", "a-0002.txt", "a.txt"}));
    EXPECT_EQ(read("a-0002.txt"), "precious\n");
}

TEST_F(Cli, RelativeToKeepsEachInputsSubfolderBelowTheOutputFolder)
{
    write("tree/d1/sub/log.txt", "1\n2\n");
    write("tree/d2/sub/log.txt", "3\n");
    write("tree/top.txt", "4\n");
    write("elsewhere.txt", "5\n");
    const std::vector<std::string> inputs{"tree/d1/sub/log.txt", "tree/d2/sub/log.txt", "./tree/top.txt",
                                          "elsewhere.txt"};
    // The dry run gives "tree/" with a trailing slash and the real run "tree"; both place
    // d1/sub/log.txt's parts in out/d1/sub.
    std::vector<std::string> dry{"-l", "1", "--dry-run", "-o", "out", "--relative-to", "tree/"};
    dry.insert(dry.end(), inputs.begin(), inputs.end());
    Outcome r = run(dry);
    // Exit 1 comes from elsewhere.txt alone; "./tree/top.txt" is still found inside tree, so its
    // part goes straight into out.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("out/d1/sub/log-0002.txt\t1\t2\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(at("out"))) << "a dry run makes no folder";

    std::vector<std::string> args{"-l", "1", "-o", "out", "--relative-to", "tree"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("out/d1/sub/log-0001.txt"), "1\n");
    EXPECT_EQ(read("out/d1/sub/log-0002.txt"), "2\n");
    EXPECT_EQ(read("out/d2/sub/log-0001.txt"), "3\n");
    EXPECT_EQ(read("out/top-0001.txt"), "4\n");
    EXPECT_EQ(r.err, "lattisaw-split: elsewhere.txt: not split: it is not in the folder tree, so it has no "
                     "subfolder there to keep\n");
}

TEST_F(Cli, EarlierPartsThisRunDoesNotReplaceAreNamedOrRemoved)
{
    write("log.txt", "1\n2\n3\n4\n5\n6\n");
    // log-2024.txt is shaped like a part name but must survive both runs below.
    write("log-2024.txt", "not a part: no run made the parts before it\n");
    ASSERT_EQ(run({"-l", "1", "log.txt"}).exitCode, 0);

    // -l 2 writes log-0001 to log-0003; log-0004 to log-0006 from the first run remain, and the
    // warning names three of them and --remove-stale.
    Outcome r = run({"-l", "2", "log.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("warning: 3 part(s) of log.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--remove-stale"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(at("log-0006.txt")));

    // -l 3 writes two parts and --remove-stale removes log-0003 to log-0006, leaving log-2024.txt
    // alone.
    r = run({"-l", "3", "--remove-stale", "log.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"log-0001.txt", "log-0002.txt", "log-2024.txt", "log.txt"}));
    EXPECT_EQ(read("log-0002.txt"), "4\n5\n6\n");
}

TEST_F(Cli, OnlyWhatAPartWouldReplaceIsRemovedAsAnEarlierPart)
{
    // in-0002.txt is a file the user may not write (root's, when the tests
    // run as root: the program then runs as nobody): a part would not
    // replace it, so neither does the removal of earlier parts.
    const bool root = ::geteuid() == 0;
    // As root the program runs as uid and gid 65534 with no supplementary groups, so file
    // permissions apply to it.
    const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    // As root, the test folder is opened to everyone so the unprivileged program can create its
    // parts there.
    if (root)
        fs::permissions(dir.path(), fs::perms::all);
    write("in.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
    write("in-0002.txt", "keep\n");
    write("in-0003.txt", "an earlier part\n");
    // in-0002.txt is made read-only for everyone; as root, in-0003.txt is made writable by all, so
    // the program may replace it.
    fs::permissions(at("in-0002.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (root)
        fs::permissions(at("in-0003.txt"), fs::perms::all);

    // -l 3 would write in-0001 to in-0003; in-0002.txt is refused, so exit 1 with its name on
    // stderr.
    Outcome r = run({"-l", "3", "in.txt"}, asUser);
    EXPECT_EQ(r.exitCode, 1) << "the writer refuses to replace in-0002.txt";
    EXPECT_NE(r.err.find("in-0002.txt"), std::string::npos) << r.err;

    // -l 9 makes one part, so in-0002 and in-0003 are earlier parts: in-0003 is removed, in-0002
    // is kept with a warning giving the system's reason.
    r = run({"-l", "9", "--remove-stale", "in.txt"}, asUser);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("in-0002.txt"), "keep\n");
    EXPECT_FALSE(fs::exists(at("in-0003.txt"))) << "the part it would replace is removed";
    EXPECT_EQ(r.err, "lattisaw-split: warning: ./in-0002.txt, from an earlier run, is kept: a part would not replace "
                     "it either: Permission denied\n");
}

TEST_F(Cli, APartIsNeverPutWhereThisRunWroteAnotherInputsPart)
{
    // b.txt is a FIFO: the run waits for it after a.txt's parts, and the
    // name of b's first part is made another name of a's first part. On a
    // file system that ignores letter case, a/Log.txt and b/log.txt meet so.
    write("a.txt", "1\n2\n");
    // b.txt is a FIFO, so the run blocks opening it after splitting a.txt, leaving time to make
    // the clash.
    ASSERT_EQ(::mkfifo(at("b.txt").c_str(), 0600), 0);
    const fs::path err = scratch.path() / "err";
    pid_t pid = startProgram(dir.path(), {"-l", "1", "-o", "out", "a.txt", "b.txt"}, err);
    ASSERT_GT(pid, 0);
    // Waits up to four seconds (200 × 20 ms) for a's second part, the sign that a.txt is done.
    for (int i = 0; i < 200 && !fs::exists(at("out/a-0002.txt")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The hard link makes out/b-0001.txt another name of a's first part before b's own part is
    // written.
    fs::create_hard_link(at("out/a-0001.txt"), at("out/b-0001.txt"));
    // Opening the FIFO for writing meets the program's pending open for reading; the line written
    // and the close give b.txt its data and its end.
    int fd = ::open(at("b.txt").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x\n", 2), 2);
    ::close(fd);
    EXPECT_EQ(exitCodeOf(pid), 1);
    EXPECT_EQ(readBytes(err), "lattisaw-split: b.txt: cannot create part \"out/b-0001.txt\": it would replace "
                              "out/a-0001.txt, a part of a.txt written by this run\n");
    EXPECT_EQ(read("out/a-0001.txt"), "1\n");
    // A link count of 2 means b-0001.txt still names a's part: nothing was put at that name.
    EXPECT_EQ(fs::hard_link_count(at("out/a-0001.txt")), 2u) << "nothing at b's name was touched";
}

TEST_F(Cli, RunsThatWouldWriteTheSamePartNamesDoNotMeet)
{
    // feed.txt is a FIFO: a run splitting it holds its part names while it
    // waits for more. sub/feed.txt would give parts of the same names.
    ASSERT_EQ(::mkfifo(at("feed.txt").c_str(), 0600), 0);
    write("sub/feed.txt", "x\ny\n");
    const std::string leftover = ".feed-0002.txt.AbCd1234";  // a temporary file of these names
    // Starts a run on the FIFO and feeds it "a\nbc", a line and a half, so it writes its first
    // part and waits; returns once the lock for these names appears (up to four seconds), with the
    // FIFO still open.
    auto liveRun = [&](const fs::path& err) {
        pid_t pid = startProgram(dir.path(), {"-l", "1", "-o", "out", "feed.txt"}, err);
        int fd = ::open(at("feed.txt").c_str(), O_WRONLY);
        EXPECT_EQ(::write(fd, "a\nbc", 4), 4);  // enough for it to see there is no mark, and begin
        for (int i = 0; i < 200 && !fs::exists(at("out/.feed-#.txt.lock")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::pair{pid, fd};
    };

    // While one run writes them, another fails at once, and takes nothing of its.
    auto [pid, fd] = liveRun(scratch.path() / "err1");
    // A leftover shaped like a temporary file of these names, made while the live run holds the
    // lock, must survive the refused run.
    write("out/" + leftover, "the live run's");
    Outcome r = run({"-l", "1", "-o", "out", "sub/feed.txt"});
    EXPECT_EQ(r.exitCode, 1);
    // The second run fails at once, naming the live run's process id and the name pattern it
    // holds.
    EXPECT_EQ(r.err, "lattisaw-split: sub/feed.txt: cannot create part \"out/feed-0001.txt\": another run (process " +
                         std::to_string(pid) + ") is writing parts named feed-*.txt in this folder\n");
    EXPECT_TRUE(fs::exists(at("out/" + leftover)));
    ::close(fd);
    // Closing the FIFO ends the input; the live run then writes "a\n" and "bc", exits 0 and
    // removes its lock.
    EXPECT_EQ(exitCodeOf(pid), 0);
    EXPECT_EQ(read("out/feed-0001.txt"), "a\n");
    EXPECT_FALSE(fs::exists(at("out/.feed-#.txt.lock"))) << "a run that ends removes its lock file";

    // A run that is killed leaves its lock file, and perhaps temporary files:
    // the next run for those names removes them, and nothing else.
    std::tie(pid, fd) = liveRun(scratch.path() / "err2");
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so the run leaves its lock, and exitCodeOf reports 1000 + 9.
    EXPECT_EQ(exitCodeOf(pid), 1000 + SIGKILL);
    ::close(fd);
    EXPECT_TRUE(fs::exists(at("out/.feed-#.txt.lock")));
    // Two hidden names that only resemble these parts: one with the stem but no number, one of
    // another input's parts; the next run must leave both.
    write("out/.feed-notes", "someone else's");
    write("out/.other-0001.txt.AbCd1234", "another input's");
    r = run({"-l", "1", "-o", "out", "sub/feed.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The stale lock and the old temporary file are gone; feed-0001 and feed-0002 now hold
    // sub/feed.txt's lines.
    EXPECT_EQ(filesIn(at("out"), true), (std::vector<std::string>{".feed-notes", ".other-0001.txt.AbCd1234",
                                                                   "feed-0001.txt", "feed-0002.txt"}));
    EXPECT_EQ(read("out/feed-0002.txt"), "y\n");
}

TEST_F(Cli, AnOutputFolderThatIsADanglingLinkIsNamed)
{
    write("in.txt", "a\n");
    // "parts" is a link to a missing target; both it and a folder below it are refused with exit
    // 2, and the target is never created.
    fs::create_symlink("nowhere/else", at("parts"));
    for (const char* folder : {"parts", "parts/sub"}) {
        SCOPED_TRACE(folder);
        Outcome r = run({"-l", "1", "-o", folder, "in.txt"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "lattisaw-split: output folder '" + std::string(folder) +
                             "' cannot be created: 'parts' is a symbolic link to 'nowhere/else', which does not "
                             "exist (see --help)\n");
        EXPECT_FALSE(fs::exists(at("nowhere")));
    }
}

// ---------------------------------------------------------------------------
// Compressed in and out, with the formats' own tools on the other side.

TEST_F(Cli, CompressedInputsSplitAsTheirTextAndTheirPartsDropTheSuffix)
{
    std::string text;
    // 3000 lines; the plain split into three parts is the reference for each compressed form
    // below.
    for (int k = 1; k <= 3000; ++k)
        text += "2025-01-14 INFO request " + std::to_string(k) + "\n";
    write("app.log", text);
    Outcome r = run({"-n", "3", "-o", "plain", "app.log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> names{"app-0001.log", "app-0002.log", "app-0003.log"};
    fs::create_directories(scratch.path() / "tmp");
    // TMPDIR points at an empty scratch folder, so each case can check that its temporary copy is
    // gone.
    const std::string tmpdir = "export TMPDIR=" + quote((scratch.path() / "tmp").string()) + "; ";
    struct Case {
        std::string make;  ///< shell commands that make the input
        std::string input;
        std::string before;  ///< how the program gets it
    } cases[] = {
        {"gzip -k app.log", "app.log.gz", ""},
        {"zstd -q app.log", "app.log.zst", ""},
        {"xz -k app.log", "app.log.xz", ""},
        {"bzip2 -k app.log", "app.log.bz2", ""},
        {"head -n 1000 app.log | gzip > many.log.gz && tail -n +1001 app.log | gzip >> many.log.gz", "many.log.gz",
         ""},
        {"zstd -q -o piped.zst app.log", "-", "cat piped.zst |"},
    };
    // "many.log.gz" is two gzip streams written one after the other and must split as one text;
    // the last case pipes a zstd stream into stdin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        ASSERT_EQ(std::system(("cd " + quote(dir.path().string()) + " && " + c.make).c_str()), 0);
        fs::remove_all(at("out"));
        // A case without `before` gets "true;", which does nothing, so the command line keeps one
        // shape.
        r = run({"-n", "3", "-o", "out", c.input}, tmpdir + (c.before.empty() ? "true;" : c.before));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Names start with the input's name up to its first dot plus "-000", so "many.log.gz"
        // gives "many-000" and ".log"; stdin's parts have no extension.
        const std::string base = c.input == "-" ? "stdin-000" : c.input.substr(0, c.input.find('.')) + "-000";
        const std::string extension = c.input == "-" ? "" : ".log";
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(read("out/" + base + std::to_string(k) + extension), read("plain/" + names[k - 1])) << k;
        EXPECT_TRUE(fs::is_empty(scratch.path() / "tmp")) << "the temporary copy is gone";
    }
}

TEST_F(Cli, PartsAreNamedByWhatAnInputHoldsNotByItsName)
{
    // x.tar.gz holds text: its name is kept whole. y.tar.gz is compressed:
    // its parts hold its text, named without the suffix.
    write("x.tar.gz", "a\nb\n");
    // x.tar.gz is plain text despite its name, so it is named as it stands: stem "x.tar",
    // extension ".gz". y.tar.gz, made next, is real gzip: its text is named y.tar, so stem "y" and
    // extension ".tar".
    write("y.tar", "c\nd\n");
    // gzip replaces y.tar with y.tar.gz.
    ASSERT_EQ(std::system(("cd " + quote(dir.path().string()) + " && gzip y.tar").c_str()), 0);
    struct Case {
        std::vector<std::string> rule;
        std::vector<std::string> files;  ///< in out/
    } cases[] = {
        {{"-l", "1", "--manifest"},
         {"x.tar-0001.gz", "x.tar-0002.gz", "x.tar.gz.parts.sha256", "y-0001.tar", "y-0002.tar", "y.tar.parts.sha256"}},
        {{"-k", "1"}, {"x.tar-a.gz", "x.tar-b.gz", "y-c.tar", "y-d.tar"}},
        {{"-l", "1", "--compress", "xz"}, {"x.tar-0001.gz.xz", "x.tar-0002.gz.xz", "y-0001.tar.xz", "y-0002.tar.xz"}},
    };
    // The checksum lists take the input names the same way, and --compress xz adds ".xz" after
    // each part's own extension.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule[0] + " " + c.rule.back());
        fs::remove_all(at("out"));
        std::vector<std::string> args = c.rule;
        args.insert(args.end(), {"-o", "out", "x.tar.gz", "y.tar.gz"});
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(filesIn(at("out")), c.files);
    }
    // The list of the text named like a compressed file joins back into it.
    fs::remove_all(at("out"));
    // The list of x.tar.gz's text joins back into a file named x.tar.gz holding that text.
    ASSERT_EQ(run({"-l", "1", "--manifest", "-o", "out", "x.tar.gz"}).exitCode, 0);
    const Outcome r = run({"--join", "-o", "joined/", "out/x.tar.gz.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("joined/x.tar.gz"), "a\nb\n");
}

TEST_F(Cli, CompressedPartsReadBackWithTheFormatsTools)
{
    std::string text;
    // 5000 similar lines; the -C 40K split of the plain file is the reference and has at least
    // three parts.
    for (int k = 1; k <= 5000; ++k)
        text += "2025-01-14 WARN worker " + std::to_string(k % 7) + " slow\n";
    write("big.log", text);
    ASSERT_EQ(run({"-C", "40K", "-o", "plain", "big.log"}).exitCode, 0);
    const std::vector<std::string> plain = filesIn(at("plain"));
    ASSERT_GE(plain.size(), 3u);
    struct Case {
        std::vector<std::string> options;
        std::string suffix, tool;
    } cases[] = {
        {{"--compress", "gz"}, ".gz", "gzip -dc"},
        {{"--compress", "gz", "--level", "2", "--threads", "3"}, ".gz", "gzip -dc"},
        {{"--compress", "zst", "--level", "19"}, ".zst", "zstd -dc"},
        {{"--compress", "xz", "--level", "1"}, ".xz", "xz -dc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        fs::remove_all(at("out"));
        std::vector<std::string> args{"-C", "40K", "-o", "out", "big.log"};
        // The compression options go before the rule; one case also asks gzip for three threads.
        args.insert(args.begin(), c.options.begin(), c.options.end());
        Outcome r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> expected;
        for (const std::string& name : plain)
            expected.push_back(name + c.suffix);
        // The compressed parts carry the reference names plus the suffix, so the size limit counts
        // uncompressed bytes.
        ASSERT_EQ(filesIn(at("out"), true), expected) << "-C counts the bytes before compression";
        for (const std::string& name : plain) {
            const fs::path unpacked = scratch.path() / "unpacked";
            const std::string cmd = c.tool + " " + quote(at("out/" + name + c.suffix).string()) + " > " +
                                    quote(unpacked.string());
            // Each part is decompressed by its format's own tool and must equal the plain part of
            // the same name.
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            EXPECT_EQ(readBytes(unpacked), read("plain/" + name)) << name;
        }
    }
}

TEST_F(Cli, ADamagedCompressedInputFailsAndKeepsItsParts)
{
    std::string text;
    for (int k = 1; k <= 100000; ++k)
        text += "line " + std::to_string(k) + "\n";
    write("big.log", text);
    // 100000 lines gzipped and cut after 200000 compressed bytes, then the text is removed, so
    // only the damaged file is left.
    ASSERT_EQ(std::system(("cd " + quote(dir.path().string()) +
                           " && gzip -c big.log | head -c 200000 > cut.log.gz && rm big.log").c_str()),
              0);
    write("good.txt", "x\n");
    // -l 20000 makes several parts before the data runs out, and good.txt after it must still be
    // split.
    Outcome r = run({"-l", "20000", "cut.log.gz", "good.txt"});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> errs = linesOf(r.err);
    ASSERT_EQ(errs.size(), 1u) << r.err;
    EXPECT_EQ(errs[0].rfind("lattisaw-split: cut.log.gz: the gzip data ends early, at compressed byte 200000", 0), 0u)
        << errs[0];
    const std::vector<std::string> parts = filesIn(dir.path());
    ASSERT_GE(parts.size(), 4u);  // some parts of cut.log.gz, cut.log.gz itself, good.txt and its part
    // Sorted, the folder ends with cut.log.gz's last part, cut.log.gz, good-0001.txt and good.txt
    // ('-' sorts before '.'), so the fourth name from the end is the part the message must call
    // possibly short.
    EXPECT_NE(errs[0].find(parts[parts.size() - 4] + ", may be short"), std::string::npos) << errs[0];
    EXPECT_EQ(read("good-0001.txt"), "x\n") << "the next input is still split";
}

TEST_F(Cli, AFailedFileIsReportedAndTheOthersAreStillSplit)
{
    write("good.txt", "x\ny\n");
    fs::create_directories(at("folder.txt"));
    Outcome r = run({"-l", "1", "missing.txt", "folder.txt", "good.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("good-0002.txt"), "y\n");
    std::vector<std::string> errs = linesOf(r.err);
    // missing.txt and folder.txt, a folder named like a text file, each fail with a line of their
    // own, in input order; good.txt is still split.
    ASSERT_EQ(errs.size(), 2u) << r.err;
    EXPECT_EQ(errs[0].rfind("lattisaw-split: missing.txt: ", 0), 0u) << errs[0];
    EXPECT_NE(errs[0].find("No such file"), std::string::npos);
    EXPECT_EQ(errs[1].rfind("lattisaw-split: folder.txt: ", 0), 0u) << errs[1];
    EXPECT_FALSE(fs::exists(at("missing-0001.txt")));
}

TEST_F(Cli, VerbosePrintsEachPartOnStdout)
{
    write("notes", "1\n2\n3\n");
    // -v lists each part on stdout even beside -q; a name with no extension gives parts that
    // repeat it as one, "notes-0001.notes".
    Outcome r = run({"-v", "-q", "-l", "1", "notes"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "./notes-0001.notes\n./notes-0002.notes\n./notes-0003.notes\n");
    Outcome quiet = run({"-l", "1", "notes"});
    // Without -v nothing goes to stdout.
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");  // no progress line when stderr is not a terminal
}

TEST_F(Cli, StringRuleReadsTheTextInTheLocaleAndTheFileInItsMark)
{
    // UTF-16LE with its mark: "Ωmega\r\nxΩy" split at "ω" (another case).
    auto utf16 = [](std::u32string_view s) { return lattisaw::test::encodeText(s, lattisaw::TextFormat::Utf16LE); };
    write("u.txt", utf16(U"\u03A9mega\r\nx\u03A9y"));
    // ω must match Ω: each part ends after an Ω and is given a CRLF in the file's UTF-16 encoding,
    // and the rest of the line begins the next part.
    Outcome r = run({"-s", "\xCF\x89", "u.txt"});  // ω in UTF-8
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("u-0001.txt"), utf16(U"\u03A9\r\n"));
    EXPECT_EQ(read("u-0002.txt"), utf16(U"mega\r\nx\u03A9\r\n"));
    EXPECT_EQ(read("u-0003.txt"), utf16(U"y"));
}

TEST_F(Cli, APatternSeesThatALineGoesOnPastTheMatchedMebibyte)
{
    // Only a line's first MiB is matched; where the line goes on past it,
    // "$", "\\z" and "\\b" must not match at the cut.
    const std::string mib(std::size_t(1) << 20, 'a');
    // Turns ASCII into UTF-16LE; half a MiB of characters makes one MiB of bytes, as in the UTF-16
    // case.
    auto utf16 = [](const std::string& ascii) {
        return lattisaw::test::encodeText(std::u32string(ascii.begin(), ascii.end()), lattisaw::TextFormat::Utf16LE);
    };
    struct Case {
        const char* what;
        const char* pattern;
        std::string input;
        bool cuts;  ///< the long line begins a part
    } cases[] = {
        {"$ past the window", "a$", "first\n" + mib + "b\nlast\n", false},
        {"\\z past the window", "a\\z", "first\n" + mib + "b\nlast\n", false},
        {"\\b past the window", "a\\b", "first\n" + mib + "b\nlast\n", false},
        {"$ in a line that fills the window", "a$", "first\n" + mib + "\nlast\n", true},
        {"$ in a line that fills the window, CRLF", "a$", "first\r\n" + mib + "\r\nlast\r\n", true},
        {"$ one byte past the window", "a$", "first\n" + mib + "a\nlast\n", false},
        {"$ past the window, UTF-16", "a$", utf16("first\n" + mib.substr(0, mib.size() / 2) + "b\nlast\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("out"));
        write("r.txt", c.input);
        Outcome r = run({"-r", c.pattern, "-o", "out", "r.txt"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // One file means the long line was not matched; two mean it began a part. A line of
        // exactly one MiB of 'a' matches "a$"; one byte more, even another 'a', must not.
        EXPECT_EQ(filesIn(at("out")).size(), c.cuts ? 2u : 1u);
    }
}

// ---------------------------------------------------------------------------
// Signals: a stop, not a failure, even while blocked.

struct StopSignal {
    int signal;
    int exitCode;
};
// 130 and 143 are 128 plus the numbers of SIGINT (2) and SIGTERM (15), the codes shells give for
// deaths by those signals.
const StopSignal stopSignals[] = {{SIGINT, 130}, {SIGTERM, 143}};

TEST_F(Cli, ASignalDuringABlockedOpenStopsTheRun)
{
    // A FIFO with no writer: opening it blocks until the signal comes.
    ASSERT_EQ(::mkfifo(at("pipe.txt").c_str(), 0600), 0);
    // For each signal the run blocks opening pipe.txt; after 300 ms the signal arrives, and the
    // run must exit with that signal's code and report a stop.
    for (const StopSignal& c : stopSignals) {
        SCOPED_TRACE(c.signal);
        const fs::path err = scratch.path() / "err";
        pid_t pid = startProgram(dir.path(), {"-l", "1", "pipe.txt"}, err);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, c.signal);
        EXPECT_EQ(exitCodeOf(pid), c.exitCode);
        const std::string message = readBytes(err);
        EXPECT_NE(message.find("stopped"), std::string::npos) << message;
        // "Interrupted" is how the system words an interrupted call; a signal must read as a stop,
        // not as a failed open.
        EXPECT_EQ(message.find("Interrupted"), std::string::npos) << message;
    }
}

TEST_F(Cli, AStopNamesTheLastPartAndHowItEnds)
{
    // A FIFO fed slowly: the stop comes while the last part waits for more.
    ASSERT_EQ(::mkfifo(at("feed.txt").c_str(), 0600), 0);
    // lines is -l's value, fed what reaches the FIFO before the signal, says the expected reason
    // and parts the expected bytes of each part in order.
    struct Case {
        const char* lines;
        const char* fed;
        std::string says;
        std::vector<std::string> parts;
    } cases[] = {
        {"1", "one\ntw", "the last part, ./feed-0002.txt, is incomplete: it ends in the middle of a line",
         {"one\n", "tw"}},
        {"3", "one\ntwo\n", "the last part, ./feed-0001.txt, ends at a line end but may be shorter than the rule asks",
         {"one\ntwo\n"}},
        {"1", "one\n", "stopped after ./feed-0001.txt, which is complete", {"one\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Every name but the FIFO is removed so earlier cases' parts do not count.
        for (const auto& name : filesIn(dir.path()))
            if (name != "feed.txt")
                fs::remove(at(name));
        const fs::path err = scratch.path() / "err";
        pid_t pid = startProgram(dir.path(), {"-l", c.lines, "feed.txt"}, err);
        ASSERT_GT(pid, 0);
        int fd = ::open(at("feed.txt").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, c.fed, std::strlen(c.fed)), ssize_t(std::strlen(c.fed)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, SIGINT);
        EXPECT_EQ(exitCodeOf(pid), 130);
        ::close(fd);
        // rfind("stopped", 0) is 0, false, only when says begins with "stopped"; the other cases
        // get "stopped; " in front, so the first reads "stopped; the last part, ./feed-0002.txt,
        // is incomplete ...".
        EXPECT_EQ(readBytes(err), "lattisaw-split: " + std::string(c.says.rfind("stopped", 0) ? "stopped; " : "") +
                                      c.says + "; the parts written so far are kept\n");
        for (std::size_t k = 0; k < c.parts.size(); ++k)
            EXPECT_EQ(read("feed-000" + std::to_string(k + 1) + ".txt"), c.parts[k])
                << "what was read is kept, under the part's name";
        // The FIFO plus the parts, hidden names included: nothing else may be there.
        EXPECT_EQ(filesIn(dir.path(), true).size(), c.parts.size() + 1) << "no other part, nothing hidden";
    }
}

TEST_F(Cli, CtrlCThatReachesTheFilterTooIsAStop)
{
    // A terminal signals the whole job: the filter command dies of the same
    // signal as the run is stopped by. That is the stop, not a failure.
    ASSERT_EQ(::mkfifo(at("feed.txt").c_str(), 0600), 0);
    for (const StopSignal& c : stopSignals) {
        SCOPED_TRACE(c.signal);
        fs::remove_all(at("f"));
        const fs::path err = scratch.path() / "err";
        // ownGroup puts the run and its filter in one new process group, so kill(-pid) signals
        // both, as Ctrl-C in a terminal does.
        pid_t pid = startProgram(dir.path(), {"-l", "1", "-o", "f", "--filter", "cat > \"$FILE\"", "feed.txt"}, err,
                                 {}, true);
        ASSERT_GT(pid, 0);
        int fd = ::open(at("feed.txt").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "one\ntw", 6), 6);  // the second part's filter waits for more
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(-pid, c.signal);
        EXPECT_EQ(exitCodeOf(pid), c.exitCode);
        ::close(fd);
        const std::string message = readBytes(err);
        // The filter died of the same signal, yet the message reports only the stop and the
        // incomplete last part, with no filter failure.
        EXPECT_EQ(message, "lattisaw-split: stopped; the last part, f/feed-0002.txt, is incomplete: it ends in the "
                           "middle of a line; the parts written so far are kept\n");
        EXPECT_EQ(read("f/feed-0001.txt"), "one\n");
    }
}

// ---------------------------------------------------------------------------
// The string rule in a line longer than what is read at a time: the parts
// that end within it wait for its line end, in every destination.

/// The parts of `input` as each destination leaves them: files in f/, the
/// filter's copies in f/ (and a line in runs for each time it ran), or the
/// dry run's listing on stdout.
struct Destination {
    const char* what;
    std::vector<std::string> args;
};
// Parts as files in f, parts handed to a filter that copies them into f and logs each run in
// "runs", and a dry run that only lists them.
const Destination destinations[] = {
    {"files", {"-o", "f"}},
    {"filter", {"-o", "f", "--filter", "cat > \"$FILE\"; echo \"$FILE\" >> runs"}},
    {"dry run", {"-o", "f", "--dry-run"}},
};

/// A dry run's line for a part: its path, lines and bytes.
std::string listingOf(const std::string& path, const std::string& part)
{
    // Lines are the line ends plus one for an unfinished last line: "a\nb" gives 2 lines and 3
    // bytes, "a\n" 1 and 2, "" 0 and 0.
    const auto lineEnds = std::count(part.begin(), part.end(), '\n');
    const bool unfinished = !part.empty() && part.back() != '\n';
    return path + "\t" + std::to_string(lineEnds + (unfinished ? 1 : 0)) + "\t" + std::to_string(part.size());
}

/// A line of pieces, each ending in 'x': the parts of -s x end within it.
std::string longLine(int pieces, std::size_t pieceSize)
{
    // pieces × pieceSize bytes: longLine(2, 3) is "aaxaax", so "-s x" ends a part after each
    // piece.
    std::string line;
    for (int k = 0; k < pieces; ++k)
        line += std::string(pieceSize - 1, 'a') + "x";
    return line;
}

class CliLongLine : public Cli {
protected:
    /// Checks that the destination holds exactly these parts of a.txt (named
    /// a-0001.txt, ...), and nothing hidden.
    void expectParts(const Destination& d, const Outcome& r, const std::vector<std::string>& parts)
    {
        // Expected names run from a-0001.txt; the listing lines are built beside them, with paths
        // under f/.
        const bool dryRun = std::string(d.what) == "dry run";
        std::vector<std::string> names, listing;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "a-%04zu.txt", k + 1);
            names.push_back(name);
            listing.push_back(listingOf("f/" + names.back(), parts[k]));
        }
        if (dryRun) {
            std::vector<std::string> out = linesOf(r.out);
            // A dry run's last stdout line is the summary starting "a.txt: "; it is dropped so
            // only part lines are compared.
            if (!out.empty() && out.back().rfind("a.txt: ", 0) == 0)
                out.pop_back();  // the summary line
            EXPECT_EQ(out, listing);
            EXPECT_FALSE(fs::exists(at("f")));
            return;
        }
        // Sorted to match filesIn's order; hidden names count, so a temporary file fails the
        // check.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(filesIn(at("f"), true), names) << "exactly these parts, nothing hidden";
        for (std::size_t k = 0; k < parts.size(); ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "a-%04zu.txt", k + 1);
            EXPECT_EQ(read(std::string("f/") + name), parts[k]) << name;
        }
        if (std::string(d.what) == "filter") {
            // "runs" gets one line per filter run, so its count must equal the parts; it lives in
            // the test folder, outside f.
            EXPECT_EQ(linesOf(read("runs")).size(), parts.size()) << "one run of the filter for each part";
        }
    }

    /// -s text into the destination, for a.txt.
    static std::vector<std::string> argsFor(const Destination& d, const std::string& text)
    {
        // For the dry run this gives -q -s TEXT -o f --dry-run a.txt.
        std::vector<std::string> args{"-q", "-s", text};
        args.insert(args.end(), d.args.begin(), d.args.end());
        args.push_back("a.txt");
        return args;
    }

    // Clears f and runs between destinations; removing a missing path is no error.
    void clear()
    {
        fs::remove_all(at("f"));
        fs::remove(at("runs"));
    }
};

TEST_F(CliLongLine, EveryPartGetsItsLineEnd)
{
    // 100 parts end within one line of 300 KB, more than one read holds.
    const std::string line = longLine(100, 3000);
    // 100 pieces of 3000 bytes make one 300000-byte line with an 'x' every 3000 bytes, which "X"
    // must match.
    write("a.txt", "head\r\n" + line + "rest\r\ntail");
    // Each part is given the file's CRLF: the first carries "head\r\n" and piece 1, the next 99
    // one piece each, and after the last x the line's rest, "rest\r\ntail", ends the input.
    std::vector<std::string> parts{"head\r\n" + line.substr(0, 3000) + "\r\n"};
    for (int k = 1; k < 100; ++k)
        parts.push_back(line.substr(std::size_t(k) * 3000, 3000) + "\r\n");
    parts.push_back("rest\r\ntail");
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.what);
        clear();
        const std::vector<std::string> args = argsFor(d, "X");
        Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expectParts(d, r, parts);
    }

    // More parts within one line than any cap would allow: a dry run counts them.
    write("b.txt", std::string((1 << 18) + 1, 'x') + "\n");
    // 2^18 + 1 = 262145 'x' bytes: each ends a part that is given a line end, so 262145 parts of
    // "x\n", as many lines and 524290 bytes.
    Outcome r = run({"-s", "x", "--dry-run", "b.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> out = linesOf(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "b.txt: 262145 part(s), 262145 line(s), 524290 byte(s)");
}

TEST_F(CliLongLine, AFailureCompletesTheWaitingPartAndLeavesOutTheHeldOnes)
{
    // The parts after the first wait in a temporary file that may not grow
    // past 1.5 MiB: the input fails while its long line is being read.
    const std::string line = longLine(80000, 40);  // 3.2 MB, 80,000 parts
    // The run must fail while reading the long line, keep the first part with its line end and
    // leave every later one out, in each destination.
    write("a.txt", "head\r\n" + line + "\r\n");
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.what);
        clear();
        const std::vector<std::string> args = argsFor(d, "x");
        // ulimit -f caps the size of any file the program writes; trap '' XFSZ ignores the signal
        // a write past the cap would raise, so the write fails with an error the program reports
        // instead of being killed.
        Outcome r = run(args, "ulimit -f 1536; trap '' XFSZ;");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        ASSERT_EQ(linesOf(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("cannot keep the parts that wait for the end of a long line"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("was given a line end"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("later parts, held until the end of their line was read, were left out"),
                  std::string::npos)
            << r.err;
        expectParts(d, r, {"head\r\n" + line.substr(0, 40) + "\r\n"});
    }
}

TEST_F(CliLongLine, AStopCompletesTheWaitingPartAndLeavesOutTheHeldOnes)
{
    ASSERT_EQ(::mkfifo(at("a.txt").c_str(), 0600), 0);
    // 300 pieces of 1000 bytes, fed with no line end, so all of them wait when the signal comes.
    const std::string line = longLine(300, 1000);
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.what);
        clear();
        const std::vector<std::string> args = argsFor(d, "x");
        const fs::path err = scratch.path() / "err", out = scratch.path() / "out";
        // stdout goes to a file so a dry run's listing can still be checked after the signal.
        pid_t pid = startProgram(dir.path(), args, err, out);
        ASSERT_GT(pid, 0);
        int fd = ::open(at("a.txt").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string fed = "head\r\n" + line;  // the line goes on: its end is not read yet
        ASSERT_EQ(::write(fd, fed.data(), fed.size()), ssize_t(fed.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, SIGINT);
        EXPECT_EQ(exitCodeOf(pid), 130);
        ::close(fd);
        const std::string message = readBytes(err);
        // The first piece completes with a line end; the 299 after it wait for their line's end
        // and are dropped.
        EXPECT_NE(message.find("the last part, f/a-0001.txt, ends within a line not read to its end: it was given "
                               "a line end; 299 later parts, held until the end of their line was read, were "
                               "left out"),
                  std::string::npos)
            << message;
        // An Outcome is built from the captured files so expectParts can check a dry run's listing
        // too.
        expectParts(d, Outcome{130, readBytes(out), message}, {"head\r\n" + line.substr(0, 1000) + "\r\n"});
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Checksum lists: split, move, check, join back.

TEST_F(Cli, PartsWithAChecksumListAreCheckedAndJoinedBackAfterAMove)
{
    // 40 rows after a CRLF header; rows with i divisible by 3 end in CRLF and the rest in LF, so a
    // join must restore mixed line ends.
    std::string input = "id,name\r\n";
    for (int i = 0; i < 40; ++i)
        input += std::to_string(i) + ",name " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    write("data.csv", input);
    // -C 120 with a header gives more than three parts; -v lists each on stdout, then the list.
    Outcome r = run({"-C", "120", "--header", "1", "--manifest", "-v", "-o", "parts", "data.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(r.out).back(), "parts/data.csv.parts.sha256") << "-v names the list after the parts";
    const std::vector<std::string> names = filesIn(at("parts"), true);
    ASSERT_GT(names.size(), 3u);
    // The list sorts last: "data.csv..." follows "data-0001.csv" because '.' comes after '-'.
    EXPECT_EQ(names.back(), "data.csv.parts.sha256");

    // sha256sum reads the list as it is, wherever the folder went.
    fs::rename(at("parts"), at("moved"));
    // The folder has been renamed; sha256sum run inside it still checks every part, and --strict
    // also fails on a badly formed line.
    EXPECT_EQ(std::system(("cd " + quote(at("moved").string()) +
                           " && sha256sum --check --strict --quiet data.csv.parts.sha256").c_str()),
              0);

    r = run({"--verify", "moved/data.csv.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The summary counts every name in the folder but the list.
    EXPECT_EQ(r.out, "moved/data.csv.parts.sha256: " + std::to_string(names.size() - 1) +
                         " parts, all intact, and they join into the input\n");
    EXPECT_EQ(r.err, "");

    // The original is there: a join does not replace it unless told to.
    r = run({"--join", "moved/data.csv.parts.sha256"});
    // Without -o the join writes data.csv into the current folder, where the input still stands,
    // so it refuses and points to --force.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("data.csv: a file of that name exists"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    fs::remove(at("data.csv"));
    r = run({"--join", "moved/data.csv.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("data.csv"), input);
    // --force with -o naming the existing file replaces it.
    r = run({"--join", "--force", "-o", "data.csv", "moved/data.csv.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    fs::create_directories(at("restored"));
    // -o naming an existing folder puts data.csv inside it and nothing else there.
    r = run({"--join", "-o", "restored", "moved/data.csv.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("restored/data.csv"), input);
    EXPECT_EQ(filesIn(at("restored"), true), std::vector<std::string>{"data.csv"});
    // A folder named with a final / is made when it is missing.
    r = run({"--join", "-o", "new/folder/", "moved/data.csv.parts.sha256"});
    // A final '/' makes -o a folder, created with its parents when missing.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("new/folder/data.csv"), input);

    // A part changed on the way, another lost: both named by --verify, the
    // first by --join, which writes nothing.
    std::string part = read("moved/data-0002.csv");
    // Flipping one bit in the middle of part 2 changes its hash; part 3 is then deleted.
    part[part.size() / 2] ^= 0x20;
    write("moved/data-0002.csv", part);
    fs::remove(at("moved/data-0003.csv"));
    r = run({"--verify", "moved/data.csv.parts.sha256"});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> found = linesOf(r.out);
    // Three lines: the changed part, the missing one, and the summary counting both.
    ASSERT_EQ(found.size(), 3u) << r.out;
    EXPECT_EQ(found[0], "moved/data-0002.csv: changed (its SHA-256 is not the list's)");
    EXPECT_EQ(found[1], "moved/data-0003.csv: missing");
    EXPECT_EQ(found[2].rfind("moved/data.csv.parts.sha256: ", 0), 0u) << found[2];
    EXPECT_NE(found[2].find("2 missing, changed or unreadable"), std::string::npos) << found[2];
    // The join stops at the first bad part, names it in one line, and writes no output file.
    r = run({"--join", "-o", "again.csv", "moved/data.csv.parts.sha256"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("moved/data-0002.csv: changed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("again.csv was not written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("again.csv")));
}

TEST_F(Cli, ChecksumListsOfStandardInputAndOfRulesThatDoNotJoin)
{
    // Parts of stdin go to the current folder with the list "stdin.parts.sha256".
    Outcome r = run({"-l", "1", "--manifest", "-"}, "printf 'a\\nb\\n' |");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(at("stdin.parts.sha256")));
    // The join writes "stdin"; -v reports each part intact and the total, 4 bytes from 2 parts.
    r = run({"--join", "-v", "stdin.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("stdin"), "a\nb\n");
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{"./stdin-0001: intact", "./stdin-0002: intact",
                                                         "stdin: 4 bytes from 2 part(s), its SHA-256 as listed"}));

    write("notes.txt", "a\n\nb\n");
    // -p drops the blank line, so the parts check intact but cannot join back into notes.txt.
    r = run({"-p", "--manifest", "-o", "p", "notes.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = run({"--verify", "-v", "p/notes.txt.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{"p/notes-0001.txt: intact", "p/notes-0002.txt: intact",
                                                         "p/notes.txt.parts.sha256: 2 parts, all intact"}));
    r = run({"--join", "-o", "joined.txt", "p/notes.txt.parts.sha256"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("-p leaves out the blank lines"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("joined.txt")));

    // notes.txt is no checksum list and missing.sha256 does not exist: two error lines, yet the
    // real list is still checked and reported.
    r = run({"--verify", "notes.txt", "missing.sha256", "p/notes.txt.parts.sha256"});
    EXPECT_EQ(r.exitCode, 1) << "every list is checked, and one that cannot be fails the run";
    EXPECT_EQ(linesOf(r.err).size(), 2u) << r.err;
    EXPECT_NE(r.out.find("p/notes.txt.parts.sha256: 2 parts, all intact"), std::string::npos) << r.out;
}

TEST_F(Cli, PartNumbersPastTheirDigitsAreNotedWithHowToKeepTheOrder)
{
    // Eleven lines with one digit: parts 1 to 9 fit and 10, 11 do not, so their names stop sorting
    // in order; the note names the first of them and suggests --digits 2 or --manifest.
    write("in.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    Outcome r = run({"-l", "1", "--digits", "1", "-o", "a", "in.txt"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(linesOf(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("note: in.txt: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(in-10.txt on)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--digits 2"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--manifest"), std::string::npos) << r.err;

    // No note in three cases: two digits fit all eleven; a list keeps the order; from --start 10
    // every number, 10 to 20, has the same two digits.
    for (const std::vector<std::string>& quiet : {std::vector<std::string>{"-l", "1", "--digits", "2", "-o", "b", "in.txt"},
                                                  {"-l", "1", "--digits", "1", "--manifest", "-o", "c", "in.txt"},
                                                  {"-l", "1", "--digits", "1", "--start", "10", "-o", "d", "in.txt"}}) {
        r = run(quiet);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "") << quiet[3] << " " << quiet[4];
    }
    r = run({"--join", "-o", "joined.txt", "c/in.txt.parts.sha256"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The join follows the list, so in-10.txt comes after in-9.txt although by name it sorts
    // before in-2.txt.
    EXPECT_EQ(read("joined.txt"), read("in.txt")) << "in list order, not in name order";
}

// ---------------------------------------------------------------------------
// What a join may replace, how it words what it cannot do, and lists that
// were damaged, edited or carried through other systems.

class CliJoin : public Cli {
protected:
    /// data.txt split into three parts in p/ with their list.
    void SetUp() override
    {
        // Three lines with -l 1: parts data-0001.txt to data-0003.txt in p, with the list
        // p/data.txt.parts.sha256.
        write("data.txt", input);
        const Outcome r = run({"-l", "1", "--manifest", "-o", "p", "data.txt"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string input = "a\nb\nc\n";
    const std::string list = "p/data.txt.parts.sha256";
};

/// A socket bound at path (closed again: the name stays).
void makeSocket(const fs::path& path)
{
    // bind creates the socket's name in the file system; closing the descriptor leaves that name
    // behind as a socket file.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating null.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(CliJoin, ReplacesOnlyARegularFileOrALinkToOne)
{
    // old.txt is one link case's target and fifo another's; both must be untouched at the end.
    write("old.txt", "old\n");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  ///< what stands at the target t
        const char* refusal;                        ///< in the message; empty: replaced with --force
    } cases[] = {
        {"a regular file", [&](const fs::path& t) { writeBytes(t, "old\n"); }, ""},
        {"a link to a regular file", [&](const fs::path& t) { fs::create_symlink("old.txt", t); }, ""},
        {"a FIFO", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }, "t is a named pipe (FIFO)"},
        {"a socket", [](const fs::path& t) { makeSocket(t); }, "t is a socket"},
        {"a link to a device", [](const fs::path& t) { fs::create_symlink("/dev/null", t); },
         "t is a link to a character device"},
        {"a link to a FIFO", [](const fs::path& t) { fs::create_symlink("fifo", t); },
         "t is a link to a named pipe (FIFO)"},
        {"a dangling link", [](const fs::path& t) { fs::create_symlink("nowhere/gone.txt", t); },
         "t is a link to a missing file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty refusal marks the two cases that --force may replace.
        const bool replaced = *c.refusal == '\0';
        for (const bool force : {false, true}) {
            SCOPED_TRACE(force ? "--force" : "without --force");
            fs::remove(at("t"));
            c.make(at("t"));
            // The type at t is recorded without following links, to prove a refused join left it
            // as it was.
            const fs::file_status before = fs::symlink_status(at("t"));
            std::vector<std::string> args{"--join", "-o", "t", list};
            if (force)
                args.insert(args.begin(), "--force");
            // "timeout 20" ends a run that would block opening a FIFO.
            const Outcome r = run(args, "timeout 20");
            if (replaced && force) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                // A link at t is replaced by a regular file; old.txt keeps its bytes, checked
                // after the loop.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("t")))) << "a link is replaced, not followed";
                EXPECT_EQ(read("t"), input);
                continue;
            }
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;
            // Without --force a replaceable file is refused as existing; every other kind is
            // refused by its own description, with or without --force.
            EXPECT_NE(r.err.find(replaced ? "t: a file of that name exists" : c.refusal), std::string::npos) << r.err;
            // --force is suggested only where it would work.
            EXPECT_EQ(r.err.find("--force") != std::string::npos, replaced) << "only a file --force would replace "
                                                                              "invites it: "
                                                                           << r.err;
            EXPECT_EQ(fs::symlink_status(at("t")).type(), before.type()) << "left as it was";
        }
    }
    EXPECT_EQ(read("old.txt"), "old\n");
    EXPECT_FALSE(fs::exists(at("nowhere")));
    // The link to /dev/null did not make the join touch the device.
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    // Only the setup's names remain: no temporary or lock file beside t.
    EXPECT_EQ(filesIn(dir.path(), true), (std::vector<std::string>{"data.txt", "fifo", "old.txt", "p", "t"}))
        << "no temporary or lock file left";
}

TEST_F(CliJoin, FailuresAreWordedAsTheUserSeesThemAndLeaveNoFolderItMade)
{
    // A folder the user may not write in (root's, when the tests run as
    // root: the program then runs as nobody).
    const bool root = ::geteuid() == 0;
    // As root the program runs as uid and gid 65534 with no supplementary groups.
    const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    fs::create_directories(at("ro"));
    if (root) {
        // As root, the test folder and p are opened to all so the unprivileged program can read
        // the list and parts.
        fs::permissions(dir.path(), fs::perms::all);
        fs::permissions(at("p"), fs::perms::all);
    }
    fs::permissions(at("ro"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // With -o naming a file in ro, or ro/ itself, the message names the folder that cannot be
    // written and the file that was not, data.txt in the second case.
    Outcome r = run({"--join", "-o", "ro/out.txt", list}, asUser);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lattisaw-split: cannot write in ro: Permission denied; ro/out.txt was not written\n");
    r = run({"--join", "-o", "ro/", list}, asUser);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lattisaw-split: cannot write in ro: Permission denied; ro/data.txt was not written\n");

    // Folders a join made for its file are removed when it fails.
    write("p/data-0002.txt", "changed\n");
    // A changed part makes the join fail, and new and new/deeper, made for its output, are removed
    // again.
    r = run({"--join", "-o", "new/deeper/", list});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("p/data-0002.txt: changed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("new")));
    fs::create_directories(at("kept"));
    // Only the folder the join made is removed; kept, which was there before, stays.
    r = run({"--join", "-o", "kept/new/", list});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(fs::exists(at("kept"))) << "a folder that was there is kept";
    EXPECT_FALSE(fs::exists(at("kept/new")));
}

TEST_F(CliJoin, AListNamedLikeAnInputIsRefusedBeforeAnyPart)
{
    // The list of in.txt would be in.txt.parts.sha256, another input here.
    write("in.txt", "1\n2\n");
    // A plain input bearing the name in.txt's list would get, tried in both orders.
    write("in.txt.parts.sha256", "x\ny\n");
    for (const std::vector<std::string>& inputs :
         {std::vector<std::string>{"in.txt", "in.txt.parts.sha256"}, {"in.txt.parts.sha256", "in.txt"}}) {
        SCOPED_TRACE(inputs.front());
        std::vector<std::string> args{"-l", "1", "--manifest"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;
        // in.txt is refused before any part, and the other input keeps its bytes.
        EXPECT_NE(r.err.find("in.txt: not split: its checksum list ./in.txt.parts.sha256 would replace an input "
                             "file"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read("in.txt.parts.sha256"), "x\ny\n");
        EXPECT_FALSE(fs::exists(at("in-0001.txt"))) << "no part written";
        // The other input is split as text: stem "in.txt.parts", extension ".sha256", so its
        // second line is in.txt.parts-0002.sha256.
        EXPECT_EQ(read("in.txt.parts-0002.sha256"), "y\n") << "the other input is split";
        // Removes what the accepted input wrote, its own list included, before the other order
        // runs.
        fs::remove(at("in.txt.parts-0001.sha256"));
        fs::remove(at("in.txt.parts-0002.sha256"));
        fs::remove(at("in.txt.parts.sha256.parts.sha256"));
    }
}

TEST_F(CliJoin, AReplacedPartIsReadNoFurtherThanTheListAllows)
{
    // A part swapped for a sparse file far longer than the input, and one
    // for a compressed stream whose text is: named as changed at once.
    fs::resize_file(at("p/data-0002.txt"), 0);
    // Truncated to 0 and then resized to 256 MiB, part 2 becomes a sparse file of zeros far longer
    // than the list says it is.
    fs::resize_file(at("p/data-0002.txt"), 256u << 20);
    // --verify reports on stdout and --join on stderr; the join gets an output file that must not
    // appear.
    const auto check = [&](const std::string& mode, const std::string& listed) {
        return mode == "--join" ? run({mode, "-o", "joined.txt", listed}) : run({mode, listed});
    };
    for (const std::string mode : {"--verify", "--join"}) {
        SCOPED_TRACE(mode);
        const Outcome r = check(mode, list);
        EXPECT_EQ(r.exitCode, 1);
        const std::string& found = mode == "--join" ? r.err : r.out;
        EXPECT_NE(found.find("p/data-0002.txt: changed (it holds more than the list allows)"), std::string::npos)
            << r.out << r.err;
        EXPECT_FALSE(fs::exists(at("joined.txt")));
    }

    write("big.txt", std::string(1000, 'x') + "\n" + "end\n");
    Outcome r = run({"-l", "1", "--manifest", "--compress", "zstd", "-o", "z", "big.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Part 2 is replaced by 64 MiB of zeros through zstd: small on disk, far longer once
    // decompressed.
    ASSERT_EQ(std::system(("head -c 64M /dev/zero | zstd -q -c > " + quote(at("z/big-0002.txt.zst").string())).c_str()),
              0);
    for (const std::string mode : {"--verify", "--join"}) {
        SCOPED_TRACE(mode);
        r = check(mode, "z/big.txt.parts.sha256");
        EXPECT_EQ(r.exitCode, 1);
        const std::string& found = mode == "--join" ? r.err : r.out;
        EXPECT_NE(found.find("z/big-0002.txt.zst: changed (it holds more than the list allows)"), std::string::npos)
            << r.out << r.err;
    }
}

/// Runs the program in folder and returns its peak resident memory in KiB
/// (-1 when it did not exit 0). Started by fork, not posix_spawn: a child
/// that shares this process's memory until it runs the program is charged
/// this process's peak too.
long peakKiB(const fs::path& folder, const std::vector<std::string>& args, const fs::path& err)
{
    // The arguments are built before fork, so the child only opens, duplicates, changes folder and
    // execs, calls that are safe between fork and exec; any failure there exits 127.
    ProgramArguments argv(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = ::open("/dev/null", O_RDWR);
        if (errFd < 0 || nullFd < 0 || ::dup2(nullFd, STDIN_FILENO) < 0 || ::dup2(nullFd, STDOUT_FILENO) < 0 ||
            ::dup2(errFd, STDERR_FILENO) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execv(LATTISAW_SPLIT_BIN, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's resource use; ru_maxrss is its peak resident size, in KiB on
    // Linux. A failed wait, a signal or a non-zero exit gives -1.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

TEST_F(CliJoin, AListsHeadTakesNoMoreMemoryForItsLength)
{
    // Keys this program does not know are passed over without being kept:
    // 48 MiB of them, in lines of 48 KiB (written a line at a time: the
    // program's peak counts this one's too, as it starts).
    const long plain = peakKiB(dir.path(), {"--verify", list}, scratch.path() / "err");
    // The peak of --verify on the untouched list is the baseline.
    EXPECT_GT(plain, 0) << read(scratch.path() / "err");
    const std::string text = read(list);
    // The extra keys go just before the "# parts:" line.
    const std::size_t partsAt = text.find("# parts:");
    {
        // Rewrites the list: its head, 1024 unknown keys of 48 KiB each (48 MiB), then "# parts:"
        // and the rest.
        std::ofstream out(at(list), std::ios::binary);
        out << text.substr(0, partsAt);
        const std::string value(48 * 1024, 'v');
        for (int i = 0; i < 1024; ++i)
            out << "# later-key-" << i << ": " << value << "\n";
        out << text.substr(partsAt);
    }
    const long withKeys = peakKiB(dir.path(), {"--verify", list}, scratch.path() / "err");
    EXPECT_GT(withKeys, 0) << read(scratch.path() / "err");
    // The peak may grow by less than 16 MiB, a third of the keys' size, so the keys were not kept
    // in memory.
    EXPECT_LT(withKeys, plain + 16 * 1024) << "KiB at the peak, " << plain << " KiB with no such keys";

    // A line longer than any list needs is refused, not read whole.
    write(list, std::string(text).insert(partsAt, "# later-key: " + std::string(2u << 20, 'v') + "\n"));
    // One key line of 2 << 20 bytes (2 MiB) must be refused with its reason and exit 1.
    const Outcome r = run({"--verify", list});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the line is too long for a checksum list"), std::string::npos) << r.err;
}

TEST_F(CliJoin, ListsThatTravelAreReadAndTheirBytesNeverReachTheTerminalRaw)
{
    // CRLF line ends, as a list gets them from mail or another system:
    // read as sha256sum reads them.
    std::string crlf;
    // Each LF becomes CRLF, as when a list passes through a system that rewrites line ends.
    for (char c : read(list))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write(list, crlf);
    // sha256sum accepts the CRLF list, and --verify and --join must too.
    EXPECT_EQ(std::system(("cd " + quote(at("p").string()) + " && sha256sum -c --quiet data.txt.parts.sha256").c_str()),
              0);
    Outcome r = run({"--verify", list});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = run({"--join", "-o", "crlf.txt", list});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("crlf.txt"), input);

    // Names with an escape sequence and a line end, from the list's part
    // lines and its head: shown escaped on stdout and stderr alike.
    const std::string hostile = "e\x1b[2Jx\x07.txt";
    // The name holds an ESC sequence and a BEL byte, which its parts and list carry.
    write(hostile, "1\n2\n");
    r = run({"-l", "1", "--manifest", "-o", "h", hostile});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string hostileList = "h/" + hostile + ".parts.sha256";
    // True when neither stream holds a control byte other than '\n', nor DEL (0x7F).
    const auto clean = [](const Outcome& o) {
        for (const std::string& stream : {o.out, o.err})
            for (char c : stream)
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
                    return false;
        return true;
    };
    r = run({"--verify", "-v", hostileList});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(clean(r)) << r.out << r.err;
    // The ESC and BEL bytes appear as \x1B and \x07.
    EXPECT_NE(r.out.find("h/e\\x1B[2Jx\\x07-0001.txt: intact\n"), std::string::npos) << r.out;
    r = run({"--join", hostileList});
    // The join fails because the input file stands in the folder, and its name in the message is
    // escaped too.
    EXPECT_EQ(r.exitCode, 1) << "the input is there";
    EXPECT_TRUE(clean(r)) << r.err;
    EXPECT_NE(r.err.find("e\\x1B[2Jx\\x07.txt: a file of that name exists"), std::string::npos) << r.err;

    std::string text = read(hostileList);
    // The list's "# input:" line is rewritten to a name with a backslash and 'n' (two characters)
    // and a raw ESC, so the parts no longer belong where the list now says.
    const std::string from = "# input: " + hostile + "\n";
    ASSERT_NE(text.find(from), std::string::npos);
    write(hostileList, text.replace(text.find(from), from.size(), "# input: new\\nline\x1b[31m.txt\n"));
    // Both modes fail on the edited list, and everything they print stays free of raw control
    // bytes.
    for (const char* mode : {"--verify", "--join"}) {
        SCOPED_TRACE(mode);
        r = run({mode, "-v", hostileList});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(clean(r)) << r.out << r.err;
        EXPECT_NE(r.err.find("where part 1 of the split, new\\nline\\x1B[31m-0001.txt, belongs"), std::string::npos)
            << r.err;
    }
}
