// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_questions.h"

#include <QStringList>

#include "app/dialog_services.h"
#include "app/run_check.h"
#include "split/base/sys_io.h"

namespace lattisaw {

// The order of the checks matters: an unusable folder ends the run at once, inputs refused in full
// get a message only, and inputs refused in part are asked about.
bool RunQuestions::mayStart(const RunFindings& findings, RunPlan& plan)
{
    if (findings.folder == RunFindings::Folder::Unusable) {
        m_ui.message(m_window, findings.folderReason);
        return false;
    }
    if (findings.refusedInputs > 0) {
        // Every input refused leaves nothing to split, so there is no question to ask.
        if (findings.refusedInputs == int(plan.inputs.size())) {
            m_ui.message(m_window, listed(findings.refused));
            return false;
        }
        if (!m_ui.askYesNo(m_window, m_ui.applicationTitle(),
                           listed(findings.refused) + QStringLiteral("\n\n") + tr("Split the other file(s)?")))
            return false;
    }
    // The && chain makes the folder only after the question about earlier parts has been answered
    // without Cancel.
    return askAboutEarlierParts(findings, plan) &&
           (findings.folder != RunFindings::Folder::Missing || makeOutputFolder(findings.outputFolder));
}

bool RunQuestions::makeOutputFolder(const FilePath& folder)
{
    if (!m_ui.askYesNo(m_window, m_ui.applicationTitle(),
                       tr("The folder %1 does not exist. Create it?").arg(folder.display()))) {
        // Declining the folder's creation also ends the start, with a hint to choose another
        // folder.
        m_ui.message(m_window, tr("Folder does not exist. Please select another folder."));
        return false;
    }
    // makeFolders gives 0 on success, otherwise the errno whose text is shown.
    if (const int err = makeFolders(folder.toStdString())) {
        m_ui.message(m_window, tr("The folder %1 cannot be created: %2.")
                                   .arg(folder.display(), QString::fromLocal8Bit(errorText(err))));
        return false;
    }
    return true;
}

bool RunQuestions::askAboutEarlierParts(const RunFindings& findings, RunPlan& plan)
{
    if (findings.earlierParts == 0)
        return true;
    const QStringList buttons{tr("Remove Them"), tr("Keep Them"), tr("Cancel")};
    const int answer = m_ui.askChoice(
        m_window, m_ui.applicationTitle(),
        tr("Parts of an earlier run are already there: %1 file(s) for %2 of the file(s) to split, such as %3.\n\n"
           "This run replaces the parts it writes again. Parts it does not write again would stay beside the "
           "new ones. Remove those after each file is split?")
            .arg(findings.earlierParts)
            .arg(findings.inputsWithEarlierParts)
            .arg(findings.earlierExample),
        buttons, 0, 2);
    // `answer` is the index into `buttons`: 0 Remove Them, 1 Keep Them, 2 Cancel.
    if (answer == 2)
        return false;
    // Keep Them leaves removeStale false, so the earlier parts stay beside the new ones.
    plan.removeStale = answer == 0;
    return true;
}

}  // namespace lattisaw
