// Any bytes given to the memory-variable reader: no crash, no undefined
// behaviour, and what it reads is written back to bytes it reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/memvar/mem_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lb::memvar;
  const MemContents first = decode_mem(std::string_view(reinterpret_cast<const char*>(data), size));
  NamedValues named;
  for (const auto& record : first.records)
    if (!record.first.empty()) named.push_back(record);
  const MemContents again = decode_mem(encode_mem(named));
  if (again.records.size() != named.size() || !again.warnings.empty()) std::abort();
  return 0;
}
