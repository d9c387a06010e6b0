// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The time range of the lines to split: a start and an end as typed, each
/// of them optional. OK takes them only when they read as the command line
/// reads --since and --until, and says why not otherwise.

#include <QDialog>

#include <optional>

#include "split/base/reason.h"
#include "split/request/time_values.h"

class QLabel;
class QLineEdit;

namespace lattisaw {

/// Reads a range as typed, in UTC unless a time names its offset: an empty
/// text is an open end. On a problem, startAtFault says which text has it.
Reason readTimeRange(const QString& start, const QString& end, std::optional<Instant>& since,
                     std::optional<Instant>& until, bool& startAtFault);

class TimeRangeDialog : public QDialog {
    Q_OBJECT
public:
    TimeRangeDialog(const QString& start, const QString& end, QWidget* parent);

    QString start() const;
    QString end() const;

    void accept() override;

private:
    QLineEdit* m_startEdit = nullptr;
    QLineEdit* m_endEdit = nullptr;
    QLabel* m_problem = nullptr;
};

}  // namespace lattisaw
