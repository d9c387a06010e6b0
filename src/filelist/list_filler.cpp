// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/list_filler.h"

#include "filelist/file_list.h"

namespace lattisaw {

ListFiller::ListFiller(FileList& list) : m_list(list), m_charset(AnsiCharset::fromLocale()) {}

ListFiller::~ListFiller() = default;

void ListFiller::addRow(const FilePath& path) { enqueue({{path}, {}, false, FillOrigin::Command}); }

void ListFiller::addFolderTree(const FilePath& folder, const QByteArray& pattern, FillOrigin origin)
{
    enqueue({{folder}, pattern, true, origin});
}

void ListFiller::enqueue(Work work)
{
    m_waiting.push_back(std::move(work));
    runWaiting();
}

void ListFiller::runWaiting()
{
    while (!m_scanning && !m_waiting.empty()) {
        Work work = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (work.isTree)
            startScan(work);
        else
            m_list.addPaths(work.paths);
    }
}

void ListFiller::startScan(const Work& work)
{
    m_scanning = true;
    FolderScanRequest request;
    request.folder = work.paths.first().toStdString();
    request.pattern = work.pattern.toStdString();
    request.charset = m_charset;
    request.stopRequested = &m_worker.stopFlag();
    if (work.origin == FillOrigin::Drop) {
        // A dropped folder is scanned by the drop handler's own step.
        request.commandTag = dropHandlerTag;
        request.commandStatement = dropScanStatement;
    }
    request.onBatch = [this, base = work.paths.first()](std::vector<std::string>&& found) {
        QList<FilePath> rows;
        rows.reserve(qsizetype(found.size()));
        for (const std::string& path : found)
            rows << FilePath::fromNative(path);
        QMetaObject::invokeMethod(this, [this, rows, base] { m_list.addPaths(rows, base); }, Qt::QueuedConnection);
    };
    if (m_requestHook)
        m_requestHook(request);
    // The batches and the end are posted from the worker in this order, so
    // they arrive in this order.
    m_worker.post([this, request, work] {
        FolderScanResult result = scanFolderTree(request);
        QMetaObject::invokeMethod(
            this,
            [this, work, failures = std::move(result.failures), found = result.filesFound] {
                scanEnded(work, failures, found);
            },
            Qt::QueuedConnection);
    });
}

void ListFiller::scanEnded(const Work& work, const std::vector<ScanFailure>& failures, quint64 filesFound)
{
    // A report may wait for the user; work asked for meanwhile stays queued
    // until the reports are done.
    for (const ScanFailure& f : failures)
        emit failed(QString::fromLocal8Bit(f.description), QString::fromStdString(f.procedure), f.statement);
    emit treeScanned(work.paths.first(), work.pattern, work.origin, filesFound);
    m_scanning = false;
    runWaiting();
}

}  // namespace lattisaw
