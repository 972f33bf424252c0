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

// Keeps the last kSeenTail characters of what was read.
void KeepSeen(std::string* seen, const std::string& read) {
  if (seen == nullptr || read.empty()) return;
  *seen += read;
  if (seen->size() > kSeenTail) seen->erase(0, seen->size() - kSeenTail);
}

std::int16_t Wait(PodLink& link, std::string_view text, Clock& clock, std::string* seen) {
  const double start = clock.Now();
  std::string collected;
  bool found = false;
  for (;;) {
    if (link.InBufferCount() > 0) {
      const std::string read = link.Input();
      KeepSeen(seen, read);
      collected += read;
    }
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

}  // namespace

std::int16_t waitfor(PodLink& link, std::string_view text, Clock& clock) { return Wait(link, text, clock, nullptr); }

std::int16_t waitfor(PodLink& link, std::string_view text, Clock& clock, std::string& seen) {
  seen.clear();
  return Wait(link, text, clock, &seen);
}

}  // namespace brenmoor::link
