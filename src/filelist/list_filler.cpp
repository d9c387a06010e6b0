#include "filelist/list_filler.h"

#include <QFile>

#include "filelist/file_list.h"

namespace lattisaw {

ListFiller::ListFiller(FileList& list)
    : m_list(list), m_charset(AnsiCharset::fromLocale())
{
}

ListFiller::~ListFiller() = default;

void ListFiller::addRow(const QString& path) { enqueue({path, {}, false}); }

void ListFiller::addFolderTree(const QString& folder, const QByteArray& pattern)
{
    enqueue({folder, pattern, true});
}

void ListFiller::enqueue(Work work)
{
    const bool wasBusy = isBusy();
    m_waiting.push_back(std::move(work));
    runWaiting();
    if (!wasBusy && isBusy())
        emit busyChanged(true);
}

void ListFiller::runWaiting()
{
    while (!m_scanning && !m_waiting.empty()) {
        Work work = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (work.isTree)
            startScan(work);
        else
            m_list.addRow(work.path);
    }
}

void ListFiller::startScan(const Work& work)
{
    m_scanning = true;
    FolderScanRequest request;
    request.folder = QFile::encodeName(work.path).toStdString();
    request.pattern = work.pattern.toStdString();
    request.charset = m_charset;
    request.stopRequested = &m_worker.stopFlag();
    request.onBatch = [this](std::vector<std::string>&& paths) {
        QStringList rows;
        rows.reserve(static_cast<qsizetype>(paths.size()));
        for (const std::string& path : paths)
            rows << QFile::decodeName(QByteArray::fromStdString(path));
        QMetaObject::invokeMethod(this, [this, rows] { m_list.addRows(rows); }, Qt::QueuedConnection);
    };
    if (m_requestHook)
        m_requestHook(request);
    // The batches and the end are posted from the worker in this order, so
    // they arrive in this order.
    m_worker.post([this, request] {
        FolderScanResult result = scanFolderTree(request);
        QMetaObject::invokeMethod(this, [this, failures = std::move(result.failures)] { scanEnded(failures); },
                                  Qt::QueuedConnection);
    });
}

void ListFiller::scanEnded(const std::vector<ScanFailure>& failures)
{
    // A report may wait for the user; work asked for meanwhile stays queued
    // until the reports are done.
    for (const ScanFailure& f : failures)
        emit failed(QString::fromLocal8Bit(f.description), QString::fromStdString(f.procedure), f.statement);
    m_scanning = false;
    runWaiting();
    if (!isBusy())
        emit busyChanged(false);
}

}  // namespace lattisaw
