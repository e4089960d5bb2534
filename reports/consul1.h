// The budget preview: the money totals of a proposal on the screen.
#pragma once

#include "runtime/runtime.h"

namespace lb::reports {

// CONSUL1: asks for a proposal and shows, in a double frame from (12,19) to
// (18,72), the total without BDI, the BDI amount of each of up to three
// groups of equal contractor's rate BDIN (the first three distinct rates in
// budget, sequence and composition order; a group of rate 0 after the first
// is not shown), the sum of the BDI amounts and the grand total; then waits
// for a key. The two sums count the BDI amount of every visible line, also
// of lines whose rate is in none of the three groups, so that the grand
// total is the listing's.
void CONSUL1(Runtime& rt);

}  // namespace lb::reports
