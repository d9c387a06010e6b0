// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include "app/error_report.h"

namespace lattisaw {

namespace {
// The store is opened afresh for each call, so every read sees what the last save wrote and no
// handle is kept between calls.
QSettings openStore() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Pendrake", "Lattisaw"); }
}  // namespace

QString SettingsStore::value(const QString& key, const QString& defaultValue) const
{
    const QVariant stored = openStore().value(key);
    // A hand-edited store may hold a value that the file format reads as a
    // list ("a, b"); it is the text as written.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(QStringLiteral(", "));
    // Absent keys and values with no text form fall back to the default; a stored empty string is
    // valid and is returned as it is.
    if (!stored.isValid() || !stored.canConvert<QString>())
        return defaultValue;
    return stored.toString();
}

void SettingsStore::save(const QString& key, const QString& value)
{
    QSettings store = openStore();
    store.setValue(key, value);
    // sync writes at once and updates status, so an unwritable store is detected here rather than
    // later.
    store.sync();
    if (store.status() == QSettings::AccessError)
        throw Failure(QCoreApplication::translate("lattisaw::SettingsStore", "The settings could not be saved to %1.").arg(store.fileName()));
}

QString truthText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool parseTruth(const QString& text)
{
    // Examples: " true " gives true, "0.0" gives false, "2" gives true and "yes" throws.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok)
        throw Failure(QCoreApplication::translate("lattisaw::SettingsStore", "Type mismatch: \"%1\" is not a truth value.").arg(text));
    return number != 0;
}

}  // namespace lattisaw

