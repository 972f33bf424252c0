#pragma once

#include <array>
#include <string>
#include <utility>

#include "status/status.h"

namespace brenmoor::testsupport {

// The kinds of a failure by name: how a program a test starts tells it which
// it met, and how a failed assertion shows one.
inline constexpr std::array<std::pair<StatusKind, const char*>, 4> kKindNames{{
    {StatusKind::Other, "other"},
    {StatusKind::Busy, "busy"},
    {StatusKind::Denied, "denied"},
    {StatusKind::Missing, "missing"},
}};

inline std::string KindName(StatusKind kind) {
  for (const auto& [named, name] : kKindNames) {
    if (named == kind) return name;
  }
  return "kind " + std::to_string(static_cast<int>(kind));
}

// The kind named `name`; Other for a name of none.
inline StatusKind KindNamed(const std::string& name) {
  for (const auto& [kind, named] : kKindNames) {
    if (named == name) return kind;
  }
  return StatusKind::Other;
}

}  // namespace brenmoor::testsupport
