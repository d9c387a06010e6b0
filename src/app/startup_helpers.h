// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Small stateless helpers of the start-up and the sample files.

#include <QString>

class QWidget;

namespace lattisaw {

class FileList;
class FilePath;

/// True when the path names something whose modification time can be read
/// (a file or a folder); false for a missing, empty or malformed path.
bool fileExists(const QString& path);

/// True for a plain file that a listing of ordinary entries shows: not a
/// folder, and not hidden (on this platform: the name starts with a dot).
bool isListedFile(const QString& path);
bool isListedFile(const FilePath& path);

/// Applies the optional skin beside the program, "x/o.cjs", a Qt style
/// sheet. Without it (absent, hidden or a folder) nothing changes. With it
/// the window and its frames and option buttons first take the button-face
/// colour, then the sheet is set on the window. Throws Failure when the
/// sheet cannot be read.
void applySkin(QWidget* window, const QString& programFolder);

/// The application title made from a product name: the last word is cut
/// off, and again while the rest is longer than 40 characters. A name
/// without a blank is kept whole.
QString applicationTitle(const QString& productName);

/// The desktop folder with one trailing separator; the home folder where
/// there is no desktop folder. Throws Failure when neither is known.
QString desktopFolder();
/// The same, from given candidates (for tests).
QString desktopFolder(const QString& desktop, const QString& home);

/// True when some row's text equals text exactly (letter case included).
bool listContainsText(const FileList& list, const QString& text);

/// The native path separator as a character.
QChar pathSeparator();

/// A typed folder as an absolute path: "~" and "~/..." name the home
/// folder, and a path that does not start at the root is taken from home.
/// Empty when nothing but blanks is typed.
QString absoluteFolderText(const QString& typed, const QString& home);

/// Makes the reasons the engine gives (a value refused, a failure of the
/// run) speak the language of the window's own texts: `language` as their
/// translation names it ("" for English), with the compiled messages found
/// from the program's folder. Call it once at start, before any other thread.
void setUpEngineMessages(const QString& programFolder, const QString& language);

}  // namespace lattisaw
