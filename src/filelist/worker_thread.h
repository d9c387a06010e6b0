// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thread of its own for long work, so that the window's thread never waits.

#include <QObject>
#include <QThread>

#include <atomic>
#include <utility>

namespace lattisaw {

/// Runs posted jobs one after another on its own thread. When it goes, it
/// raises the stop flag (which the jobs hand to the engine or the scan) and
/// waits for the job in hand to end; so an owner declares it last, to keep
/// everything a job uses alive until then.
class WorkerThread {
public:
    WorkerThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~WorkerThread()
    {
        m_stop = true;
        m_thread.quit();
        m_thread.wait();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    template <class Job>
    void post(Job&& job)
    {
        QMetaObject::invokeMethod(&m_context, std::forward<Job>(job), Qt::QueuedConnection);
    }

    std::atomic<bool>& stopFlag() { return m_stop; }

private:
    QThread m_thread;
    QObject m_context;  // lives on m_thread
    std::atomic<bool> m_stop{false};
};

}  // namespace lattisaw
