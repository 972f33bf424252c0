#include "records/record_reading.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

  // A string into `out` (decoded), or skipped when `out` is null.
  bool String(std::string* out) {
    if (!Take('"')) return Fail();
    if (out) out->clear();
    for (;;) {
      const char* start = p_;
      while (p_ != end_ && IsPlain(*p_)) ++p_;
      if (out) out->append(start, static_cast<std::size_t>(p_ - start));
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
      if (error == std::errc::result_out_of_range) *out = HUGE_VAL;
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
  std::string damage;            // the first field found wrong

  void Wrong(const std::string& field) {
    if (damage.empty()) damage = field;
  }
};

// Notes the field as wrong and skips its value.
bool SkipWrong(Scanner& in, Found& found, const std::string& field, int depth) {
  found.Wrong(field);
  return in.Skip(depth);
}

bool IsUtcTime(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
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
      return in.String(&pair.diagnosis);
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
      double errors = 0;
      if (!in.AtNumber()) return SkipWrong(in, found, "pairs.errors", 3);
      if (!in.Number(&errors)) return false;
      if (errors < 0 || errors > 32767 || errors != std::floor(errors)) found.Wrong("pairs.errors");
      pair.errors = static_cast<int>(errors);
      return true;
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
      // Null where the writer knew no diagnosis of the pair.
      if (in.Peek() == 'n') return in.Word("null");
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
      return in.String(key == "host" ? &record.host : &record.program);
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
      return TopString(in, key, record.board, boardPresent, found);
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
  if (!hasStarted || !IsUtcTime(record.started)) found.Wrong("started");
  if (!hasEnd || !KindNamed(end, {RunEnd::Finished, RunEnd::Abandoned, RunEnd::ProgramEnded, RunEnd::PlatformFailure},
                            record.end)) {
    found.Wrong("end");
  }
  if (!hasVerdict || !KindNamed(verdict, {Verdict::None, Verdict::BoardPassed, Verdict::BoardFailed}, record.verdict)) {
    found.Wrong("verdict");
  }
  if (!hasPairs) found.Wrong("pairs");
  if (version >= kFirstVersionDiagnosed && found.pairUndiagnosed) found.Wrong("pairs.diagnosis");
  if (!hasSeconds || record.seconds < 0) found.Wrong("seconds");
  if (!boardPresent) found.Wrong("board");
  if (!found.damage.empty()) return {false, NotARecord::Damaged, version, found.damage};
  return {true, NotARecord::Damaged, version, {}};
}

Read RecordFileReader::ReadFile(const QFileInfo& info, RecordRead& record) {
  // Only a regular file: opening a named pipe could wait for ever.
  if (!info.isFile()) return {false, NotARecord::NotAFile, 0, {}};
  if (info.size() > kLargestRecord) return {false, NotARecord::TooLarge, 0, {}};
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    return {false, NotARecord::Unreadable, 0, file.errorString().toStdString()};
  }
  if (buffer_.size() < kLargestRecord) buffer_.resize(kLargestRecord);
  // As large as it was listed, so at most the largest: a record is never
  // written in place, so one that grew since is no record anyway.
  const qint64 size = file.read(buffer_.data(), info.size());
  if (size < 0) return {false, NotARecord::Unreadable, 0, file.errorString().toStdString()};
  return ReadRecord(std::string_view(buffer_.constData(), static_cast<std::size_t>(size)), record);
}

bool ForEachRecordFile(const QString& folder, const std::function<void(const QFileInfo& file)>& each, QString& why) {
  const QFileInfo info(folder);
  if (!info.exists()) {
    why = "no such folder";
    return false;
  }
  if (!info.isDir()) {
    why = "not a folder";
    return false;
  }
  if (!info.isReadable() || !info.isExecutable()) {
    why = "this user may not list it";
    return false;
  }
  // System: named pipes and the like are listed too, to be counted as
  // skipped rather than passed over in silence.
  QDirIterator files(folder, {"*.json"}, QDir::Files | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    files.next();
    each(files.fileInfo());  // with what the listing learnt of it: no second look
  }
  return true;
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
