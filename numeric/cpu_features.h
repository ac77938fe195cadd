// What the processor offers beyond the x86-64 baseline the plug-in is
// compiled for, asked once. Kernels compiled for AVX2 (and FMA where their
// arithmetic fuses) are chosen at run time from these; elsewhere the scalar
// forms run.
#pragma once

namespace orvo {

bool cpuHasAvx2();      // AVX2 and POPCNT
bool cpuHasAvx2Fma();   // AVX2, POPCNT and fused multiply-add

}  // namespace orvo
