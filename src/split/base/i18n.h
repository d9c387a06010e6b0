// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The user's language for every message of the engine and the command line
/// (GNU gettext, text domain "lattisaw"). A message is a whole sentence with
/// numbered places %1 ... %9 for its values, so a translation may put them
/// in any order:
///
///     formatMessage(_("%1: cannot open for reading: %2"), path, errorText(err))
///
/// Messages are extracted by xgettext with the keywords _, N_ and _n:1,2.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace lattisaw {

/// The text domain of the compiled messages (share/locale/LANG/LC_MESSAGES/lattisaw.mo).
inline constexpr const char* messageDomain = "lattisaw";

/// The message in the language of the locale's LC_MESSAGES (and LANGUAGE), or
/// itself when there is no translation.
const char* _(const char* message);

/// Of a message with a count, the form for n (the language's plural rules).
const char* _n(const char* singular, const char* plural, std::uint64_t n);

/// Marks a message for extraction where it is only named; _() translates it
/// where it is used.
constexpr const char* N_(const char* message) { return message; }

namespace detail {
std::string placeValues(std::string_view pattern, const std::string_view* values, std::size_t count);

inline std::string_view valueText(std::string_view text, std::string&) { return text; }
template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
std::string_view valueText(Number n, std::string& store)
{
    store = std::to_string(n);
    return store;
}
}  // namespace detail

/// The pattern with %1 ... %9 replaced by the values (texts or numbers) in
/// order; "%%" is one "%", and a place with no value stays as it is.
template <class... Values>
std::string formatMessage(std::string_view pattern, const Values&... values)
{
    std::string stores[sizeof...(Values) + 1];
    std::size_t i = 0;
    const std::string_view texts[sizeof...(Values) + 1] = {detail::valueText(values, stores[i++])...};
    return detail::placeValues(pattern, texts, sizeof...(Values));
}

/// Finds the compiled messages from the folder of the running program
/// (../share/locale beside bin/, in the build tree as installed), so that a
/// program moved with its share/ folder still speaks the user's language.
/// codeset is the character set the messages are given in ("UTF-8" for a
/// window), or null for the locale's own (a terminal's). Call it once, after
/// setlocale and before any other thread starts.
void bindMessages(const std::string& programFolder, const char* codeset = nullptr);

/// The folder of the running program (from /proc/self/exe), or "" when it
/// cannot be known.
std::string runningProgramFolder();

/// Makes the messages follow a window whose own texts are in `language`
/// (such as "de"), also where the locale alone would leave them in English
/// because it is C or POSIX (the user's language has no locale installed).
/// Call it after bindMessages, before any other thread starts.
void followWindowLanguage(const std::string& language);

}  // namespace lattisaw
