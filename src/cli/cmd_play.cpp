// trackette-cli play: plays recordings through the whole engine without a display. It prints one
// line per second of media for a person to read (or, on request, each engine message as a line or
// a JSON object), then a summary per recording.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "card/dir_file_entry.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "common/date_time.h"
#include "engine/kv.h"
#include "engine/speed.h"
#include "platform/drive_table.h"
#include "platform/sound_device.h"
#include "platform/video_target.h"

namespace trackette::cli {
namespace {

// What play prints while it plays.
enum class PlayOutput {
  kPerson,    // one line per second of media
  kMessages,  // each engine message as a numbered line
  kJson,      // each engine message as a JSON object
};

struct PlayOptions {
  std::vector<std::string> sources;
  int speed = kNormalSpeed;
  int display = 0;
  double seconds = 0;  // 0: until the end of the list
  PlayOutput output = PlayOutput::kPerson;
  std::string dump_dir;
  // A negative value means no snapshot; Play sets it back to -1 as soon as it requests one, so at
  // most one snapshot is taken per run.
  double snapshot_at = -1;  // media seconds into the list
  std::string snapshot_file;
  bool sound = false;
  std::string card;  // drive or card image
  std::string password;
  bool json = false;
  bool messages = false;
};

// Frames shown per recording, as the GPS message of each shown frame tells.
struct RecordingCounts {
  std::set<int32_t> shown;  // distinct frames
  // Stays -1 until a frame is counted; the summary's frames-reached figure is last_index + 1, so
  // this default gives 0.
  int32_t last_index = -1;  // the highest frame shown
};

// Binds each option to a field of o; the --snapshot-at lambda keeps the pointer, so o must outlive
// parsing, not just this call.
void AddPlayOptions(CLI::App* command, PlayOptions* o) {
  command->add_option("SOURCE", o->sources, "recordings or folders of recordings");
  AddCardOption(command, &o->card);
  AddPasswordOption(command, &o->password);
  command->add_option("--speed", o->speed, "play speed: 0..8, 4 is normal")
      ->check([](const std::string& value) -> std::string {
        // CLI11 accepts the value when the check returns an empty string and reports any other
        // string as the error; atoi turns text that is not a number into 0, which is then judged
        // as speed 0.
        return IsValidSpeed(std::atoi(value.c_str())) ? "" : "--speed takes 0..8";
      });
  command->add_option("--display", o->display, "display mode")->type_name("0|1|2");
  command->add_option("--seconds", o->seconds, "stop after this many seconds of media")
      ->type_name("N");
  command
      ->add_option_function<std::string>(
          "--snapshot-at",
          [o](const std::string& value) {
            // Splits at the first colon: "12.5:snap.png" gives snapshot_at 12.5 and snapshot_file
            // "snap.png"; a value with no colon, or nothing after it, is refused.
            const size_t colon = value.find(':');
            if (colon == std::string::npos || colon + 1 == value.size())
              throw CLI::ValidationError("--snapshot-at takes SECONDS:FILE");
            o->snapshot_at = std::atof(value.substr(0, colon).c_str());
            o->snapshot_file = value.substr(colon + 1);
          },
          "save a snapshot at this time of the list")
      ->type_name("T:FILE");
  command->add_option("--dump-frames", o->dump_dir, "write every shown frame to this folder")
      ->type_name("DIR");
  command->add_flag("--sound", o->sound, "play the sound");
  command->add_flag("--messages", o->messages, "print each engine message as a line");
  AddJsonOption(command, &o->json);
}

// Prints one engine message (nothing for a person); remembers the G-sensor block size for the
// samples that follow and frees the GPS entry the message carries.
void PrintMessage(const Message& m, PlayOutput output, uint32_t* gsensor_bytes) {
  // lparam goes into the JSON as a plain number; every case whose lparam is a pointer replaces it
  // with 0, so no address reaches the output.
  nlohmann::json j{{"msg", m.msg}, {"lparam", m.lparam}};
  std::string text = std::to_string(m.msg);
  switch (m.msg) {
    case kMsgPlaylistEnd:
      text += " end";
      break;
    case kMsgCurrentEntry:
      text += " current=" + std::to_string(m.lparam);
      break;
    case kMsgGps: {
      // The unique_ptr takes the GPS entry and deletes it when this case ends, so each GPS message
      // must reach PrintMessage once, and any other reader must be done with the entry first.
      std::unique_ptr<_GpsValEntry> gps(reinterpret_cast<_GpsValEntry*>(m.lparam));
      j["lparam"] = 0;
      j["frame"] = gps->time_key;
      j["valid"] = gps->valid;
      if (gps->valid != 0) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, " gps %.4f %.4f %.1f km/h", gps->latitude,
                      gps->longitude, gps->speed);
        text += buffer;
        j["latitude"] = gps->latitude;
        j["longitude"] = gps->longitude;
        j["speed_kmh"] = gps->speed;
        j["course"] = gps->course;
      } else {
        text += " gps none";
      }
      break;
    }
    case kMsgGSensorInfo: {
      const auto* info = reinterpret_cast<const GSensorHeader*>(m.lparam);
      *gsensor_bytes = info->data_size;
      text += " gsensor size=" + std::to_string(info->data_size) +
              " levels=" + std::to_string(info->x_level) + "," + std::to_string(info->y_level) +
              "," + std::to_string(info->z_level);
      j["lparam"] = 0;
      j["size"] = info->data_size;
      j["levels"] = {info->x_level, info->y_level, info->z_level};
      break;
    }
    case kMsgGSensorSamples: {
      const auto* samples = reinterpret_cast<const GSensorSample*>(m.lparam);
      // The count comes from the last header's byte size: with a header of 96 bytes and 12-byte
      // samples, 8 samples would be listed.
      const size_t count = *gsensor_bytes / sizeof(GSensorSample);
      text += " gsensor samples=" + std::to_string(count);
      nlohmann::json list = nlohmann::json::array();
      for (size_t i = 0; i < count; ++i)
        list.push_back({samples[i].time_key, samples[i].x, samples[i].y, samples[i].z});
      j["lparam"] = 0;
      j["samples"] = std::move(list);
      break;
    }
    case kMsgPosition:
      text += " position=" + std::to_string(m.lparam);
      break;
    case kMsgFrameCount:
      text += " frames=" + std::to_string(m.lparam);
      break;
    case kMsgPositionReset:
      text += " reset";
      break;
    case kMsgUserData: {
      // The block holds a 4-byte length at offset 8 and the data from offset 12; memcpy reads the
      // length without needing an aligned address, in host byte order.
      const auto* block = reinterpret_cast<const uint8_t*>(m.lparam);
      uint32_t length = 0;
      std::memcpy(&length, block + 8, 4);
      std::string data(reinterpret_cast<const char*>(block) + 12, length);
      std::string printable;
      // Bytes outside 0x20..0x7E become '.', so data "A\nB" prints as "A.B".
      for (unsigned char c : data)
        printable += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
      text += " userdata length=" + std::to_string(length) + " \"" + printable + "\"";
      j["lparam"] = 0;
      j["length"] = length;
      j["text"] = printable;
      break;
    }
    case kMsgCardRemoved:
      text += " card removed";
      break;
    default:
      break;
  }
  // For a person nothing is printed here; those lines come from PersonLines and from Play's own
  // handler.
  if (output == PlayOutput::kJson) {
    PrintJson(j);
  } else if (output == PlayOutput::kMessages) {
    std::printf("%s\n", text.c_str());
  }
}

// "M:SS" of a number of seconds.
std::string MinutesSeconds(int64_t seconds) {
  char text[32];
  // Minutes are not wrapped into hours: 125 gives "2:05" and 3725 gives "62:05".
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// "1x", "2x", "0.5x", ... of a speed index.
std::string SpeedText(int32_t speed) {
  char text[16];
  // Shows the inverse of the speed factor, and %g drops trailing zeros, so a factor of 2 prints
  // "0.5x" and a factor of 1 prints "1x".
  std::snprintf(text, sizeof text, "%gx", 1.0 / SpeedFactor(speed));
  return text;
}

// A recording's name as people read it: "PICT0003.AVI" on a card, the file name on a PC.
std::string RecordingName(const KVFileInfo& e, bool card) {
  // On a card the path goes through DottedName; otherwise only the last path component is kept.
  return card ? DottedName(e.path) : std::filesystem::path(e.path).filename().string();
}

// The line a person reads for each second of media: which recording of how many, its name, the
// recorder's date and time of the frame, the place in the recording, the car's speed and the
// playing speed.
class PersonLines {
 public:
  // Holds a reference to the entry list, so that vector must outlive this object and must not be
  // replaced while it is in use; Play passes the player's own list.
  PersonLines(const std::vector<KVFileInfo>& entries, bool card, int32_t speed)
      : m_entries(entries), m_card(card), m_speed(SpeedText(speed)) {}

  // Total length is the sum of frames / fps, rounded to the nearest second: 1800 frames at 30 fps
  // plus 450 at 15 fps gives 90 s, printed "1:30".
  void Start() const {
    double seconds = 0;
    for (const KVFileInfo& e : m_entries)
      seconds += static_cast<double>(e.total_frames) / FpsOf(e);
    std::printf("playing %zu recording%s, %s of video, at %s\n", m_entries.size(),
                m_entries.size() == 1 ? "" : "s",
                MinutesSeconds(static_cast<int64_t>(seconds + 0.5)).c_str(), m_speed.c_str());
  }

  // A frame was shown: prints its line when it begins a new second of the recording.
  void Shown(int32_t entry, const _GpsValEntry& gps) {
    // An entry index outside the list prints nothing.
    if (entry < 0 || static_cast<size_t>(entry) >= m_entries.size()) return;
    const KVFileInfo& e = m_entries[static_cast<size_t>(entry)];
    // At 30 fps, frames 0..29 all fall in second 0, so only the first frame shown in each second
    // prints; a new recording or a different second prints again.
    const int64_t second = gps.time_key / FpsOf(e);
    if (entry == m_entry && second == m_second) return;
    m_entry = entry;
    m_second = second;
    // A start time below 0 means the recording has none, so "(no time)" is printed; otherwise the
    // frame's time is the start plus the second reached.
    const std::time_t start = StampToTime(e.start);
    const std::string stamp =
        start < 0 ? std::string("(no time)") : FormatStamp(TimeToStamp(start + second).data());
    // Length is rounded up to whole seconds: 301 frames at 30 fps gives 11 s.
    const int64_t length = (e.total_frames + FpsOf(e) - 1) / FpsOf(e);
    char speed[32] = "no GPS fix";
    if (gps.valid != 0) std::snprintf(speed, sizeof speed, "%.0f km/h", gps.speed);
    std::printf("[%d/%zu] %s%s  %s  %s of %s  %s  playing %s\n", entry + 1, m_entries.size(),
                RecordingName(e, m_card).c_str(), e.StateSuffix(), stamp.c_str(),
                MinutesSeconds(second).c_str(), MinutesSeconds(length).c_str(), speed,
                m_speed.c_str());
    // Flushed so each line appears at once, even when stdout is a pipe or a file.
    std::fflush(stdout);
  }

 private:
  // A recording with fps 0 is timed at 30 fps; Play uses the same default.
  static uint32_t FpsOf(const KVFileInfo& e) { return e.fps != 0 ? e.fps : 30; }

  const std::vector<KVFileInfo>& m_entries;
  bool m_card;
  std::string m_speed;
  int32_t m_entry = -1;
  int64_t m_second = -1;
};

// The drive table entry of a drive text or card image; the image joins the table.
const DriveEntry* FindCardDrive(const std::string& text) {
  // The table is scanned again on each call; card images named in the environment are always
  // added, and the text itself is added when it names a file.
  DriveScanOptions options;
  options.named = CardImagesFromEnvironment();
  std::error_code ec;
  // With ec, a missing path gives false instead of throwing. A regular file is looked up as a card
  // image by its path; anything else goes to Find.
  const bool image = std::filesystem::is_regular_file(text, ec);
  if (image) options.named.emplace_back(text);
  // The static pointer keeps the table alive after return, so the returned entry stays valid; a
  // later call replaces it and drops the earlier table.
  static std::shared_ptr<const DriveTable> table;
  table = std::make_shared<const DriveTable>(DriveTable::Scan(options));
  SetCurrentDriveTable(table);
  const DriveEntry* entry = image ? table->ByPath(text) : table->Find(text);
  if (entry == nullptr) std::fprintf(stderr, "play: %s is not in the drive table\n", text.c_str());
  return entry;
}

// User plus system CPU time of the whole process, all threads included, in seconds with
// microsecond parts.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

namespace {

// Returns 2 when nothing is named, 1 when the card, list or first recording fails, 0 otherwise.
// Teardown at the end runs in every case after setup.
int Play(PlayOptions& o) {
  if (o.sources.empty() && o.card.empty()) {
    std::fprintf(stderr, "play: name recordings or a card (see 'trackette-cli play --help')\n");
    return 2;
  }
  // --json takes precedence over --messages; with neither, the output is for a person.
  o.output = o.json ? PlayOutput::kJson : o.messages ? PlayOutput::kMessages : PlayOutput::kPerson;
  if (!o.dump_dir.empty()) {
    std::error_code ec;
    // Errors are kept in ec and not reported here; a folder that cannot be made shows up only when
    // frames are written into it.
    std::filesystem::create_directories(o.dump_dir, ec);
  }

  QueueMessageSink sink;
  HeadlessVideoTarget window1;
  HeadlessVideoTarget window2;
  // The facade sends its messages to the sink and draws into the two headless windows; frames for
  // --dump-frames come from window1.
  KVCtrl* facade = kv::CreatePlayer();
  kv::SetNotifyWindow(facade, &sink, 0);
  kv::SetVideoWindows(facade, &window1, &window2);
  kv::SetSoundDevice(facade, o.sound ? OpenSoundDevice() : std::make_unique<NullSoundDevice>());
  MediaPlayCtrl* player = kv::GetMediaPlayer(facade);
  kv::SetDisplayMode(o.display);

  int status = 0;
  int32_t listed = 0;
  if (!o.card.empty()) {
    const DriveEntry* drive = FindCardDrive(o.card);
    int32_t rc = -1;
    if (drive != nullptr) {
      // The source is set before OpenCard, and the drive letter is passed as a one-character
      // string.
      kv::SetSource(facade, "car2://" + std::to_string(drive->number));
      rc = kv::OpenCard(std::string(1, drive->letter), o.password);
    }
    // rc stays -1 when the drive is not in the table, so that case reports -1.
    if (rc != 0) {
      std::fprintf(stderr, "play: the card %s cannot be opened (%d)\n", o.card.c_str(), rc);
      status = 1;
    } else {
      kv::SetSourceType(player, kSourceCard);
      listed = kv::LoadFileList(player, std::string());
    }
  } else {
    kv::SetSourceType(player, kSourcePcFiles);
    std::error_code ec;
    // A single folder argument loads that folder; anything else is loaded as a list of paths.
    listed = o.sources.size() == 1 && std::filesystem::is_directory(o.sources[0], ec)
                 ? kv::LoadFileList(player, o.sources[0])
                 : kv::LoadFileList(player, o.sources);
  }
  // A count of 0 or below counts as no recordings; this is skipped when the card has already
  // failed.
  if (status == 0 && listed <= 0) {
    std::fprintf(stderr, "play: no recordings found\n");
    status = 1;
  }
  const std::vector<KVFileInfo>& entries = player->Entries();
  // Media seconds of the recordings before index, fps 0 taken as 30: 900 frames at 30 fps then 600
  // at 15 fps give seconds_before(2) = 30 + 40 = 70.
  auto seconds_before = [&](int32_t index) {
    double t = 0;
    for (int32_t i = 0; i < index && static_cast<size_t>(i) < entries.size(); ++i)
      t += static_cast<double>(entries[static_cast<size_t>(i)].total_frames) /
           (entries[static_cast<size_t>(i)].fps != 0 ? entries[static_cast<size_t>(i)].fps : 30);
    return t;
  };

  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  uint32_t gsensor_bytes = 0;
  bool ended = false;
  bool playing = false;
  // Frames count toward recording 0 until the engine sends a current-entry message.
  int32_t current = 0;
  std::map<int32_t, RecordingCounts> counts;
  const bool json = o.output == PlayOutput::kJson;
  PersonLines person(entries, !o.card.empty(), o.speed);
  // Counts the frame of a GPS message; dumps the picture and takes the snapshot when due.
  auto on_message = [&](const Message& m) {
    if (m.msg == kMsgCurrentEntry) current = static_cast<int32_t>(m.lparam);
    if (m.msg == kMsgPlaylistEnd) playing = false;
    // Only GPS messages that arrive while playing is true are counted, so messages from opening
    // the first recording or from after the stop are printed but not counted.
    if (m.msg == kMsgGps && playing) {
      // The frame is read here, before PrintMessage at the end frees the GPS entry; PrintMessage
      // must stay last.
      const auto frame =
          static_cast<int32_t>(reinterpret_cast<const _GpsValEntry*>(m.lparam)->time_key);
      if (o.output == PlayOutput::kPerson)
        person.Shown(current, *reinterpret_cast<const _GpsValEntry*>(m.lparam));
      RecordingCounts& c = counts[current];
      c.shown.insert(frame);
      c.last_index = std::max(c.last_index, frame);
      if (!o.dump_dir.empty()) {
        char name[64];
        // Recording 2, frame 45 gives "002-000045.png".
        std::snprintf(name, sizeof name, "%03d-%06d.png", current, frame);
        window1.WritePng(std::filesystem::path(o.dump_dir) / name);
      }
      if (o.snapshot_at >= 0 && static_cast<size_t>(current) < entries.size()) {
        const KVFileInfo& e = entries[static_cast<size_t>(current)];
        const double t =
            seconds_before(current) + static_cast<double>(frame) / (e.fps != 0 ? e.fps : 30);
        // The snapshot is asked for at the first counted frame at or past the time: with
        // seconds_before(2) = 70 at 30 fps, frame 150 gives 75 s and meets --snapshot-at 75.
        if (t >= o.snapshot_at) {
          kv::RequestSnapshot(0, 0, 0, o.snapshot_file);
          o.snapshot_at = -1;
        }
      }
    }
    if (o.output == PlayOutput::kPerson && m.msg == kMsgPlaylistEnd)
      std::printf("end of the list\n");
    if (o.output == PlayOutput::kPerson && m.msg == kMsgCardRemoved)
      std::printf("the card was removed\n");
    PrintMessage(m, o.output, &gsensor_bytes);
  };
  // Only the first recording is opened here; the engine moves on through the list while it plays.
  if (status == 0 && kv::OpenIndex(player, 0) != 0) {
    std::fprintf(stderr, "play: the first recording cannot be opened\n");
    status = 1;
  }
  if (status == 0) {
    if (o.output == PlayOutput::kPerson) person.Start();
    // Messages from opening are handled before the speed is set and playing begins.
    while (auto m = sink.TryTake())
      on_message(*m);
    kv::SetSpeed(player, o.speed);
    playing = true;
    kv::Play(player);
    // The --seconds limit is measured with the wall clock from wall_start, not by the media time
    // reached.
    while (!ended) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
      if (o.seconds > 0 && elapsed >= o.seconds) break;
      // The 50 ms wait lets the time limit be checked even when no message arrives.
      auto m = sink.TakeFor(std::chrono::milliseconds(50));
      if (!m) continue;
      on_message(*m);
      if (m->msg == kMsgPlaylistEnd) ended = true;
    }
    playing = false;
    kv::Stop(player);
    // The engine shows the first frame again after the end; let it finish before the last
    // messages are taken (their GPS entries are ours to free).
    for (int i = 0; i < 500 && player->AnyThreadAlive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (auto m = sink.TryTake())
      on_message(*m);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double cpu = CpuSeconds() - cpu_start;

  if (status == 0) {
    double media = 0;
    uint64_t shown_total = 0;
    nlohmann::json per = nlohmann::json::array();
    // The map is ordered, so its last key is the highest recording index counted.
    const int32_t last_played = counts.empty() ? -1 : counts.rbegin()->first;
    for (const auto& [index, c] : counts) {
      if (index < 0 || static_cast<size_t>(index) >= entries.size()) continue;
      const KVFileInfo& e = entries[static_cast<size_t>(index)];
      const uint32_t fps = e.fps != 0 ? e.fps : 30;
      // A recording played to its end counts all its frames; the one playing when time ran out
      // counts those up to the last one shown.
      const int64_t reached = ended || index < last_played ? static_cast<int64_t>(e.total_frames)
                                                           : static_cast<int64_t>(c.last_index) + 1;
      const uint64_t shown = c.shown.size();
      // Clamped to 0 so it is never negative. For example, stopped early with last_index 299 and
      // 290 distinct frames shown, reached is 300 and skipped is 10.
      const int64_t skipped = std::max<int64_t>(0, reached - static_cast<int64_t>(shown));
      media += static_cast<double>(reached) / fps;
      shown_total += shown;
      if (json) {
        per.push_back({{"index", index},
                       {"path", e.path},
                       {"shown", shown},
                       {"skipped", skipped},
                       {"frames", e.total_frames}});
      } else {
        std::printf("summary recording %d %s: shown %llu, skipped %lld of %lld frames reached\n",
                    index, RecordingName(e, !o.card.empty()).c_str(),
                    static_cast<unsigned long long>(shown), static_cast<long long>(skipped),
                    static_cast<long long>(reached));
      }
    }
    // The engine's last clock correction, divided by 1e6 and printed as milliseconds.
    const double drift_ms = static_cast<double>(player->LastClockCorrection()) / 1e6;
    if (json) {
      nlohmann::json summary{{"summary",
                              {{"recordings", per.size()},
                               {"per_recording", per},
                               {"frames_shown", shown_total},
                               {"last_clock_correction_ms", drift_ms},
                               {"wall_seconds", wall},
                               {"media_seconds", media},
                               {"cpu_seconds", cpu}}}};
      PrintJson(summary);
    } else {
      std::printf(
          "summary recordings played %zu, frames shown %llu, last clock correction %.1f ms\n",
          counts.size(), static_cast<unsigned long long>(shown_total), drift_ms);
      std::printf("summary wall %.2f s, media %.2f s, cpu %.2f s\n", wall, media, cpu);
    }
  }
  // The card is closed, then the media player released, then the facade destroyed, on both success
  // and failure.
  kv::CloseCard();
  kv::ReleaseMediaPlayer(player);
  kv::DestroyPlayer(facade);
  return status;
}

}  // namespace

void RegisterPlayCommand(CLI::App& program, CommandAction* action) {
  // The options sit behind a shared_ptr handed to SetAction with Play; the parser lambdas hold a
  // raw pointer into this same object.
  auto options = std::make_shared<PlayOptions>();
  CLI::App* command = AddCommand(
      program, "play",
      "Play headlessly: a line per second of media (or the engine messages), then a summary",
      "play --card E --seconds 10");
  AddPlayOptions(command, options.get());
  SetAction(command, action, options, &Play);
}

}  // namespace trackette::cli

// fontconfig loses a few bytes once per process while it parses its configuration files; that
// is the library's own, not ours.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this text as suppression rules, one per line.
  return "leak:libfontconfig.so\n";
}
