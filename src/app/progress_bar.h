#pragma once
/// A progress bar that shows a caption of its own instead of a percentage.
/// The caption may change at any rate; the bar repaints it at most a few
/// dozen times a second.

#include <QProgressBar>
#include <QTimer>

namespace lattisaw {

class CaptionedProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit CaptionedProgressBar(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    /// The value 0 to 100 as computed (the bar shows it rounded).
    double progress() const { return m_progress; }
    void setProgress(double percent);

    QString text() const override { return m_shownCaption; }

signals:
    void captionChanged(const QString& caption);
    void progressChanged(double percent);

private:
    void showCaption();

    QString m_caption;
    QString m_shownCaption;
    double m_progress = 0;
    QTimer m_repaintPause;
};

}  // namespace lattisaw
