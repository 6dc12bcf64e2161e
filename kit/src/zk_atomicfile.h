// Whole-file reads and atomic replacement of small text files (settings, secrets, INI files).
#ifndef ZAVOKIT_SRC_ZK_ATOMICFILE_H
#define ZAVOKIT_SRC_ZK_ATOMICFILE_H

#include <string>
#include <string_view>

namespace zk::atomicfile {

enum class Read { Ok, Missing, Symlink, TooLarge, Failed };

// Reads a regular file whole, refusing a symbolic link and files above maxBytes.
Read readWhole(const std::string& path, std::string& out, size_t maxBytes);

// Writes text to a unique temporary file beside path (created exclusively with mode), syncs it,
// renames it over path and syncs the folder. A path that is a symbolic link or not a regular file
// is refused. On failure the old file is untouched and the temporary removed; error tells why.
bool replace(const std::string& path, std::string_view text, unsigned mode, std::string& error);

// One value on one line: backslash, line feed, carriage return and other control characters
// become \\, \n, \r and \xHH; unescapeValue reads them back (an unknown escape keeps its character).
std::string escapeValue(std::string_view s);
std::string unescapeValue(std::string_view s);

} // namespace zk::atomicfile

#endif
