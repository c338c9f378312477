// The writer's settings record: defaults, setters and their clamping.
#include "vrmlwriter.h"

namespace {

// Pins what vrmlWriterCreate fills in before any setter runs. The axis matrix must start as the
// identity: of its 16 indices, 0, 5, 10 and 15 are divisible by 5, and those form the diagonal.
TEST(VrmlWriter, Defaults) {
  vrmlWriter *w = vrmlWriterCreate();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->compact, 1);
  EXPECT_EQ(w->inlineFiles, 1);
  EXPECT_EQ(w->embedTextures, 1);
  EXPECT_EQ(w->textures, 0);
  EXPECT_EQ(w->lodBreakCount, 0);
  EXPECT_EQ(w->lodBreaks, nullptr);
  EXPECT_EQ(w->transitionCount, 0);
  EXPECT_EQ(w->minLod, 0);
  EXPECT_EQ(w->activeLayersOnly, 0);
  EXPECT_EQ(w->factor, 1.0f);
  EXPECT_EQ(w->unitCode, 3);
  EXPECT_EQ(w->scale, 1.0f);
  EXPECT_EQ(w->verbosity, 0);
  EXPECT_EQ(w->browser, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(w->axisMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  vrmlWriterDestroy(w);
}

// A transition count of n goes with n - 1 distances, so a count of 3 takes both entries of the
// array and returns 2.
TEST(VrmlWriter, ListsAreCopiedAndClamped) {
  vrmlWriter *w = vrmlWriterCreate();
  const float distances[] = {10, 40};
  EXPECT_EQ(vrmlWriterSetTransitions(w, 3, distances), 2);
  EXPECT_EQ(w->transitionCount, 3);
  EXPECT_EQ(w->transitions[0], 10);
  EXPECT_EQ(w->transitions[1], 40);
  // One transition needs no distance: the list pointer goes back to null although the count is 1.
  EXPECT_EQ(vrmlWriterSetTransitions(w, 1, distances), 0);
  EXPECT_EQ(w->transitionCount, 1);
  EXPECT_EQ(w->transitions, nullptr);
  EXPECT_EQ(vrmlWriterSetTransitions(w, -2, distances), 0);
  EXPECT_EQ(w->transitionCount, 0);

  // Split counts are copied one for one, so here the count passed equals the count returned.
  const int breaks[] = {4, 2};
  EXPECT_EQ(vrmlWriterSetLodBreaks(w, 2, breaks), 2);
  EXPECT_EQ(w->lodBreaks[0], 4);
  EXPECT_EQ(w->lodBreaks[1], 2);
  EXPECT_EQ(vrmlWriterSetLodBreaks(w, -1, breaks), 0);
  EXPECT_EQ(w->lodBreakCount, 0);
  EXPECT_EQ(w->lodBreaks, nullptr);

  vrmlWriterSetMinLod(w, -5);
  EXPECT_EQ(w->minLod, 0);
  vrmlWriterSetMinLod(w, 2);
  EXPECT_EQ(w->minLod, 2);
  // The unit code is stored as given, unlike the minimum level above, which is raised to 0.
  EXPECT_EQ(vrmlWriterSetUnits(w, 99), 99);
  EXPECT_EQ(w->unitCode, 99);
  EXPECT_EQ(vrmlWriterSetVerbosity(w, 3), 3);
  vrmlWriterDestroy(w);
}

// The calls below must accept a null writer, and those with a result return 0.
TEST(VrmlWriter, NullWriter) {
  vrmlWriterSetCompact(nullptr, 0);
  vrmlWriterSetMinLod(nullptr, 1);
  EXPECT_EQ(vrmlWriterSetLodBreaks(nullptr, 1, nullptr), 0);
  EXPECT_EQ(vrmlWriterWrite(nullptr, "x", nullptr), 0);
  vrmlWriterDestroy(nullptr);
}

}  // namespace
