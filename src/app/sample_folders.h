// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Where the example files are: the shipped ones, read only, and the user's
/// own copies that "Load Sample/Example Files" adds to the list.

#include <QString>

namespace lattisaw {

/// The folder of the shipped example files for a program in programFolder:
/// "Samples" beside the program when that folder exists (the build tree, or
/// a program kept in one folder with its files), else the data folder of the
/// installation the program belongs to (<prefix>/share/lattisaw/samples for
/// a program in <prefix>/bin, found relative to the program so a moved
/// installation still finds it), else "Samples" beside the program.
QString shippedSamplesFolder(const QString& programFolder);

/// The folder of the user's copies of the example files: "Samples" in the
/// program's folder of the user's data location (on Linux
/// ~/.local/share/Pendrake/Lattisaw/Samples). Throws Failure when the
/// platform names no data location.
QString userSamplesFolder();

}  // namespace lattisaw
