// SPDX-License-Identifier: GPL-3.0-or-later
// The folder-scan benchmark's driver: makes a test tree, or scans one the way
// the window does (the scan on a worker thread, batches handed to the main
// thread through a queue).
//
//   lattisaw-scan-bench make-tree FOLDER FILES   100 folders of 10 sub-folders each,
//                                                FILES empty files spread over the
//                                                1000 sub-folders, .txt and .log by turns
//   lattisaw-scan-bench scan FOLDER [PATTERN] [--print]
//                                                scans with PATTERN (default "*.*"); with
//                                                --print the paths go to stdout, one a line;
//                                                a summary goes to stderr

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filelist/folder_scan.h"

namespace {

// Returns 2 for bad arguments, which keeps them apart from a failed make or scan, which returns 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: lattisaw-scan-bench make-tree FOLDER FILES\n"
                 "       lattisaw-scan-bench scan FOLDER [PATTERN] [--print]\n");
    return 2;
}

// An existing path counts as made, so make-tree can run again over the same root.
bool makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

// Files are numbered by one counter over the whole tree, so every name is unique. A negative count
// is refused before anything is made.
int makeTree(const std::string& root, long files)
{
    constexpr int tops = 100, subs = 10, leaves = tops * subs;
    if (files < 0 || !makeFolder(root))
        return 1;
    long made = 0;
    for (int leaf = 0; leaf < leaves; ++leaf) {
        char top[16], sub[16];
        std::snprintf(top, sizeof top, "/t%03d", leaf / subs);
        std::snprintf(sub, sizeof sub, "/s%d", leaf % subs);
        const std::string folder = root + top + sub;
        // The ten leaves of one top folder come in a run, so the top folder is made once, at its
        // first leaf.
        if ((leaf % subs == 0 && !makeFolder(root + top)) || !makeFolder(folder))
            return 1;
        // Spreads the files evenly: for 2500 files, leaves 0 to 499 get 3 each and leaves 500 to
        // 999 get 2 each, which makes 1500 + 1000.
        const long here = files / leaves + (leaf < files % leaves ? 1 : 0);
        for (long i = 0; i < here; ++i, ++made) {
            char name[32];
            // Even numbers give .txt and odd numbers give .log, so the two kinds alternate.
            std::snprintf(name, sizeof name, "/file%06ld.%s", made, made % 2 ? "log" : "txt");
            const std::string path = folder + name;
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            // A failed close is reported as well, so a file that could not be completed is not
            // left unreported.
            if (fd < 0 || ::close(fd) != 0) {
                std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), std::strerror(errno));
                return 1;
            }
        }
    }
    return 0;
}

// The worker's batch callback and this loop share the mutex, the queue and done. The worker sets
// done, under the lock, only once the scan has returned.
int scan(const std::string& folder, const std::string& pattern, bool print)
{
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::vector<std::string>> queue;
    bool done = false;

    lattisaw::FolderScanRequest request;
    request.folder = folder;
    request.pattern = pattern;
    request.charset = lattisaw::AnsiCharset::fromLocale();
    // Runs on the worker thread. It notifies after releasing the lock, so the woken main thread
    // can take the lock at once.
    request.onBatch = [&](std::vector<std::string>&& batch) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(batch));
        }
        ready.notify_one();
    };

    const auto start = std::chrono::steady_clock::now();
    lattisaw::FolderScanResult result;
    std::thread worker([&] {
        result = lattisaw::scanFolderTree(request);
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ready.notify_one();
    });

    // The buffer must be set before anything is written to stdout. It is static so that it
    // outlives every write.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::uint64_t rows = 0;
    bool writeFailed = false;
    for (;;) {
        std::vector<std::string> batch;
        {
            std::unique_lock lock(mutex);
            // The loop breaks only when done is set and the queue is empty, so every batch queued
            // before the end is still handled.
            ready.wait(lock, [&] { return done || !queue.empty(); });
            if (queue.empty())
                break;
            batch = std::move(queue.front());
            queue.pop_front();
        }
        // Rows are counted even without --print.
        rows += batch.size();
        if (print)
            for (const auto& path : batch)
                if (std::fputs(path.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF)
                    writeFailed = true;
    }
    worker.join();
    // Runs after join, so result is complete. writeFailed holds any failed fputs or fputc.
    if (std::fflush(stdout) != 0 || writeFailed) {
        std::fprintf(stderr, "cannot write the paths: %s\n", std::strerror(errno));
        return 1;
    }
    // The time covers the whole scan, from before the thread started to after the final flush,
    // printing included.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "files %llu folders %llu failures %zu ms %.1f\n",
                 static_cast<unsigned long long>(rows),
                 static_cast<unsigned long long>(result.foldersVisited), result.failures.size(), ms);
    for (const auto& f : result.failures)
        std::fprintf(stderr, "  %s%d: %s\n", f.procedure.c_str(), f.statement, f.description.c_str());
    return result.failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Sets the environment's locale before the scan request takes its charset from the locale.
    std::setlocale(LC_ALL, "");
    if (argc >= 4 && std::strcmp(argv[1], "make-tree") == 0)
        return makeTree(argv[2], std::atol(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "scan") == 0) {
        std::string pattern = "*.*";
        bool print = false;
        // Every argument other than --print is taken as the pattern, and the last one wins.
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--print") == 0)
                print = true;
            else
                pattern = argv[i];
        }
        return scan(argv[2], pattern, print);
    }
    return usage();
}
