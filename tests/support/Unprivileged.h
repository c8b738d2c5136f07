#pragma once

#include <functional>

// Runs fn in a forked child that cannot write where its owner could: as root the child drops
// to the user "nobody" first, since permission bits do not stop root. Gives fn's result;
// false when the child could not run.
bool RunUnprivileged(const std::function<bool()>& fn);
