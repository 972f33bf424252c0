#include "records/record_reading.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "boardtest/port_pairs.h"
#include "records/record.h"

namespace brenmoor::records {
namespace {

using boardtest::RunEnd;
using boardtest::Verdict;

// Deeper than any record nests; garbage of nested brackets stops here
// instead of at the end of the stack.
constexpr int kDeepest = 64;
constexpr int kMostPin = 112;
// The first schema version with each pair's diagnosis.
constexpr int kFirstVersionDiagnosed = 2;

// The length of the well-formed UTF-8 sequence at `p`, of the `left` bytes
// there; 0 when none starts there.
std::size_t Utf8Length(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range, narrower after some leads
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // none past U+10FFFF
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Appends `bytes` to `out`, each byte that is not part of well-formed UTF-8
// as U+FFFD: JSON is UTF-8, and what is not cannot reach a page or a
// spreadsheet as it is.
void AppendWellFormed(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end) {
    const unsigned char* start = p;
    while (p != end && *p < 0x80) ++p;
    out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    if (p == end) return;
    const std::size_t length = Utf8Length(p, static_cast<std::size_t>(end - p));
    if (length == 0) {
      out.append(kReplacement);
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
}

// A control character's visible escape; `c` is a byte, or a C1 control's
// code (0x80 to 0x9F).
std::string EscapeOf(unsigned c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, c < 0x80 ? "\\x%02x" : "\\u%04x", c);
  return escaped;
}

// Each control character of well-formed UTF-8 `text` as its visible escape:
// a record in a shared folder must not write to an engineer's terminal.
void EscapeControls(std::string& text) {
  const auto isControl = [&](std::size_t i) -> unsigned {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return c;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return next;  // U+0080 to U+009F
    }
    return 0x100;
  };
  std::size_t first = 0;
  while (first < text.size() && isControl(first) == 0x100) ++first;
  if (first == text.size()) return;
  std::string shown = text.substr(0, first);
  for (std::size_t i = first; i < text.size(); ++i) {
    const unsigned control = isControl(i);
    if (control == 0x100) {
      shown.push_back(text[i]);
    } else {
      shown += EscapeOf(control);
      if (control >= 0x80) ++i;
    }
  }
  text = std::move(shown);
}

// Whether a number too far from 1 for a double is below its range (1e-400),
// rather than above it (1e400): the power of ten of its first significant
// digit, give or take one, is negative.
bool BelowRange(std::string_view number) {
  std::int64_t power = 0;
  bool significant = false;
  bool fraction = false;
  std::size_t i = number.front() == '-' ? 1 : 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      fraction = true;
    } else if (!significant && number[i] == '0') {
      power -= fraction ? 1 : 0;
    } else {
      significant = true;
      power += fraction ? 0 : 1;
    }
  }
  std::int64_t exponent = 0;
  bool negative = false;
  for (++i; i < number.size(); ++i) {
    if (number[i] == '-') negative = true;
    if (number[i] >= '0' && number[i] <= '9')
      exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1 << 30);
  }
  return power + (negative ? -exponent : exponent) < 0;
}

// A JSON reader over a whole document in memory that hands the fields it is
// asked for to its caller and checks the syntax of everything else as it
// skips it, building nothing. QJsonDocument would build every check of every
// pair, and spends most of a look across many runs on that.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool Failed() const { return failed_; }

  // Fails the document; false, for returning at once.
  bool Fail() {
    failed_ = true;
    return false;
  }

  void SkipSpace() {
    // Indented records are mostly runs of spaces: eight at a time.
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020U;
    for (;;) {
      while (end_ - p_ >= 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, p_, sizeof eight);
        if (eight != kEightSpaces) break;
        p_ += 8;
      }
      if (p_ == end_ || (*p_ != ' ' && *p_ != '\n' && *p_ != '\r' && *p_ != '\t')) return;
      ++p_;
    }
  }

  // The next character, after white space; 0 at the end.
  char Peek() {
    SkipSpace();
    return p_ == end_ ? '\0' : *p_;
  }

  bool Take(char c) {
    if (Peek() != c) return false;
    ++p_;
    return true;
  }

  // Whether a number comes next.
  bool AtNumber() {
    const char next = Peek();
    return next == '-' || (next >= '0' && next <= '9');
  }

  // true or false into `out`; false when neither comes next.
  bool Boolean(bool& out) {
    out = Peek() == 't';
    return Word(out ? "true" : "false");
  }

  bool AtEnd() {
    SkipSpace();
    return p_ == end_;
  }

  // A string into `out` (decoded, as well-formed UTF-8), or skipped when
  // `out` is null.
  bool String(std::string* out) {
    if (!Take('"')) return Fail();
    if (out) out->clear();
    for (;;) {
      const char* start = p_;
      while (p_ != end_ && IsPlain(*p_)) ++p_;
      if (out) AppendWellFormed(*out, std::string_view(start, static_cast<std::size_t>(p_ - start)));
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return Fail();
      if (*p_++ == '"') return true;
      if (!Escape(out)) return Fail();
    }
  }

  // A number, as a double.
  bool Number(double* out) {
    SkipSpace();
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return Fail();
    if (*p_ == '0') {
      ++p_;
    } else if (!Digits()) {
      return Fail();
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!Digits()) return Fail();
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!Digits()) return Fail();
    }
    if (out) {
      const auto [at, error] = std::from_chars(start, p_, *out);
      if (error == std::errc::result_out_of_range) {
        const std::string_view number(start, static_cast<std::size_t>(p_ - start));
        *out = BelowRange(number) ? 0.0 : (*start == '-' ? -HUGE_VAL : HUGE_VAL);
      }
      if (*out == 0) *out = 0.0;  // no negative zero: -0 and -1e-400 are 0
      (void)at;
    }
    return true;
  }

  // Any value, checked and skipped.
  bool Skip(int depth) {
    if (depth > kDeepest) return Fail();
    switch (Peek()) {
      case '{':
        return Object(depth, [&](std::string_view) { return Skip(depth + 1); });
      case '[':
        return Array(depth, [&] { return Skip(depth + 1); });
      case '"':
        return String(nullptr);
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number(nullptr);
    }
  }

  // An object: `field(key)` reads each member's value.
  template <typename Field>
  bool Object(int depth, Field field) {
    if (depth > kDeepest || !Take('{')) return Fail();
    if (Take('}')) return true;
    std::string decoded;
    do {
      std::string_view key;
      if (!Key(key, decoded) || !Take(':') || !field(key)) return Fail();
    } while (Take(','));
    return Take('}') || Fail();
  }

  // An array: `item()` reads each.
  template <typename Item>
  bool Array(int depth, Item item) {
    if (depth > kDeepest || !Take('[')) return Fail();
    if (Take(']')) return true;
    do {
      if (!item()) return Fail();
    } while (Take(','));
    return Take(']') || Fail();
  }

  bool Word(std::string_view word) {
    SkipSpace();
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return Fail();
    p_ += word.size();
    return true;
  }

 private:
  // A character of a string that stands for itself.
  static bool IsPlain(char c) {
    static constexpr auto kPlain = [] {
      std::array<bool, 256> plain{};
      for (int i = 0x20; i < 256; ++i) plain[static_cast<std::size_t>(i)] = i != '"' && i != '\\';
      return plain;
    }();
    return kPlain[static_cast<unsigned char>(c)];
  }

  // A member's name: a view of the text itself when it holds no escape,
  // else decoded into `decoded`.
  bool Key(std::string_view& key, std::string& decoded) {
    if (!Take('"')) return Fail();
    const char* start = p_;
    while (p_ != end_ && IsPlain(*p_)) ++p_;
    if (p_ != end_ && *p_ == '"') {
      key = std::string_view(start, static_cast<std::size_t>(p_++ - start));
      return true;
    }
    p_ = start - 1;
    if (!String(&decoded)) return false;
    key = decoded;
    return true;
  }

  bool Digits() {
    const char* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  bool Hex4(unsigned& code) {
    if (end_ - p_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      code <<= 4U;
      if (c >= '0' && c <= '9') {
        code |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // The escape after a backslash.
  bool Escape(std::string* out) {
    if (p_ == end_) return false;
    const char c = *p_++;
    char plain = 0;
    switch (c) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return Unicode(out);
      default:
        return false;
    }
    if (out) out->push_back(plain);
    return true;
  }

  bool Unicode(std::string* out) {
    unsigned code = 0;
    if (!Hex4(code)) return false;
    if (code >= 0xD800 && code <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
      const char* back = p_;
      p_ += 2;
      unsigned low = 0;
      if (Hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00);
      } else {
        p_ = back;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;  // half a pair
    if (out) AppendUtf8(*out, code);
    return true;
  }

  static void AppendUtf8(std::string& out, unsigned code) {
    auto byte = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | (code >> 6U));
      byte(0x80 | (code & 0x3FU));
    } else if (code < 0x10000) {
      byte(0xE0 | (code >> 12U));
      byte(0x80 | ((code >> 6U) & 0x3FU));
      byte(0x80 | (code & 0x3FU));
    } else {
      byte(0xF0 | (code >> 18U));
      byte(0x80 | ((code >> 12U) & 0x3FU));
      byte(0x80 | ((code >> 6U) & 0x3FU));
      byte(0x80 | (code & 0x3FU));
    }
  }

  const char* p_;
  const char* end_;
  bool failed_ = false;
};

// What the fields of a record were found to be, before it is judged one.
struct Found {
  bool schema = false;  // "schema" is this program's
  bool otherSchema = false;
  bool hasVersion = false;
  double version = 0;
  bool pairUndiagnosed = false;  // a pair without "diagnosis": right in version 1 only
  std::string damage;            // the first field found wrong, and how when it says

  void Wrong(const std::string& field, std::string_view how = {}) {
    if (damage.empty()) damage = how.empty() ? field : field + " " + std::string(how);
  }
};

// How a text past its bound is said.
std::string LongerThan(std::size_t bytes) {
  return "longer than " +
         (bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " bytes");
}

// Notes the field as wrong and skips its value.
bool SkipWrong(Scanner& in, Found& found, const std::string& field, int depth) {
  found.Wrong(field);
  return in.Skip(depth);
}

// A time as the station writes it, "2026-12-30T15:33:01.123Z", of a day and
// an hour that there are.
bool IsUtcTime(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  const auto number = [&](std::size_t at, std::size_t digits) {
    int n = 0;
    for (std::size_t i = at; i < at + digits; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  return QDate::isValid(number(0, 4), number(5, 2), number(8, 2)) &&
         QTime::isValid(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
}

template <typename Kind>
bool KindNamed(std::string_view name, std::initializer_list<Kind> kinds, Kind& kind) {
  for (const Kind k : kinds) {
    if (NameOf(k) == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

bool IsPairName(std::string_view name) {
  for (const auto& pair : boardtest::PortPairs()) {
    if (pair.name == name) return true;
  }
  return false;
}

// A small count of the record: a whole number from `least` to `most`.
bool SmallNumber(Scanner& in, int least, int most, int& out, Found& found, const char* field) {
  double number = 0;
  if (!in.Number(&number)) return false;
  if (number < least || number > most || number != std::floor(number)) {
    found.Wrong(field);
  } else {
    out = static_cast<int>(number);
  }
  return true;
}

// A fault of a diagnosis: its kind, the pins of its lines and its level.
bool ReadFault(Scanner& in, FaultRead& fault, Found& found) {
  bool hasKind = false;
  bool hasLevel = false;
  fault.pins.clear();
  std::string kind;
  const bool read = in.Object(5, [&](std::string_view key) {
    if (key == "kind") {
      if (in.Peek() != '"') return SkipWrong(in, found, "pairs.diagnosis.faults.kind", 6);
      if (!in.String(&kind)) return false;
      for (const auto& shape : boardtest::FaultModel()) {
        if (shape.name == kind) {
          fault.kind = shape.kind;
          hasKind = true;
        }
      }
      return true;
    }
    if (key == "level") {
      if (!in.AtNumber()) return SkipWrong(in, found, "pairs.diagnosis.faults.level", 6);
      hasLevel = true;
      return SmallNumber(in, 0, 1, fault.level, found, "pairs.diagnosis.faults.level");
    }
    if (key == "pins") {
      if (in.Peek() != '[') return SkipWrong(in, found, "pairs.diagnosis.faults.pins", 6);
      return in.Array(6, [&] {
        std::array<int, 2> ends{};
        std::size_t count = 0;
        if (in.Peek() != '[') return SkipWrong(in, found, "pairs.diagnosis.faults.pins", 7);
        const bool line = in.Array(7, [&] {
          if (!in.AtNumber()) return SkipWrong(in, found, "pairs.diagnosis.faults.pins", 8);
          int pin = 0;
          if (!SmallNumber(in, 1, kMostPin, pin, found, "pairs.diagnosis.faults.pins")) return false;
          if (count < ends.size()) ends[count] = pin;
          ++count;
          return true;
        });
        if (count != ends.size()) found.Wrong("pairs.diagnosis.faults.pins");
        fault.pins.emplace_back(ends[0], ends[1]);
        return line;
      });
    }
    return in.Skip(6);
  });
  const bool stuck = fault.kind == boardtest::FaultKind::Held;
  if (read && (!hasKind || stuck != hasLevel || fault.pins.empty() || fault.pins.size() > 2 ||
               (!stuck && fault.pins.size() != 2))) {
    found.Wrong("pairs.diagnosis.faults");
  }
  return read;
}

// A pair's diagnosis: its finding, its words, and the fault when it found
// exactly one. The faults of several are counted, not read.
bool ReadDiagnosis(Scanner& in, PairRead& pair, Found& found) {
  bool hasFinding = false;
  bool hasText = false;
  std::size_t faults = 0;
  std::string finding;
  const bool read = in.Object(3, [&](std::string_view key) {
    if (key == "finding") {
      if (in.Peek() != '"') return SkipWrong(in, found, "pairs.diagnosis.finding", 4);
      if (!in.String(&finding)) return false;
      hasFinding = KindNamed(finding,
                             {diagnosis::Finding::NoFault, diagnosis::Finding::OneFault, diagnosis::Finding::Several,
                              diagnosis::Finding::Outside, diagnosis::Finding::Unknown},
                             pair.finding);
      return true;
    }
    if (key == "text") {
      if (in.Peek() != '"') return SkipWrong(in, found, "pairs.diagnosis.text", 4);
      hasText = true;
      if (!in.String(&pair.diagnosis)) return false;
      if (pair.diagnosis.size() > kLongestText) found.Wrong("pairs.diagnosis.text", LongerThan(kLongestText));
      return true;
    }
    if (key == "faults") {
      if (in.Peek() != '[') return SkipWrong(in, found, "pairs.diagnosis.faults", 4);
      // Before the finding (the keys are in order): the first is read, in
      // case it is the one.
      return in.Array(4, [&] {
        if (faults++ > 0) return in.Skip(5);
        if (in.Peek() != '{') return SkipWrong(in, found, "pairs.diagnosis.faults", 5);
        return ReadFault(in, pair.fault, found);
      });
    }
    return in.Skip(4);
  });
  if (!read) return false;
  const std::size_t least = pair.finding == diagnosis::Finding::OneFault  ? 1
                            : pair.finding == diagnosis::Finding::Several ? 2
                                                                          : 0;
  const std::size_t most = pair.finding == diagnosis::Finding::OneFault  ? 1
                           : pair.finding == diagnosis::Finding::Several ? SIZE_MAX
                                                                         : 0;
  if (!hasFinding || !hasText || faults < least || faults > most) found.Wrong("pairs.diagnosis");
  pair.diagnosed = true;
  return true;
}

bool ReadPair(Scanner& in, PairRead& pair, Found& found) {
  bool named = false;
  bool hasPins = false;
  bool hasDiagnosis = false;
  pair.pinsMarked.clear();
  pair.diagnosed = false;
  pair.diagnosis.clear();
  const bool read = in.Object(2, [&](std::string_view key) {
    if (key == "name") {
      if (in.Peek() != '"') return SkipWrong(in, found, "pairs.name", 3);
      named = true;
      if (!in.String(&pair.name)) return false;
      if (!IsPairName(pair.name)) found.Wrong("pairs.name");
      return true;
    }
    if (key == "finished") {
      if (in.Peek() != 't' && in.Peek() != 'f') return SkipWrong(in, found, "pairs.finished", 3);
      return in.Boolean(pair.finished);
    }
    if (key == "errors") {
      if (!in.AtNumber()) return SkipWrong(in, found, "pairs.errors", 3);
      return SmallNumber(in, 0, 32767, pair.errors, found, "pairs.errors");
    }
    if (key == "pinsMarked") {
      if (in.Peek() != '[') return SkipWrong(in, found, "pairs.pinsMarked", 3);
      hasPins = true;
      return in.Array(3, [&] {
        if (!in.AtNumber()) return SkipWrong(in, found, "pairs.pinsMarked", 4);
        double pin = 0;
        if (!in.Number(&pin)) return false;
        if (pin < 1 || pin > kMostPin || pin != std::floor(pin)) {
          found.Wrong("pairs.pinsMarked");
        } else {
          pair.pinsMarked.push_back(static_cast<int>(pin));
        }
        return true;
      });
    }
    if (key == "diagnosis") {
      hasDiagnosis = true;
      if (in.Peek() != '{') return SkipWrong(in, found, "pairs.diagnosis", 3);
      return ReadDiagnosis(in, pair, found);
    }
    return in.Skip(3);
  });
  if (read && !(named && hasPins)) found.Wrong("pairs");
  if (!hasDiagnosis) found.pairUndiagnosed = true;
  return read;
}

bool ReadStation(Scanner& in, RecordRead& record, Found& found) {
  bool host = false;
  bool program = false;
  const bool read = in.Object(1, [&](std::string_view key) {
    if (key == "host" || key == "program") {
      if (in.Peek() != '"') return SkipWrong(in, found, "station." + std::string(key), 2);
      (key == "host" ? host : program) = true;
      std::string& name = key == "host" ? record.host : record.program;
      if (!in.String(&name)) return false;
      if (name.size() > kLongestName) found.Wrong("station." + std::string(key), LongerThan(kLongestName));
      return true;
    }
    return in.Skip(2);
  });
  if (read && !(host && program)) found.Wrong("station");
  return read;
}

// A string field of the record's top level into `out`.
bool TopString(Scanner& in, std::string_view key, std::string& out, bool& present, Found& found) {
  if (in.Peek() != '"') return SkipWrong(in, found, std::string(key), 1);
  present = true;
  return in.String(&out);
}

}  // namespace

Read ReadRecord(std::string_view bytes, RecordRead& record) {
  Scanner in(bytes);
  Found found;
  record.board.clear();
  record.pairs.clear();
  record.seconds = 0;
  std::string end;
  std::string verdict;
  std::string schema;
  bool hasHost = false;
  bool hasStarted = false;
  bool hasEnd = false;
  bool hasVerdict = false;
  bool hasPairs = false;
  bool hasSeconds = false;
  bool boardPresent = false;
  std::size_t pairsUsed = 0;
  if (in.Peek() != '{') {
    const bool json = in.Skip(0) && in.AtEnd();
    return {false, json ? NotARecord::OtherKind : NotARecord::NotJson, 0, {}};
  }
  const bool read = in.Object(0, [&](std::string_view key) {
    if (key == "schema") {
      if (in.Peek() != '"') {
        found.otherSchema = true;
        return in.Skip(1);
      }
      if (!in.String(&schema)) return false;
      found.schema = schema == kSchemaName;
      found.otherSchema = !found.schema;
      return true;
    }
    if (key == "schemaVersion") {
      if (!in.AtNumber()) return in.Skip(1);
      found.hasVersion = true;
      return in.Number(&found.version);
    }
    if (key == "station") {
      if (in.Peek() != '{') return SkipWrong(in, found, "station", 1);
      hasHost = true;
      return ReadStation(in, record, found);
    }
    if (key == "board") {
      if (in.Peek() == 'n') {
        boardPresent = true;
        return in.Word("null");
      }
      if (!TopString(in, key, record.board, boardPresent, found)) return false;
      if (record.board.size() > kLongestText) found.Wrong("board", LongerThan(kLongestText));
      return true;
    }
    if (key == "started") return TopString(in, key, record.started, hasStarted, found);
    if (key == "end") return TopString(in, key, end, hasEnd, found);
    if (key == "verdict") return TopString(in, key, verdict, hasVerdict, found);
    if (key == "seconds") {
      if (!in.AtNumber()) return SkipWrong(in, found, std::string(key), 1);
      hasSeconds = true;
      return in.Number(&record.seconds);
    }
    if (key == "pairs") {
      if (in.Peek() != '[') return SkipWrong(in, found, std::string(key), 1);
      hasPairs = true;
      pairsUsed = 0;
      return in.Array(1, [&] {
        if (in.Peek() != '{') return SkipWrong(in, found, "pairs", 2);
        // The pairs' storage is kept from record to record.
        if (pairsUsed == record.pairs.size()) record.pairs.emplace_back();
        return ReadPair(in, record.pairs[pairsUsed++], found);
      });
    }
    return in.Skip(1);
  });
  record.pairs.resize(pairsUsed);
  if (!read || in.Failed() || !in.AtEnd()) return {false, NotARecord::NotJson, 0, {}};
  if (!found.schema) return {false, NotARecord::OtherKind, 0, found.otherSchema ? "schema " + schema : std::string()};
  if (!found.hasVersion || found.version != std::floor(found.version) || std::abs(found.version) > 1e15) {
    return {false, NotARecord::Damaged, 0, "schemaVersion"};
  }
  const auto version = static_cast<std::int64_t>(found.version);
  if (version > kSchemaVersion) return {false, NotARecord::NewerVersion, version, {}};
  if (version < kOldestSchemaVersionRead) return {false, NotARecord::UnknownVersion, version, {}};
  if (!hasHost) found.Wrong("station");
  if (!hasStarted) found.Wrong("started");
  if (hasStarted && !IsUtcTime(record.started)) found.Wrong("started", "not a time there is");
  if (!hasEnd || !KindNamed(end, {RunEnd::Finished, RunEnd::Abandoned, RunEnd::ProgramEnded, RunEnd::PlatformFailure},
                            record.end)) {
    found.Wrong("end");
  }
  if (!hasVerdict || !KindNamed(verdict, {Verdict::None, Verdict::BoardPassed, Verdict::BoardFailed}, record.verdict)) {
    found.Wrong("verdict");
  }
  if (!hasPairs) found.Wrong("pairs");
  if (version >= kFirstVersionDiagnosed && found.pairUndiagnosed) found.Wrong("pairs.diagnosis");
  if (!hasSeconds) found.Wrong("seconds");
  if (hasSeconds && !(record.seconds >= 0 && std::isfinite(record.seconds))) found.Wrong("seconds", "out of range");
  if (!boardPresent) found.Wrong("board");
  if (!found.damage.empty()) return {false, NotARecord::Damaged, version, found.damage};
  EscapeControls(record.host);
  EscapeControls(record.program);
  EscapeControls(record.board);
  for (PairRead& pair : record.pairs) EscapeControls(pair.diagnosis);
  return {true, NotARecord::Damaged, version, {}};
}

namespace {

// A file opened for reading by the system's own calls, by its name as the
// system holds it: on Linux any bytes, which a QString may not keep.
class OpenedFile {
 public:
  explicit OpenedFile(const std::filesystem::path& path) {
#ifdef _WIN32
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      error_ = std::system_category().message(static_cast<int>(GetLastError()));
      return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) {
      error_ = std::system_category().message(static_cast<int>(GetLastError()));
      return;
    }
    regular_ = GetFileType(handle_) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    size_ = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32U) | info.nFileSizeLow);
    names_ = info.nNumberOfLinks;
    identity_ = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow};
#else
    // Not blocking: a named pipe put in a record's place since it was listed
    // must not wait for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    regular_ = S_ISREG(info.st_mode);
    size_ = info.st_size;
    names_ = static_cast<std::uint64_t>(info.st_nlink);
    identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
#endif
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }

  bool Opened() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  bool Regular() const { return regular_; }
  std::int64_t Size() const { return size_; }
  // How many names the file has in its file system: more than one for a
  // hard link.
  std::uint64_t Names() const { return names_; }
  RecordFileReader::Identity Identity() const { return identity_; }

  // Up to `size` bytes into `into`: how many, or -1 with Error() said.
  std::int64_t Read(char* into, std::int64_t size) {
    std::int64_t done = 0;
    while (done < size) {
#ifdef _WIN32
      DWORD got = 0;
      if (!ReadFile(handle_, into + done, static_cast<DWORD>(size - done), &got, nullptr)) {
        error_ = std::system_category().message(static_cast<int>(GetLastError()));
        return -1;
      }
#else
      const ssize_t got = ::read(fd_, into + done, static_cast<std::size_t>(size - done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = std::strerror(errno);
        return -1;
      }
#endif
      if (got == 0) break;
      done += static_cast<std::int64_t>(got);
    }
    return done;
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  std::string error_;
  bool regular_ = false;
  std::int64_t size_ = 0;
  std::uint64_t names_ = 1;
  RecordFileReader::Identity identity_;
};

bool EndsWithJson(const std::filesystem::path& name) {
  static constexpr std::string_view kSuffix = ".json";
  const auto& text = name.native();
  if (text.size() < kSuffix.size()) return false;
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    auto c = text[text.size() - kSuffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<decltype(c)>(c - 'A' + 'a');
    if (c != static_cast<decltype(c)>(kSuffix[i])) return false;
  }
  return true;
}

std::filesystem::path PathOf(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

std::string WhyNotListed(const std::error_code& error) {
  return error == std::errc::permission_denied ? std::string(kMayNotList) : "not listed: " + error.message();
}

}  // namespace

Read RecordFileReader::ReadFile(const std::filesystem::directory_entry& entry, RecordRead& record) {
  // Only a regular file: opening a named pipe could wait for ever. The
  // listing knows most files' kind; a link's is looked up.
  std::error_code error;
  if (!entry.is_regular_file(error)) return {false, NotARecord::NotAFile, 0, {}};
  OpenedFile file(entry.path());
  if (!file.Opened()) return {false, NotARecord::Unreadable, 0, file.Error()};
  if (!file.Regular()) return {false, NotARecord::NotAFile, 0, {}};
  // A file of one name, listed in a folder listed once, is met once; only
  // one with more names, or reached through a link, can be met again.
  if ((file.Names() > 1 || entry.is_symlink(error)) && !seen_.insert(file.Identity()).second) {
    return {false, NotARecord::NotAFile, 0, {}, true};
  }
  if (file.Size() > kLargestRecord) return {false, NotARecord::TooLarge, 0, {}};
  if (buffer_.size() < static_cast<std::size_t>(kLargestRecord))
    buffer_.resize(static_cast<std::size_t>(kLargestRecord));
  // As large as it was when opened, so at most the largest: a record is
  // never written in place, so one that grew since is no record anyway.
  const std::int64_t size = file.Read(buffer_.data(), file.Size());
  if (size < 0) return {false, NotARecord::Unreadable, 0, file.Error()};
  return ReadRecord(std::string_view(buffer_.data(), static_cast<std::size_t>(size)), record);
}

// The canonical path of a folder, by which it is known however it is
// reached; its path as given when the system cannot tell.
std::filesystem::path::string_type CanonicalOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return (error ? path : canonical).native();
}

bool RecordFiles::List(const QString& folder, const std::function<void(const std::filesystem::directory_entry&)>& each,
                       const std::function<void(const std::string& why)>& unlisted, QString& why) {
  const QFileInfo info(folder);
  if (!info.exists()) {
    why = "no such folder";
    return false;
  }
  if (!info.isDir()) {
    why = "not a folder";
    return false;
  }
  std::error_code error;
  std::vector<std::filesystem::path> folders{PathOf(folder)};
  for (bool top = true; !folders.empty(); top = false) {
    const std::filesystem::path at = std::move(folders.back());
    folders.pop_back();
    auto canonical = CanonicalOf(at);
    if (listed_.count(canonical) > 0) continue;
    std::filesystem::directory_iterator entries(at, error);
    if (error) {
      if (top) {
        why = QString::fromStdString(WhyNotListed(error) + (error == std::errc::permission_denied ? " it" : ""));
        return false;
      }
      unlisted(WhyNotListed(error));
      continue;
    }
    listed_.insert(std::move(canonical));  // only once listed: a link into a folder not listed is read
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      const std::filesystem::directory_entry& entry = *entries;
      std::error_code kind;  // a file that went since it was listed is neither
      if (entry.is_symlink(kind)) {
        if (EndsWithJson(entry.path().filename())) links_.push_back(entry);
      } else if (entry.is_directory(kind)) {
        folders.push_back(entry.path());
      } else if (EndsWithJson(entry.path().filename())) {
        each(entry);
      }
    }
    if (error) unlisted(WhyNotListed(error));
  }
  return true;
}

void RecordFiles::Links(const std::function<void(const std::filesystem::directory_entry&)>& each) {
  for (const std::filesystem::directory_entry& link : links_) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(link.path(), error);
    const bool listed = !error && EndsWithJson(target.filename()) && listed_.count(target.parent_path().native()) > 0;
    if (!listed) each(link);
  }
  links_.clear();
}

std::string ShownText(std::string_view bytes) {
  std::string shown;
  AppendWellFormed(shown, bytes);
  EscapeControls(shown);
  return shown;
}

std::string ShownPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return ShownText(QDir::toNativeSeparators(QString::fromStdWString(path.native())).toStdString());
#else
  return ShownText(path.native());
#endif
}

std::string_view Described(NotARecord why) {
  switch (why) {
    case NotARecord::NotAFile:
      return "not a regular file";
    case NotARecord::Unreadable:
      return "not readable";
    case NotARecord::TooLarge:
      return "larger than 1 MiB";
    case NotARecord::NotJson:
      return "not JSON";
    case NotARecord::OtherKind:
      return "not a run's record";
    case NotARecord::UnknownVersion:
      return "of a schema version this program does not know";
    case NotARecord::NewerVersion:
      return "of a newer schema version";
    case NotARecord::Damaged:
      return "damaged";
  }
  return "unknown";
}

}  // namespace brenmoor::records
