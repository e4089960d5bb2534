// The thread helpers together, for code that uses several of them: where
// threads start (thread_start.h), how items split into parts
// (part_range.h), the kept-thread pool (part_pool.h), and parts run at once
// or records scanned in parts (record_scan.h).
#pragma once

#include "runtime/platform/part_pool.h"
#include "runtime/platform/part_range.h"
#include "runtime/platform/record_scan.h"
#include "runtime/platform/thread_start.h"
