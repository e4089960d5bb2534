/*
 * Keeps variables in a stack of private frames, innermost at the back, plus one public list. Names
 * pass through canonical() before they are compared or stored, so the lists can be searched by
 * plain equality. Pointers from find() point into these vectors, so adding or removing variables
 * may invalidate them.
 */
#include "runtime/memvar/var_store.h"

#include <algorithm>

namespace lb::memvar {

// Cuts before it compares, so "c_mensagem1" and "C_MENSAGEM2" both become "C_MENSAGEM". Only a to
// z change; other bytes stay as they are, whatever the locale.
std::string VarStore::canonical(std::string_view name) {
  std::string out(name.substr(0, 10));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

Value* VarStore::find_in(Vars& vars, const std::string& name) {
  for (auto& [n, v] : vars)
    if (n == name) return &v;
  return nullptr;
}

Value* VarStore::find(std::string_view name) {
  std::string key = canonical(name);
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (Value* v = find_in(*it, key)) return v;
  return find_in(publics_, key);
}

const Value* VarStore::find(std::string_view name) const {
  // The cast is sound because the other overload changes nothing.
  return const_cast<VarStore*>(this)->find(name);
}

void VarStore::assign(std::string_view name, Value value) {
  if (Value* v = find(name)) {
    *v = std::move(value);
    return;
  }
  // find() has already missed in every list, so appending can't create a duplicate.
  if (frames_.empty())
    declare_public(name, std::move(value));
  else
    frames_.back().emplace_back(canonical(name), std::move(value));
}

void VarStore::declare_public(std::string_view name, Value value) {
  std::string key = canonical(name);
  // Looks at the public list alone: a private variable of that name keeps its value and goes on
  // hiding this one.
  if (Value* v = find_in(publics_, key)) {
    *v = std::move(value);
    return;
  }
  publics_.emplace_back(std::move(key), std::move(value));
}

void VarStore::declare_private(std::string_view name, Value value) {
  if (frames_.empty()) {
    declare_public(name, std::move(value));
    return;
  }
  std::string key = canonical(name);
  if (Value* v = find_in(frames_.back(), key)) {
    *v = std::move(value);
    return;
  }
  frames_.back().emplace_back(std::move(key), std::move(value));
}

void VarStore::release(std::string_view name) {
  std::string key = canonical(name);
  auto erase_from = [&](Vars& vars) {
    auto it = std::find_if(vars.begin(), vars.end(), [&](auto& p) { return p.first == key; });
    if (it == vars.end()) return false;
    vars.erase(it);
    return true;
  };
  // Stops at the first hit, so an outer variable of the same name becomes visible again.
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (erase_from(*it)) return;
  erase_from(publics_);
}

void VarStore::release_all() {
  // Frames are emptied, not removed, because each Frame's destructor still pops one.
  for (Vars& frame : frames_) frame.clear();
  publics_.clear();
}

std::vector<std::pair<std::string, Value>> VarStore::visible() const {
  std::vector<std::pair<std::string, Value>> out;
  auto seen = [&](const std::string& n) {
    return std::any_of(out.begin(), out.end(), [&](auto& p) { return p.first == n; });
  };
  // Innermost first, so the first entry seen for a name is the one find() would return.
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    for (auto& p : *it)
      if (!seen(p.first)) out.push_back(p);
  for (auto& p : publics_)
    if (!seen(p.first)) out.push_back(p);
  return out;
}

}  // namespace lb::memvar
