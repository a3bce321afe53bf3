#pragma once
// The GoogleTest side of the test servers (LiveServerEnv.h): a test that needs
// them skips, loudly, only when the variables are absent (ctest run by hand
// without the script); scripts/test.sh always provides them.

#include "tests/common/LiveServerEnv.h"

#include <gtest/gtest.h>

#define DL_REQUIRE_MYSQL()                                                                          \
    do {                                                                                            \
        if (!live::haveMySql())                                                                     \
            GTEST_SKIP() << "*** NO TEST MARIADB: DL_TEST_MYSQL_* not set; run scripts/test.sh "    \
                            "(or scripts/test-servers.sh ctest ...) to run this test ***";          \
    } while (0)

#define DL_REQUIRE_SSH()                                                                            \
    do {                                                                                            \
        DL_REQUIRE_MYSQL();                                                                         \
        if (!live::haveSsh())                                                                       \
            GTEST_SKIP() << "*** NO TEST SSH SERVER: DL_TEST_SSH_* not set; run scripts/test.sh "   \
                            "as root to run this test ***";                                         \
    } while (0)
