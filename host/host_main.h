#pragma once

namespace tindrel::host {

// Exit codes besides the run loop's own.
inline constexpr int kExitAppMissing = 3;
inline constexpr int kExitAppRefused = 4;

int hostMain(int argc, char** argv);

} // namespace tindrel::host
