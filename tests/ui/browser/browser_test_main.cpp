// The map's tests in the real browser engine: one QApplication with Qt WebEngine, on the offscreen
// platform unless told otherwise, without the sandbox and without the GPU.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

// Chromium inside Qt WebEngine frees some objects with a size that differs from the one it
// allocated them with, and keeps caches to the end of the process: under AddressSanitizer those
// two reports are switched off for this binary (its own code is checked all the same).
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr)
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  if (std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") == nullptr)
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
