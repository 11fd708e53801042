#pragma once

// Sets TZ to the system's zone file (":/etc/localtime") when it is unset.
// Without TZ the C library checks /etc/localtime again on every conversion to
// or from local time, which made every date-time read from the database cost
// a file lookup. The zone is the same either way. Called once at the start of
// the program, of every test executable and of every benchmark, before any
// thread starts.
void SetTimeZoneOnce();
