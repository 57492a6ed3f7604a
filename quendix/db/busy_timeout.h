#pragma once
// How long a statement waits for a database file that another connection (the planning
// program, the update application) has locked before it fails as locked.

#include <quendix/db/db_component.h>

#include <chrono>

namespace quendix {

inline constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

}  // namespace quendix
