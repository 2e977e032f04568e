/*
 * Runs the tests, or only ChildMain when argv[1] is --bus-child, before gtest parses arguments.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bus_fixture.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bus-child") == 0) return ChildMain(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
