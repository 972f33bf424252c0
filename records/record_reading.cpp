#include "records/record_reading.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <simdjson.h>

#include "boardtest/chip_pins.h"
#include "records/record.h"

namespace brenmoor::records {
namespace {

using boardtest::RunEnd;
using boardtest::Verdict;

// Deeper than any record nests.
constexpr int kDeepest = 64;
constexpr int kMostPin = boardtest::kChipPins;
// The first schema version with each pair's diagnosis.
constexpr int kFirstVersionDiagnosed = 2;
constexpr int kFirstVersionReadBack = 3;
constexpr int kFirstVersionInterconnect = 4;
// The step's name, read as a pair's: its findings are counted as a pair's are.
constexpr std::string_view kStepName = diagnosis::kInterconnect;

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

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

// The bytes simdjson may read past a document's end: its buffer holds them.
constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;

// How a record of bytes that are not UTF-8 is said damaged: JSON is UTF-8,
// and the parser takes nothing else.
constexpr std::string_view kNotUtf8 = "not valid UTF-8";

// The words of a schema version as its records hold them, frozen: a pair or
// a fault kind renamed since is still read under the name that version gave
// it. A rename is a new schema version, with its own row.
struct FaultWord {
  std::string_view word;
  diagnosis::FaultKind kind;
};
struct Vocabulary {
  std::int64_t version;
  std::span<const std::string_view> pairs;
  std::span<const FaultWord> faults;      // none in version 1, which has no diagnosis
  std::span<const FaultWord> stepFaults;  // the interconnect step's: none before version 4
};
constexpr std::array<std::string_view, 5> kPairsOfVersion1 = {"T/J", "AD/H", "A/B", "C/D", "F/G"};
constexpr std::array<FaultWord, 4> kFaultsOfVersion2 = {{
    {"stuck", diagnosis::FaultKind::Stuck},
    {"shorted", diagnosis::FaultKind::Shorted},
    {"shortedAcross", diagnosis::FaultKind::ShortedAcross},
    {"crossed", diagnosis::FaultKind::Crossed},
}};
constexpr std::array<FaultWord, 7> kFaultsOfVersion4 = {{
    {"stuck", diagnosis::FaultKind::Stuck},
    {"shorted", diagnosis::FaultKind::Shorted},
    {"shortedAcross", diagnosis::FaultKind::ShortedAcross},
    {"crossed", diagnosis::FaultKind::Crossed},
    {"shortedHigh", diagnosis::FaultKind::ShortedHigh},
    {"shortedWinning", diagnosis::FaultKind::ShortedWinning},
    {"shortedAcrossHigh", diagnosis::FaultKind::ShortedAcrossHigh},
}};
constexpr std::array<FaultWord, 4> kStepFaultsOfVersion4 = {{
    {"stuck", diagnosis::FaultKind::Stuck},
    {"shorted", diagnosis::FaultKind::Shorted},
    {"shortedHigh", diagnosis::FaultKind::ShortedHigh},
    {"shortedWinning", diagnosis::FaultKind::ShortedWinning},
}};
constexpr std::array<Vocabulary, 4> kVocabularies = {{
    {1, kPairsOfVersion1, {}, {}},
    {2, kPairsOfVersion1, kFaultsOfVersion2, {}},
    {3, kPairsOfVersion1, kFaultsOfVersion2, {}},
    {4, kPairsOfVersion1, kFaultsOfVersion4, kStepFaultsOfVersion4},
}};
static_assert(kVocabularies.back().version == kSchemaVersion, "each schema version written has its words here");

const Vocabulary* VocabularyOf(std::int64_t version) {
  for (const Vocabulary& words : kVocabularies) {
    if (words.version == version) return &words;
  }
  return nullptr;
}

// simdjson's parser, with the room a record may take, one a thread.
od::parser& Parser() {
  thread_local od::parser parser(static_cast<std::size_t>(kLargestRecord));
  return parser;
}

// Whether the document this thread walks has a backslash anywhere. Without
// one, its keys and strings are whole once stage 1 took them (their UTF-8,
// their control characters, their closing quotes): only with one is each
// unescaped, and so checked. A record has one only where a text holds a
// quote, a backslash or a control character.
thread_local bool documentEscapes = true;

// Starts the walk of `bytes`, padded, as a document.
error_code Iterate(simdjson::padded_string_view bytes, od::document& document) {
  documentEscapes = std::memchr(bytes.data(), '\\', bytes.length()) != nullptr;
  return Parser().iterate(bytes).get(document);
}

// `bytes` copied where the parser may read past their end.
simdjson::padded_string_view Padded(std::string_view bytes) {
  thread_local std::vector<char> buffer;
  if (buffer.size() < bytes.size() + kPadding) buffer.resize(bytes.size() + kPadding);
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return simdjson::padded_string_view(buffer.data(), bytes.size(), buffer.size());
}

// Whether `token`, the raw text of a number, is one as JSON writes it: the
// parser refuses a number out of a double's range (1e400) as it does 01.
bool IsNumberText(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  const auto digit = [&] { return p != end && *p >= '0' && *p <= '9'; };
  const auto digits = [&] {
    const char* from = p;
    while (digit()) ++p;
    return p != from;
  };
  if (p != end && *p == '-') ++p;
  if (p != end && *p == '0') {
    ++p;
  } else if (!digits()) {
    return false;
  }
  if (p != end && *p == '.' && (++p, !digits())) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (!digits()) return false;
  }
  while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  return p == end;
}

// A number into `out`; one past a double's range is infinite, of its sign,
// and none is -0.
error_code NumberOf(simdjson::simdjson_result<double> parsed, std::string_view token, double& out) {
  error_code error = std::move(parsed).get(out);
  if (error == simdjson::NUMBER_ERROR && IsNumberText(token)) {
    out = token.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    error = SUCCESS;
  }
  if (out == 0) out = 0.0;
  return error;
}

error_code NumberOf(od::value& value, double& out) {
  simdjson::simdjson_result<double> parsed = value.get_double();
  // A number refused is not consumed: its text is still there to look at.
  const std::string_view token = parsed.error() == simdjson::NUMBER_ERROR ? value.raw_json_token() : "0";
  return NumberOf(std::move(parsed), token, out);
}

// The kind of `value`, or why it has none.
od::json_type TypeOf(od::value& value) {
  od::json_type type{};
  if (value.type().get(type) != SUCCESS) return od::json_type::null;  // Check() says why
  return type;
}

// A member's key: in place in a document without escapes, else unescaped.
error_code KeyOf(od::field& field, std::string_view& key) {
  if (documentEscapes) return field.unescaped_key().get(key);
  const char* raw = field.key().raw();
  key = std::string_view(raw, static_cast<std::size_t>(std::strchr(raw, '"') - raw));
  return SUCCESS;
}

// Walks `value` whole: On-Demand checks only what is visited, and a record
// is JSON to its last byte, what this program reads of it or not.
error_code Check(od::value& value) {
  // Deeper than any record nests: garbage of nested brackets stops here
  // instead of at the end of the stack.
  if (value.current_depth() > kDeepest) return simdjson::DEPTH_ERROR;
  od::json_type type{};
  if (const error_code error = value.type().get(type)) return error;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (const error_code error = value.get_object().get(object)) return error;
      for (auto member : object) {
        if (const error_code error = member.error()) return error;
        od::field& field = member.value_unsafe();  // in place: a copy costs more than the check
        if (documentEscapes) {
          std::string_view key;
          if (const error_code error = field.unescaped_key().get(key)) return error;
        }
        if (const error_code error = Check(field.value())) return error;
      }
      return SUCCESS;
    }
    case od::json_type::array: {
      od::array array;
      if (const error_code error = value.get_array().get(array)) return error;
      for (auto item : array) {
        od::value inner;
        if (const error_code error = item.get(inner)) return error;
        if (const error_code error = Check(inner)) return error;
      }
      return SUCCESS;
    }
    // A number checked is not made a double: its text is checked as JSON
    // writes one.
    case od::json_type::number:
      return IsNumberText(value.raw_json_token()) ? SUCCESS : simdjson::NUMBER_ERROR;
    case od::json_type::string: {
      // Taken, unescaped or not: a string left where it is would be skipped,
      // and the skip takes a string followed by ':' for a key.
      if (!documentEscapes) {
        od::raw_json_string raw;
        return value.get_raw_json_string().get(raw);
      }
      std::string_view text;
      return value.get_string().get(text);
    }
    case od::json_type::boolean: {
      bool truth = false;
      return value.get_bool().get(truth);
    }
    case od::json_type::null: {
      bool null = false;
      const error_code error = value.is_null().get(null);
      return error ? error : null ? SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

// Whether the document was read to its end.
bool AtEnd(od::document& document) { return document.current_location().error() == simdjson::OUT_OF_BOUNDS; }

// Walks the document whole; a scalar at its root is read as the root's own.
error_code CheckDocument(od::document& document) {
  od::json_type type{};
  if (const error_code error = document.type().get(type)) return error;
  error_code error = SUCCESS;
  switch (type) {
    case od::json_type::object:
    case od::json_type::array: {
      od::value root;
      error = document.get_value().get(root);
      if (!error) error = Check(root);
      break;
    }
    case od::json_type::number: {
      std::string_view token;
      double number = 0;
      error = document.raw_json_token().get(token);
      if (!error) error = NumberOf(document.get_double(), token, number);
      break;
    }
    case od::json_type::string: {
      std::string_view text;
      error = document.get_string().get(text);
      break;
    }
    case od::json_type::boolean: {
      bool truth = false;
      error = document.get_bool().get(truth);
      break;
    }
    case od::json_type::null: {
      bool null = false;
      error = document.is_null().get(null);
      if (!error && !null) error = simdjson::N_ATOM_ERROR;
      break;
    }
  }
  if (!error && !AtEnd(document)) error = simdjson::TRAILING_CONTENT;
  return error;
}

// Calls `each(key, value)` with each member of `object`, in order.
template <typename Each>
error_code EachMember(od::object object, Each each) {
  for (auto member : object) {
    if (const error_code error = member.error()) return error;
    od::field& field = member.value_unsafe();
    std::string_view key;
    if (const error_code error = KeyOf(field, key)) return error;
    if (const error_code error = each(key, field.value())) return error;
  }
  return SUCCESS;
}

template <typename Each>
error_code EachMember(od::value& value, Each each) {
  od::object object;
  if (const error_code error = value.get_object().get(object)) return error;
  return EachMember(object, each);
}

// Calls `each(value)` with each item of the array `value`.
template <typename Each>
error_code EachItem(od::value& value, Each each) {
  od::array array;
  if (const error_code error = value.get_array().get(array)) return error;
  for (auto item : array) {
    od::value inner;
    if (const error_code error = item.get(inner)) return error;
    if (const error_code error = each(inner)) return error;
  }
  return SUCCESS;
}

// A wire of a fault of the interconnect step, as found.
struct WireFound {
  std::string pair;
  std::optional<int> line;
  std::optional<std::pair<int, int>> pins;
};

// The one fault of a pair's diagnosis (or of the step's) as found: judged,
// and made a fault, once the record's schema version, and so its words, are
// known.
struct FaultFound {
  std::size_t pair = 0;  // its index in the record's pairs
  std::string word;      // its "kind"
  bool hasKind = false;
  std::optional<int> level;
  bool hasLines = false;
  std::vector<int> bits;  // "lines": the bits of its pair's lines it touches
  std::optional<std::string> otherPair;
  std::optional<int> otherLine;           // the bit of the other pair's line
  std::vector<std::pair<int, int>> pins;  // of each line: its pair's, then the other's
  bool hasWires = false;
  std::vector<WireFound> wires;  // the step's: the wires it touches, of any pairs
};

// What the fields of a record were found to be, before it is judged one.
struct Found {
  bool schema = false;  // "schema" is this program's
  bool otherSchema = false;
  bool hasVersion = false;
  double version = 0;
  bool hasHost = false;
  bool hasStarted = false;
  bool hasEnd = false;
  bool hasVerdict = false;
  bool hasPairs = false;
  bool hasSeconds = false;
  bool boardPresent = false;
  bool pairUndiagnosed = false;  // a pair without "diagnosis": right in version 1 only
  bool hasReadBack = false;      // a download's "readBack" that is not null: from version 3 on
  bool hasStep = false;          // "interconnect": from version 4 on
  bool stepRan = false;
  PairRead step;  // the step, read as a pair is, when it ran
  std::optional<FaultFound> stepFault;
  std::vector<FaultFound> faults;
  std::string damage;  // the first field found wrong, and how when it says

  void Wrong(const std::string& field, std::string_view how = {}) {
    if (damage.empty()) damage = how.empty() ? field : field + " " + std::string(how);
  }
};

// How a text past its bound is said.
std::string LongerThan(std::size_t bytes) {
  return "longer than " +
         (bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " bytes");
}

// Notes the field as wrong and checks its value.
error_code CheckWrong(od::value& value, Found& found, const std::string& field) {
  found.Wrong(field);
  return Check(value);
}

error_code StringOf(od::value& value, std::string& out) {
  std::string_view text;
  if (const error_code error = value.get_string().get(text)) return error;
  out.assign(text);
  return SUCCESS;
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

// A small count of the record: a whole number from `least` to `most`.
error_code SmallNumber(od::value& value, int least, int most, int& out, Found& found, const char* field) {
  double number = 0;
  if (const error_code error = NumberOf(value, number)) return error;
  if (number < least || number > most || number != std::floor(number)) {
    found.Wrong(field);
  } else {
    out = static_cast<int>(number);
  }
  return SUCCESS;
}

// A bit of an input port: a line of a pair.
error_code ReadBit(od::value& value, const std::string& name, int& bit, Found& found) {
  if (TypeOf(value) != od::json_type::number) return CheckWrong(value, found, name);
  return SmallNumber(value, 0, 7, bit, found, name.c_str());
}

// A line's two pins, [output side, input side].
error_code ReadLinePins(od::value& value, const std::string& name, std::pair<int, int>& pins, Found& found) {
  if (TypeOf(value) != od::json_type::array) return CheckWrong(value, found, name);
  std::array<int, 2> ends{};
  std::size_t count = 0;
  const error_code error = EachItem(value, [&](od::value& end) {
    if (TypeOf(end) != od::json_type::number) return CheckWrong(end, found, name);
    int pin = 0;
    if (const error_code bad = SmallNumber(end, 1, kMostPin, pin, found, name.c_str())) return bad;
    if (count < ends.size()) ends[count] = pin;
    ++count;
    return SUCCESS;
  });
  if (count != ends.size()) found.Wrong(name);
  pins = {ends[0], ends[1]};
  return error;
}

// A wire of the step's fault: its pair, its line and its pins.
error_code ReadWire(od::value& value, const std::string& name, WireFound& wire, Found& found) {
  return EachMember(value, [&](std::string_view key, od::value& field) {
    if (key == "pair") {
      if (TypeOf(field) != od::json_type::string) return CheckWrong(field, found, name + ".pair");
      return StringOf(field, wire.pair);
    }
    if (key == "line") return ReadBit(field, name + ".line", wire.line.emplace(), found);
    if (key == "pins") return ReadLinePins(field, name + ".pins", wire.pins.emplace(), found);
    return Check(field);
  });
}

// A fault of a diagnosis: its kind's word, its lines, the other pair's line
// where it names one, the pins of each line and its level; a fault of the
// step names its wires instead.
error_code ReadFault(od::value& value, const std::string& where, FaultFound& read, Found& found) {
  const std::string faults = where + ".diagnosis.faults";
  return EachMember(value, [&](std::string_view key, od::value& field) {
    if (key == "kind") {
      if (TypeOf(field) != od::json_type::string) return CheckWrong(field, found, faults + ".kind");
      read.hasKind = true;
      return StringOf(field, read.word);
    }
    if (key == "level" || key == "otherLine") {
      const std::string name = faults + "." + std::string(key);
      if (TypeOf(field) != od::json_type::number) return CheckWrong(field, found, name);
      int number = 0;
      if (const error_code bad = SmallNumber(field, 0, key == "level" ? 1 : 7, number, found, name.c_str())) {
        return bad;
      }
      (key == "level" ? read.level : read.otherLine) = number;
      return SUCCESS;
    }
    if (key == "otherPair") {
      if (TypeOf(field) != od::json_type::string) return CheckWrong(field, found, faults + ".otherPair");
      read.otherPair.emplace();
      return StringOf(field, *read.otherPair);
    }
    if (key == "lines") {
      const std::string name = faults + ".lines";
      if (TypeOf(field) != od::json_type::array) return CheckWrong(field, found, name);
      read.hasLines = true;
      return EachItem(field, [&](od::value& bit) {
        int number = 0;
        if (const error_code bad = ReadBit(bit, name, number, found)) return bad;
        read.bits.push_back(number);
        return SUCCESS;
      });
    }
    if (key == "pins") {
      const std::string name = faults + ".pins";
      if (TypeOf(field) != od::json_type::array) return CheckWrong(field, found, name);
      return EachItem(field,
                      [&](od::value& line) { return ReadLinePins(line, name, read.pins.emplace_back(), found); });
    }
    if (key == "wires") {
      if (TypeOf(field) != od::json_type::array) return CheckWrong(field, found, faults + ".wires");
      read.hasWires = true;
      return EachItem(field, [&](od::value& wire) {
        if (TypeOf(wire) != od::json_type::object) return CheckWrong(wire, found, faults + ".wires");
        return ReadWire(wire, faults + ".wires", read.wires.emplace_back(), found);
      });
    }
    return Check(field);
  });
}

// A pair's diagnosis: its finding, its words, and the fault when it found
// exactly one. The faults of several are checked, not read.
error_code ReadDiagnosis(od::value& value, std::string_view where, PairRead& pair, Found& found,
                         std::optional<FaultFound>& one) {
  // Named only when something is wrong: most records have nothing to say.
  const auto field = [where](std::string_view name) { return std::string(where) + ".diagnosis" + std::string(name); };
  bool hasFinding = false;
  bool hasText = false;
  std::size_t faults = 0;
  std::string finding;
  FaultFound first;
  const error_code error = EachMember(value, [&](std::string_view key, od::value& member) {
    if (key == "finding") {
      if (TypeOf(member) != od::json_type::string) return CheckWrong(member, found, field(".finding"));
      if (const error_code bad = StringOf(member, finding)) return bad;
      hasFinding = KindNamed(finding,
                             {diagnosis::Finding::NoFault, diagnosis::Finding::OneFault, diagnosis::Finding::Several,
                              diagnosis::Finding::Outside, diagnosis::Finding::Unknown},
                             pair.finding);
      return SUCCESS;
    }
    if (key == "text") {
      if (TypeOf(member) != od::json_type::string) return CheckWrong(member, found, field(".text"));
      hasText = true;
      if (const error_code bad = StringOf(member, pair.diagnosis)) return bad;
      if (pair.diagnosis.size() > kLongestText) found.Wrong(field(".text"), LongerThan(kLongestText));
      return SUCCESS;
    }
    if (key == "faults") {
      if (TypeOf(member) != od::json_type::array) return CheckWrong(member, found, field(".faults"));
      // Before the finding (the keys are in order): the first is read, in
      // case it is the one.
      return EachItem(member, [&](od::value& fault) {
        if (faults++ > 0) return Check(fault);
        if (TypeOf(fault) != od::json_type::object) return CheckWrong(fault, found, field(".faults"));
        return ReadFault(fault, std::string(where), first, found);
      });
    }
    return Check(member);
  });
  if (error) return error;
  const std::size_t least = pair.finding == diagnosis::Finding::OneFault  ? 1
                            : pair.finding == diagnosis::Finding::Several ? 2
                                                                          : 0;
  const std::size_t most = pair.finding == diagnosis::Finding::OneFault  ? 1
                           : pair.finding == diagnosis::Finding::Several ? SIZE_MAX
                                                                         : 0;
  if (!hasFinding || !hasText || faults < least || faults > most) found.Wrong(field(""));
  if (pair.finding == diagnosis::Finding::OneFault && faults == 1) one = std::move(first);
  pair.diagnosed = true;
  return SUCCESS;
}

error_code ReadPair(od::value& value, std::size_t index, PairRead& pair, Found& found) {
  bool named = false;
  bool hasPins = false;
  bool hasDiagnosis = false;
  pair.pinsMarked.clear();
  pair.diagnosed = false;
  pair.diagnosis.clear();
  const error_code error = EachMember(value, [&](std::string_view key, od::value& field) {
    if (key == "name") {
      if (TypeOf(field) != od::json_type::string) return CheckWrong(field, found, "pairs.name");
      named = true;
      return StringOf(field, pair.name);
    }
    if (key == "finished") {
      if (TypeOf(field) != od::json_type::boolean) return CheckWrong(field, found, "pairs.finished");
      return field.get_bool().get(pair.finished);
    }
    if (key == "errors") {
      if (TypeOf(field) != od::json_type::number) return CheckWrong(field, found, "pairs.errors");
      return SmallNumber(field, 0, 32767, pair.errors, found, "pairs.errors");
    }
    if (key == "pinsMarked") {
      if (TypeOf(field) != od::json_type::array) return CheckWrong(field, found, "pairs.pinsMarked");
      hasPins = true;
      return EachItem(field, [&](od::value& item) {
        if (TypeOf(item) != od::json_type::number) return CheckWrong(item, found, "pairs.pinsMarked");
        double pin = 0;
        if (const error_code bad = NumberOf(item, pin)) return bad;
        if (pin < 1 || pin > kMostPin || pin != std::floor(pin)) {
          found.Wrong("pairs.pinsMarked");
        } else {
          pair.pinsMarked.push_back(static_cast<int>(pin));
        }
        return SUCCESS;
      });
    }
    if (key == "diagnosis") {
      hasDiagnosis = true;
      if (TypeOf(field) != od::json_type::object) return CheckWrong(field, found, "pairs.diagnosis");
      std::optional<FaultFound> one;
      const error_code bad = ReadDiagnosis(field, "pairs", pair, found, one);
      if (one) {
        one->pair = index;
        found.faults.push_back(std::move(*one));
      }
      return bad;
    }
    return Check(field);
  });
  if (!error && !(named && hasPins)) found.Wrong("pairs");
  if (!hasDiagnosis) found.pairUndiagnosed = true;
  return error;
}

// The interconnect step's section: whether it ran and, when it did, what
// it found, read as a pair's test is.
error_code ReadStep(od::value& value, Found& found) {
  PairRead& step = found.step;
  bool hasRan = false;
  bool hasFinished = false;
  bool hasErrors = false;
  bool hasPins = false;
  bool hasDiagnosis = false;
  step.name = kStepName;
  const error_code error = EachMember(value, [&](std::string_view key, od::value& field) {
    if (key == "ran") {
      if (TypeOf(field) != od::json_type::boolean) return CheckWrong(field, found, "interconnect.ran");
      hasRan = true;
      return field.get_bool().get(found.stepRan);
    }
    if (key == "finished") {
      if (TypeOf(field) != od::json_type::boolean) return CheckWrong(field, found, "interconnect.finished");
      hasFinished = true;
      return field.get_bool().get(step.finished);
    }
    if (key == "errors") {
      if (TypeOf(field) != od::json_type::number) return CheckWrong(field, found, "interconnect.errors");
      hasErrors = true;
      return SmallNumber(field, 0, 32767, step.errors, found, "interconnect.errors");
    }
    if (key == "pinsMarked") {
      if (TypeOf(field) != od::json_type::array) return CheckWrong(field, found, "interconnect.pinsMarked");
      hasPins = true;
      return EachItem(field, [&](od::value& item) {
        if (TypeOf(item) != od::json_type::number) return CheckWrong(item, found, "interconnect.pinsMarked");
        int pin = 0;
        if (const error_code bad = SmallNumber(item, 1, kMostPin, pin, found, "interconnect.pinsMarked")) return bad;
        step.pinsMarked.push_back(pin);
        return SUCCESS;
      });
    }
    if (key == "diagnosis") {
      if (TypeOf(field) != od::json_type::object) return CheckWrong(field, found, "interconnect.diagnosis");
      hasDiagnosis = true;
      return ReadDiagnosis(field, "interconnect", step, found, found.stepFault);
    }
    return Check(field);
  });
  if (!error && (!hasRan || (found.stepRan && !(hasFinished && hasErrors && hasPins && hasDiagnosis)))) {
    found.Wrong("interconnect");
  }
  return error;
}

// The download's read-back, where a record has one: verified when it
// finished with no byte differing.
error_code ReadReadBack(od::value& value, RecordRead& record, Found& found) {
  bool finished = false;
  bool hasFinished = false;
  int differing = -1;
  const error_code error = EachMember(value, [&](std::string_view key, od::value& field) {
    if (key == "finished") {
      if (TypeOf(field) != od::json_type::boolean) return CheckWrong(field, found, "download.readBack.finished");
      hasFinished = true;
      return field.get_bool().get(finished);
    }
    if (key == "bytesDiffering") {
      if (TypeOf(field) != od::json_type::number) return CheckWrong(field, found, "download.readBack.bytesDiffering");
      return SmallNumber(field, 0, INT32_MAX, differing, found, "download.readBack.bytesDiffering");
    }
    return Check(field);
  });
  if (!error && (!hasFinished || differing < 0)) found.Wrong("download.readBack");
  record.readBack = finished && differing == 0 ? ReadBackRead::Verified : ReadBackRead::Failed;
  return error;
}

error_code ReadDownload(od::value& value, RecordRead& record, Found& found) {
  return EachMember(value, [&](std::string_view key, od::value& field) {
    if (key != "readBack" || TypeOf(field) == od::json_type::null) return Check(field);
    found.hasReadBack = true;
    if (TypeOf(field) != od::json_type::object) return CheckWrong(field, found, "download.readBack");
    return ReadReadBack(field, record, found);
  });
}

error_code ReadStation(od::value& value, RecordRead& record, Found& found) {
  bool host = false;
  bool program = false;
  const error_code error = EachMember(value, [&](std::string_view key, od::value& field) {
    if (key == "host" || key == "program") {
      const std::string name = "station." + std::string(key);
      if (TypeOf(field) != od::json_type::string) return CheckWrong(field, found, name);
      (key == "host" ? host : program) = true;
      std::string& text = key == "host" ? record.host : record.program;
      if (const error_code bad = StringOf(field, text)) return bad;
      if (text.size() > kLongestName) found.Wrong(name, LongerThan(kLongestName));
      return SUCCESS;
    }
    return Check(field);
  });
  if (!error && !(host && program)) found.Wrong("station");
  return error;
}

// A string field of the record's top level into `out`.
error_code TopString(od::value& value, std::string_view key, std::string& out, bool& present, Found& found) {
  if (TypeOf(value) != od::json_type::string) return CheckWrong(value, found, std::string(key));
  present = true;
  return StringOf(value, out);
}

// The fields of a record's top level into `record` and `found`.
error_code ReadFields(od::object top, RecordRead& record, Found& found, std::string& end, std::string& verdict,
                      std::string& schema) {
  std::size_t pairsUsed = 0;
  const error_code error = EachMember(top, [&](std::string_view key, od::value& value) -> error_code {
    if (key == "schema") {
      if (TypeOf(value) != od::json_type::string) {
        found.otherSchema = true;
        return Check(value);
      }
      if (const error_code bad = StringOf(value, schema)) return bad;
      found.schema = schema == kSchemaName;
      found.otherSchema = !found.schema;
      return SUCCESS;
    }
    if (key == "schemaVersion") {
      if (TypeOf(value) != od::json_type::number) return Check(value);
      found.hasVersion = true;
      return NumberOf(value, found.version);
    }
    if (key == "station") {
      if (TypeOf(value) != od::json_type::object) return CheckWrong(value, found, "station");
      found.hasHost = true;
      return ReadStation(value, record, found);
    }
    if (key == "board") {
      if (TypeOf(value) == od::json_type::null) {
        bool null = false;
        found.boardPresent = true;
        const error_code bad = value.is_null().get(null);
        return bad ? bad : null ? SUCCESS : simdjson::N_ATOM_ERROR;
      }
      if (const error_code bad = TopString(value, key, record.board, found.boardPresent, found)) return bad;
      if (record.board.size() > kLongestText) found.Wrong("board", LongerThan(kLongestText));
      return SUCCESS;
    }
    if (key == "download" && TypeOf(value) == od::json_type::object) return ReadDownload(value, record, found);
    if (key == "interconnect") {
      found.hasStep = true;
      if (TypeOf(value) != od::json_type::object) return CheckWrong(value, found, "interconnect");
      return ReadStep(value, found);
    }
    if (key == "started") return TopString(value, key, record.started, found.hasStarted, found);
    if (key == "end") return TopString(value, key, end, found.hasEnd, found);
    if (key == "verdict") return TopString(value, key, verdict, found.hasVerdict, found);
    if (key == "seconds") {
      if (TypeOf(value) != od::json_type::number) return CheckWrong(value, found, std::string(key));
      found.hasSeconds = true;
      return NumberOf(value, record.seconds);
    }
    if (key == "pairs") {
      if (TypeOf(value) != od::json_type::array) return CheckWrong(value, found, std::string(key));
      found.hasPairs = true;
      pairsUsed = 0;
      found.faults.clear();
      return EachItem(value, [&](od::value& pair) {
        if (TypeOf(pair) != od::json_type::object) return CheckWrong(pair, found, "pairs");
        // The pairs' storage is kept from record to record.
        if (pairsUsed == record.pairs.size()) record.pairs.emplace_back();
        const std::size_t index = pairsUsed++;
        return ReadPair(pair, index, record.pairs[index], found);
      });
    }
    return Check(value);
  });
  record.pairs.resize(pairsUsed);
  return error;
}

// A fault as its record named it, in `words`: its kind by its word, its
// lines each with its pins. False when the record's words, or the lines and
// level its kind takes, are not those of a fault.
bool MadeFault(const Vocabulary& words, FaultFound& read, const std::string& pairName, diagnosis::Fault& fault) {
  const auto word = std::find_if(words.faults.begin(), words.faults.end(),
                                 [&](const FaultWord& known) { return known.word == read.word; });
  const bool knownPair =
      !read.otherPair || std::find(words.pairs.begin(), words.pairs.end(), *read.otherPair) != words.pairs.end();
  const std::size_t lines = read.bits.size() + (read.otherPair ? 1 : 0);
  if (!read.hasKind || word == words.faults.end() || !read.hasLines || !knownPair ||
      read.otherPair.has_value() != read.otherLine.has_value() || read.pins.size() != lines) {
    return false;
  }
  fault.pair = pairName;
  fault.kind = word->kind;
  fault.level = read.level;
  fault.lines.clear();
  for (std::size_t i = 0; i < read.bits.size(); ++i) fault.lines.push_back({pairName, read.bits[i], read.pins[i]});
  if (read.otherPair) fault.lines.push_back({std::move(*read.otherPair), *read.otherLine, read.pins.back()});
  return diagnosis::IsShaped(fault);
}

// A fault of the step as its record named it, in `words`: its kind by its
// word, its wires of the pairs of that version. False when they are not
// those of a fault: one wire at a level, or two wires, as its kind lays them.
bool MadeStepFault(const Vocabulary& words, FaultFound& read, diagnosis::Fault& fault) {
  const auto word = std::find_if(words.stepFaults.begin(), words.stepFaults.end(),
                                 [&](const FaultWord& known) { return known.word == read.word; });
  if (!read.hasKind || word == words.stepFaults.end() || !read.hasWires || read.hasLines || !read.pins.empty() ||
      read.otherPair || read.otherLine) {
    return false;
  }
  fault.pair = kStepName;
  fault.kind = word->kind;
  fault.level = read.level;
  fault.lines.clear();
  for (WireFound& wire : read.wires) {
    const bool knownPair = std::find(words.pairs.begin(), words.pairs.end(), wire.pair) != words.pairs.end();
    if (!knownPair || !wire.line || !wire.pins) return false;
    fault.lines.push_back({std::move(wire.pair), *wire.line, *wire.pins});
  }
  return diagnosis::IsShaped(fault);
}

// The pairs' names and their faults, and the step's, in the words of the
// record's schema version.
void JudgeWords(const Vocabulary& words, RecordRead& record, Found& found) {
  for (const PairRead& pair : record.pairs) {
    if (std::find(words.pairs.begin(), words.pairs.end(), pair.name) == words.pairs.end()) found.Wrong("pairs.name");
  }
  for (FaultFound& read : found.faults) {
    PairRead& pair = record.pairs[read.pair];
    if (!MadeFault(words, read, pair.name, pair.fault)) found.Wrong("pairs.diagnosis.faults");
  }
  // A version without the step says so when its fields are judged.
  if (found.stepFault && !words.stepFaults.empty() && !MadeStepFault(words, *found.stepFault, found.step.fault)) {
    found.Wrong("interconnect.diagnosis.faults");
  }
}

// Whether `bytes` open as a record does, with an object: told apart so that
// a record whose text is not all UTF-8 is said damaged, and other bytes (an
// image) not JSON.
bool StartsAnObject(std::string_view bytes) {
  const std::size_t first = bytes.find_first_not_of(" \t\n\r");
  return first != std::string_view::npos && bytes[first] == '{';
}

// Starts reading `bytes` as a document: what they are when they are not an
// object, which a record is; nothing when they open one.
std::optional<Read> OpenObject(simdjson::padded_string_view bytes, od::document& document, RecordRead& record) {
  const error_code parsed = Iterate(bytes, document);
  if (parsed == simdjson::UTF8_ERROR) {
    return StartsAnObject(bytes) ? Read{false, NotARecord::Damaged, 0, std::string(kNotUtf8)}
                                 : Read{false, NotARecord::NotJson, 0, {}};
  }
  if (parsed) return Read{false, NotARecord::NotJson, 0, {}};
  od::json_type type{};
  if (document.type().get(type) != SUCCESS) return Read{false, NotARecord::NotJson, 0, {}};
  if (type == od::json_type::object) return std::nullopt;
  record.pairs.clear();
  return Read{false, CheckDocument(document) == SUCCESS ? NotARecord::OtherKind : NotARecord::NotJson, 0, {}};
}

// The record's object read to the document's end: false when it is not
// JSON.
bool ReadObject(od::document& document, RecordRead& record, Found& found, std::string& end, std::string& verdict,
                std::string& schema) {
  od::object top;
  error_code error = document.get_object().get(top);
  if (!error) error = ReadFields(top, record, found, end, verdict, schema);
  return !error && AtEnd(document);
}

// Why a document of this program's schema `schema` cannot be read as the
// schema version it names, if it cannot; `version` is that version.
std::optional<Read> RefusedVersion(const Found& found, const std::string& schema, std::int64_t& version) {
  if (!found.schema)
    return Read{false, NotARecord::OtherKind, 0, found.otherSchema ? "schema " + schema : std::string()};
  if (!found.hasVersion || found.version != std::floor(found.version) || std::abs(found.version) > 1e15) {
    return Read{false, NotARecord::Damaged, 0, "schemaVersion"};
  }
  version = static_cast<std::int64_t>(found.version);
  if (version > kSchemaVersion) return Read{false, NotARecord::NewerVersion, version, {}};
  if (VocabularyOf(version) == nullptr) return Read{false, NotARecord::UnknownVersion, version, {}};
  return std::nullopt;
}

// The fields every record has, each there and of a value there is, in
// schema version `version`.
void JudgeFields(std::int64_t version, const std::string& end, const std::string& verdict, RecordRead& record,
                 Found& found) {
  if (!found.hasHost) found.Wrong("station");
  if (!found.hasStarted) found.Wrong("started");
  if (found.hasStarted && !IsUtcTime(record.started)) found.Wrong("started", "not a time there is");
  if (!found.hasEnd ||
      !KindNamed(end, {RunEnd::Finished, RunEnd::Abandoned, RunEnd::ProgramEnded, RunEnd::PlatformFailure},
                 record.end)) {
    found.Wrong("end");
  }
  if (!found.hasVerdict ||
      !KindNamed(verdict, {Verdict::None, Verdict::BoardPassed, Verdict::BoardFailed}, record.verdict)) {
    found.Wrong("verdict");
  }
  if (!found.hasPairs) found.Wrong("pairs");
  if (version >= kFirstVersionDiagnosed && found.pairUndiagnosed) found.Wrong("pairs.diagnosis");
  if (version < kFirstVersionReadBack && found.hasReadBack) found.Wrong("download.readBack", "before version 3");
  if (version < kFirstVersionInterconnect && found.hasStep) found.Wrong("interconnect", "before version 4");
  if (!found.hasSeconds) found.Wrong("seconds");
  if (found.hasSeconds && !(record.seconds >= 0 && std::isfinite(record.seconds))) {
    found.Wrong("seconds", "out of range");
  }
  if (!found.boardPresent) found.Wrong("board");
}

// The record's texts as they may be shown: each control character escaped.
void EscapeShownTexts(RecordRead& record) {
  EscapeControls(record.host);
  EscapeControls(record.program);
  EscapeControls(record.board);
  for (PairRead& pair : record.pairs) EscapeControls(pair.diagnosis);
}

// Reads `bytes`, followed by kPadding bytes the parser may read, as a run's
// record.
Read ReadPadded(simdjson::padded_string_view bytes, RecordRead& record) {
  record.board.clear();
  record.seconds = 0;
  record.readBack = ReadBackRead::None;
  od::document document;
  if (const std::optional<Read> notAnObject = OpenObject(bytes, document, record)) return *notAnObject;
  Found found;
  std::string end;
  std::string verdict;
  std::string schema;
  if (!ReadObject(document, record, found, end, verdict, schema)) return {false, NotARecord::NotJson, 0, {}};
  std::int64_t version = 0;
  if (const std::optional<Read> refused = RefusedVersion(found, schema, version)) return *refused;
  JudgeWords(*VocabularyOf(version), record, found);
  JudgeFields(version, end, verdict, record, found);
  if (!found.damage.empty()) return {false, NotARecord::Damaged, version, found.damage};
  // The step is counted as a pair is, after the pairs.
  if (found.stepRan) record.pairs.push_back(std::move(found.step));
  EscapeShownTexts(record);
  return {true, NotARecord::Damaged, version, {}};
}

}  // namespace

Read ReadRecord(std::string_view bytes, RecordRead& record) { return ReadPadded(Padded(bytes), record); }

bool IsJson(std::string_view bytes) {
  od::document document;
  return Iterate(Padded(bytes), document) == SUCCESS && CheckDocument(document) == SUCCESS;
}

std::span<const std::string_view> PairNamesOf(std::int64_t schemaVersion) {
  const Vocabulary* words = VocabularyOf(schemaVersion);
  return words ? words->pairs : std::span<const std::string_view>();
}

std::vector<std::pair<std::string_view, diagnosis::FaultKind>> FaultWordsOf(std::int64_t schemaVersion, bool ofStep) {
  std::vector<std::pair<std::string_view, diagnosis::FaultKind>> faults;
  if (const Vocabulary* words = VocabularyOf(schemaVersion)) {
    for (const FaultWord& fault : ofStep ? words->stepFaults : words->faults)
      faults.emplace_back(fault.word, fault.kind);
  }
  return faults;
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
  constexpr std::size_t kRoom = static_cast<std::size_t>(kLargestRecord) + kPadding;
  if (buffer_.size() < kRoom) buffer_.resize(kRoom);
  // As large as it was when opened, so at most the largest: a record is
  // never written in place, so one that grew since is no record anyway.
  const std::int64_t size = file.Read(buffer_.data(), file.Size());
  if (size < 0) return {false, NotARecord::Unreadable, 0, file.Error()};
  return ReadPadded(simdjson::padded_string_view(buffer_.data(), static_cast<std::size_t>(size), buffer_.size()),
                    record);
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
