// Start-up milestones on standard error, for finding where a slow start spends
// its time. Off unless VEMRA_TRACE_STARTUP is set in the environment; when off a
// milestone costs one load of a flag.
#pragma once

namespace vemra::app {

bool startup_trace_enabled();

// Writes "vemra-trace: <wall ms since exec> ms, cpu <process CPU ms> ms: <what>".
void trace_startup(const char* what);

}  // namespace vemra::app
