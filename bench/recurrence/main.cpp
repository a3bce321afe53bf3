/*
 * Prints the recurrence benchmark to standard output and exits with its status.
 */
#include "RecurrenceBench.h"

#include <cstdio>

int main()
{
    QTextStream out(stdout);
    return runRecurrenceBenchmark(out);
}
