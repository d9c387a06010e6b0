// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sample_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/error_report.h"
#include "samples/sample_files.h"

#ifndef LATTISAW_SAMPLES_FROM_PROGRAM
#define LATTISAW_SAMPLES_FROM_PROGRAM "../share/lattisaw/samples"
#endif

namespace lattisaw {

// Tries two existing folders in order and otherwise returns the first one anyway, so callers
// always get a path but must not assume that it exists.
QString shippedSamplesFolder(const QString& programFolder)
{
    const QString beside = programFolder + QLatin1Char('/') + QLatin1String(samplesFolderName);
    if (QFileInfo(beside).isDir())
        return QDir::toNativeSeparators(beside);
    // The relative part is resolved against programFolder and cleaned: with the default macro,
    // "/opt/x/bin" gives "/opt/x/share/lattisaw/samples".
    const QString installed =
        QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(LATTISAW_SAMPLES_FROM_PROGRAM));
    if (QFileInfo(installed).isDir())
        return QDir::toNativeSeparators(installed);
    return QDir::toNativeSeparators(beside);
}

QString userSamplesFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location would produce a path rooted at "/", so having no location is treated as an
    // error.
    if (data.isEmpty())
        throw Failure(QStringLiteral("There is no folder for the copies of the sample files."));
    return QDir::toNativeSeparators(data + QStringLiteral("/Pendrake/Lattisaw/") +
                                    QLatin1String(samplesFolderName));
}

}  // namespace lattisaw
