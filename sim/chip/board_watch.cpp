/*
 * Turns what a chip recorded while running, the changes of port A and the bytes sent on SCI0, into
 * one list of text events in order of time. WatchBoard powers the chip up and runs it first;
 * EventsOf only reads the record, so it also serves a chip that was run elsewhere.
 */
#include "sim/chip/board_watch.h"

#include <algorithm>
#include <cstdio>

#include "sim/chip/chip.h"

namespace brenmoor::sim {
namespace {

std::string Leds(const Chip::PortChange& change) {
  std::string row;
  for (int line = 7; line >= 0; --line) {
    const unsigned bit = 1U << line;
    row += (change.driven & bit) == 0 ? '-' : (change.levels & bit) != 0 ? '#' : '.';
  }
  char value[8];
  std::snprintf(value, sizeof value, "  $%02X", change.levels);
  return "port A  " + row + value;
}

void AddPortA(const Chip& chip, std::vector<WatchedEvent>& events) {
  for (const Chip::PortChange& change : chip.PortAChanges())
    events.push_back({Chip::SecondsAt(change.cycle), Leds(change)});
}

// A line of text gets the time its newline ended, or that of the last byte sent if no newline
// came. Empty lines give no event, carriage returns are dropped, and other unprintable bytes
// appear as their hex code.
void AddSci0Lines(const Chip& chip, std::vector<WatchedEvent>& events) {
  std::string line;
  auto flush = [&](std::uint64_t cycle) {
    if (!line.empty()) events.push_back({Chip::SecondsAt(cycle), "SCI0    " + line});
    line.clear();
  };
  for (const Chip::SentByte& sent : chip.Sci0Sent()) {
    if (sent.value == '\n') {
      flush(sent.endCycle);
    } else if (sent.value >= 0x20 && sent.value < 0x7F) {
      line += static_cast<char>(sent.value);
    } else if (sent.value != '\r') {
      char code[8];
      std::snprintf(code, sizeof code, "<$%02X>", sent.value);
      line += code;
    }
  }
  if (!chip.Sci0Sent().empty()) flush(chip.Sci0Sent().back().endCycle);
}

}  // namespace

std::vector<WatchedEvent> WatchBoard(Chip& chip, double seconds) {
  chip.PowerUp();
  chip.RunUntilSeconds(seconds);
  return EventsOf(chip);
}

std::vector<WatchedEvent> EventsOf(const Chip& chip) {
  std::vector<WatchedEvent> events;
  AddPortA(chip, events);
  AddSci0Lines(chip, events);
  // The sort is stable, so at equal times port A stays ahead of SCI0. The stop is added after it
  // and therefore always comes last.
  std::stable_sort(events.begin(), events.end(),
                   [](const WatchedEvent& a, const WatchedEvent& b) { return a.seconds < b.seconds; });
  if (chip.Stopped()) events.push_back({chip.Seconds(), "the model stopped: " + *chip.Stopped()});
  return events;
}

std::string FormatEvent(const WatchedEvent& event) {
  char time[24];
  std::snprintf(time, sizeof time, "%7.3f s  ", event.seconds);
  return time + event.text;
}

}  // namespace brenmoor::sim
