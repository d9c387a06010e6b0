// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The per-user settings store: text values under organization "Pendrake",
/// application "Lattisaw", one key each. Every value is written the moment
/// it changes; nothing is saved at exit.

#include <QString>

namespace lattisaw {

namespace key {
inline const QString splitOption = QStringLiteral("Split Option");
inline const QString numberOfLines = QStringLiteral("Number Of Lines");
inline const QString everyXCharacter = QStringLiteral("Every X Character");
inline const QString outputFolder = QStringLiteral("Text3");
inline const QString option4 = QStringLiteral("Option4");
inline const QString option5 = QStringLiteral("Option5");
inline const QString lastFolderDot = QStringLiteral("LastFolderDot");
inline const QString lastFolder = QStringLiteral("LastFolder");
inline const QString extension = QStringLiteral("Extension");
inline const QString snapshot = QStringLiteral("Snapshot");

// The rules added beside the first three, each choice under a key of its
// own; the keys above keep their meaning ("Split Option" stays "1", "2" or
// "3" and names the rule whenever "Split Rule" is absent or empty).
/// "Bytes", "Parts", "Pattern" or "Key" while one of the added rules is
/// chosen; empty while one of the first three is.
inline const QString splitRule = QStringLiteral("Split Rule");
inline const QString partSize = QStringLiteral("Part Size");
inline const QString numberOfParts = QStringLiteral("Number Of Parts");
inline const QString linePattern = QStringLiteral("Line Pattern");
/// A file for each key: "Field", "Pattern", "Hour", "Day", "Week" or "Minutes"
/// (where the key comes from), the field number and the pattern as typed.
inline const QString keySource = QStringLiteral("Key Source");
inline const QString keyField = QStringLiteral("Key Field");
inline const QString keyPattern = QStringLiteral("Key Pattern");
/// "True"/"False": whether the first lines are repeated in every part.
inline const QString repeatHeader = QStringLiteral("Repeat Header");
inline const QString headerLines = QStringLiteral("Header Lines");
/// "True"/"False": whether a checksum list of the parts is written.
inline const QString checksumList = QStringLiteral("Checksum List");
/// "True"/"False": whether the inputs' records are CSV records, whose
/// quoted fields may hold line breaks.
inline const QString csvRecords = QStringLiteral("CSV Records");
/// The field delimiter as typed: one character, or "tab".
inline const QString fieldDelimiter = QStringLiteral("Field Delimiter");
/// The output options: how parts are named (the texts of their fields),
/// "True"/"False" for keeping the subfolders of added folder trees, and
/// whether the options are shown.
inline const QString partDigits = QStringLiteral("Part Digits");
inline const QString firstPartNumber = QStringLiteral("First Part Number");
inline const QString partPrefix = QStringLiteral("Part Prefix");
inline const QString keepSubfolders = QStringLiteral("Keep Subfolders");
inline const QString outputOptionsShown = QStringLiteral("Output Options Shown");
/// How parts are compressed: "none", "gz", "zst" or "xz".
inline const QString compressParts = QStringLiteral("Compress Parts");
/// The most files a file for each value may give for one input, as typed.
inline const QString maxFiles = QStringLiteral("Max Files");
/// The number of minutes of a file for each n minutes of the time stamp, as typed.
inline const QString spanMinutes = QStringLiteral("Span Minutes");
/// The time range's start and end as typed; both empty: every line is split.
inline const QString rangeStart = QStringLiteral("Range Start");
inline const QString rangeEnd = QStringLiteral("Range End");
/// The choices of "More Split Options": "True"/"False" for each of the
/// limits beside the rule, the size after compression and the buckets,
/// their values as typed, the mark's place ("keep", "first", "none") and
/// the name template of every file ("{stem}-{n}.{ext}"), as typed.
inline const QString limitLines = QStringLiteral("Limit Lines");
inline const QString lineLimit = QStringLiteral("Line Limit");
inline const QString limitSize = QStringLiteral("Limit Size");
inline const QString sizeLimit = QStringLiteral("Size Limit");
inline const QString compressedSize = QStringLiteral("Compressed Size");
inline const QString useBuckets = QStringLiteral("Use Buckets");
inline const QString buckets = QStringLiteral("Buckets");
inline const QString markPlace = QStringLiteral("Byte Order Mark");
inline const QString nameTemplate = QStringLiteral("Name Template");
/// The window's size and place, and the split between the list and the
/// preview (Qt's saved states, base64).
inline const QString windowGeometry = QStringLiteral("Window Geometry");
inline const QString listSplitter = QStringLiteral("List Splitter");
}  // namespace key

class SettingsStore {
public:
    /// The stored text, or defaultValue when the key is absent or its value
    /// cannot be read as text. An empty value is a value, not an absence.
    QString value(const QString& key, const QString& defaultValue) const;
    /// Creates or replaces a value and writes the store to disk. Throws
    /// Failure when the store cannot be written.
    void save(const QString& key, const QString& value);
};

/// "True"/"False" as stored for an option's selection.
QString truthText(bool value);
/// A stored truth value: "True"/"False" in any letter case, or a number
/// (0 false, any other true). Throws Failure for anything else.
bool parseTruth(const QString& text);

}  // namespace lattisaw
