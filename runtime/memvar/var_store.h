// Named variables with dynamic scope: program-wide (public) ones and private
// ones that belong to a running routine and vanish when it returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/value.h"

namespace lb::memvar {

class VarStore {
 public:
  // A routine's private variables: created by declare_private() while the
  // frame is the innermost one, released when the frame is destroyed.
  class Frame {
   public:
    explicit Frame(VarStore& store) : store_(store) { store_.frames_.emplace_back(); }
    ~Frame() { store_.frames_.pop_back(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    VarStore& store_;
  };

  // The visible variable of that name (innermost private first, then
  // public), or nullptr. Names are compared in upper case; only the first 10
  // characters count.
  Value* find(std::string_view name);
  const Value* find(std::string_view name) const;
  bool exists(std::string_view name) const { return find(name) != nullptr; }

  // Assigns to the visible variable, or creates a private one in the
  // innermost frame (a public one when no frame is active).
  void assign(std::string_view name, Value value);
  // Creates (or resets) a program-wide variable.
  void declare_public(std::string_view name, Value value);
  // Creates a private variable in the innermost frame, hiding any outer one.
  void declare_private(std::string_view name, Value value);
  // Removes the visible variable of that name, if any.
  void release(std::string_view name);
  // Removes every variable, public and private; the frames stay open.
  void release_all();

  // Every visible variable, one per name, as (upper-case name, value).
  std::vector<std::pair<std::string, Value>> visible() const;

  // Canonical form of a name: upper case, at most 10 characters.
  static std::string canonical(std::string_view name);

 private:
  using Vars = std::vector<std::pair<std::string, Value>>;
  static Value* find_in(Vars& vars, const std::string& name);
  std::vector<Vars> frames_;
  Vars publics_;
};

}  // namespace lb::memvar
