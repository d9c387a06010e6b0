#pragma once
/// Appends rows to the input-file list in the order they were asked for:
/// single paths, and whole folder trees scanned on a worker thread. One scan
/// runs at a time; whatever is asked for meanwhile waits behind it, so the
/// rows of one tree stay together. A scan's rows arrive in batches while it
/// runs, its failures after its last row.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "filelist/folder_scan.h"
#include "filelist/worker_thread.h"

namespace lattisaw {

class FileList;

class ListFiller : public QObject {
    Q_OBJECT
public:
    explicit ListFiller(FileList& list);
    /// Stops a running scan and waits for its thread; queued work is dropped.
    ~ListFiller() override;

    /// Appends path as it is: at once when nothing waits, else after the
    /// work queued before it.
    void addRow(const QString& path);
    /// Appends every file of folder and of the folders below it whose name
    /// matches pattern (see scanFolderTree), after the work queued before it.
    void addFolderTree(const QString& folder, const QByteArray& pattern);

    /// True from the start of a scan until nothing is left to do.
    bool isBusy() const { return m_scanning || !m_waiting.empty(); }

    /// For tests: adjusts each scan request just before its scan starts
    /// (on this object's thread).
    void setRequestHook(std::function<void(FolderScanRequest&)> hook) { m_requestHook = std::move(hook); }

signals:
    /// Emitted when the first scan starts (true) and when the last queued
    /// work is done (false).
    void busyChanged(bool busy);
    /// A scan failure to report: what happened, the procedure tag and the
    /// statement number.
    void failed(const QString& description, const QString& procedure, int statement);

private:
    struct Work {
        QString path;
        QByteArray pattern;
        bool isTree = false;  ///< scan path as a folder tree, else add it as a row
    };

    void enqueue(Work work);
    void runWaiting();
    void startScan(const Work& work);
    void scanEnded(const std::vector<ScanFailure>& failures);

    FileList& m_list;
    AnsiCharset m_charset;
    std::deque<Work> m_waiting;
    bool m_scanning = false;
    std::function<void(FolderScanRequest&)> m_requestHook;

    WorkerThread m_worker;  // last: stops and waits for a scan before the rest goes
};

}  // namespace lattisaw
