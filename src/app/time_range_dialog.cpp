// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/time_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "split/request/rule.h"
#include "split/request/time_zone.h"

namespace lattisaw {

Reason readTimeRange(const QString& start, const QString& end, std::optional<Instant>& since,
                     std::optional<Instant>& until, bool& startAtFault)
{
    // Each text is paired with the bound it fills, so one loop reads both ends, and startAtFault,
    // set at the top of each pass, names the text whose parse returns a problem.
    const std::pair<const QString*, std::optional<Instant>*> bounds[] = {{&start, &since}, {&end, &until}};
    for (const auto& [text, bound] : bounds) {
        startAtFault = text == &start;
        // The bounds are out-parameters, so each is cleared first; an empty text then leaves its
        // end open rather than keeping a value the caller passed in.
        bound->reset();
        if (text->trimmed().isEmpty())
            continue;
        Instant t = 0;
        if (Reason problem = parseTimeBound(text->toStdString(), "", t))
            return problem;
        *bound = t;
    }
    // The start before the end, in the engine's words (of a rule that is
    // otherwise whole).
    Rule rule;
    rule.count = 1;
    rule.since = since;
    rule.until = until;
    // Any problem checkRule finds is laid on the end, so accept selects the Until field.
    startAtFault = false;
    return checkRule(rule);
}

TimeRangeDialog::TimeRangeDialog(const QString& start, const QString& end, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("timeRangeDialog"));
    setWindowTitle(tr("Time Window"));
    // Only the parent window is blocked, and the dialog is deleted once closed, so start() and
    // end() are to be read before control goes back to the event loop.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    m_startEdit = new QLineEdit(start, this);
    m_startEdit->setObjectName(QStringLiteral("rangeStartEdit"));
    m_startEdit->setPlaceholderText(tr("e.g. 2024-05-06 13:00"));
    m_startEdit->setAccessibleName(tr("Start of the time range"));
    m_startEdit->setAccessibleDescription(
        tr("Only the lines whose time stamp is at or after this time are split, with the lines after them that have "
           "none. Empty: from the start of the file."));
    m_endEdit = new QLineEdit(end, this);
    m_endEdit->setObjectName(QStringLiteral("rangeEndEdit"));
    m_endEdit->setPlaceholderText(tr("e.g. 2024-05-06 14:00"));
    m_endEdit->setAccessibleName(tr("End of the time range"));
    m_endEdit->setAccessibleDescription(
        tr("Lines whose time stamp is at or after this time are left out. Empty: up to the end of the file."));
    auto* hint = new QLabel(tr("Only the lines whose time stamp lies in this range are split, with the lines "
                               "after them that have none. A date, or a date and time, in UTC unless an offset "
                               "such as +02:00 follows; leave a field empty to leave that end open."),
                            this);
    hint->setWordWrap(true);
    // A wrapped text takes the height of this width; the dialog grows with a reason shown.
    hint->setFixedWidth(fontMetrics().averageCharWidth() * 64);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("rangeProblemLabel"));
    m_problem->setWordWrap(true);
    // Stays hidden until accept has a reason to show.
    m_problem->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("rangeButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TimeRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TimeRangeDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("&From:"), m_startEdit);
    form->addRow(tr("&Until:"), m_endEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // The dialog keeps its layout's size hint, so the user cannot resize it and it follows the
    // shown or hidden reason by itself.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Trimmed, so the caller receives, and accept checks, the same text without surrounding blanks.
QString TimeRangeDialog::start() const { return m_startEdit->text().trimmed(); }
QString TimeRangeDialog::end() const { return m_endEdit->text().trimmed(); }

void TimeRangeDialog::accept()
{
    std::optional<Instant> since, until;
    bool startAtFault = false;
    // On a problem the dialog stays open: the reason is shown and the faulty field's text is
    // selected so that typing replaces it; only a range that reads and is in order reaches
    // QDialog::accept.
    if (const Reason problem = readTimeRange(start(), end(), since, until, startAtFault)) {
        m_problem->setText(QString::fromStdString(*problem));
        m_problem->show();
        QLineEdit* field = startAtFault ? m_startEdit : m_endEdit;
        field->setFocus();
        field->selectAll();
        return;
    }
    QDialog::accept();
}

}  // namespace lattisaw
