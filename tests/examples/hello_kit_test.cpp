// examples/hello tested with the test kit: its main runs inside the test, and a visitor uses
// its page as a browser would, on a clock the test moves.
#include <gtest/gtest.h>

#include "formlet/testing.h"

int HelloMain(int argc, char** argv);  // examples/hello/main.cpp, its main renamed

TEST(Hello, GreetsTheNameTypedAndEndsWhenIdle) {
    formlet::testing::Visitor visitor(HelloMain, {"hello", "8000"});
    visitor.Open();
    EXPECT_EQ(visitor.Text("Label1"), "Who are you?");
    visitor.Type("Text1", "Ann & Bob");
    visitor.Click("Command1");
    EXPECT_EQ(visitor.Text("Label1"), "Hello, Ann & Bob!");
    visitor.Advance(61'000);  // a minute without a request: hello ends itself
    EXPECT_EQ(visitor.ExitStatus(), 0);
}
