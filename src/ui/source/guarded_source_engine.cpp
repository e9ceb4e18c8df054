/*
 * Wraps a SourceEngine so that a caller-given step runs just before each call that changes the
 * recording list or the card. Every call is forwarded unchanged to the wrapped engine. The step
 * runs first, and only then is the wrapped operation started.
 */
#include "ui/source/guarded_source_engine.h"

#include <utility>

namespace trackette {

namespace {

// The step guards these calls: SetSourceType, LoadFile, LoadFileList, OpenCard, LoadCardList,
// CloseList, CloseCard and ReloadCardEntries. Playback calls, SetSource, SetVolumePath and queries
// such as Entries and Drives pass straight through.
class GuardedSourceEngine : public SourceEngine {
 public:
  // The engine must be non-null. The step must hold a callable, or the first guarded call throws
  // std::bad_function_call.
  GuardedSourceEngine(std::unique_ptr<SourceEngine> engine, std::function<void()> before)
      : m_engine(std::move(engine)), m_before(std::move(before)) {}

  bool IsOpen() override { return m_engine->IsOpen(); }
  bool IsPlaying() override { return m_engine->IsPlaying(); }
  void Play() override { m_engine->Play(); }
  void Pause() override { m_engine->Pause(); }
  void Stop() override { m_engine->Stop(); }
  void OpenIndex(int index) override { m_engine->OpenIndex(index); }
  void SetSpeed(int step) override { m_engine->SetSpeed(step); }
  void SetRange(int start, int end) override { m_engine->SetRange(start, end); }
  void SetFlip(int flag) override { m_engine->SetFlip(flag); }
  void CloseJob() override { m_engine->CloseJob(); }

  // Only the source text is set here, and the list is not touched, so no step runs.
  void SetSource(const std::string& text) override { m_engine->SetSource(text); }
  void SetSourceType(int type) override {
    m_before();
    m_engine->SetSourceType(type);
  }
  int LoadFile(const std::string& path) override {
    m_before();
    return m_engine->LoadFile(path);
  }
  int LoadFileList(const std::vector<std::string>& paths) override {
    m_before();
    return m_engine->LoadFileList(paths);
  }
  int OpenCard(char letter, const std::string& password) override {
    m_before();
    return m_engine->OpenCard(letter, password);
  }
  int LoadCardList() override {
    m_before();
    return m_engine->LoadCardList();
  }
  // Entries only reads the list, so it is not guarded.
  std::vector<KVFileInfo> Entries(int* status) override { return m_engine->Entries(status); }
  void CloseList() override {
    m_before();
    m_engine->CloseList();
  }
  void CloseCard() override {
    m_before();
    m_engine->CloseCard();
  }
  void SetVolumePath(const std::string& path) override { m_engine->SetVolumePath(path); }
  int ReloadCardEntries() override {
    m_before();
    return m_engine->ReloadCardEntries();
  }

  std::vector<DriveEntry> Drives() override { return m_engine->Drives(); }
  int DeviceNumber(const DriveEntry& drive) override { return m_engine->DeviceNumber(drive); }
  int CheckCardPassword(char letter, const std::string& password) override {
    return m_engine->CheckCardPassword(letter, password);
  }
  bool IsRecorderCard(char letter, const std::string& password) override {
    return m_engine->IsRecorderCard(letter, password);
  }
  int SetTimeZone(char letter, int hours) override { return m_engine->SetTimeZone(letter, hours); }

 private:
  std::unique_ptr<SourceEngine> m_engine;
  // Runs on the calling thread, before the wrapped call and not after it.
  std::function<void()> m_before;
};

}  // namespace

// Ownership of the engine moves into the wrapper, and the caller keeps only the returned pointer.
std::unique_ptr<SourceEngine> GuardListChanges(std::unique_ptr<SourceEngine> engine,
                                               std::function<void()> before_change) {
  return std::make_unique<GuardedSourceEngine>(std::move(engine), std::move(before_change));
}

}  // namespace trackette
