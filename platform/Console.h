// The standard streams of the command-line tool carry bytes as they are: a report's line ends
// are its own, never turned into CR LF by the system (Windows opens them in text mode).
#pragma once

namespace platform {

void BinaryStandardStreams();

} // namespace platform
