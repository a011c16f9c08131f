// The probe side of the growth benchmarks: this program started again to replay one capture and print its
// figures.
#pragma once

namespace bench_growth
{

// Whether the arguments ask for a probe.
bool IsProbe(int argc, char** argv);
// Replays the capture the arguments name and prints its time and memory; the process's exit status.
int Probe(int argc, char** argv);

} // namespace bench_growth
