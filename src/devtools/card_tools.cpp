/*
 * Implements CardTools' settings-sector services on top of CardSession. Each call opens its own
 * session: writers take the write guard and dismount the volume, while readers open read only.
 * Each call then locates and reads the settings sector before using it. Copies of the sector and
 * of its password digest live in wiping wrappers, so they are erased on every return path. The
 * drive opener and the clock are injected, and each falls back to the physical drive or the steady
 * clock.
 */
#include "devtools/card_tools.h"

#include <chrono>
#include <cstring>

#include "common/trace.h"
#include "devtools/card_session.h"
#include "devtools/password_digest.h"

namespace trackette {

namespace {

// On failure *error receives the device's LastError and the caller gets null.
std::unique_ptr<CStoReader> OpenCardDrive(int number, bool write, int* error) {
  auto device = std::make_unique<CDiskSystem>();
  if (!device->OpenDevice(number, write)) {
    *error = device->LastError();
    return nullptr;
  }
  return device;
}

// A steady clock keeps wall-clock changes out of the speed test's timings.
uint64_t SteadyMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

StoredDigest DigestField(const SettingsSector& sector) {
  StoredDigest digest;
  std::memcpy(digest.data(), sector.password_digest, digest.size());
  return digest;
}

// A copy of the digest field that is wiped when it goes out of scope.
struct WipedDigest {
  StoredDigest digest;
  explicit WipedDigest(const SettingsSector& sector) : digest(DigestField(sector)) {}
  ~WipedDigest() { WipeSecret(digest.data(), digest.size()); }
  WipedDigest(const WipedDigest&) = delete;
  WipedDigest& operator=(const WipedDigest&) = delete;
};

}  // namespace

// Keeps the guard's refusal codes and turns every other open failure, -8 and -13 included, into
// -1.
int WriteOpenFailure(int opened) {
  return opened == card_result::kTargetRefused || opened == card_result::kInUse
             ? opened
             : card_result::kFailed;
}

CardTools::CardTools() : CardTools(nullptr) {}

// An empty opener or clock falls back to OpenCardDrive or SteadyMicroseconds.
CardTools::CardTools(DeviceOpener opener, Clock clock)
    : m_opener(opener ? std::move(opener) : DeviceOpener(&OpenCardDrive)),
      m_clock(clock ? std::move(clock) : Clock(&SteadyMicroseconds)) {}

int CardTools::SetTimeZone(char letter, int hours) {
  // Hours out of range are refused before any drive is opened.
  if (hours < -12 || hours > 14) return card_result::kFailed;
  CardSession card(m_opener);
  WipedSettings settings;
  const int opened = card.Open(letter, true, true);
  if (opened != card_result::kOk) return WriteOpenFailure(opened);
  if (!card.LocateSettings() || !card.ReadSettings(&settings.sector)) return card_result::kFailed;
  // Through int8_t the hours become their two's-complement byte: -5 is stored and returned as 251,
  // and +9 as 9.
  const auto stored = static_cast<uint8_t>(static_cast<int8_t>(hours));
  SettingsSector& s = settings.sector;
  // Nothing is written when the mark is set and the byte already matches, but the stored byte is
  // still returned.
  if (s.timezone_mark != kSettingsWrittenMark || s.timezone != stored) {
    s.timezone_mark = kSettingsWrittenMark;
    s.timezone = stored;
    // A write that did not reach the card is a failure, not a stored time zone.
    if (!card.WriteSettings(s)) return card_result::kFailed;
  }
  return stored;
}

int CardTools::CheckCardPassword(char letter, const std::string& password) {
  CardSession card(m_opener);
  const int opened = card.Open(letter, false, false);
  // The read-only services pass Open's code on unchanged, so -8 and -13 reach the caller.
  if (opened != card_result::kOk) return opened;
  WipedSettings settings;
  if (!card.LocateSettings() || !card.ReadSettings(&settings.sector)) return card_result::kFailed;
  const WipedDigest stored(settings.sector);
  // A digest field of all zero bytes counts as no password, so any password is accepted.
  if (IsNoPassword(stored.digest)) return card_result::kOk;
  return MatchesStoredDigest(stored.digest, password) ? card_result::kOk
                                                      : card_result::kWrongPassword;
}

bool CardTools::IsRecorderCard(char letter, const std::string& password) {
  return CheckCardPassword(letter, password) == card_result::kOk;
}

int CardTools::SetCardPassword(char letter, const std::string& old_password,
                               const std::string& new_password) {
  CardSession card(m_opener);
  WipedSettings settings;
  const int opened = card.Open(letter, true, true);
  if (opened != card_result::kOk) return WriteOpenFailure(opened);
  if (!card.LocateSettings() || !card.ReadSettings(&settings.sector)) return card_result::kFailed;
  {
    const WipedDigest stored(settings.sector);
    if (old_password.empty()) {
      // A card protected by the digest of the empty text takes an empty old password too.
      if (!IsNoPassword(stored.digest) && !MatchesStoredDigest(stored.digest, ""))
        return card_result::kNoOldPassword;
    } else if (!MatchesStoredDigest(stored.digest, old_password)) {
      return card_result::kWrongOldPassword;
    }
  }
  // An empty new password leaves the field all zeros, which removes the password.
  StoredDigest digest{};
  if (!new_password.empty() && !CurrentDigestForm(new_password, &digest)) {
    // Without a digest nothing is written: a card must never be locked by an error text.
    WipeSecret(digest.data(), digest.size());
    return card_result::kFailed;
  }
  std::memcpy(settings.sector.password_digest, digest.data(), digest.size());
  WipeSecret(digest.data(), digest.size());
  if (!card.WriteSettings(settings.sector)) return card_result::kWriteFailed;
  return card_result::kOk;
}

int CardTools::WriteDeviceSettings(char letter, const DeviceSettings& device) {
  // Invalid settings are refused before the card is opened.
  if (!device.Valid()) return card_result::kInvalid;
  CardSession card(m_opener);
  WipedSettings settings;
  const int opened = card.Open(letter, true, true);
  if (opened != card_result::kOk) return WriteOpenFailure(opened);
  if (!card.LocateSettings() || !card.ReadSettings(&settings.sector)) return card_result::kFailed;
  // Because the sector was read first, the write carries every field as read, plus
  // StoreDeviceSettings' changes.
  StoreDeviceSettings(device, &settings.sector);
  if (!card.WriteSettings(settings.sector)) return card_result::kWriteFailed;
  return card_result::kOk;
}

int CardTools::ReadDeviceSettings(char letter, CardSettingsState* state) {
  CardSession card(m_opener);
  const int opened = card.Open(letter, false, false);
  if (opened != card_result::kOk) return opened;
  WipedSettings settings;
  if (!card.LocateSettings() || !card.ReadSettings(&settings.sector)) return card_result::kFailed;
  const SettingsSector& s = settings.sector;
  const WipedDigest stored(s);
  *state = CardSettingsState{};
  state->has_password = !IsNoPassword(stored.digest);
  state->timezone_written = s.timezone_mark == kSettingsWrittenMark;
  // The raw byte is kept, for example 251 for a zone of -5 hours.
  state->timezone = s.timezone;
  state->device_settings_written = s.settings_mark == kSettingsWrittenMark;
  state->device = LoadDeviceSettings(s);
  return card_result::kOk;
}

}  // namespace trackette
