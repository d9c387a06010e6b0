#pragma once
/// Every dialog the window shows goes through this interface, so that tests
/// can answer them from a script.

#include <QString>
#include <QStringList>

class QWidget;

namespace lattisaw {

class DialogServices {
public:
    enum class Icon { None, Warning };

    virtual ~DialogServices() = default;

    /// A message box with one OK button; returns when it is closed.
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
    /// A Yes/No question without icon; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    /// The open-files dialog: the picked files' full paths, empty on Cancel.
    /// filter: entries "caption|patterns|" one after the other, patterns
    /// separated by ';' (the form "Text Files (*.txt)|*.txt|").
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
    /// The folder picker: the chosen folder, or empty on Cancel.
    virtual QString pickFolder(QWidget* parent, const QString& title, const QString& initialFolder) = 0;
    /// A one-line text prompt; empty on Cancel.
    virtual QString promptText(QWidget* parent, const QString& title, const QString& label,
                               const QString& proposed) = 0;
    /// Shows a folder in the file manager without waiting for it.
    virtual void openFolder(const QString& path) = 0;

    /// The caption of every box that has no caption of its own.
    const QString& applicationTitle() const { return m_applicationTitle; }
    void setApplicationTitle(const QString& title) { m_applicationTitle = title; }

    /// A plain message with the application title.
    void message(QWidget* parent, const QString& text) { showMessage(parent, m_applicationTitle, text, Icon::None); }

private:
    QString m_applicationTitle = QStringLiteral("Lattisaw");
};

}  // namespace lattisaw
