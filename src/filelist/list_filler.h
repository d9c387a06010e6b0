// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Appends rows to the input-file list in the order they were asked for:
/// single paths, and whole folder trees scanned on a worker thread. One scan
/// runs at a time; whatever is asked for meanwhile waits behind it, so the
/// rows of one tree stay together. A scan's rows arrive in batches while it
/// runs, its failures after its last row, and then treeScanned.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <deque>
#include <functional>
#include <vector>

#include "filelist/file_path.h"
#include "filelist/folder_scan.h"
#include "filelist/worker_thread.h"

namespace lattisaw {

class FileList;

/// Who asked for a folder tree; its failures carry that one's tag.
enum class FillOrigin { Command, Drop };

/// Tag of failures of a dropped folder's scan: the drop handler's.
inline constexpr const char* dropHandlerTag = "in Corvello2021/08/31.Form1.ListView1_OLEDragDrop ";
/// The drop handler's statement that scans a dropped folder.
inline constexpr int dropScanStatement = 102;

class ListFiller : public QObject {
    Q_OBJECT
public:
    explicit ListFiller(FileList& list);
    /// Stops a running scan and waits for its thread; queued work is dropped.
    ~ListFiller() override;

    /// Appends paths as they are: at once when nothing waits, else after the
    /// work queued before them.
    void addRow(const FilePath& path);
    /// Appends every file of folder and of the folders below it whose name
    /// matches pattern (see scanFolderTree), in name order, after the work
    /// queued before it.
    void addFolderTree(const FilePath& folder, const QByteArray& pattern, FillOrigin origin = FillOrigin::Command);

    /// True from the start of a scan until nothing is left to do.
    bool isBusy() const { return m_scanning || !m_waiting.empty(); }

    /// For tests: adjusts each scan request just before its scan starts
    /// (on this object's thread).
    void setRequestHook(std::function<void(FolderScanRequest&)> hook) { m_requestHook = std::move(hook); }
    const std::function<void(FolderScanRequest&)>& requestHook() const { return m_requestHook; }

signals:
    /// A scan failure to report: what happened, the procedure tag and the
    /// statement number.
    void failed(const QString& description, const QString& procedure, int statement);
    /// A folder tree is done (after its rows and its failures): how many
    /// files it added.
    void treeScanned(const lattisaw::FilePath& folder, const QByteArray& pattern, lattisaw::FillOrigin origin,
                     quint64 filesFound);

private:
    struct Work {
        QList<FilePath> paths;  ///< one folder for a tree
        QByteArray pattern;
        bool isTree = false;  ///< scan the path as a folder tree, else add the paths as rows
        FillOrigin origin = FillOrigin::Command;
    };

    void enqueue(Work work);
    void runWaiting();
    void startScan(const Work& work);
    void scanEnded(const Work& work, const std::vector<ScanFailure>& failures, quint64 filesFound);

    FileList& m_list;
    AnsiCharset m_charset;
    std::deque<Work> m_waiting;
    bool m_scanning = false;
    std::function<void(FolderScanRequest&)> m_requestHook;

    WorkerThread m_worker;  // last: stops and waits for a scan before the rest goes
};

}  // namespace lattisaw
