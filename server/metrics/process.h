// Figures of this process read from /proc: resident memory, open files, CPU time, start time.
#pragma once

namespace zaqora::metrics {

class Registry;

// Adds process_resident_memory_bytes, process_open_fds, process_max_fds,
// process_cpu_seconds_total and process_start_time_seconds.
void addProcessMetrics(Registry& registry);

double residentBytes();
double openFiles();

}  // namespace zaqora::metrics
