// What the run does when the console reads a key or finds its input ended:
// the console only asks, the run answers.
#pragma once

namespace wm {

// Sets them for this run (again after each ResetConsole): before each key
// the listings trusted within a step are looked at afresh, as the operator
// may have changed files while the program waited; at the end of the input
// "No more input: conversion stopped." at the start of a row, a stop
// notice, and the program ends with exit code 1.
void InstallConsoleHooks();

// The line and the stop notice's text of an input that ended.
inline constexpr char kNoMoreInput[] = "No more input: conversion stopped.";

}  // namespace wm
