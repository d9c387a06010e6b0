// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/base/i18n.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lattisaw {

// dgettext names the domain explicitly, so the lookup does not depend on the current textdomain().
const char* _(const char* message) { return dgettext(messageDomain, message); }

const char* _n(const char* singular, const char* plural, std::uint64_t n)
{
    // gettext's count is an unsigned long; a larger one takes the form of the largest.
    return dngettext(messageDomain, singular, plural, static_cast<unsigned long>(n));
}

// One pass from left to right. Inserted values are not scanned again, so a value containing "%1"
// stays literal. With values "a" and "b", "%2 of %1" gives "b of a".
std::string detail::placeValues(std::string_view pattern, const std::string_view* values, std::size_t count)
{
    std::string text;
    text.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A '%' as the last character has no next character and is copied as is.
        if (c == '%' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            if (next == '%') {
                text += '%';
                ++i;
                continue;
            }
            // "%0", "%x", or "%3" with only two values fail this test and are copied unchanged.
            if (next >= '1' && next <= '9' && std::size_t(next - '1') < count) {
                text += values[next - '1'];
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

void bindMessages(const std::string& programFolder, const char* codeset)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!programFolder.empty()) {
        // The domain is bound only when this folder exists. Otherwise gettext keeps its default
        // directory, and an error from is_directory counts as missing.
        const fs::path folder = fs::path(programFolder) / LATTISAW_LOCALE_FROM_PROGRAM;
        if (fs::is_directory(folder, ec))
            bindtextdomain(messageDomain, folder.lexically_normal().c_str());
    }
    if (codeset)
        bind_textdomain_codeset(messageDomain, codeset);
}

std::string runningProgramFolder()
{
    std::error_code ec;
    // Fails where /proc is not mounted, and then "" is returned, which bindMessages treats as no
    // program folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.parent_path().string();
}

void followWindowLanguage(const std::string& language)
{
    // A window reads every message as UTF-8, the system's own (strerror) too.
    bind_textdomain_codeset(messageDomain, "UTF-8");
    bind_textdomain_codeset("libc", "UTF-8");
    // A null locale name only queries LC_MESSAGES without changing it.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    // In any real locale, gettext already takes the user's language from it and LANGUAGE, so
    // nothing is changed there.
    if (language.empty() || !current || (std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0))
        return;
    // gettext ignores LANGUAGE only in the C locale; C.UTF-8 is always there.
    if (std::setlocale(LC_MESSAGES, "C.UTF-8"))
        setenv("LANGUAGE", language.c_str(), 1);
}

}  // namespace lattisaw
