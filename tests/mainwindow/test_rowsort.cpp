#include "mainwindow/RowSort.h"
#include <gtest/gtest.h>

TEST(RowSort, ColumnBeyondTheShownColumnsKeepsTheOrder)
{
    OccurrenceTable t;
    t.dataColumns = {5};
    t.rows = {{"b"}, {"a"}};
    sortOccurrenceRows(t, 3);
    EXPECT_EQ(t.rows[0][0], "b");
    sortOccurrenceRows(t, 0);
    EXPECT_EQ(t.rows[0][0], "a");
}
