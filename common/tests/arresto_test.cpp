// The stop request inside long work: how often it is asked, that once seen
// it holds, and which work it belongs to.
#include <gtest/gtest.h>

#include <cstdint>

#include "qod/arresto.h"

using namespace qod;

TEST(Arresto, AskedOncePerStepOfWorkHeldOnceSeenAndOnlyWhileItsWorkRuns) {
  EXPECT_FALSE(Arresto_Visto(kPasso_Arresto * 10));  // no work in force: never stopped

  int chieste = 0;
  bool fermo = false;
  {
    Arresto_Lavoro lavoro([&] {
      ++chieste;
      return fermo;
    });
    // Small pieces are added up; the request is asked once a step is full,
    // and at once for a piece of a step or more.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Arresto_Visto(kPasso_Arresto / 4 - 1));
    EXPECT_EQ(chieste, 0);
    EXPECT_FALSE(Arresto_Visto(4));
    EXPECT_EQ(chieste, 1);
    EXPECT_FALSE(Arresto_Visto(kPasso_Arresto * 1000));
    EXPECT_FALSE(Arresto_Visto(INT64_MAX));
    EXPECT_EQ(chieste, 3);
    EXPECT_FALSE(Arresto_Avvenuto());

    // Work of its own inside: its request, then the outer one again.
    int dentro = 0;
    {
      Arresto_Lavoro interno([&] { return ++dentro > 0; });
      EXPECT_TRUE(Arresto_Visto(kPasso_Arresto));
      EXPECT_TRUE(interno.Visto());
      // Work with no request leaves the one in force.
      const Arresto_Lavoro nessuno({});
      EXPECT_TRUE(Arresto_Avvenuto());
    }
    EXPECT_EQ(dentro, 1);
    EXPECT_FALSE(Arresto_Avvenuto());

    fermo = true;
    EXPECT_FALSE(Arresto_Visto(1));  // not asked before its step is full
    EXPECT_TRUE(Arresto_Visto(kPasso_Arresto));
    EXPECT_TRUE(lavoro.Visto());
    // Once seen it holds, without asking again.
    fermo = false;
    EXPECT_TRUE(Arresto_Visto(0));
    EXPECT_TRUE(Arresto_Avvenuto());
    EXPECT_EQ(chieste, 4);
  }
  EXPECT_FALSE(Arresto_Avvenuto());
  EXPECT_FALSE(Arresto_Visto(kPasso_Arresto));
}
