// A hint to start reading memory that is needed soon.
#pragma once

// GCC drops __builtin_prefetch from some loops (a fetch ahead behind a
// bounds check), so on x86 the instruction is spelled out. It never
// faults, whatever the address.
inline void y_prefetch(const void *address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(address)));
#else
  __builtin_prefetch(address);
#endif
}
