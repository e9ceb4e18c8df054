// trackette-cli card repair|delete|unlock and trackette-cli kml: jobs of the job context run
// through the flat interface, with a progress bar (or JSON lines) from their messages.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/list_session.h"
#include "common/date_time.h"
#include "engine/kv.h"
#include "jobs/job_records.h"
#include "jobs/source_box_ctx.h"

namespace trackette::cli {
namespace {

// A card subcommand that runs a job on chosen groups of the card's list.
struct CardJobCommand {
  const char* name;  // "repair"
  int32_t kind;      // job kind
  bool confirm;      // asks before it changes the card, unless --yes
  const char* help;  // its usage line
  const char* description;
  const char* example;
};

// The card jobs; a new one is one more row here.
constexpr CardJobCommand kCardJobs[] = {
    {"backup", AVI_EVENT_RECORD_BY_GROUP, false,
     "card backup DRIVE|IMAGE [--groups 1,3|--all] --out DIR [--overwrite] [--password P] "
     "[--json]",
     "Copy groups of recordings from the card to AVI files in a folder",
     "card backup E --groups 1,3 --out ~/Videos/drive"},
    {"repair", AVI_EVENT_REPAIR_BY_GROUP, false,
     "card repair DRIVE|IMAGE [--groups 1,3|--all] [--password P] [--json]",
     "Repair the recordings of groups cut short by a power loss", "card repair E --all"},
    {"delete", AVI_EVENT_DELETE_BY_GROUP, true,
     "card delete DRIVE|IMAGE [--groups 1,3|--all] [--yes] [--password P] [--json]",
     "Delete groups of recordings from the card", "card delete E --groups 2"},
    {"unlock", AVI_EVENT_UNLOCK_BY_GROUP, false,
     "card unlock DRIVE|IMAGE [--groups 1,3|--all] [--password P] [--json]",
     "Unlock locked recordings so that the recorder may record over them",
     "card unlock E --groups 1"},
};

// The usage text printed when --out is missing or the choice between SOURCE and --card is wrong.
constexpr const char* kKmlUsage =
    "usage: trackette-cli kml SOURCE...|--card DRIVE|IMAGE [--password P] --out DIR\n"
    "                         [--groups 1,3|--all] [--gpslog] [--json]\n";

// OnInterrupt sets this flag and the loop in FollowJob polls it. It is volatile sig_atomic_t so
// that the handler's write is seen. FollowJob resets it to 0 each time it starts.
volatile std::sig_atomic_t g_interrupted = 0;

// The handler only sets the flag. Stopping the job and printing are done in the loop of FollowJob,
// not inside the signal handler.
extern "C" void OnInterrupt(int) {
  g_interrupted = 1;
}

// One set of fields serves the four card jobs and kml. Fields a command does not register keep
// their defaults, for example out for repair, or gpslog for every card job.
struct JobArgs {
  bool json = false;
  bool yes = false;
  bool all = false;
  bool gpslog = false;
  bool overwrite = false;
  std::string drive;  // card drive or image
  std::string password;
  std::string out;
  std::vector<int> groups;  // 1-based
  std::vector<std::string> sources;
};

// Reads comma-separated decimal numbers from 1 to 256 and appends them in order, duplicates
// included. Any empty part fails. The loop runs while at <= size so that a trailing comma is
// checked: "1," gives a final empty part and is rejected, and "1,3" gives {1, 3}.
bool ParseGroups(const std::string& text, std::vector<int>* groups) {
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = text.find(',', at);
    const std::string part =
        text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    const long n = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0' || n < 1 || n > 256) return false;
    groups->push_back(static_cast<int>(n));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !groups->empty();
}

// The chosen groups (1-based numbers, or all of them); false with a message for a number that
// names no group.
bool ChooseGroups(const std::vector<RecordingGroup>& groups, const JobArgs& a,
                  std::vector<RecordingGroup>* chosen) {
  // --all takes every group and ignores any --groups.
  if (a.all) {
    *chosen = groups;
    return true;
  }
  std::set<int> seen;
  // Numbers are taken in the order given, and a repeated number is added only once. n is at least
  // 1 because ParseGroups checked it, so n - 1 is a valid index. With 3 groups, "3,1,3" chooses
  // groups[2] and then groups[0].
  for (int n : a.groups) {
    if (n > static_cast<int>(groups.size())) {
      std::fprintf(stderr, "there is no group %d: the list has %zu groups\n", n, groups.size());
      return false;
    }
    if (seen.insert(n).second) chosen->push_back(groups[static_cast<size_t>(n - 1)]);
  }
  return true;
}

// The interface texts a job shows the person, in English.
const char* NoticeText(int id) {
  switch (id) {
    case 353:
      return "Make sure the disk capacity is adequate !!";
    default:
      return nullptr;
  }
}

// FollowJob fills this from the job's messages and Finish reads it. progress counts the progress
// messages received.
struct JobOutcome {
  bool finished = false;  // 8025 seen
  bool failed = false;    // 8032 seen
  bool cancelled = false;
  int progress = 0;
  std::vector<int> notices;
};

// A 30-character bar redrawn on the same line by '\r'. For done 5 of total 20 it fills 5*30/20 = 7
// cells. std::min caps it when done exceeds total, and a total of 0 gives an empty bar.
void DrawBar(int done, int total) {
  const int width = 30;
  const int filled = total > 0 ? std::min(width, done * width / total) : 0;
  std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total);
  std::fflush(stderr);
}

// Follows the job's messages until its thread has ended. Ctrl-C asks the job to stop at its next
// checkpoint.
JobOutcome FollowJob(ListSession& session, int total_units, bool json) {
  // Polls the session's message sink until the job context is no longer busy. Ctrl-C is turned
  // into one RequestStop. The outcome reflects every message taken, including those drained after
  // the thread ended.
  JobOutcome out;
  g_interrupted = 0;
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The handler is installed only while a job is followed. The previous action is saved and
  // restored after the loop ends.
  sigaction(SIGINT, &action, &previous);
  CSourceBoxCtx& ctx = session.Facade()->JobContext();
  // Each message first updates the outcome and then prints. With --json, each message becomes one
  // JSON line, flushed at once so a reader sees it live. Otherwise progress redraws the bar and
  // notices print their text.
  auto handle = [&](const Message& m) {
    if (m.msg == kMsgJobProgress) ++out.progress;
    if (m.msg == kMsgJobFinished) out.finished = true;
    if (m.msg == kMsgJobFailed) out.failed = true;
    if (m.msg == kMsgNotice) out.notices.push_back(static_cast<int>(m.lparam));
    if (json) {
      nlohmann::json j{{"msg", m.msg}, {"lparam", m.lparam}};
      PrintJson(j);
      std::fflush(stdout);
    } else if (m.msg == kMsgJobProgress) {
      // The larger of the estimate and the count is passed as the total, so the bar never shows
      // more done than total. Unlock gives an estimate of 0, so its bar shows n/n.
      DrawBar(out.progress, std::max(total_units, out.progress));
    } else if (m.msg == kMsgNotice) {
      const char* text = NoticeText(static_cast<int>(m.lparam));
      if (text != nullptr) {
        std::fprintf(stderr, "\n%s\n", text);
      } else {
        std::fprintf(stderr, "\nnotice: interface text %d\n", static_cast<int>(m.lparam));
      }
    }
  };
  for (;;) {
    // Only the first interrupt requests a stop; later Ctrl-C presses find cancelled already set
    // and do nothing more.
    if (g_interrupted != 0 && !out.cancelled) {
      out.cancelled = true;
      ctx.RequestStop();
      if (!json) std::fprintf(stderr, "\ncancelling...\n");
    }
    // Once the job has told its end, only its thread's exit is awaited: look again soon.
    const auto wait = std::chrono::milliseconds(out.finished || out.failed ? 5 : 100);
    // Busy() is consulted only after a wait that brought no message. Once the job is no longer
    // busy, everything still queued is drained without waiting, so messages posted just before the
    // thread ended still count.
    if (auto m = session.Sink().TakeFor(wait)) {
      handle(*m);
    } else if (!ctx.Busy()) {
      while (auto rest = session.Sink().TryTake())
        handle(*rest);
      break;
    }
  }
  sigaction(SIGINT, &previous, nullptr);
  // Ends the bar's line, but only when a bar was drawn.
  if (!json && out.progress > 0) std::fprintf(stderr, "\n");
  return out;
}

// What a job left undone, for the summary.
struct Undone {
  std::vector<int> groups;  // backup: chosen groups of which no file was written
  std::vector<SkippedRecording> skipped;
};

// The result is "failed" before "cancelled" before "finished". The exit status is 1, 130 or 0 to
// match; 130 is the shell's usual status for a run ended by SIGINT.
int Finish(const char* job, const JobOutcome& o, const std::vector<std::string>& files,
           int recordings, bool json, const Undone& undone = {}) {
  const char* result = o.failed ? "failed" : o.cancelled ? "cancelled" : "finished";
  if (json) {
    nlohmann::json skipped = nlohmann::json::array();
    // Each skipped recording appears in JSON with its name, slot, formatted start and reason.
    for (const SkippedRecording& r : undone.skipped)
      skipped.push_back({{"name", r.identity.name},
                         {"slot", r.identity.slot},
                         {"start", FormatStamp(r.identity.start.data())},
                         {"reason", r.reason}});
    nlohmann::json j{{"job", job},
                     {"result", result},
                     {"recordings", recordings},
                     {"progress", o.progress},
                     {"notices", o.notices},
                     {"files", files},
                     {"groups_not_written", undone.groups},
                     {"skipped", skipped}};
    PrintJson(j);
  } else {
    std::printf("%s: %s, %d recordings", job, result, recordings);
    if (!files.empty()) std::printf(", %zu files written", files.size());
    std::printf("\n");
    for (const std::string& f : files)
      std::printf("  %s\n", f.c_str());
    if (!undone.groups.empty()) {
      std::printf("not written: group");
      for (size_t i = 0; i < undone.groups.size(); ++i)
        std::printf("%s %d", i == 0 ? "" : ",", undone.groups[i]);
      std::printf("\n");
    }
    if (!undone.skipped.empty())
      std::printf("%zu chosen recordings skipped (see above)\n", undone.skipped.size());
  }
  if (o.failed) return 1;
  if (o.cancelled) return 130;
  return 0;
}

// True when text ends with tail; false when text is shorter than tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Output base names of one job in one folder: each distinct from the others of the job and, unless
// the person allows replacing, from the files already there ("G...", then "G..._2", ...).
class OutputNames {
 public:
  // The folder and the replace choice are fixed for the object's life. m_taken collects every name
  // this object has handed out.
  OutputNames(std::filesystem::path folder, bool replace)
      : m_folder(std::move(folder)), m_replace(replace) {}

  // Tries name, then name_2, name_3, and so on, until the candidate is neither taken in this job
  // nor, without replacing, in use in the folder. For example, a second group with the same first
  // start gets "_2". Returns the full path without an extension.
  std::string Take(const std::string& name) {
    std::string candidate = name;
    for (int n = 2; m_taken.count(candidate) != 0 || (!m_replace && InUse(candidate)); ++n)
      candidate = name + "_" + std::to_string(n);
    m_taken.insert(candidate);
    return (m_folder / candidate).string();
  }

 private:
  // True when a file of the folder starts with "<base>-" and ends in ".avi" (an earlier backup).
  bool InUse(const std::string& base) const {
    std::error_code ec;
    // An unreadable or missing folder leaves ec set and the iterator at its end, so the name
    // counts as not in use.
    for (const auto& e : std::filesystem::directory_iterator(m_folder, ec)) {
      const std::string file = e.path().filename().string();
      // A leftover ".avi.part" file also holds the name, as does a finished ".avi".
      if (file.rfind(base + "-", 0) == 0 && (EndsWith(file, ".avi") || EndsWith(file, ".avi.part")))
        return true;
    }
    return false;
  }

  std::filesystem::path m_folder;
  bool m_replace;
  std::set<std::string> m_taken;
};

// Says which chosen recordings a job left alone and why.
void ReportSkipped(const char* job, const std::vector<SkippedRecording>& skipped) {
  for (const SkippedRecording& s : skipped) {
    // t[0] counts years from 2000. The other five bytes are printed as month, day, hour, minute
    // and second.
    const auto& t = s.identity.start;
    std::fprintf(stderr,
                 "%s: %s (slot %u, %04d-%02d-%02d %02d:%02d:%02d) skipped: %s; list the card "
                 "again\n",
                 job, s.identity.name.c_str(), unsigned{s.identity.slot}, 2000 + t[0], t[1], t[2],
                 t[3], t[4], t[5], s.reason.c_str());
  }
}

// Only "y", "Y" or "yes" accept. Any other answer, or end of input, counts as no.
bool Confirm(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Formats the six stamp bytes as year (2000 plus byte 0), month, day, hour, minute and second,
// joined by hyphens. The card jobs use it for the backup base names and kml uses it for its file
// names.
std::string StampName(const uint8_t* stamp) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d-%02d-%02d-%02d", 2000 + stamp[0], stamp[1],
                stamp[2], stamp[3], stamp[4], stamp[5]);
  return name;
}

int RunCardJob(const CardJobCommand& command, const JobArgs& a) {
  // Every card job needs the drive and either --groups or --all. Otherwise it exits with 2 and
  // prints the job's usage line.
  if (a.drive.empty() || (!a.all && a.groups.empty())) {
    std::fprintf(stderr, "usage: trackette-cli %s\nname the card and --groups or --all\n",
                 command.help);
    return 2;
  }
  ListSession session;
  if (!session.OpenCard(a.drive, a.password)) return 1;
  const std::vector<KVFileInfo>& list = session.Player().Entries();
  std::vector<RecordingGroup> chosen;
  // Group numbers refer to GroupRecordingList's order of the listed entries. A number past the
  // last group exits with 2.
  if (!ChooseGroups(GroupRecordingList(list), a, &chosen)) return 2;

  const bool backup = command.kind == AVI_EVENT_RECORD_BY_GROUP;
  // --out is required for backup and refused for every other card job.
  if (backup != !a.out.empty()) {
    std::fprintf(stderr, "usage: trackette-cli %s\n%s\n", command.help,
                 backup ? "name the output folder with --out" : "--out is only for backup");
    return 2;
  }
  std::error_code ec;
  // create_directories returns false for a folder that already exists, so only a set error code
  // counts as a failure.
  if (backup && !std::filesystem::create_directories(a.out, ec) && ec) {
    std::fprintf(stderr, "backup: cannot create %s: %s\n", a.out.c_str(), ec.message().c_str());
    return 1;
  }
  // Built for every job but used only by the backup branch. With --overwrite, names of earlier
  // backups in the folder may be reused.
  OutputNames names(a.out, a.overwrite);
  // Indexed by list position; each group is reported by the number of its first entry.
  const std::vector<int> numbers = GroupNumbers(list);
  std::vector<JobRecord> records;
  JobIdentities identities;        // the recordings of each record, as listed
  std::vector<std::string> bases;  // backup: output base path per record
  std::vector<int> group_numbers;  // backup: the group number of each record
  int recordings = 0;
  int seconds = 0;
  for (const RecordingGroup& g : chosen) {
    if (backup) {
      // Outputs are named like the grid's backups: "G" and the group's first start time.
      const KVFileInfo& head = list[static_cast<size_t>(g.first)];
      bases.push_back(names.Take("G" + StampName(head.start)));
      // The longest name the job may derive from a base, "-99.avi.part", is checked against the
      // job's path limit before anything starts.
      if (!JobPathFits(bases.back() + "-99.avi.part")) {
        std::fprintf(stderr, "backup: the output folder's path is too long for the job (%s)\n",
                     a.out.c_str());
        return 2;
      }
      group_numbers.push_back(numbers[static_cast<size_t>(g.first)]);
      records.push_back(MakeJobRecord(g, bases.back()));
      identities.push_back(ListedIdentities(list, g.first, g.count));
      recordings += g.count;
      for (int32_t i = 0; i < g.count; ++i) {
        const KVFileInfo& e = list[static_cast<size_t>(g.first + i)];
        // Each recording adds its frames divided by fps, rounded up, and an fps of 0 is taken as
        // 30. For example, 1801 frames at 30 fps add 61 seconds. The sum is the backup's progress
        // total.
        const int fps = e.fps > 0 ? e.fps : 30;
        seconds += static_cast<int>((e.total_frames + static_cast<uint32_t>(fps) - 1) /
                                    static_cast<uint32_t>(fps));
      }
    } else if (command.kind == AVI_EVENT_REPAIR_BY_GROUP) {
      // The repair takes recordings one by one; only those the list shows as damaged.
      for (int32_t i = 0; i < g.count; ++i) {
        const KVFileInfo& e = list[static_cast<size_t>(g.first + i)];
        if (e.damaged == 0) continue;
        // Each damaged recording becomes its own one-entry group at its list position. Undamaged
        // ones are left out, so a chosen group with no damage adds no record.
        RecordingGroup one{g.first + i, 1, e.slot, e.IsLocked(), true, e.group_key};
        records.push_back(MakeJobRecord(one, command.name));
        identities.push_back(ListedIdentities(list, g.first + i, 1));
        ++recordings;
      }
    } else {
      // Delete and unlock take each chosen group whole, as one record named after the job.
      records.push_back(MakeJobRecord(g, command.name));
      identities.push_back(ListedIdentities(list, g.first, g.count));
      recordings += g.count;
    }
  }
  // With nothing to do, for example a repair where no chosen recording is damaged, the job reports
  // finished with 0 recordings and exits 0 without starting.
  if (records.empty()) {
    return Finish(command.name, JobOutcome{true, false, false, 0, {}}, {}, 0, a.json);
  }
  // Only a job marked confirm (delete) asks, and --yes skips the question. A refusal or end of
  // input exits with 1 and nothing is started.
  if (command.confirm && !a.yes &&
      !Confirm("Delete " + std::to_string(recordings) + " recordings from the card?")) {
    std::fprintf(stderr, "nothing deleted\n");
    return 1;
  }
  kv::CloseJob(session.Facade());
  session.Facade()->JobContext().SetReplaceOutputs(a.overwrite);
  const int32_t started = session.Facade()->StartJob(
      records.data(), static_cast<int32_t>(records.size()), command.kind, 3, std::move(identities));
  // Read after StartJob, which fills it. It is held as a reference and reported both on refusal
  // and after the job.
  const std::vector<SkippedRecording>& skipped = session.Facade()->JobContext().SkippedRecordings();
  if (started == 0) {
    ReportSkipped(command.name, skipped);
    const std::string& refusal = session.Facade()->JobContext().StartRefusal();
    // When recordings were skipped and there is no refusal text, the skip report alone explains
    // the failure, so no second line is printed.
    if (skipped.empty() || !refusal.empty())
      std::fprintf(stderr, "%s: the job could not start (%s)\n", command.name,
                   refusal.empty() ? "the card cannot be read" : refusal.c_str());
    return 1;
  }
  // The bar's total is estimated per kind: repair counts its recordings plus one, delete counts
  // its recordings, backup counts seconds of video, and unlock has 0.
  const int units = command.kind == AVI_EVENT_REPAIR_BY_GROUP   ? recordings + 1
                    : command.kind == AVI_EVENT_DELETE_BY_GROUP ? recordings
                    : backup                                    ? seconds
                                                                : 0;
  const JobOutcome o = FollowJob(session, units, a.json);
  ReportSkipped(command.name, skipped);
  Undone undone;
  undone.skipped = skipped;
  std::vector<std::string> files;
  for (const std::filesystem::path& f : session.Facade()->JobContext().OutputFiles())
    files.push_back(f.string());
  // A backup group counts as not written when its first file, "<base>-0.avi", is not among the
  // job's output files.
  for (size_t r = 0; r < bases.size(); ++r) {
    const std::string first = bases[r] + "-0.avi";
    if (std::find(files.begin(), files.end(), first) == files.end())
      undone.groups.push_back(group_numbers[r]);
  }
  return Finish(command.name, o, files, recordings, a.json, undone);
}

int RunKml(const JobArgs& a) {
  // kml needs --out and exactly one of SOURCE or --card.
  if (a.out.empty() || (a.drive.empty() == a.sources.empty())) {
    std::fputs(kKmlUsage, stderr);
    return 2;
  }
  if (a.gpslog && a.drive.empty()) {
    std::fprintf(stderr, "kml: --gpslog reads a card: name it with --card\n");
    return 2;
  }
  std::error_code ec;
  // Errors here are not reported; an output folder that cannot be written shows up later, in the
  // job's own result.
  std::filesystem::create_directories(a.out, ec);
  ListSession session;
  if (!a.drive.empty() ? !session.OpenCard(a.drive, a.password) : !session.OpenFiles(a.sources)) {
    std::fprintf(stderr, "kml: no recordings found\n");
    return 1;
  }
  const std::filesystem::path out_dir(a.out);
  // The longest name the job adds is a day file's ("Gps_Log2024-05-17.kml") or a group's second
  // file of one start ("2024-05-17-08-15-00-99.kml").
  if (!JobPathFits((out_dir / "2024-05-17-08-15-00-99.kml").string())) {
    std::fprintf(stderr, "kml: the output folder's path is too long for the job (%s)\n",
                 a.out.c_str());
    return 2;
  }
  std::vector<JobRecord> records;
  std::vector<std::string> expected;
  int recordings = 0;
  int32_t kind = AVI_EVENT_KML_BY_GROUP;
  if (a.gpslog) {
    kind = AVI_EVENT_KML_BY_GPSLOG;
    // The GPS log job gets one record with an empty group. Its path is the folder with a trailing
    // separator, which out_dir / "" appends.
    records.push_back(MakeJobRecord(RecordingGroup{}, (out_dir / "").string()));
  } else {
    const std::vector<KVFileInfo>& list = session.Player().Entries();
    std::vector<RecordingGroup> chosen;
    const std::vector<RecordingGroup> groups = GroupRecordingList(list);
    // Unlike the card jobs, kml without --groups or --all takes every group.
    if (!a.all && a.groups.empty()) {
      chosen = groups;
    } else if (!ChooseGroups(groups, a, &chosen)) {
      return 2;
    }
    std::set<std::string> names;
    for (const RecordingGroup& g : chosen) {
      std::string name = StampName(list[static_cast<size_t>(g.first)].start);
      // Groups with the same first start get "-1", "-2" and so on after the stamp, so every base
      // in this job is different.
      for (int n = 1; !names.insert(name).second; ++n)
        name = StampName(list[static_cast<size_t>(g.first)].start) + "-" + std::to_string(n);
      const std::string base = (out_dir / name).string();
      records.push_back(MakeJobRecord(g, base));
      // The .kml path each record should produce, checked after the job to list the files written.
      expected.push_back(base + ".kml");
      recordings += g.count;
    }
  }
  if (records.empty()) return Finish("kml", JobOutcome{true, false, false, 0, {}}, {}, 0, a.json);
  // Taken before the job starts; only GPS log files written after this time, less 2 seconds, are
  // reported.
  const auto before = std::filesystem::file_time_type::clock::now();
  kv::CloseJob(session.Facade());
  if (session.Facade()->StartJob(records.data(), static_cast<int32_t>(records.size()), kind, 0) ==
      0) {
    std::fprintf(stderr, "kml: the job could not start\n");
    return 1;
  }
  // The bar's total is the number of records plus one.
  const JobOutcome o = FollowJob(session, static_cast<int>(records.size()) + 1, a.json);
  // The files the job wrote: those expected, or for the GPS log the day files it made.
  std::vector<std::string> files;
  if (a.gpslog) {
    for (const auto& e : std::filesystem::directory_iterator(out_dir, ec)) {
      const std::string name = e.path().filename().string();
      // Reports files starting with "Gps_Log" with extension ".kml" whose write time is no more
      // than 2 seconds before the job started. Older day files in the folder are left out.
      if (name.rfind("Gps_Log", 0) == 0 && e.path().extension() == ".kml" &&
          e.last_write_time(ec) >= before - std::chrono::seconds(2))
        files.push_back(e.path().string());
    }
    // Directory order is not fixed, so the day files are sorted for a stable listing.
    std::sort(files.begin(), files.end());
  } else {
    for (const std::string& f : expected) {
      if (std::filesystem::exists(f, ec)) files.push_back(f);
    }
  }
  return Finish("kml", o, files, recordings, a.json);
}

// --groups, --all, --password and --json: how the jobs choose the groups and open the card.
void AddJobOptions(CLI::App* command, JobArgs* args) {
  command
      ->add_option_function<std::string>(
          "--groups",
          [args](const std::string& value) {
            // A value ParseGroups rejects throws CLI::ValidationError, so CLI11 fails the parse
            // and the job never runs.
            if (!ParseGroups(value, &args->groups))
              throw CLI::ValidationError("bad --groups '" + value +
                                         "': numbers from 1, separated by commas");
          },
          "the groups, numbered as 'card list' shows them")
      ->type_name("1,3");
  command->add_flag("--all", args->all, "every group");
  AddPasswordOption(command, &args->password);
  AddJsonOption(command, &args->json);
}

}  // namespace

void RegisterCardJobCommands(CLI::App& program, CommandAction* action) {
  CLI::App* card = CardCommand(program);
  for (const CardJobCommand& job : kCardJobs) {
    auto args = std::make_shared<JobArgs>();
    CLI::App* command = AddCommand(*card, job.name, job.description, job.example);
    // The drive help goes above whatever footer AddCommand set.
    command->footer(std::string(kDriveHelp) + "\n\n" + command->get_footer());
    AddDriveArgument(command, &args->drive);
    AddJobOptions(command, args.get());
    if (job.kind == AVI_EVENT_RECORD_BY_GROUP) {
      AddOutOption(command, &args->out, "the folder the AVI files go to");
      command->add_flag("--overwrite", args->overwrite, "replace files of the same name");
    }
    // Only jobs marked confirm get --yes.
    if (job.confirm) AddYesOption(command, &args->yes, "the groups are deleted");
    // The lambda keeps a reference to a row of kCardJobs, which has static storage, so the
    // reference stays valid when the action runs later.
    SetAction(command, action, args, [&job](const JobArgs& a) { return RunCardJob(job, a); });
  }
}

void RegisterKmlCommand(CLI::App& program, CommandAction* action) {
  auto args = std::make_shared<JobArgs>();
  CLI::App* command =
      AddCommand(program, "kml",
                 "KML files of the GPS tracks, one per group (or per day of the card's GPS log)",
                 "kml --card E --all --out ~/tracks");
  command->add_option("SOURCE", args->sources, "recordings or folders of recordings");
  AddCardOption(command, &args->drive);
  AddOutOption(command, &args->out, "the folder the KML files go to");
  AddJobOptions(command, args.get());
  // --gpslog needs --card; RunKml refuses it for recordings named as SOURCE.
  command->add_flag("--gpslog", args->gpslog, "one file per day of the card's GPS log");
  SetAction(command, action, args, &RunKml);
}

}  // namespace trackette::cli
