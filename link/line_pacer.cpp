#include "link/line_pacer.h"

#include <algorithm>

namespace brenmoor::link {

void LinePacer::AwaitTurn() {
  if (clock_.Now() >= lineFree_) return;
  clock_.SleepUntil(lineFree_);
  following_ = true;
}

void LinePacer::BeforeWrite(std::size_t count, int baud) {
  AwaitTurn();
  const double start = following_ ? lineFree_ : clock_.Now();
  following_ = false;
  lineFree_ = start + static_cast<double>(count) * kBitsPerCharacter / std::max(baud, 1);
}

void LinePacer::AwaitLineIdle() {
  if (clock_.Now() < lineFree_) clock_.SleepUntil(lineFree_);
  following_ = false;
}

}  // namespace brenmoor::link
