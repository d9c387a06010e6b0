// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A progress bar that shows a caption of its own instead of a percentage,
/// followed by a detail (which file of how many, the parts so far). A caption
/// too long for the bar is shortened in the middle, so that both the start
/// and the name at its end stay readable. The caption may change at any rate;
/// the bar repaints it at most a few dozen times a second.

#include <QProgressBar>
#include <QTimer>

namespace lattisaw {

class CaptionedProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit CaptionedProgressBar(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    /// Shown after the caption; empty for none.
    QString detail() const { return m_detail; }
    void setDetail(const QString& detail);

    /// The value 0 to 100 as computed (the bar shows it rounded).
    double progress() const { return m_progress; }
    void setProgress(double percent);

    /// What the bar shows: the caption, shortened in the middle to fit, and
    /// the detail.
    QString text() const override;

signals:
    void captionChanged(const QString& caption);
    void progressChanged(double percent);

private:
    void showCaption();

    QString m_caption;
    QString m_shownCaption;
    QString m_detail;
    double m_progress = 0;
    QTimer m_repaintPause;
};

}  // namespace lattisaw
