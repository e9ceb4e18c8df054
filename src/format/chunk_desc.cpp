/*
 * Allocates and frees the chunk records readers hand out. A video record is a
 * placement-constructed head plus a separate zeroed buffer, and it starts with one reference that
 * ReleaseVideoChunk drops; an audio record is one zeroed allocation with the payload right after
 * the head, so a single free releases both.
 */
#include "format/chunk_desc.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace trackette {

// Records are plain C-style allocations: a head (constructed in place) and a malloc'd buffer,
// released together by the record's own free routine.

VideoChunkDesc* AllocVideoChunk(uint32_t capacity) {
  void* memory = std::malloc(sizeof(VideoChunkDesc));
  if (memory == nullptr) return nullptr;
  auto* chunk = new (memory) VideoChunkDesc();
  // Capacity 0 still asks for one byte, so a null result means only failure; the recorded capacity
  // stays 0.
  chunk->buffer = static_cast<uint8_t*>(std::calloc(capacity == 0 ? 1 : capacity, 1));
  if (chunk->buffer == nullptr) {
    chunk->~VideoChunkDesc();
    std::free(memory);
    return nullptr;
  }
  chunk->capacity = capacity;
  chunk->ref_count = 1;
  chunk->free_routine = &FreeVideoChunk;
  return chunk;
}

bool GrowVideoChunk(VideoChunkDesc* chunk, uint32_t capacity) {
  if (chunk->capacity >= capacity) return true;
  if (chunk->free_routine != &FreeVideoChunk) return false;  // not ours to grow
  void* grown = std::realloc(chunk->buffer, capacity);
  if (grown == nullptr) return false;
  chunk->buffer = static_cast<uint8_t*>(grown);
  // New bytes are zeroed to match the calloc'd start: growing from 100 to 160 clears bytes 100 to
  // 159.
  std::memset(chunk->buffer + chunk->capacity, 0, capacity - chunk->capacity);
  chunk->capacity = capacity;
  return true;
}

void FreeVideoChunk(VideoChunkDesc* chunk) {
  if (chunk == nullptr) return;
  std::free(chunk->buffer);
  chunk->~VideoChunkDesc();
  std::free(chunk);
}

void ReleaseVideoChunk(VideoChunkDesc* chunk) {
  if (chunk == nullptr) return;
  // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
  // reference.
  if (chunk->ref_count.fetch_sub(1) == 1 && chunk->free_routine != nullptr) {
    chunk->free_routine(chunk);
  }
}

AudioChunkDesc* AllocAudioChunk(uint32_t room) {
  const size_t bytes = sizeof(AudioChunkDesc) + static_cast<size_t>(room);
  void* memory = std::calloc(bytes, 1);
  if (memory == nullptr) return nullptr;
  auto* chunk = new (memory) AudioChunkDesc();
  chunk->payload = static_cast<uint8_t*>(memory) + sizeof(AudioChunkDesc);
  chunk->room = room;
  chunk->free_routine = &FreeAudioChunk;
  return chunk;
}

void FreeAudioChunk(AudioChunkDesc* chunk) {
  if (chunk == nullptr) return;
  chunk->~AudioChunkDesc();
  std::free(chunk);
}

}  // namespace trackette
