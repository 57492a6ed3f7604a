#pragma once
// SQLite's waits for a lock, made visible: once installed, every connection opened afterwards
// sleeps through a VFS that counts its sleeps. The busy timeout sleeps only while a lock it
// needs is held, so a test can act once a connection really waits, instead of guessing how
// long it takes to get there.

#include <cstdint>

namespace quendix::testing {

// Makes the counting VFS the default of this process (once); false when SQLite refused it.
bool installSqliteWaitCounter();
// How often connections of this process have slept for a lock since the install. Safe from
// any thread: it is an atomic only.
std::uint64_t sqliteWaits();

}  // namespace quendix::testing
