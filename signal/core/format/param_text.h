// Small helpers over key=value parameter texts, beside the foundation library's readers.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace zavo::signal {

// Removes every "key=value" item of a comma-separated list (items split at "," outside brackets
// and double quotes) and answers the integer value of the first one, or def when absent.
int removeIntegerKey(std::string& text, std::string_view key, int def);

// ASCII case helpers.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The printf-style text of format and args (args is used up); empty when it does not format.
std::string formatText(const char* format, va_list args);

// Copies text into out (size bytes), cut and terminated; false when it had to be cut or out is unusable.
bool copyText(std::string_view text, char* out, int size);

} // namespace zavo::signal
