// Locale-independent number texts shared by the kit's readers.
#ifndef ZAVOKIT_SRC_ZK_NUMTEXT_H
#define ZAVOKIT_SRC_ZK_NUMTEXT_H

#include <cstdint>
#include <string_view>

namespace zk {

// Evaluates a small arithmetic expression: numbers ("12", "0.5", ".5", "1e-3", "0x1F"), the operators
// + - * /, unary signs and parentheses (nested at most 32 deep), blanks anywhere between tokens.
// Answers false for any other text, a division by zero or a result that is not finite.
bool evaluateNumber(std::string_view text, double& out);

// An integer in [lo, hi]: an optional sign with decimal or "0x" hex digits; otherwise an expression
// whose value is truncated toward zero. Answers false when the text is neither or out of range.
bool parseInteger(std::string_view text, int64_t lo, int64_t hi, int64_t& out);

// "1/0", "true/false", "yes/no", "on/off" in any case; other numbers are true when nonzero.
bool parseBoolean(std::string_view text, bool& out);

// Blanks (space, tab, CR, LF) removed from both ends.
std::string_view trimBlanks(std::string_view text);

} // namespace zk

#endif
