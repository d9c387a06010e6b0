// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What the window asks between the checks before a run and the run: the
/// files that cannot be split, parts of an earlier run where the new ones
/// go, and a missing output folder.

#include <QCoreApplication>

class QWidget;

namespace lattisaw {

class DialogServices;
class FilePath;
struct RunFindings;
struct RunPlan;

class RunQuestions {
    Q_DECLARE_TR_FUNCTIONS(lattisaw::RunQuestions)
public:
    RunQuestions(DialogServices& ui, QWidget* window) : m_ui(ui), m_window(window) {}

    /// Presents what the checks found and asks what to do about it; true
    /// when the run may start, with `plan` as the user chose (earlier parts
    /// removed or kept). The output folder is made last, when the user
    /// agrees, so that nothing is made before the user has seen the rest.
    bool mayStart(const RunFindings& findings, RunPlan& plan);

private:
    /// Asks once about parts of an earlier run; false for Cancel.
    bool askAboutEarlierParts(const RunFindings& findings, RunPlan& plan);
    /// Makes the missing output folder when the user agrees.
    bool makeOutputFolder(const FilePath& folder);

    DialogServices& m_ui;
    QWidget* m_window;
};

}  // namespace lattisaw
