// Preparing a card for the recorder ("Format Card") and returning it to one plain FAT32 volume
// for the PC ("Remove Card Format"). Both act only on drives of the drive table, by letter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "card/sto_reader.h"

namespace trackette {

// Percentage 0..100 of the running operation.
using FormatProgress = std::function<void(int percent)>;

// FormatCard's error for cards of 2 GiB or less.
constexpr int kCardTooSmall = -8;
// Cards of at most this many sectors (2 GiB) are refused by the size check.
constexpr uint64_t kMinCardSectors = 0x400000;
// The recorder volume starts at this sector (128 MiB).
constexpr uint64_t kRecorderVolumeSector = 0x40000;
// Size of the PC volume image written at the start of the card.
constexpr size_t kPcVolumeImageSize = 96 * 512;

struct VolumeGeometry {
  uint16_t heads = 0;
  uint16_t sectors_per_track = 0;
};

// Heads and sectors per track for a volume of `sectors`; false above 64 GiB.
bool GeometryForSectors(uint64_t sectors, VolumeGeometry* geometry);

// The FAT16 image of the small PC volume that begins the card (96 sectors, label "KVFSFATDISK",
// root directory label entry "DR_DISK"). Its 32-bit total sector count is set when formatting.
std::vector<uint8_t> BuildPcVolumeImage();

// Physical drive number, partition number and size in sectors of the drive behind a letter. With
// `check`, a card of at most 2 GiB sets *error to -8 and fails; other failures set -1.
bool QueryCardDrive(char letter, int* drive, int* partition, uint64_t* total_sectors, bool check,
                    int* error);

// Writes an empty FAT32-layout volume: kind 1 the PC volume at sector 0, kind 2 the recorder
// volume at sector 0x40000. `device` is the physical drive open for writing.
bool FormatVolume(CStoReader& device, uint64_t total_sectors, int kind,
                  const FormatProgress& progress);

// Lays out the recorder volume's preallocated recording files, the volume information sector and
// the FAT chains. Returns the data region's offset from 0x8000000 in bytes (D = 0x8000000 + it),
// or 0 on failure; with create false it only computes the offset.
uint64_t CreateRecordingFiles(CStoReader& device, uint64_t total_sectors, bool create);

// Writes the recorder's layout on the card behind `letter`. On failure *error is -8 for a card of
// 2 GiB or less, kCardTargetRefused or kCardInUse when the card write guard refuses the drive
// (card_write_guard.h; `force` lets another file system on it pass) and -1 otherwise. The card
// should be removed and put back afterwards.
bool FormatCard(char letter, const std::vector<uint8_t>& pc_volume_image,
                const FormatProgress& progress, int* error, bool force = false);

// Turns the card behind `letter` into one plain FAT32 volume. *error as for FormatCard.
bool RemoveCardFormat(char letter, const FormatProgress& progress, bool force = false,
                      int* error = nullptr);

}  // namespace trackette
