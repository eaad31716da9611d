/*
 * Checks products of packed symmetric and dense matrices against plain dense products formed by
 * the test helpers. Packed inputs are unpacked, multiplied by matmulLong and packed again, and the
 * result is compared within a tolerance that grows with the order. Identity factors, order one and
 * empty dimensions have answers known in advance, so most of those are compared exactly. The tests
 * also fix which routines overwrite an input, which add to their output, and what stays untouched
 * when a dimension is zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "numeric/packed_products.h"
#include "support/host_fixture.h"
#include "unit/numeric/packed_test_util.h"

using numtest::Vec;

namespace {
// Entries of the random factors lie in [-1, 1]; a triple product of order n
// sums n^2 terms, each rounded a few times.
double tripleTol(int n) { return 8.0 * n * n * std::numeric_limits<double>::epsilon(); }

// For n = 2 this gives {1, 0, 1}.
Vec identityPacked(int n) {
  Vec p(n * (n + 1) / 2, 0.0);
  for (int i = 0; i < n; ++i) p[numtest::pk(i, i)] = 1.0;
  return p;
}

void expectNear(const Vec& got, const Vec& want, double tol, const char* what, int n) {
  // Stops before the loop could index past the end of want.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " n=" << n << " at " << i;
}
}  // namespace

class PackedProducts : public HostTest {};

TEST_F(PackedProducts, SandwichesEqualDenseProducts) {
  std::mt19937_64 g(21);
  for (int n = 1; n <= 7; ++n) {
    const int len = n * (n + 1) / 2;
    const Vec a = numtest::randomVec(g, len), b = numtest::randomVec(g, len);
    const Vec da = numtest::unpack(a, n), db = numtest::unpack(b, n);
    // A B A is symmetric when A and B are, so one packed triangle holds the whole result.
    const Vec want = numtest::pack(numtest::matmulLong(numtest::matmulLong(da, db, n, n, n), da, n, n, n), n);

    Vec c(len, 99.0), work(n);
    zpksandwich(n, a.data(), b.data(), c.data(), work.data());
    expectNear(c, want, tripleTol(n), "zpksandwich", n);

    // This variant replaces B by the product, so it gets a copy, and its workspace is n * n where
    // the other takes n.
    Vec b2 = b, work2(n * n);
    zpksandwich2(a.data(), b2.data(), n, work2.data());
    expectNear(b2, want, tripleTol(n), "zpksandwich2", n);
  }
}

TEST_F(PackedProducts, SandwichesWithIdentity) {
  std::mt19937_64 g(22);
  for (int n : {1, 2, 5}) {
    const int len = n * (n + 1) / 2;
    const Vec a = numtest::randomVec(g, len), id = identityPacked(n);
    const Vec da = numtest::unpack(a, n);
    const Vec aa = numtest::pack(numtest::matmulLong(da, da, n, n, n), n);
    Vec c(len), work(n), w2(n * n);
    // A = I: every product meets only ones and zeros, so B comes back exactly.
    zpksandwich(n, id.data(), a.data(), c.data(), work.data());
    EXPECT_EQ(c, a) << n;
    Vec b = a;
    zpksandwich2(id.data(), b.data(), n, w2.data());
    EXPECT_EQ(b, a) << n;
    // B = I gives A A.
    zpksandwich(n, a.data(), id.data(), c.data(), work.data());
    expectNear(c, aa, tripleTol(n), "zpksandwich A I A", n);
    b = id;
    zpksandwich2(a.data(), b.data(), n, w2.data());
    expectNear(b, aa, tripleTol(n), "zpksandwich2 A I A", n);
  }
  const double a = 3.0, b = -2.0;
  double c = 0.0, w = 0.0;
  zpksandwich(1, &a, &b, &c, &w);
  // 3 * -2 * 3 = -18.
  EXPECT_EQ(c, -18.0);
  Vec untouched = {7.0};
  // Order zero must not write the output, although valid pointers are passed.
  zpksandwich(0, &a, &b, untouched.data(), &w);
  zpksandwich2(&a, untouched.data(), 0, &w);
  EXPECT_EQ(untouched[0], 7.0);
}

TEST_F(PackedProducts, CongruenceTransform) {
  std::mt19937_64 g(23);
  for (int n : {1, 2, 3, 6}) {
    for (int m : {1, 2, 4}) {
      const Vec a = numtest::randomVec(g, n * m);  // dense n x m
      const Vec s = numtest::randomVec(g, n * (n + 1) / 2);
      // The expected value is A' S A of order m, built from the left: A' S is m x n, and
      // multiplying by A gives m x m.
      const Vec ats = numtest::matmulLong(numtest::transpose(a, n, m), numtest::unpack(s, n), m, n, n);
      const Vec want = numtest::pack(numtest::matmulLong(ats, a, m, n, m), m);
      const Vec c0 = numtest::randomVec(g, m * (m + 1) / 2);
      Vec work(n);
      for (int mult : {0, -1, 3}) {
        Vec c = c0;
        zpktriple(a.data(), s.data(), c.data(), n, m, work.data(), mult);
        for (size_t i = 0; i < c.size(); ++i) {
          // A zero mult overwrites C, and any other value adds mult times the product to it. With
          // a product entry of 0.5 and an old entry of 2, mult -1 gives 1.5 and mult 0 gives 0.5.
          const double expect = mult == 0 ? want[i] : want[i] * mult + c0[i];
          // The factor 4 leaves room for the multiplier 3 and the final addition.
          EXPECT_NEAR(c[i], expect, 4 * tripleTol(n)) << n << "x" << m << " mult " << mult << " at " << i;
        }
      }
    }
  }
  // n = 0: the product is empty; mult 0 writes zeros, mult 1 keeps C.
  Vec c = {1.0, 2.0, 3.0};
  // With n = 0 the null inputs and workspace must not be read, while C still has its three
  // entries.
  zpktriple(nullptr, nullptr, c.data(), 0, 2, nullptr, 1);
  EXPECT_EQ(c, (Vec{1.0, 2.0, 3.0}));
  zpktriple(nullptr, nullptr, c.data(), 0, 2, nullptr, 0);
  EXPECT_EQ(c, (Vec{0.0, 0.0, 0.0}));
  zpktriple(nullptr, nullptr, nullptr, 3, 0, nullptr, 0);  // m < 1: nothing is touched
}

TEST_F(PackedProducts, DenseProduct) {
  std::mt19937_64 g(24);
  for (int m : {1, 3}) {
    for (int k : {1, 2, 5}) {
      for (int n : {1, 4}) {
        const Vec a = numtest::randomVec(g, m * k), b = numtest::randomVec(g, k * n);
        Vec c(m * n, 99.0);
        zmatmul(a.data(), b.data(), c.data(), m, k, n);
        // Each entry sums k products of magnitude at most 1, so the tolerance depends on k alone;
        // k is also what the failure message prints as n.
        expectNear(c, numtest::matmulLong(a, b, m, k, n), 4 * k * std::numeric_limits<double>::epsilon(), "zmatmul", k);
      }
    }
  }
  Vec c(6, 99.0);
  // With inner dimension 0 each entry is an empty sum, so the 2 x 3 result is filled with zeros.
  // When an outer dimension is 0, as below, the result has no entries and the buffer keeps its
  // 99.0.
  zmatmul(nullptr, nullptr, c.data(), 2, 0, 3);
  EXPECT_EQ(c, Vec(6, 0.0));
  c.assign(6, 99.0);
  zmatmul(nullptr, nullptr, c.data(), 0, 2, 3);
  zmatmul(nullptr, nullptr, c.data(), 2, 2, 0);
  EXPECT_EQ(c, Vec(6, 99.0));
}
