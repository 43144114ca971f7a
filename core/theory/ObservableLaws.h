// SPDX-License-Identifier: GPL-3.0-or-later
// The laws of the quantities that count branches and the pairing of radicals in molecules, beside the
// run table's rows (CountLaws): branches by their number of radicals, molecules by their unpaired
// spins and by their radical pairs, and the spins and pairs per molecule.
//
// The pairing rule is the branch table's: a branch with j reduced sites holds j div 2 radical pairs
// (diradicals) and j mod 2 unpaired spins. So a molecule's spins s and pairs r follow from the j of its
// B branches, s + 2 r being its reduced sites m.
//
// The laws come from generating functions. Split (1 + x)^V into its even and odd powers, E(x) and
// O(x): the B branches of one molecule then give
//   (E(x) + y O(x))^B = sum_s C(B, s) O(x)^s E(x)^(B - s) y^s,
// whose coefficient of x^m y^s, over C(V B, m), is P(s spins | m reduced sites). Given the reduced
// sites of each molecule, their places within it are uniform and independent of the other molecules,
// so one molecule's law and the pair law of two molecules follow from the hypergeometric laws of m
// (GroupLaws): P(s) = sum_m P(s | m) P(m), and the covariance of two molecules is
//   sum_{m1, m2} P(s | m1) P(s | m2) P(m1) P(m2) excess(m1, m2).
// A run's share of molecules in class c then has the variance (P(c)(1 - P(c)) + (N - 1) cov) / N.
// Branches are groups of V sites of the same uniform subset, so branches by j follow the law of the
// molecules by k with groups of V sites instead of V x B.
#pragma once

#include <vector>

#include "core/Shape.h"
#include "core/theory/CountLaws.h"

namespace mvsim::theory {

struct ObservableLaws {
  // j = 0 .. V: the share of the N x B branches holding j reduced sites.
  std::vector<ShareLaw> branchesByRadicals;
  // s = 0 .. B: the share of molecules with s unpaired spins.
  std::vector<ShareLaw> moleculesByUnpaired;
  // r = 0 .. B x (V div 2): the share of molecules holding r radical pairs.
  std::vector<ShareLaw> moleculesByPairs;
  // A run's mean number of unpaired spins per molecule, and of radical pairs per molecule.
  ShareLaw unpairedPerMolecule;
  ShareLaw pairsPerMolecule;
};

// The same sizes and precision as LawsOfCounts; std::invalid_argument outside them.
ObservableLaws LawsOfObservables(const ReductionSize& size);

// P(s unpaired spins | m reduced sites) of one molecule of the shape's B branches of V sites (N plays
// no role): entry [s][m], s = 0 .. B, m = 0 .. V x B.
std::vector<std::vector<long double>> SpinsGivenReduced(const Shape& shape);

}  // namespace mvsim::theory
