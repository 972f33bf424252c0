#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boardtest/run_outcome.h"
#include "diagnosis/diagnosis.h"

namespace brenmoor::records {

// The shape of a run's record; docs/record.md describes it and
// docs/record.schema.json checks it. Raised whenever a field changes.
inline constexpr int kSchemaVersion = 4;
inline constexpr std::string_view kSchemaName = "brenmoor-run-record";

// The station that made a run: who wrote the record.
struct StationInfo {
  std::string host;     // the machine's name
  std::string program;  // brenmoor, brenmoor-run...
  std::string version;
  std::int64_t process = 0;
};

// This process on this machine, as `program`.
StationInfo ThisStation(const std::string& program);

// The run and its diagnosis as its record holds them.
QJsonObject RecordOf(const diagnosis::DiagnosedRun& run, const StationInfo& station);

// The record file's bytes: the record as compact JSON in UTF-8 (a reader
// that shows it to a person indents it; the line's folder holds many).
QByteArray RecordBytes(const diagnosis::DiagnosedRun& run, const StationInfo& station);

// The record's file name, unique across the stations that share a folder:
// the run's start in UTC, the host, the process, its count of records and
// 64 random bits in hex, "20261230T153301.123Z_bench3_4711_1_9f86d081884c7d65.json".
// The random part keeps names apart where host and process do not: stations
// in containers (each process 1) or cloned machines of one host name,
// starting in the same millisecond. The host is kept to letters, digits and
// '-', so no name can leave the folder.
std::string RecordFileName(const boardtest::RunOutcome& outcome, const StationInfo& station, int sequence);

// 64 bits from the system's random source, as 16 hex digits.
std::string UniqueNamePart();

// The host as record file names spell it: letters, digits and '-' only.
std::string HostInFileNames(const std::string& host);

// The words a record uses for the outcome's kinds.
std::string_view NameOf(boardtest::RunEnd end);
std::string_view NameOf(boardtest::Verdict verdict);
std::string_view NameOf(boardtest::CheckKind kind);
std::string_view NameOf(boardtest::DownloadEnd end);
// None for BoardSource::None: null in the record.
std::optional<std::string_view> NameOf(boardtest::BoardSource source);

// The time as records spell it: ISO 8601 in UTC, to the millisecond.
std::string UtcText(std::chrono::system_clock::time_point time);

}  // namespace brenmoor::records
