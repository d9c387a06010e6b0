// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/join_run.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <memory>

#include "app/dialog_services.h"
#include "app/progress_bar.h"
#include "app/split_run.h"

namespace lattisaw {

namespace {
/// The worker posts progress no more often than this.
constexpr qint64 progressPauseMs = 40;

/// A damaged or missing part, for the message that names them.
QString damageText(const PartCheck& part)
{
    // The worker only passes on parts that are not Intact, so the Intact case falls through to the
    // bare path.
    const QString path = fromEngineText(part.path);
    switch (part.state) {
    case PartState::Intact: break;
    case PartState::Missing: return JoinRun::tr("%1: missing").arg(path);
    case PartState::Changed: return JoinRun::tr("%1: changed (its SHA-256 is not the one in the list)").arg(path);
    case PartState::Unreadable:
        return JoinRun::tr("%1: cannot be read: %2").arg(path, QString::fromLocal8Bit(part.reason.c_str()));
    }
    return path;
}
}  // namespace

JoinRun::JoinRun(CaptionedProgressBar& bar, DialogServices& ui, QWidget* window)
    : m_bar(bar), m_ui(ui), m_window(window)
{
    // Registers the summary type with Qt's meta-type system so it can be used across queued
    // connections.
    qRegisterMetaType<lattisaw::JoinSummary>();
}

JoinRun::~JoinRun() = default;

// Both the check and the join requests point at this flag, and start clears it again.
void JoinRun::stop() { m_worker.stopFlag() = true; }

std::function<void(const CheckProgress&)> JoinRun::progressPoster(const QString& caption)
{
    // The timer is shared, so every copy of the returned function throttles against one clock. For
    // example, after a post at 0 ms, an update at 25 ms is dropped unless every part is done, and
    // one at 45 ms is posted.
    auto sinceLastPost = std::make_shared<QElapsedTimer>();
    sinceLastPost->start();
    return [this, caption, sinceLastPost](const CheckProgress& progress) {
        if (sinceLastPost->elapsed() < progressPauseMs && progress.partsDone < progress.parts)
            return;
        sinceLastPost->restart();
        // The progress is captured by value and shown on the object's own thread through the
        // queue.
        QMetaObject::invokeMethod(this, [this, progress, caption] { showProgress(progress, caption); },
                                  Qt::QueuedConnection);
    };
}

void JoinRun::start(const FilePath& list)
{
    m_list = list;
    m_running = true;
    // The flag is cleared before posting, since an earlier stop may have left it set.
    m_worker.stopFlag() = false;
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_bar.setProgress(0);
    m_bar.setCaption(tr("Checking the parts of %1").arg(list.fileName()));
    m_bar.setDetail(QString());

    CheckRequest request;
    request.listPath = list.toStdString();
    request.stopRequested = &m_worker.stopFlag();
    request.onProgress = progressPoster(tr("Checking %1"));
    // The hook is told false for the check request here and true for the join request.
    if (m_requestHook)
        m_requestHook(request, false);
    m_worker.post([this, request]() mutable {
        Checked found;
        // Found on the worker, posted with the result: one message names them all.
        request.onPart = [&found](const PartCheck& part) {
            if (part.state != PartState::Intact)
                found.damaged << damageText(part);
        };
        found.result = verifyParts(request);
        QMetaObject::invokeMethod(this, [this, found] { checked(found); }, Qt::QueuedConnection);
    });
}

void JoinRun::showProgress(const CheckProgress& progress, const QString& caption)
{
    // Progress still queued after end has cleared m_running is dropped.
    if (!m_running)
        return;
    // With no total the bar keeps its value. For example, 150 of 200 bytes gives 75, and the
    // result is capped at 100.
    if (progress.bytesTotal > 0)
        m_bar.setProgress(std::min(100.0, double(progress.bytesDone) / double(progress.bytesTotal) * 100.0));
    m_bar.setCaption(caption.arg(fromEngineText(progress.current)));
    m_bar.setDetail(tr("part %1 of %2").arg(progress.index).arg(progress.parts));
}

void JoinRun::checked(const Checked& found)
{
    const VerifyResult& result = found.result;
    const QString list = m_list.display();
    // The first matching case ends the run: stop, then a list problem, damaged parts, a head that
    // cannot be joined, and finally a join problem.
    if (result.stopped)
        return end({tr("Stopped. Nothing was joined."), false, false, {}});
    if (result.listProblem)
        return endWithWarning(tr("The checksum list cannot be used, so nothing was joined:"), *result.listProblem);
    if (!found.damaged.isEmpty())
        return end({tr("%n part(s) of %1 are damaged or missing, so nothing was joined:", nullptr,
                       int(found.damaged.size()))
                            .arg(list) +
                        QLatin1Char('\n') + listed(found.damaged),
                    false, true, {}});
    if (!result.head.joinable())
        return end({tr("The parts of %1 are intact, but they cannot be joined back into the file: %2.")
                        .arg(list, fromEngineText(result.head.notJoinable)),
                    false, true, {}});
    if (result.joinProblem)
        return endWithWarning(tr("The parts are intact, but they do not join into the file the list describes, so "
                                 "nothing was joined:"),
                              *result.joinProblem);

    const FilePath proposed = FilePath::fromNative(joinTarget(result.head, m_list.folder().toStdString()));
    // The time the dialog is open is the user's, not the join's.
    const qint64 dialogOpened = QDateTime::currentMSecsSinceEpoch();
    const FilePath target = m_ui.saveFile(m_window, tr("Join Parts - Save the Joined File As"), proposed,
                                          tr("All Files (*.*)|*.*|"));
    // The time the dialog was open is added to the start. For example, a start at 1000 ms with the
    // dialog open 5000 ms moves it to 6000.
    m_startedMs += QDateTime::currentMSecsSinceEpoch() - dialogOpened;
    // A cancelled dialog ends the run with a default summary.
    if (target.isEmpty())
        return end({});

    m_bar.setProgress(0);
    m_bar.setCaption(tr("Joining the parts into %1").arg(target.display()));
    JoinRequest request;
    request.listPath = m_list.toStdString();
    request.output = target.toStdString();
    request.replaceExisting = true;  // the dialog asked before a file there is replaced
    request.stopRequested = &m_worker.stopFlag();
    request.onProgress = progressPoster(tr("Joining %1"));
    if (m_requestHook)
        m_requestHook(request, true);
    m_worker.post([this, request] {
        const JoinResult result = joinParts(request);
        QMetaObject::invokeMethod(this, [this, result] { joined(result); }, Qt::QueuedConnection);
    });
}

void JoinRun::joined(const JoinResult& result)
{
    if (result.stopped)
        return end({tr("Stopped. Nothing was joined, and no file was written."), false, false, {}});
    if (result.failure)
        return endWithWarning(tr("The parts were not joined:"), *result.failure);
    const FilePath target = FilePath::fromNative(result.outputPath);
    // The part count is capped at INT_MAX for the %n plural.
    end({tr("Done.") + QStringLiteral("\n\n") +
             tr("%1 was joined from %n part(s): %2, its SHA-256 as the checksum list gives it.", nullptr,
                int(std::min<std::uint64_t>(result.parts, INT_MAX)))
                 .arg(target.display(), dataSize(result.bytes)) +
             QLatin1Char('\n') + tr("In %1.").arg(duration(QDateTime::currentMSecsSinceEpoch() - m_startedMs)),
         true, false, target.folder()});
}

void JoinRun::endWithWarning(const QString& what, const std::string& reason)
{
    end({what + QLatin1Char('\n') + fromEngineText(reason), false, true, {}});
}

void JoinRun::end(JoinSummary summary)
{
    // Clearing m_running before emitting means any progress still queued is ignored.
    m_running = false;
    m_bar.setDetail(QString());
    emit finished(summary);
}

}  // namespace lattisaw
