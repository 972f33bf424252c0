/*
 * Checks an identity for emptiness, then length, then character by character, and returns the
 * first problem found.
 */
#include "boardtest/board_identity.h"

#include <QList>
#include <QString>

namespace brenmoor::boardtest {

std::string BoardIdentityProblem(std::string_view identity) {
  const QString text = QString::fromUtf8(identity.data(), static_cast<qsizetype>(identity.size()));
  if (text.isEmpty()) return "Empty: scan or type the board's serial number";
  // Counted in code points: a character that takes two UTF-16 units in the QString, or four bytes
  // of UTF-8, is one.
  const auto characters = text.toUcs4().size();
  if (static_cast<std::size_t>(characters) > kBoardIdentityMost) {
    return "Too long: " + std::to_string(characters) + " characters, at most " + std::to_string(kBoardIdentityMost);
  }
  for (const char32_t c : text.toUcs4()) {
    if (c == '/' || c == '\\') return std::string("Not allowed: \"") + static_cast<char>(c) + "\" (no path separators)";
    if (!QChar::isPrint(c)) return "Not allowed: a control character";
  }
  return {};
}

}  // namespace brenmoor::boardtest
