#pragma once

#include <cstddef>

#include "link/clock.h"
#include "link/line_settings.h"

namespace brenmoor::link {

// Keeps writes to a serial line in step with its speed. A serial driver takes
// kilobytes at once, so a writer that only waits for the driver runs far
// ahead of the characters actually on the wire; the pacer books the wire time
// of every write (10 bits a character) and lets the next one go only once the
// characters before it have had theirs.
//
// Writes that follow one another while the line is still busy are booked back
// to back from the first one's start, so a late wake-up never adds up: each
// write's turn is an absolute point of one schedule. A write that comes after
// the line went idle starts a new schedule.
//
// Not thread-safe: used by the one thread that writes to the line.
class LinePacer {
 public:
  explicit LinePacer(Clock& clock) : clock_(clock) {}

  // Sleeps until every character booked so far has had its time on the wire.
  // A write booked right after this call follows on from that moment.
  void AwaitTurn();

  // Call just before handing `count` characters to the driver at `baud`:
  // waits for the write's turn (AwaitTurn), then books its wire time.
  void BeforeWrite(std::size_t count, int baud);

  // Sleeps until the characters booked so far have had their time on the
  // wire, without keeping the schedule for a later write (a change of speed,
  // after which the line is idle).
  void AwaitLineIdle();

  // When the characters booked so far will have had their time on the wire.
  double LineFreeAt() const { return lineFree_; }

 private:
  Clock& clock_;
  double lineFree_ = 0;     // on clock_'s scale
  bool following_ = false;  // the next write is booked from lineFree_, not from now
};

}  // namespace brenmoor::link
