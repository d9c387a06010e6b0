// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The run behind "Join Parts...": the parts a checksum list names are
/// checked on a worker thread, the progress bar following each part; when
/// every one is intact the user chooses where the input goes, and the parts
/// are joined into it (each checked again as it is read). It ends with a
/// summary, or one message that names what is damaged or missing. Every
/// box goes through DialogServices.

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "filelist/file_path.h"
#include "filelist/worker_thread.h"
#include "split/checksums/join.h"

class QWidget;

namespace lattisaw {

class CaptionedProgressBar;
class DialogServices;

/// How a join ended, for the box the window shows then.
struct JoinSummary {
    QString text;          ///< empty: nothing to say (the user cancelled)
    bool joined = false;   ///< the input was written: a summary with a button for its folder
    bool warning = false;  ///< something is wrong: the box carries the warning sign
    FilePath folder;       ///< where the input went
};

class JoinRun : public QObject {
    Q_OBJECT
public:
    JoinRun(CaptionedProgressBar& bar, DialogServices& ui, QWidget* window);
    /// Stops a run in progress and waits for the worker; nothing is written.
    ~JoinRun() override;

    bool isRunning() const { return m_running; }
    /// Checks the parts of the list, then asks where they go and joins them.
    void start(const FilePath& list);
    /// Asks the run to stop: nothing is joined.
    void stop();

    /// For tests: adjusts the check's request (joining false) and the join's
    /// (true) just before it goes to the engine.
    using RequestHook = std::function<void(CheckRequest& request, bool joining)>;
    void setRequestHook(RequestHook hook) { m_requestHook = std::move(hook); }

signals:
    /// The run is over, whichever way it ended.
    void finished(const lattisaw::JoinSummary& summary);

private:
    /// What the worker found, posted to the window's thread.
    struct Checked {
        VerifyResult result;
        QStringList damaged;  ///< each missing, changed or unreadable part
    };
    void checked(const Checked& found);
    void joined(const JoinResult& result);
    void showProgress(const CheckProgress& progress, const QString& caption);
    /// The progress callback for a request: posts to the window's thread a
    /// few times a second.
    std::function<void(const CheckProgress&)> progressPoster(const QString& caption);
    void end(JoinSummary summary);
    /// Ends with a warning: what went wrong, and the reason.
    void endWithWarning(const QString& what, const std::string& reason);

    CaptionedProgressBar& m_bar;
    DialogServices& m_ui;
    QWidget* m_window;
    RequestHook m_requestHook;
    bool m_running = false;
    FilePath m_list;
    qint64 m_startedMs = 0;

    WorkerThread m_worker;  // last: stops and waits for the job in hand first
};

}  // namespace lattisaw

Q_DECLARE_METATYPE(lattisaw::JoinSummary)
