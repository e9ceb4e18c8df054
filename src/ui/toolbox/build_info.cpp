/*
 * Returns the version and build date the build defines, else "0.0" and the compiler's __DATE__.
 */
#include "ui/toolbox/build_info.h"

#ifndef TRACKETTE_VERSION
#define TRACKETTE_VERSION "0.0"
#endif
#ifndef TRACKETTE_BUILD_DATE
#define TRACKETTE_BUILD_DATE __DATE__
#endif

namespace trackette {

const char* BuildVersion() {
  return TRACKETTE_VERSION;
}

const char* BuildDate() {
  return TRACKETTE_BUILD_DATE;
}

}  // namespace trackette
