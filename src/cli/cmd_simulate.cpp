/*
 * Registers the simulate file subcommand, which writes one synthetic AVI recording from
 * sim::SimOptions and prints a one-line summary of it. RegisterSimulateFileCommand creates a
 * shared SimulateFileArgs, binds OUT to its out field and, through AddSimulateFileOptions,
 * attaches one parsing callback per option that writes straight into the options inside that
 * shared object. The callbacks fill the options while the command line is parsed, and SimulateFile
 * runs only afterwards: it checks for an output name, calls sim::WriteSimRecording and reports the
 * result. Numeric options go through ParseUnsigned, which bounds each value before it is cast into
 * its field.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "sim/sim_recording.h"

namespace trackette::cli {
namespace {

// Accepts only a whole decimal number with nothing after it and no more than max. strtoul would
// take a leading minus and wrap it to a huge value, so a leading '-' is refused, and errno catches
// numbers beyond the unsigned long range. With max 60, "30" gives 30, while "61", "30x" and "-1"
// return false and leave *value untouched.
bool ParseUnsigned(const char* text, unsigned long max, unsigned long* value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max || text[0] == '-') return false;
  *value = v;
  return true;
}

bool ParseStart(const char* text, DateTimeStamp* stamp) {
  int y, mo, d, h, mi, s;
  char tail;
  // The trailing %c matches only when characters follow the seconds, and then sscanf returns 7.
  // Only exactly six fields are therefore accepted: "2024-05-17 08:15:00" passes and "2024-05-17
  // 08:15:00Z" does not.
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  // The year is stored as an offset from 2000 in a uint8_t, hence the range 2000..2255. The
  // example above becomes {24, 5, 17, 8, 15, 0}.
  if (y < 2000 || y > 2255 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  *stamp = {static_cast<uint8_t>(y - 2000), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
            static_cast<uint8_t>(h),        static_cast<uint8_t>(mi), static_cast<uint8_t>(s)};
  return true;
}

// Holds everything the command collects before it runs: the option callbacks write into options,
// and the positional OUT is stored in out.
struct SimulateFileArgs {
  sim::SimOptions options;
  std::string out;
};

// Runs after parsing. It returns 2 for a missing output name (a usage error), 1 when writing fails
// and 0 on success.
int SimulateFile(SimulateFileArgs& args) {
  const sim::SimOptions& o = args.options;
  if (args.out.empty()) {
    std::fprintf(stderr,
                 "simulate file: name the output file (see 'trackette-cli simulate file "
                 "--help')\n");
    return 2;
  }
  const char* out = args.out.c_str();
  sim::SimRecording rec;
  std::string error;
  // WriteSimRecording fills rec, whose frames and file_size feed the summary below; on failure it
  // fills error instead.
  if (!sim::WriteSimRecording(o, out, &rec, &error)) {
    std::fprintf(stderr, "simulate: %s: %s\n", out, error.c_str());
    return 1;
  }
  std::printf("%s: %ux%u, %u fps, %u s, %u frames, %u Hz IMA ADPCM, %llu bytes\n", out, o.width,
              o.height, o.fps, o.seconds, rec.frames, o.sample_rate,
              static_cast<unsigned long long>(rec.file_size));
  return 0;
}

void AddSimulateFileOptions(CLI::App* command, sim::SimOptions* o) {
  // Turns a maximum and a field pointer into an option callback. The generic parameter lets one
  // helper serve fields of different types, and each callback casts the parsed value to the
  // pointed-to type. For example, number(60, &o->fps) stores 30 when given "30" and rejects "90".
  auto number = [](unsigned long max, auto* field) {
    return [max, field](const std::string& text) {
      unsigned long n = 0;
      if (!ParseUnsigned(text.c_str(), max, &n)) return false;
      *field = static_cast<std::remove_pointer_t<decltype(field)>>(n);
      return true;
    };
  };
  AddParsedOption(command, "--size", "size", "WxH",
                  "picture size (1280x720, 1920x1080, 640x480, 720x240; two cameras: 1280x480, "
                  "1440x240); default 1280x720",
                  [o](const std::string& text) {
                    unsigned w = 0, h = 0;
                    char tail;
                    // Requires exactly two numbers joined by 'x' with nothing after them.
                    // "1920x1080" sets 1920 by 1080, while "1920x1080p" makes sscanf return 3 and
                    // is refused.
                    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2) return false;
                    o->width = w;
                    o->height = h;
                    return true;
                  });
  AddParsedOption(command, "--fps", "frame rate", "N", "frames per second (30 or 15); default 30",
                  number(60, &o->fps));
  AddParsedOption(command, "--seconds", "length", "N", "length; default 3",
                  number(3600, &o->seconds));
  AddParsedOption(command, "--sample-rate", "sample rate", "N",
                  "IMA ADPCM samples per second (16160 or 8080); default 16160",
                  number(48000, &o->sample_rate));
  AddParsedOption(command, "--start", "start time", "'YYYY-MM-DD HH:MM:SS'",
                  "start time; default 2024-05-17 08:15:00",
                  [o](const std::string& text) { return ParseStart(text.c_str(), &o->start); });
  AddParsedOption(command, "--group-key", "group key", "N", "group key; default 1",
                  number(255, &o->group_key));
  AddParsedOption(command, "--gsensor-levels", "G-sensor levels", "X,Y,Z",
                  "G-sensor levels; default 2,2,2", [o](const std::string& text) {
                    unsigned x = 0, y = 0, z = 0;
                    char tail;
                    if (std::sscanf(text.c_str(), "%u,%u,%u%c", &x, &y, &z, &tail) != 3 ||
                        x > 255 || y > 255 || z > 255)
                      return false;
                    o->gsensor_levels = {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                         static_cast<uint8_t>(z)};
                    return true;
                  });
  AddParsedOption(command, "--gps-status", "GPS status", "A|B|C|V",
                  "GPS fix status of every record; default A", [o](const std::string& text) {
                    if (text.size() != 1) return false;
                    o->gps_status = text[0];
                    return true;
                  });
  AddParsedOption(command, "--seed", "seed", "N", "seed of the drive, sound and scene; default 1",
                  [o](const std::string& text) {
                    // A minus is refused first because strtoull would wrap it. The whole text must
                    // then be digits, which is why end has to reach the terminator.
                    if (text.empty() || text[0] == '-') return false;
                    char* end = nullptr;
                    o->seed = std::strtoull(text.c_str(), &end, 10);
                    return *end == '\0';
                  });
  AddParsedOption(command, "--quantiser", "quantiser", "N", "JPEG quantiser 1..31; default 4",
                  number(31, &o->quantiser));
  AddParsedOption(command, "--user-data", "user data", "SEC[:LEN]",
                  "user data block after the audio chunk of second SEC (repeatable)",
                  [o](const std::string& text) {
                    // len starts at 32, so a bare SEC gets a 32-byte block: "5" adds {5, 32} and
                    // "5:100" adds {5, 100}. The 65535 bound keeps len within its uint16_t, and
                    // each use of the option appends another block.
                    unsigned sec = 0, len = 32;
                    char tail;
                    const int got = std::sscanf(text.c_str(), "%u:%u%c", &sec, &len, &tail);
                    if ((got != 1 && got != 2) || len > 65535) return false;
                    o->user_data.push_back({sec, static_cast<uint16_t>(len)});
                    return true;
                  });
  command->add_flag_callback(
      "--no-index", [o] { o->write_index = false; }, "no idx1");
  command->add_flag_callback(
      "--zero-frames", [o] { o->zero_total_frames = true; },
      "headers declare 0 total frames (unfinished recording)");
  command->add_flag_callback(
      "--no-header", [o] { o->write_header_chunk = false; }, "no kvh1 chunk");
  AddParsedOption(command, "--header-size", "header size", "N",
                  "kvh1 payload size (below 36: old short header)",
                  number(4096, &o->header_chunk_size));
  AddParsedOption(command, "--resolution-code", "resolution code", "N",
                  "resolution code written to kvh1", number(255, &o->resolution_code));
  AddParsedOption(command, "--size-mib", "size", "N", "size in MiB written to kvh1",
                  number(65535, &o->size_mib));
}

}  // namespace

void RegisterSimulateFileCommand(CLI::App& program, CommandAction* action) {
  // The callbacks registered below keep raw pointers into *args. It is therefore held by a shared
  // pointer and handed to SetAction together with SimulateFile, instead of living in this stack
  // frame.
  auto args = std::make_shared<SimulateFileArgs>();
  CLI::App* command =
      AddCommand(*SimulateCommand(program), "file", "Write a recording as the recorder does",
                 "simulate file --seconds 5 --size 1920x1080 REC0001.avi");
  command->add_option("OUT", args->out, "the AVI file to write");
  AddSimulateFileOptions(command, &args->options);
  SetAction(command, action, args, &SimulateFile);
}

}  // namespace trackette::cli
