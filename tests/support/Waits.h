// How long the tests wait for what the machine's load alone can delay. Each
// such wait ends as soon as what it waits for has happened, so a long limit
// costs nothing when all is well; it only has to be long enough that load
// never runs it out. A program with a time limit of its own is waited for
// by that limit instead, and a program that hangs is still stopped by the
// test function's own limit.
#pragma once

// Events of the test program itself: a window shown or activated, the focus
// arriving, a list dropping down, the work of a click or a key.
inline constexpr int kEventWaitMs = 60000;

// A program that a test starts and that has no limit of its own (a tool, a
// script) to end or to print what the test waits for.
inline constexpr int kProgramWaitMs = 300000;

// One look of a wait that polls (for a line, a state, a file): how long it
// sleeps between looks, never how long it waits in all.
inline constexpr int kPollMs = 50;
