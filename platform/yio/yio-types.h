// The I/O layer's types in the type registry.
#pragma once

// Registers them once; later calls return at once.
void y_io_types_ensure();
