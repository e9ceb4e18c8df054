// The version and the day of the build, as the build system gives them.
#pragma once

namespace trackette {

const char* BuildVersion();  // "0.1"
const char* BuildDate();     // "2026/12/14"

}  // namespace trackette
