// Counts every operator new of the process that links alloc_count.cpp, so a
// benchmark can tell how many allocations one document costs.
#pragma once

namespace corpus {

long AllocationCount();

}  // namespace corpus
