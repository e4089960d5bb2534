// Screen coordinates: the routines compute rows and columns as doubles
// (centring divides by 2); every coordinate is truncated toward zero where it
// reaches the screen.
#pragma once

namespace lb {

inline int coord(double v) {
  return static_cast<int>(v);
}

}  // namespace lb
