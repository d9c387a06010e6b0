// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// "Plan the Parts": what splitting the list would write, before anything
/// is. The checks before a run and a dry run of every input go on off the
/// window's thread; the table fills in as each file is done, with progress,
/// Stop, and the totals below it. Each file's row opens on its parts (or
/// files by key), each with its lines and size, and its compressed size
/// where the parts are measured after compression.

#include <QDialog>

#include <cstdint>

#include "app/run_check.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lattisaw {

class CaptionedProgressBar;

class PlanDialog : public QDialog {
    Q_OBJECT
public:
    /// Starts planning at once; the dialog is shown by the caller. planHook:
    /// see RunCheck::setPlanHook.
    PlanDialog(const RunRequest& request, const std::function<void(PlanOptions&)>& planHook, QWidget* parent);
    /// Stops the planning and waits for it.
    ~PlanDialog() override;

    bool isPlanning() const { return m_check.isRunning(); }

    /// The table's columns.
    enum Column {
        FileColumn, PartsColumn, LinesColumn, SizeColumn, CompressedColumn, SmallestColumn, LargestColumn, NotesColumn
    };

protected:
    void reject() override;

private:
    void addRow(const PlanRow& row);
    void planDone(const RunFindings& findings);
    void showTotals();
    /// A row for each part below the file's row.
    void addPartRows(QTreeWidgetItem* item, const PlanRow& row);

    PartNaming m_naming;
    QTreeWidget* m_table = nullptr;
    CaptionedProgressBar* m_bar = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_notes = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_closeButton = nullptr;

    int m_files = 0;
    int m_notSplit = 0;
    std::uint64_t m_parts = 0;
    std::uint64_t m_lines = 0;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_compressedBytes = 0;
    bool m_compressedKnown = false;
    std::uint64_t m_highestNumber = 0;

    RunCheck m_check;  // last: stops and waits before the rest goes
};

}  // namespace lattisaw
