#include "link/waitfor.h"

#include <string>

namespace brenmoor::link {
namespace {

// Keeps only what could still be the start of a match: fewer characters than
// the text itself, since a full match would have been found already.
void KeepMatchTail(std::string& collected, std::size_t textSize) {
  const std::size_t keep = textSize > 0 ? textSize - 1 : 0;
  if (collected.size() > keep) collected.erase(0, collected.size() - keep);
}

}  // namespace

std::int16_t waitfor(PodLink& link, std::string_view text, Clock& clock) {
  const double start = clock.Now();
  std::string collected;
  bool found = false;
  for (;;) {
    if (link.InBufferCount() > 0) collected += link.Input();
    found = collected.find(text) != std::string::npos;
    if (!found) KeepMatchTail(collected, text.size());

    const double elapsed = clock.Now() - start;
    if (elapsed > kWaitWindow || found) break;
    // One millisecond more than what is left, so that a wait which ends by
    // its deadline is past the window, not exactly on it.
    link.WaitForInput(clock.RealTimeFor(kWaitWindow - elapsed) + std::chrono::milliseconds(1));
  }
  return clock.Now() - start > kWaitWindow ? kTimedOut : kSeen;
}

}  // namespace brenmoor::link
