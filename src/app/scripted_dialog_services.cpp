// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/scripted_dialog_services.h"

namespace lattisaw {

// Only the texts are returned, so a test can check the order of the boxes without their kinds,
// titles or buttons.
QStringList ScriptedDialogServices::messageTexts() const
{
    QStringList texts;
    for (const Message& m : messages)
        texts << m.text;
    return texts;
}

void ScriptedDialogServices::record(Kind kind, const QString& title, const QString& text, const QStringList& buttons)
{
    // The box is appended before the hook runs, so the hook sees it as the last entry of messages.
    messages.append({kind, title, text, buttons});
    if (onMessage)
        onMessage(messages.last());
}

void ScriptedDialogServices::showMessage(QWidget*, const QString& title, const QString& text, Icon icon)
{
    record(icon == Icon::Warning ? Kind::Warning : Kind::Message, title, text);
}

bool ScriptedDialogServices::askYesNo(QWidget*, const QString& title, const QString& text)
{
    record(Kind::Question, title, text);
    // An empty queue answers No and dequeues nothing.
    return !yesNoAnswers.isEmpty() && yesNoAnswers.dequeue();
}

int ScriptedDialogServices::askChoice(QWidget*, const QString& title, const QString& text, const QStringList& buttons,
                                      int, int escapeButton)
{
    record(Kind::Choice, title, text, buttons);
    if (choiceAnswers.isEmpty())
        return escapeButton;
    // The answer is matched by button text: with buttons Save, Discard and Cancel and "Discard"
    // queued, the result is 1; a queued "Maybe" gives escapeButton.
    const qsizetype pressed = buttons.indexOf(choiceAnswers.dequeue());
    return pressed < 0 ? escapeButton : int(pressed);
}

QList<FilePath> ScriptedDialogServices::openFiles(QWidget*, const QString& title, const QString& filter,
                                                  const QString& folder)
{
    // The filter goes into detail and the start folder into folder; label stays empty.
    fileRequests.append({title, filter, {}, folder});
    return fileAnswers.isEmpty() ? QList<FilePath>() : fileAnswers.dequeue();
}

FilePath ScriptedDialogServices::saveFile(QWidget*, const QString& title, const FilePath& proposed, const QString&)
{
    saveRequests.append({title, proposed.display(), {}, {}});
    // The hook runs before the answer is taken, so it may still queue the path that this call
    // returns.
    if (onSaveFile)
        onSaveFile();
    return saveAnswers.isEmpty() ? FilePath() : saveAnswers.dequeue();
}

QString ScriptedDialogServices::pickFolder(QWidget*, const QString& title, const QString& initialFolder)
{
    folderRequests.append({title, initialFolder, {}, {}});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

QString ScriptedDialogServices::promptText(QWidget*, const QString& title, const QString& label, const QString& proposed)
{
    // The proposed text goes into detail and the label into label.
    prompts.append({title, proposed, label, {}});
    return promptAnswers.isEmpty() ? QString() : promptAnswers.dequeue();
}

bool ScriptedDialogServices::showFolder(const FilePath& folder)
{
    // The folder is recorded by its display text, whatever folderShown answers.
    openedFolders << folder.display();
    return folderShown;
}

}  // namespace lattisaw
