// The checked preconditions: a broken rule ends the program with the rule and the place, a kept
// one costs nothing, and the GUI-thread rule tells the GUI thread from a worker.
#include "common/Precondition.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

namespace {

int g_evaluations = 0;

bool Counted(bool value) {
    ++g_evaluations;
    return value;
}

} // namespace

TEST(PreconditionDeathTest, ABrokenRuleAbortsWithTheRuleAndThePlace) {
#ifdef NDEBUG
    GTEST_SKIP() << "the optimised build keeps no checks";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CORVANTA_PRECONDITION(1 + 1 == 3, "sums hold"),
                 R"(precondition broken: sums hold \(1 \+ 1 == 3\) at .*PreconditionTest\.cpp:[0-9]+)");
#endif
}

TEST(Precondition, AKeptRuleGoesOnAndTheGuiThreadIsTheApplicationsThread) {
    g_evaluations = 0;
    CORVANTA_PRECONDITION(Counted(true), "kept");
#ifdef NDEBUG
    EXPECT_EQ(g_evaluations, 0);
#else
    EXPECT_EQ(g_evaluations, 1);
#endif
    EXPECT_TRUE(IsGuiThread()); // no application object yet
    int argc = 1;
    char name[] = "precondition-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_TRUE(IsGuiThread());
    bool onWorker = true;
    std::thread([&] { onWorker = IsGuiThread(); }).join();
    EXPECT_FALSE(onWorker);
}
