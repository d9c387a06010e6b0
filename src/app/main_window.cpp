// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleHints>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <string>

#include "app/dialog_services.h"
#include "app/error_report.h"
#include "app/join_run.h"
#include "app/more_options_dialog.h"
#include "app/output_options_panel.h"
#include "app/plan_dialog.h"
#include "app/progress_bar.h"
#include "app/rule_options_panel.h"
#include "app/run_questions.h"
#include "app/startup_helpers.h"
#include "filelist/file_list.h"

namespace lattisaw {

MainWindow::MainWindow(DialogServices& ui, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent),
      m_ui(ui),
      m_programFolder(programFolder),
      m_store(ui, this),
      m_ansi(AnsiCharset::fromLocale())
{
    buildControls();
    setUpTabOrder();
    m_run = std::make_unique<SplitRun>(*m_progressBar, m_ui, this);
    m_join = std::make_unique<JoinRun>(*m_progressBar, m_ui, this);
    m_check = std::make_unique<RunCheck>();
    connectHandlers();
    startUp();
    restoreLayout();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    // The platform's font, in bold; the push buttons a quarter larger.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    auto* central = named(new QWidget(this), "centralWidget");
    setCentralWidget(central);

    // Left: the list and the preview. Right: the rule, where the parts go
    // and how they are named, then the run.
    m_files = new FileListPanel(m_store, m_ui, m_programFolder, central);
    m_rules = new RuleOptionsPanel(m_store, central);
    m_output = new OutputOptionsPanel(m_store, m_ui, central);
    m_planButton = named(new QPushButton(tr("Pla&n the Parts\u2026"), central), "planButton");
    m_planButton->setAccessibleDescription(
        tr("Shows how many parts each file gives, with their sizes and lines, without writing anything."));
    m_output->addToOptionsRow(m_planButton);
    m_startButton = pushButton(tr("&Start Splitting"), "startButton", central);
    m_startButton->setMinimumHeight(twips(this, 405));
    m_joinButton = pushButton(tr("&Join Parts\u2026"), "joinButton", central);
    m_joinButton->setMinimumHeight(twips(this, 405));
    m_progressBar = named(new CaptionedProgressBar(central), "progressBar");
    m_progressBar->setMinimumHeight(twips(this, 405));
    m_progressBar->setCaption(tr("Progress Bar"));
    m_progressBar->setAccessibleName(tr("Progress"));

    auto* right = new QVBoxLayout;
    right->setSpacing(twips(this, 60));
    right->addWidget(m_rules);
    right->addWidget(m_output);
    right->addSpacing(twips(this, 60));
    auto* runRow = new QHBoxLayout;
    runRow->setSpacing(twips(this, 120));
    runRow->addWidget(m_startButton, 2);
    runRow->addWidget(m_joinButton, 1);
    right->addLayout(runRow);
    right->addWidget(m_progressBar);
    right->addStretch(1);

    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(twips(this, 120), twips(this, 60), twips(this, 120), twips(this, 60));
    columns->setSpacing(twips(this, 120));
    columns->addWidget(m_files, 1);
    columns->addLayout(right, 1);

    m_rowCountLabel = named(new QLabel(statusBar()), "rowCountLabel");
    statusBar()->addWidget(m_rowCountLabel);
    statusBar()->setSizeGripEnabled(true);
    resize(twips(this, 15960), twips(this, 7800));
    setUpPointer({&m_files->controls(), &m_rules->controls(), &m_output->controls()}, central);
}

void MainWindow::setUpPointer(const QList<const PanelControls*>& panels, QWidget* central)
{
    // The pointer: the hand over the push buttons; the default over the
    // window's background, the split options, their boxes and the lists;
    // over the save options, the folder box and the bar it stays as it was.
    QList<QWidget*> hand{m_startButton, m_planButton, m_joinButton};
    QList<QWidget*> reset{central};
    QList<QWidget*> untouched{m_progressBar};
    for (const PanelControls* panel : panels) {
        hand += panel->handTargets;
        reset += panel->resetTargets;
        untouched += panel->untouched;
    }
    for (QWidget* w : hand + reset) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    m_handTargets = QSet<QObject*>(hand.cbegin(), hand.cend());
    m_resetTargets = QSet<QObject*>(reset.cbegin(), reset.cend());
    // A movement belongs to the control under the mouse alone; it does not
    // go on to the frame or window behind it.
    for (QWidget* w : hand + reset + untouched)
        w->setAttribute(Qt::WA_NoMousePropagation);
}

void MainWindow::setUpTabOrder()
{
    // As the controls are laid out: the left column top to bottom, then the
    // right one.
    const QList<QWidget*> order = m_files->controls().tabOrder + m_rules->controls().tabOrder +
                                  m_output->controls().tabOrder + QList<QWidget*>{m_startButton, m_joinButton};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectHandlers()
{
    m_files->setBusyCheck([this] { return isBusy(); });
    connect(m_files, &FileListPanel::jobStarted, this, &MainWindow::beginJob);
    connect(m_files, &FileListPanel::jobEnded, this, &MainWindow::endJob);
    connect(m_files, &FileListPanel::firstFileAdded, m_rules, &RuleOptionsPanel::firstFileAdded);
    connect(m_files, &FileListPanel::listChanged, this, &MainWindow::showRowCount);
    connect(m_rules, &RuleOptionsPanel::choiceChanged, this, &MainWindow::showApplicableOptions);
    connect(m_output, &OutputOptionsPanel::choiceChanged, this, &MainWindow::showApplicableOptions);
    // Return in a field starts a run.
    const auto returnPressed = [this] {
        if (!isSplitting())
            startClicked();
    };
    connect(m_rules, &RuleOptionsPanel::startRequested, this, returnPressed);
    connect(m_output, &OutputOptionsPanel::startRequested, this, returnPressed);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startClicked);
    connect(m_planButton, &QPushButton::clicked, this, &MainWindow::planClicked);
    connect(m_joinButton, &QPushButton::clicked, this, &MainWindow::joinClicked);
    connect(m_run.get(), &SplitRun::finished, this, &MainWindow::runFinished);
    connect(m_join.get(), &JoinRun::finished, this, &MainWindow::joinFinished);
    connect(m_check.get(), &RunCheck::finished, this, &MainWindow::checkFinished);
    // The bar itself follows the run's bytes: the checks only say where they are.
    connect(m_check.get(), &RunCheck::progress, this,
            [this](double, const QString& caption) { m_progressBar->setCaption(caption); });
    // Escape stops a run.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &MainWindow::stopRequested);
}

void MainWindow::startUp()
{
    // Only the steps that can fail run under the trap; the numbers are the
    // ones the report has always shown for them.
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::startUp));
    trap.run(102, [&] { applySkin(this, m_programFolder); });
    const QString handPath = m_programFolder + QStringLiteral("/HAND-M.CUR");
    if (fileExists(handPath)) {
        trap.run(106, [&] {
            const QPixmap image(handPath);
            if (image.isNull())
                throw Failure(tr("%1: not a pointer image.").arg(QDir::toNativeSeparators(handPath)));
            m_handCursor = QCursor(image);
        });
    }
    trap.run(106, [&] { m_files->recordSamples(); });
    trap.run(124, [&] { m_files->recordSamples(); });
    setWindowTitle(tr("Lattisaw"));
    setWindowIcon(QApplication::windowIcon());
    m_ui.setApplicationTitle(applicationTitle(tr("Lattisaw")));
    m_files->setUpLists();
    m_rules->restore(trap);
    m_output->restore(trap);
    showApplicableOptions();
    showRowCount(m_files->rowCount());
}

void MainWindow::restoreLayout()
{
    const QByteArray geometry = QByteArray::fromBase64(m_store.value(key::windowGeometry, QString()).toLatin1());
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
    } else if (const QScreen* shown = screen()) {
        // The first size within a small screen, room left for the frame and a panel.
        const QSize room = shown->availableGeometry().size() - QSize(twips(this, 360), twips(this, 900));
        resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
    }
    const QByteArray split = QByteArray::fromBase64(m_store.value(key::listSplitter, QString()).toLatin1());
    if (!split.isEmpty())
        m_files->restoreState(split);
}

void MainWindow::saveLayout()
{
    m_store.store(key::windowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
    m_store.store(key::listSplitter, QString::fromLatin1(m_files->saveState().toBase64()));
}

void MainWindow::addInputs(const QList<FilePath>& paths) { m_files->addInputs(paths); }

void MainWindow::setPointer(Pointer pointer)
{
    m_pointer = pointer;
    switch (pointer) {
    case Pointer::Default: unsetCursor(); break;
    case Pointer::Hand: setCursor(m_handCursor); break;
    case Pointer::Hourglass: setCursor(Qt::WaitCursor); break;
    }
}

void MainWindow::beginJob()
{
    if (m_jobs++ == 0)
        setPointer(Pointer::Hourglass);
}

void MainWindow::endJob()
{
    if (m_jobs > 0 && --m_jobs == 0)
        setPointer(Pointer::Default);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && !isBusy()) {
        if (m_handTargets.contains(watched))
            setPointer(Pointer::Hand);
        else if (m_resetTargets.contains(watched))
            setPointer(Pointer::Default);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The checks write nothing: they just end.
    if (m_check->isRunning()) {
        m_quitAfterRun = true;
        m_check->stop();
    }
    // A split or a join stops when the user agrees, and the window goes once
    // it has ended: a split reads the line in hand to its end, so that no
    // part ends within a line, and says what it kept; a join writes nothing.
    const auto mayClose = [this](auto& run, const QString& question, auto stop) {
        if (!run.isRunning())
            return true;
        if (!m_ui.askYesNo(this, m_ui.applicationTitle(), question))
            return false;
        if (!run.isRunning())
            return true;
        m_quitAfterRun = true;
        stop(run);
        return false;
    };
    if (!mayClose(*m_run, tr("A split is running. Stop it and quit?"), [](SplitRun& run) { run.stop(true); }) ||
        !mayClose(*m_join, tr("Parts are being joined. Stop and quit?"), [](JoinRun& run) { run.stop(); })) {
        event->ignore();
        return;
    }
    saveLayout();
    event->accept();
}

void MainWindow::showRowCount(int rows)
{
    m_rowCountLabel->setText(rows == 0 ? tr("No files in the list") : tr("%n file(s) in the list", nullptr, rows));
}

Choice MainWindow::choiceFromFields() const
{
    Choice choice(m_rules->chosenRule());
    m_rules->addChoices(choice);
    m_output->addChoices(choice);
    return choice;
}

QWidget* MainWindow::controlOf(Option option) const
{
    QWidget* control = m_rules->controlOf(option);
    return control ? control : m_output->controlOf(option);
}

void MainWindow::showApplicableOptions()
{
    // A control greyed out or offered again changes what is in effect (a
    // cap kept from before makes a value's files numbered): a few rounds
    // settle it.
    Choice choice = choiceFromFields();
    for (int round = 0; round < 3; ++round) {
        m_rules->showApplicable(choice);
        m_output->showApplicable(choice);
        const Choice settled = choiceFromFields();
        if (settled.given == choice.given)
            break;
        choice = settled;
    }
    m_files->setTimeReading(m_rules->timeReading());
}

bool MainWindow::isJoining() const { return m_join->isRunning(); }

void MainWindow::joinClicked()
{
    if (m_join->isRunning()) {
        m_join->stop();
        return;
    }
    if (isSplitting())
        return;
    // The lists are where the parts went: the output folder, or the first file's.
    QString folder = m_output->outputFolder();
    if (folder.isEmpty() && m_files->rowCount() > 0)
        folder = m_files->inputs().first().path.folder().display();
    const QList<FilePath> picked = m_ui.openFiles(this, tr("Join Parts - Choose a Checksum List"),
                                                  tr("Checksum Lists (*.sha256)|*.sha256|All Files (*.*)|*.*|"), folder);
    if (picked.isEmpty())
        return;
    m_joinButton->setText(tr("Stop &Joining"));
    m_startButton->setEnabled(false);
    beginJob();
    m_join->start(picked.first());
}

void MainWindow::joinFinished(const JoinSummary& summary)
{
    m_joinButton->setText(tr("&Join Parts\u2026"));
    m_startButton->setEnabled(true);
    resetProgress();
    if (m_quitAfterRun) {  // the user chose to quit: nothing was written, nothing more is asked
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (summary.joined) {
        const QStringList buttons{tr("OK"), tr("Open Output Folder")};
        if (m_ui.askChoice(this, m_ui.applicationTitle(), summary.text, buttons, 0, 0) == 1)
            m_ui.openFolder(this, summary.folder);
    } else if (!summary.text.isEmpty()) {
        m_ui.showMessage(this, m_ui.applicationTitle(), summary.text,
                         summary.warning ? DialogServices::Icon::Warning : DialogServices::Icon::None);
    }
}

void MainWindow::resetProgress()
{
    endJob();
    m_progressBar->setProgress(0);
    m_progressBar->setCaption(tr("Progress Bar"));
}

void MainWindow::startClicked()
{
    if (isSplitting()) {
        // The button became "Stop" under the pointer: the second click of a
        // double-click on "Start Splitting" is not a request to stop.
        if (m_sinceStart.isValid() && m_sinceStart.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
            return;
        stopRequested();
        return;
    }
    RunRequest request;
    if (!requestFromFields(request))
        return;
    // The checks look at every input on their own thread; what they find
    // comes back to checkFinished.
    m_startButton->setText(tr("&Stop"));
    m_joinButton->setEnabled(false);
    beginJob();
    m_sinceStart.start();
    m_check->check(request);
}

void MainWindow::stopRequested()
{
    if (m_check->isRunning())
        m_check->stop();
    if (m_run->isRunning())
        m_run->stop();
    if (m_join->isRunning())
        m_join->stop();
}

void MainWindow::planClicked()
{
    if (isSplitting())
        return;
    RunRequest request;
    if (!requestFromFields(request))
        return;
    auto* dialog = new PlanDialog(request, m_check->planHook(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool MainWindow::requestFromFields(RunRequest& request)
{
    if (m_files->rowCount() == 0) {
        m_ui.message(this, tr("Add files to list."));
        return false;
    }
    // Every value first, before anything on disk is looked at or made.
    QWidget* field = nullptr;
    if (const Reason problem = m_rules->ruleFromFields(request.rule, field))
        return refuse(QString::fromStdString(*problem), field);
    // A file listed twice is split once (see RunCheck): a prefix names the
    // parts of one file, however often it is listed.
    request.inputs = m_files->inputs();
    std::set<std::string> files;
    for (const RunRequest::Input& input : request.inputs)
        files.insert(input.path.toStdString());
    if (const QString problem = m_output->outputFromFields(request, int(files.size()), field); !problem.isEmpty())
        return refuse(problem, field);
    // What the greyed-out controls leave: pairs of options the table refuses.
    if (const std::optional<Refusal> refusal = firstRefusal(MoreOptionsDialog::joinedLimits(choiceFromFields())))
        return refuse(QString::fromStdString(windowReason(*refusal)), controlOf(refusal->option));
    const MoreOptionsDialog& more = m_rules->moreOptions();
    if (const Reason problem = more.nameTemplateFromFields(request.rule, request.naming.nameTemplate, field))
        return refuse(QString::fromStdString(*problem), field);
    request.markPlace = more.markPlace();
    request.ansi = m_ansi;
    return true;
}

bool MainWindow::refuse(const QString& reason, QWidget* field)
{
    m_ui.message(this, reason);
    if (field) {
        // A field folded away, or in "More...", is shown first.
        if (field->window() == &m_rules->moreOptions())
            m_rules->moreOptions().open();
        else if (!field->isVisible())
            m_output->reveal();
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
    }
    return false;
}

void MainWindow::checkFinished(const RunFindings& findings)
{
    if (findings.stopped || m_quitAfterRun) {
        endRun();
        if (!m_quitAfterRun)
            m_ui.message(this, tr("Stopped.") + QStringLiteral("\n\n") +
                                   tr("The checks before the run were stopped; nothing was split."));
        return;
    }
    RunPlan plan = findings.plan;
    if (!RunQuestions(m_ui, this).mayStart(findings, plan)) {
        endRun();
        return;
    }
    // The summary's button opens the folder of the run's first split input.
    const auto firstSplit = std::find_if(plan.inputs.cbegin(), plan.inputs.cend(),
                                         [](const RunInput& input) { return !input.planned.refusal; });
    m_runFolder = FilePath::fromNative(firstSplit->planned.outputFolder);
    m_run->start(std::move(plan));
}

void MainWindow::endRun()
{
    m_startButton->setText(tr("&Start Splitting"));
    m_joinButton->setEnabled(true);
    resetProgress();
}

void MainWindow::runFinished(const RunSummary& summary)
{
    endRun();
    // The user chose to quit: what the run kept is said, and the window goes.
    if (m_quitAfterRun) {
        m_ui.message(this, composeSummary(summary));
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    const QStringList buttons{tr("OK"), tr("Open Output Folder")};
    if (m_ui.askChoice(this, m_ui.applicationTitle(), composeSummary(summary), buttons, 0, 0) == 1)
        m_ui.openFolder(this, m_runFolder);
}

}  // namespace lattisaw
