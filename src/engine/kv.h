// The flat interface over the facade: the program creates the facade and the one player through
// these functions and forwards every request through them. The facade and the player are also
// remembered process-wide; functions without a facade or player argument use those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/qdisk_system.h"
#include "engine/kv_ctrl.h"
#include "engine/media_play_ctrl.h"

namespace trackette::kv {

KVCtrl* CreatePlayer();
void DestroyPlayer(KVCtrl* facade);
void SetNotifyWindow(KVCtrl* facade, MessageSink* sink, intptr_t value);
// The display windows of channel 1 and 2.
void SetVideoWindows(KVCtrl* facade, VideoTarget* channel1, VideoTarget* channel2);
// Plays the sound through this device (null: no sound).
void SetSoundDevice(KVCtrl* facade, std::unique_ptr<SoundDevice> device);
// Returns the card flag: 1 for "car2://N".
int32_t SetSource(KVCtrl* facade, const std::string& text);
void CloseJob(KVCtrl* facade);
MediaPlayCtrl* GetMediaPlayer(KVCtrl* facade);
void ReleaseMediaPlayer(MediaPlayCtrl* player);

int32_t SetSourceType(MediaPlayCtrl* player, int32_t type);
int32_t LoadFile(MediaPlayCtrl* player, const std::string& path);
int32_t LoadFileList(MediaPlayCtrl* player, const std::string& folder);
int32_t LoadFileList(MediaPlayCtrl* player, const std::vector<std::string>& paths);
KVFileInfo* FirstEntry(MediaPlayCtrl* player, int32_t* status);
KVFileInfo* NextEntry(MediaPlayCtrl* player, KVFileInfo* entry);
std::vector<_GpsValEntry> GetGPSData(MediaPlayCtrl* player, int32_t first, int32_t count);

int32_t Play(MediaPlayCtrl* player);
int32_t Pause(MediaPlayCtrl* player);
int32_t Stop(MediaPlayCtrl* player);
int32_t Close(MediaPlayCtrl* player);
int32_t SeekTo(MediaPlayCtrl* player, int32_t frame);
int32_t OpenIndex(MediaPlayCtrl* player, int32_t index);
int32_t SetRange(MediaPlayCtrl* player, int32_t start, int32_t end);
bool IsPlaying(MediaPlayCtrl* player);
bool IsOpen(MediaPlayCtrl* player);
int32_t SetSpeed(MediaPlayCtrl* player, int32_t index);
void SetVolume(MediaPlayCtrl* player, int32_t level);

void SetColour(int32_t brightness, int32_t contrast, int32_t saturation);
void Repaint();
void SetDisplayMode(int32_t mode);
// The channel mode in force (0 both, 1 channel 1, 2 channel 2): a one-camera picture sets it to 0.
int32_t DisplayMode();
void SetFlip(int32_t flag);
void SetRatioMode(int32_t mode);
int32_t RequestSnapshot(int32_t mode, int32_t a, int32_t b, const std::string& target);
void SetTextOptions(int32_t a, int32_t b);

// Background jobs on the process-wide facade: false (0) when refused, else the job flag. The
// records stay the caller's until the job has ended (message 8025 or 8032).
int32_t StartBackupJob(JobRecord* records, int32_t count, int32_t channel);
int32_t StartDeleteJob(JobRecord* records, int32_t count, int32_t channel);
int32_t StartRepairJob(JobRecord* records, int32_t count, int32_t channel);
int32_t StartUnlockJob(JobRecord* records, int32_t count, int32_t channel);
int32_t StartKmlJob(JobRecord* records, int32_t count, int32_t channel);
// One KML file per day of the card's GPS log, named from the first record's output path.
int32_t StartGpsLogKmlJob(JobRecord* records, int32_t count, int32_t channel);
// The card volume the jobs dismount before writing (a drive-table path or "X:").
void SetVolumePath(KVCtrl* facade, const std::string& path);

// The process-wide card file system the player reads card recordings through.
QDiskSystem& CardFileSystem();
// Checks the password for the drive (its first character is the drive letter); -99 when the
// check fails, else mounts the card and returns the mount result (0 or a negative code).
int32_t OpenCard(const std::string& drive, const std::string& password);
void CloseCard();
int32_t ReloadCardEntries();

// The process-wide facade and player (null when there are none).
KVCtrl* CurrentFacade();
MediaPlayCtrl* CurrentPlayer();

}  // namespace trackette::kv
