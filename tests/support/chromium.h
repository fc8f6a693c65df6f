// Headless Chromium for the tests that look at pages. It is found as
// $FR_CHROMIUM, else as chromium or chromium-browser on PATH; a test without
// one skips itself.
#pragma once

#include <string>
#include <vector>

// The browser's path, empty when there is none.
std::string findChromium();

// Runs it headless on a fresh profile in `profileDir`, fetching nothing on
// its own, with these arguments after the common ones; its standard output
// goes to `outputPath`, its standard error to `logPath` (the two may be the
// same file). The exit status.
int runChromium(const std::string& chromium, const std::string& profileDir, const std::vector<std::string>& args,
                const std::string& outputPath, const std::string& logPath);
