// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The one way unexpected failures are reported: a warning box naming the
/// error, the procedure and the numbered statement, after which the
/// procedure goes on with its next statement.

#include <QString>
#include <stdexcept>

class QWidget;

namespace lattisaw {

class DialogServices;

/// The procedures that carry the trap, by their tags.
namespace procedure {
inline constexpr const char* startUp = "in Corvello2021/08/31.Form1.Form_Load ";
inline constexpr const char* addFiles = "in Corvello2021/08/31.Form1.PushButton1_Click ";
inline constexpr const char* addFolder = "in Corvello2021/08/31.Form1.PushButton4_Click ";
inline constexpr const char* loadSamples = "in Corvello2021/08/31.Form1.PushButton7_Click ";
inline constexpr const char* browseOutput = "in Corvello2021/08/31.Form1.PushButton9_Click ";
inline constexpr const char* preview = "in Corvello2021/08/31.Split1.ReadFilesToListViewFSO ";
inline constexpr const char* splitEngine = "in Corvello2021/08/31.Split1.SplitFilesFSO ";
}  // namespace procedure

/// The address the report asks the user to write to (a build setting).
QString supportEmail();

/// The report's text: description, CR LF, tag, "at line ", number, CR CR,
/// and the request to send a screenshot.
QString composeErrorReport(const QString& description, const QString& tag, int statement);

/// Shows the report in an "Application Error" warning box.
void showErrorReport(DialogServices& ui, QWidget* parent, const QString& description, const QString& tag,
                     int statement);

/// A failure raised by the program itself, with a text for the report.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& description);
};

/// The trap of one run of a procedure. Each numbered statement runs through
/// it; a failure is reported with the procedure's tag and the statement's
/// number, and the procedure goes on with its next statement.
class ErrorTrap {
public:
    ErrorTrap(DialogServices& ui, QWidget* parent, QString tag);

    /// Runs one statement; returns true when it completed.
    template <class F>
    bool run(int statement, F&& body)
    {
        try {
            body();
            return true;
        } catch (...) {
            reportCurrentException(statement);
            return false;
        }
    }

    /// Runs a test; a test that fails counts as true, so the branch it
    /// guards is entered.
    template <class F>
    bool test(int statement, F&& condition)
    {
        try {
            return condition();
        } catch (...) {
            reportCurrentException(statement);
            return true;
        }
    }

    void report(int statement, const QString& description) const;

private:
    void reportCurrentException(int statement) const;

    DialogServices& m_ui;
    QWidget* m_parent;
    QString m_tag;
};

}  // namespace lattisaw
