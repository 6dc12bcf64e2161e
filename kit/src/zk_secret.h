// Where secret setting values are kept: the session's Secret Service when one answers on the
// session bus, else a file of their own (0600, replaced atomically) in the data location.
// No function here logs a value.
#ifndef ZAVOKIT_SRC_ZK_SECRET_H
#define ZAVOKIT_SRC_ZK_SECRET_H

#include <string>
#include <string_view>

namespace zk::secret {

// Stores (or, with remove set, deletes) one value. False when it could not be kept.
bool put(std::string_view key, std::string_view value, bool remove);
// The value of key; false when there is none.
bool get(std::string_view key, std::string& out);
// The secrets file (also when the Secret Service is used); empty when no data location is known.
std::string filePath();
// Clears the given text's bytes before it is freed.
void wipe(std::string& text);

} // namespace zk::secret

#endif
