// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/plan_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <initializer_list>

#include "app/progress_bar.h"

namespace lattisaw {

namespace {
// Digits grouped the way the current locale groups them, e.g. 1234567 as "1,234,567" in an English
// locale.
QString number(std::uint64_t n) { return QLocale().toString(qulonglong(n)); }

// One cell to fill: its column, the text shown and the raw number behind it.
struct Figure {
    PlanDialog::Column column;
    QString text;
    std::uint64_t value;
};

/// Figures right-aligned, each with its value for sorting and tests.
void showFigures(QTreeWidgetItem* item, std::initializer_list<Figure> figures)
{
    // The raw value goes under Qt::UserRole as qulonglong, so anything reading the cell gets the
    // number rather than the locale's formatted text.
    for (const Figure& f : figures) {
        item->setText(f.column, f.text);
        item->setData(f.column, Qt::UserRole, qulonglong(f.value));
        item->setTextAlignment(f.column, Qt::AlignRight | Qt::AlignVCenter);
    }
}
}  // namespace

// The naming is copied here because addRow and planDone compare part numbers with its digits after
// the request is gone.
PlanDialog::PlanDialog(const RunRequest& request, const std::function<void(PlanOptions&)>& planHook, QWidget* parent)
    : QDialog(parent), m_naming(request.naming)
{
    setObjectName(QStringLiteral("planDialog"));
    setWindowTitle(tr("Plan of the Parts"));
    setWindowModality(Qt::WindowModal);
    // Not the window's bold: a table of figures reads better plain.
    QFont plain = font();
    plain.setBold(false);
    setFont(plain);

    m_table = new QTreeWidget(this);
    m_table->setObjectName(QStringLiteral("planTable"));
    m_table->setAccessibleName(tr("Plan"));
    m_table->setAccessibleDescription(
        tr("For each file: the parts splitting it would write, their lines and sizes; open a file's row for each of "
           "its parts."));
    m_table->setUniformRowHeights(true);
    m_table->setHeaderLabels({tr("File"), tr("Parts"), tr("Lines"), tr("Size"), tr("Compressed"), tr("Smallest part"),
                              tr("Largest part"), tr("Notes")});
    // Shown once a file's parts are measured after compression.
    m_table->setColumnHidden(CompressedColumn, true);
    // The figures as wide as they need, the notes the rest.
    m_table->header()->setStretchLastSection(true);
    // Header captions of the figure columns are right-aligned to match their cells, and those
    // columns fit their contents.
    for (int column : {PartsColumn, LinesColumn, SizeColumn, CompressedColumn, SmallestColumn, LargestColumn}) {
        m_table->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        m_table->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    m_table->setColumnWidth(FileColumn, 260);

    m_bar = new CaptionedProgressBar(this);
    m_bar->setObjectName(QStringLiteral("planProgress"));
    m_bar->setAccessibleName(tr("Progress"));
    m_bar->setCaption(tr("Checking the files\u2026"));
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("planTotals"));
    m_totals->setWordWrap(true);
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("planNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notes->hide();
    m_stopButton = new QPushButton(tr("&Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("planStopButton"));
    m_closeButton = new QPushButton(tr("&Close"), this);
    m_closeButton->setObjectName(QStringLiteral("planCloseButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_bar, 1);
    buttons->addWidget(m_stopButton);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_totals);
    layout->addWidget(m_notes);
    layout->addLayout(buttons);
    resize(900, 480);

    // Stop halts the check but leaves the dialog open; Close goes through reject, which also stops
    // it.
    connect(m_stopButton, &QPushButton::clicked, &m_check, &RunCheck::stop);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_check, &RunCheck::progress, this, [this](double percent, const QString& caption) {
        m_bar->setProgress(percent);
        m_bar->setCaption(caption);
    });
    connect(&m_check, &RunCheck::planned, this, &PlanDialog::addRow);
    connect(&m_check, &RunCheck::finished, this, &PlanDialog::planDone);
    // Shows zero totals before the first row arrives; planning starts only after every connection
    // above is made.
    showTotals();
    m_check.setPlanHook(planHook);
    m_check.plan(request);
}

// Defaulted: m_check is destroyed before the other members, so it is stopped before the counters
// and widgets its slots use are gone.
PlanDialog::~PlanDialog() = default;

// Reached by Close, by Escape and by closing the window, so each of them stops the planning.
void PlanDialog::reject()
{
    // Closing ends the planning too; nothing was written.
    m_check.stop();
    QDialog::reject();
}

void PlanDialog::addRow(const PlanRow& row)
{
    auto* item = new QTreeWidgetItem(m_table);
    item->setText(FileColumn, row.input.display());
    item->setToolTip(FileColumn, row.input.display());
    // Every file is counted, including those with a problem; the totals subtract m_notSplit.
    ++m_files;
    // A file with a problem adds nothing to the part, line and byte totals.
    if (!row.problem.isEmpty()) {
        ++m_notSplit;
        item->setText(PartsColumn, tr("none"));
        item->setText(NotesColumn, tr("Not split: %1").arg(row.problem));
    } else {
        showFigures(item, {{PartsColumn, number(row.parts), row.parts},
                           {LinesColumn, number(row.lines), row.lines},
                           {SizeColumn, dataSize(row.bytes), row.bytes},
                           {SmallestColumn, dataSize(row.smallest), row.smallest},
                           {LargestColumn, dataSize(row.largest), row.largest}});
        if (row.compressedKnown) {
            showFigures(item, {{CompressedColumn, dataSize(row.compressedBytes), row.compressedBytes}});
            // Once any file is measured after compression, the column stays shown for the rest of
            // the plan.
            m_table->setColumnHidden(CompressedColumn, false);
            m_compressedKnown = true;
            m_compressedBytes += row.compressedBytes;
        }
        addPartRows(item, row);
        // The first file shows its parts at once; the others open on demand.
        item->setExpanded(m_files == 1);
        QString notes = tr("First part: %1").arg(row.firstPart);
        // %n is filled with the chosen digits and %1 with this file's last part number.
        if (passesDigits(row.lastNumber, m_naming.digits))
            notes += QStringLiteral("; ") +
                     tr("numbers up to %1, past %n digit(s)", nullptr, m_naming.digits).arg(row.lastNumber);
        item->setText(NotesColumn, notes);
        m_parts += row.parts;
        m_lines += row.lines;
        m_bytes += row.bytes;
        // The highest number over all files is kept for the note planDone writes.
        m_highestNumber = std::max(m_highestNumber, row.lastNumber);
    }
    // The notes column stretches and may be cut off, so its full text is also the tooltip.
    item->setToolTip(NotesColumn, item->text(NotesColumn));
    showTotals();
}

// partList may hold fewer parts than row.parts; those left out get one summary row.
void PlanDialog::addPartRows(QTreeWidgetItem* item, const PlanRow& row)
{
    for (const PlanRow::Part& part : row.partList) {
        auto* child = new QTreeWidgetItem(item);
        child->setText(FileColumn, part.name);
        child->setToolTip(FileColumn, part.name);
        showFigures(child, {{LinesColumn, number(part.lines), part.lines}, {SizeColumn, dataSize(part.bytes), part.bytes}});
        if (row.compressedKnown)
            showFigures(child, {{CompressedColumn, dataSize(part.compressedBytes), part.compressedBytes}});
        // Only parts that carry a key show one.
        if (!part.key.isEmpty())
            child->setText(NotesColumn, tr("Key: %1").arg(part.key));
    }
    // E.g. 1000 parts with 100 listed gives "… and 900 more part(s)"; the count is clamped to
    // INT_MAX because %n takes an int.
    if (row.parts > row.partList.size()) {
        auto* more = new QTreeWidgetItem(item);
        more->setText(FileColumn, tr("\u2026 and %n more part(s)", nullptr, int(std::min<std::uint64_t>(
                                                                             row.parts - row.partList.size(), INT_MAX))));
    }
}

void PlanDialog::showTotals()
{
    // The file count leaves out files that would not be split: 5 files with 2 problems give
    // "Total: 3 file(s)" and "2 file(s) would not be split."
    QString text = tr("Total: %n file(s)", nullptr, m_files - m_notSplit) + QStringLiteral(", ") +
                   tr("%1 part(s), %2 line(s), %3.").arg(number(m_parts), number(m_lines), dataSize(m_bytes));
    if (m_compressedKnown)
        text += QLatin1Char(' ') + tr("Compressed: %1.").arg(dataSize(m_compressedBytes));
    if (m_notSplit > 0)
        text += QLatin1Char(' ') + tr("%n file(s) would not be split.", nullptr, m_notSplit);
    m_totals->setText(text);
}

void PlanDialog::planDone(const RunFindings& findings)
{
    m_stopButton->setEnabled(false);
    // A stopped plan keeps the bar where it reached; a finished one fills it.
    m_bar->setProgress(findings.stopped ? m_bar->progress() : 100);
    m_bar->setCaption(findings.stopped ? tr("Stopped: the plan covers the first %n file(s).", nullptr, m_files)
                                       : tr("Planned. Nothing was written."));
    // Each note gets its own line in the notes label.
    QStringList notes;
    if (findings.folder == RunFindings::Folder::Unusable)
        notes << findings.folderReason;
    if (findings.folder == RunFindings::Folder::Missing)
        notes << tr("The folder %1 does not exist yet; splitting offers to create it.")
                     .arg(findings.outputFolder.display());
    if (findings.earlierParts > 0)
        notes << tr("Parts of an earlier run are already there: %1 file(s) for %2 of the file(s) to split, such as "
                    "%3.")
                     .arg(findings.earlierParts)
                     .arg(findings.inputsWithEarlierParts)
                     .arg(findings.earlierExample);
    // The suggested width is the length of the highest number in decimal, e.g. 12345 with 4 digits
    // asks for 5 digits.
    if (passesDigits(m_highestNumber, m_naming.digits))
        notes << tr("Part numbers would go past %n digit(s) (up to %1), so sorting the parts by name would not "
                    "give their order. To keep it, choose %2 digits under Output Options.",
                    nullptr, m_naming.digits)
                     .arg(m_highestNumber)
                     .arg(std::to_string(m_highestNumber).size());
    m_notes->setText(notes.join(QLatin1Char('\n')));
    // The label stays hidden when there is nothing to say.
    m_notes->setVisible(!notes.isEmpty());
    // Close becomes the default button and takes the focus, so Return closes the finished dialog.
    m_closeButton->setDefault(true);
    m_closeButton->setFocus();
}

}  // namespace lattisaw
