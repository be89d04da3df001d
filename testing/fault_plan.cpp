/*
 * Parses the fault rules once, at construction, then answers call by call whether a rule strikes.
 * The answer hangs on tallies kept between calls, so asking twice about one call would shift every
 * later fault. Handles map to paths from opened until closed, and the totals go out on
 * destruction.
 */
#include "testing/fault_plan.h"

#include <cstdio>
#include <cstdlib>

namespace trimwell::testing {

fault_plan::fault_plan() {
  const char* text = std::getenv("TRIMWELL_FAULTS");
  const std::string rules = text ? text : "";
  for (std::size_t at = 0; at < rules.size();) {
    std::size_t end = rules.find(',', at);
    if (end == std::string::npos) end = rules.size();
    const std::string item = rules.substr(at, end - at);
    at = end + 1;
    // The last colon splits the item, so the text may hold colons itself: "open@C:/x:2" gives text
    // "C:/x" and call 2.
    const std::size_t colon = item.rfind(':');
    if (colon == std::string::npos) continue;
    rule r;
    r.kind = item.substr(0, colon);
    if (const std::size_t sign = r.kind.find('@'); sign != std::string::npos) {
      r.text = r.kind.substr(sign + 1);
      r.kind.resize(sign);
    }
    // Parsing stops at the '+', so "3+" gives 3.
    r.call = static_cast<unsigned>(
        std::strtoul(item.c_str() + colon + 1, nullptr, 10));
    r.onward = item.back() == '+';
    rules_.push_back(r);
  }
}

bool fault_plan::fails(const char* kind, const std::string& path) {
  ++counts_[kind];
  bool fail = false;
  for (rule& r : rules_) {
    if (r.kind != kind) continue;
    if (!r.text.empty() && path.find(r.text) == std::string::npos) continue;
    // Each matching rule advances, even when an earlier one has already failed the call.
    ++r.seen;
    fail |= r.seen == r.call || (r.onward && r.seen > r.call);
  }
  return fail;
}

void fault_plan::opened(std::uintptr_t handle, const std::string& path) {
  // Overwrites any old path, as hosts reuse handles.
  paths_[handle] = path;
}

void fault_plan::closed(std::uintptr_t handle) { paths_.erase(handle); }

std::string fault_plan::path_of(std::uintptr_t handle) const {
  const auto found = paths_.find(handle);
  return found == paths_.end() ? std::string() : found->second;
}

fault_plan::~fault_plan() {
  // Through the C library, whose own calls the fault layers never see.
  const char* path = std::getenv("TRIMWELL_FAULT_COUNTS");
  if (!path) return;
  if (std::FILE* file = std::fopen(path, "wb")) {
    for (const auto& [kind, count] : counts_)
      std::fprintf(file, "%s %u\n", kind.c_str(), count);
    std::fclose(file);
  }
}

}  // namespace trimwell::testing
