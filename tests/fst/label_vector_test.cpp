/*
 * Tests the global label vector of 16-bit ids. The ids begin one entry after the vector's start.
 * The vector grows past 255 ids without losing any, and INIT_LAB_VECTOR or free_lab_vector empties
 * it. One id past 32767 is refused.
 */
#include "fst/base/label_vector.h"

#include <gtest/gtest.h>

#include "tests/fst/test_support.h"

namespace {

TEST(LabelVectorTest, GrowsPast255AndKeepsTheIds) {
  std::int16_t* v = fst::INIT_LAB_VECTOR();
  for (int i = 0; i < 255; ++i) fst::ADD_LABEL_VECTOR(static_cast<std::int16_t>(i));
  // An unchanged ids pointer means the vector has not been reallocated yet.
  EXPECT_EQ(v + 1, fst::lab_vector_ids()) << "255 ids fit without growing";
  fst::ADD_LABEL_VECTOR(255);
  EXPECT_NE(v + 1, fst::lab_vector_ids());
  ASSERT_EQ(256, fst::lab_vector_count());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i, fst::lab_vector_ids()[i]) << i;
  // Calling INIT_LAB_VECTOR again drops the ids already added.
  fst::INIT_LAB_VECTOR();
  EXPECT_EQ(0, fst::lab_vector_count());
}

// The count is the vector's first 16-bit entry: one more id would wrap it.
TEST(LabelVectorTest, CountCannotOverflow) {
  fst::INIT_LAB_VECTOR();
  for (int i = 0; i < 32767; ++i) fst::ADD_LABEL_VECTOR(1);
  // The 32768th id is fatal, and the count is left at 32767.
  fst_test::ExpectFatal([] { fst::ADD_LABEL_VECTOR(1); }, "Label vector full", "ADD_LABEL_VECTOR",
                        32767);
  EXPECT_EQ(32767, fst::lab_vector_count());
  fst::free_lab_vector();
  EXPECT_EQ(0, fst::lab_vector_count());
  EXPECT_EQ(nullptr, fst::lab_vector_ids());
}

}  // namespace
