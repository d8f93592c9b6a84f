// Screenshots: the frame as PNG files in the save folder's "screenshots"
// (host/folders.h says where the save folder is).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// How the 320x200 frame is stretched to the window and to F12's 4:3 copy.
enum class PictureFilter {
  kSharp,    // whole multiples by repetition, at most one blended row or column at a seam
  kNearest,  // every pixel repeated, rows and columns of uneven height at the seams
  kSmooth,   // columns repeated, every row a linear blend of two game rows
};

// The 320x200 frame stretched to the 4:3 shape of a monitor, as the window
// shows it: `width` (a multiple of 320) x width*3/4 pixels, columns
// repeated, rows as `filter` says.
std::vector<uint32_t> frame_4x3(const uint32_t* argb320x200, int width, PictureFilter filter);
// The same into `out`, rows of `pitch` pixels (the window draws into a
// texture with it every frame).
void frame_4x3_into(const uint32_t* argb320x200, int width, uint32_t* out, int pitch, PictureFilter filter);
// The filter's name as the settings and the command line spell it
// ("sharp", "nearest", "smooth"); false for any other name.
bool picture_filter_named(const std::string& name, PictureFilter& filter);
// Whether rows are blended with AVX2 (where the processor has it), else with
// SSE2 (where the build has it), else a byte at a time; the tests try all.
extern bool picture_avx2;
extern bool picture_sse2;

// An 0xFFRRGGBB image as an 8-bit RGB PNG file (replacing one of that name).
// False (errno set) on failure, a full disk included.
bool write_argb_png(const std::string& path, const uint32_t* argb, int width, int height);

// Writes the 320x200 frame as DIR/morvek_NNNN.png and a 1280x960 copy
// (stretched with `filter`) as DIR/morvek_NNNN_4x3.png, NNNN the first number with neither name taken
// (DIR is created). Both files are made new: a picture, a link or anything
// else already there is never written over nor through, and a file that
// could not be finished is removed. Returns the first file's name, or empty
// with `error` set.
std::string save_screenshot(const std::string& dir, const uint32_t* argb320x200, std::string& error,
                            PictureFilter filter = PictureFilter::kSharp);

}  // namespace pc
