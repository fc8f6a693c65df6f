#pragma once

// Sleeps n milliseconds with nanosleep, sleeping on for the remainder when a
// signal interrupts it; n <= 0 returns at once.
void sleepMs(int n);
