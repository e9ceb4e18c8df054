/*
 * Allocates a frame and lets the codec library allocate its planes with 32-byte alignment. A
 * failed plane allocation frees the frame through AvFramePtr.
 */
#include "present/av_handles.h"

namespace trackette {

AvFramePtr AllocPicture(AVPixelFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  AvFramePtr picture(av_frame_alloc());
  if (!picture) return nullptr;
  picture->format = format;
  picture->width = width;
  picture->height = height;
  if (av_frame_get_buffer(picture.get(), 32) < 0) return nullptr;
  return picture;
}

}  // namespace trackette
