#pragma once

#include <string>

namespace brenmoor::link {

// What the "cannot open" report adds after the path a port is opened by,
// for whoever must make that path lead to the pod. A link names the device it
// points to: " (a link to /dev/ttyS0)". A link that points nowhere, or the
// package's udev link for port 1 while no rule has made it, says so and how
// to make it point. Anything else, a device itself, adds nothing.
std::string WhereItLeads(const std::string& path);

}  // namespace brenmoor::link
