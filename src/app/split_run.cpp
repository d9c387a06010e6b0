#include "app/split_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <memory>

#include "app/error_report.h"
#include "app/progress_bar.h"
#include "filelist/file_list.h"
#include "split/paths.h"

namespace lattisaw {

namespace {
/// The worker posts progress no more often than this.
constexpr qint64 progressPauseMs = 40;
}  // namespace

std::optional<std::int32_t> toLineCount(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.size() > 10)
        return std::nullopt;
    qint64 magnitude = whole.isEmpty() ? 0 : whole.toLongLong();
    if (!fraction.isEmpty()) {
        const int first = fraction.front().digitValue();
        const bool restZero = QStringView(fraction).mid(1).count(QLatin1Char('0')) == fraction.size() - 1;
        if (first > 5 || (first == 5 && !restZero) || (first == 5 && restZero && magnitude % 2 == 1))
            ++magnitude;
    }
    const qint64 value = m.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

int statementOf(SplitStep step)
{
    // The engine names the step; the report numbers it as the split's
    // statements have always been numbered.
    switch (step) {
    case SplitStep::CheckRule: return 146;
    case SplitStep::OpenInput:
    case SplitStep::NeedsSize: return 108;
    case SplitStep::ReadInput:
    case SplitStep::InputChanged:
    case SplitStep::OutOfMemory: return 142;
    case SplitStep::NameClash:
    case SplitStep::CreateFirstPart: return 122;
    case SplitStep::CreateNextPart: return 196;
    case SplitStep::WritePart:
    case SplitStep::RunFilter: return 204;
    case SplitStep::ClosePart: return 184;
    case SplitStep::CloseLastPart: return 208;
    }
    return 100;
}

std::string toEnginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromEngineText(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

SplitRun::SplitRun(FileList& list, CaptionedProgressBar& bar, DialogServices& ui, QWidget* window)
    : m_list(list), m_bar(bar), m_ui(ui), m_window(window)
{
}

SplitRun::~SplitRun() = default;

void SplitRun::start(const RunPlan& plan)
{
    m_plan = plan;
    m_running = true;
    m_worker.stopFlag() = false;
    m_fileTotal = m_list.rowCount();
    m_fileIndex = 1;
    m_failed = 0;
    m_partsWritten = 0;
    m_inputs.clear();
    for (int row = 0; row < m_fileTotal; ++row)
        if (const auto id = fileIdOf(toEnginePath(m_list.rowText(row))))
            m_inputs.insert(*id);
    beginFile();
}

void SplitRun::stop() { m_worker.stopFlag() = true; }

void SplitRun::beginFile()
{
    ErrorTrap trap(m_ui, m_window, QString::fromLatin1(procedure::startSplitting));
    trap.run(106, [&] { m_inputPath = m_list.rowText(m_fileIndex - 1); });
    const int rowsNow = m_list.rowCount();
    trap.run(108, [&] { m_bar.setProgress(double(m_fileIndex) / rowsNow * 100.0); });
    trap.run(110, [&] {
        m_bar.setCaption(QStringLiteral("Processing: ") + fromEngineText(fileNamePart(toEnginePath(m_inputPath))));
    });
    trap.run(126, [&] {
        m_bar.setCaption(QStringLiteral("Please wait.. processing file %1 of %2.. %3")
                             .arg(m_fileIndex)
                             .arg(rowsNow)
                             .arg(m_partsWritten));
    });

    SplitRequest request;
    request.inputPath = toEnginePath(m_inputPath);
    request.outputFolder =
        (m_plan.toFolder ? toEnginePath(m_plan.outputFolder) : folderOfInput(request.inputPath)) + nativeSeparator;
    request.rule = m_plan.rule;
    request.ansi = m_plan.ansi;
    request.countLines = true;
    request.protectedFiles = &m_inputs;
    request.stopRequested = &m_worker.stopFlag();
    auto sinceLastPost = std::make_shared<QElapsedTimer>();
    sinceLastPost->start();
    request.onProgress = [this, sinceLastPost](const SplitProgress& progress) {
        if (sinceLastPost->elapsed() < progressPauseMs)
            return;
        sinceLastPost->restart();
        QMetaObject::invokeMethod(this, [this, progress] { showProgress(progress); }, Qt::QueuedConnection);
    };

    m_bar.setCaption(QStringLiteral("Processing file ") + m_inputPath);
    m_lastLineCaption = 0;
    m_worker.post([this, request] {
        const SplitResult result = splitFile(request);
        QMetaObject::invokeMethod(this, [this, result] { fileDone(result); }, Qt::QueuedConnection);
    });
}

void SplitRun::showProgress(const SplitProgress& progress)
{
    // The caption names the line about to be read once every 1000 lines.
    const std::uint64_t line = (progress.linesDone + 1) / 1000 * 1000;
    if (line == 0 || line == m_lastLineCaption)
        return;
    m_lastLineCaption = line;
    m_bar.setCaption(QStringLiteral("Processing string %1 in file %2").arg(line).arg(m_inputPath));
}

void SplitRun::fileDone(const SplitResult& result)
{
    m_partsWritten += result.partsWritten;
    if (result.failure) {
        ++m_failed;
        showErrorReport(m_ui, m_window, fromEngineText(result.failure->description),
                        QString::fromLatin1(procedure::splitEngine), statementOf(result.failure->step));
    }
    if (result.stopped || m_worker.stopFlag()) {
        end(Outcome::Stopped);
        return;
    }
    if (++m_fileIndex > m_fileTotal) {
        end(Outcome::Completed);
        return;
    }
    beginFile();
}

void SplitRun::end(Outcome outcome)
{
    m_running = false;
    emit finished(outcome, m_failed, m_fileTotal);
}

}  // namespace lattisaw
